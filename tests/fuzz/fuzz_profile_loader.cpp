// Feeds arbitrary bytes to every profile-side document reader: the profile
// (MouseConfig.json and exchange files), the custom colour file, the key
// name table and the combination lists. A reader may refuse the input; it must not
// crash, and what it accepts must survive a write and a second read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "profile/combo_macros.h"
#include "profile/dpi_color.h"
#include "profile/key_names.h"
#include "profile/model_name.h"
#include "profile/mouse_config.h"

using pelmora::profile::Json;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Profile(const Json& doc) {
  pelmora::profile::MouseConfig m;
  m.soundWaveOffered = true;
  try {
    m.FromJson(doc);
  } catch (const std::exception&) {
    return;
  }
  const Json written = m.ToJson();
  pelmora::profile::MouseConfig again;
  again.soundWaveOffered = true;
  again.FromJson(Json::parse(pelmora::profile::DumpPretty(written)));
  Check(again.ToJson() == written);
}

template <class T>
void Reader(const Json& doc) {
  T reader;
  try {
    reader.FromJson(doc);
  } catch (const std::exception&) {
    return;
  }
  const Json written = reader.ToJson();
  T again;
  again.FromJson(written);
  Check(again.ToJson() == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json doc;
  try {
    doc = Json::parse(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception&) {
    return 0;
  }
  Profile(doc);
  Reader<pelmora::profile::DpiColorFile>(doc);
  Reader<pelmora::profile::ComboMacros>(doc);
  try {
    pelmora::profile::KeyNameTable names;
    names.FromJson(doc);
  } catch (const std::exception&) {
  }
  try {
    if (doc.is_object() && doc.contains("MouseName"))
      (void)pelmora::profile::ModelNameFromUnits(doc["MouseName"]);
  } catch (const std::exception&) {
  }
  return 0;
}
