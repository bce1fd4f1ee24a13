// The profile files: load, save, reset, and the exchange files of whole
// profiles (".Mouse.Config": the profile document plus "MouseName").
#include <cerrno>

#include "device/capability.h"
#include "log/log.h"
#include "platform/atomic_file.h"
#include "profile/key_names.h"
#include "profile/model_name.h"
#include "profile/mouse_config.h"

namespace pelmora::profile {

std::mutex& ProfileFileMutex() {
  // The function-local static is created once on first use, so every caller shares the same mutex.
  static std::mutex mutex;
  return mutex;
}

bool EditProfileText(std::string& text, const std::string& path, const char* section, const char* key,
                     const Json& value) {
  try {
    Json doc = Json::parse(text);
    // at() requires the "mouseconfig" object and the section to exist, while [key] adds the key
    // when it is absent. On any fault, text is left unchanged.
    doc.at("mouseconfig").at(section)[key] = value;
    text = DumpPretty(doc);
    return true;
  } catch (const std::exception& e) {
    log::Error("%s: %s.%s not stored: %s", path.c_str(), section, key, e.what());
    return false;
  }
}

bool StoreProfileStamp(const std::string& folder, uint16_t stamp) {
  const std::string path = MouseConfig::ProfilePath(folder);
  // The lock is held from the read to the write, so another rewrite cannot land in between and be
  // lost.
  std::lock_guard lock(ProfileFileMutex());
  std::string text;
  if (!platform::ReadFile(path, text)) {
    log::SystemError(errno, "profile " + path + " cannot be read; its stamp is not stored");
    return false;
  }
  // The write runs only when the edit succeeded, so a failed edit leaves the file untouched.
  return EditProfileStamp(text, path, stamp) && platform::WriteFileAtomic(path, text);
}

LoadResult MouseConfig::Load(const std::string& folder) {
  const std::string path = ProfilePath(folder);
  std::string text;
  if (!platform::ReadFile(path, text)) {
    // errno is copied at once, before the logging calls can change it.
    const int error = errno;
    // A missing file is not an error: the model keeps its current values and nothing is marked.
    if (error == ENOENT) return LoadResult::Missing;
    // A file that is there but cannot be read is not replaced unseen.
    log::SystemError(error, "profile " + path + " cannot be read");
    unreadable_.Mark(path);
    return LoadResult::Failed;
  }
  try {
    FromJson(Json::parse(text));
  } catch (const std::exception& e) {
    log::Error("profile %s not loaded: %s", path.c_str(), e.what());
    // The path is marked so that the next write keeps the broken file aside instead of overwriting
    // it unseen.
    unreadable_.Mark(path);
    return LoadResult::Failed;
  }
  // A successful load clears any earlier mark for this path.
  unreadable_.Forget(path);
  return LoadResult::Loaded;
}

bool MouseConfig::WriteProfileFile(const std::string& path, const std::string& text) {
  // Every write of the profile file passes this guard first. If a marked file cannot be kept
  // aside, nothing is written.
  if (!unreadable_.PrepareRewrite(path)) {
    log::Error("profile %s left alone: its unreadable content could not be kept", path.c_str());
    return false;
  }
  if (!platform::WriteFileAtomic(path, text)) {
    log::SystemError(errno, "profile not written: " + path);
    return false;
  }
  return true;
}

bool MouseConfig::Save(const std::string& path) { return WriteProfileFile(path, DumpPretty(ToJson())); }

std::optional<std::string> MouseConfig::SaveText(const std::string& path) {
  if (!unreadable_.PrepareRewrite(path)) {
    log::Error("profile %s left alone: its unreadable content could not be kept", path.c_str());
    return std::nullopt;
  }
  return DumpPretty(ToJson());
}

void MouseConfig::RefreshKeyTexts(const KeyNameTable& names, const device::DeviceFeature& feature) {
  for (KeyProfile& profile : profiles) {
    for (auto& [button, binding] : profile) {
      binding.text = names.DisplayName(binding.keyValue);
      const int n = ButtonNumber(button);
      // A button whose number falls outside the capability range, or a name that is not a button
      // (number -1), gets default 0.
      binding.defaultValue = n >= 0 && n < device::kCapabilityButtons ? feature.KeyDefault[n] : 0;
    }
  }
}

bool MouseConfig::ResetProfile(const std::string& folder) {
  std::string text;
  if (!platform::ReadFile(ResetPath(folder), text)) {
    log::Error("factory profile %s cannot be read", ResetPath(folder).c_str());
    return false;
  }
  // The factory text is copied as is, without parsing, and passes through the same guard as a
  // save.
  return WriteProfileFile(ProfilePath(folder), text);
}

bool MouseConfig::ExportProfile(const std::string& modelName, const std::string& profilePath,
                                const std::string& chosenPath) const {
  std::string text;
  if (!platform::ReadFile(profilePath, text)) {
    log::Error("export: profile %s cannot be read", profilePath.c_str());
    return false;
  }
  Json doc;
  try {
    doc = Json::parse(text);
    if (!doc.is_object()) throw Json::type_error::create(302, "profile document is not an object", &doc);
  } catch (const std::exception& e) {
    log::Error("export: profile %s: %s", profilePath.c_str(), e.what());
    return false;
  }
  // Adds or replaces "MouseName". The rest of the stored document is exported as it was read.
  doc["MouseName"] = ModelNameUnits(modelName);
  if (!platform::WriteFileAtomic(chosenPath, DumpPretty(doc))) {
    log::SystemError(errno, "export: cannot write " + chosenPath);
    return false;
  }
  return true;
}

ImportStatus MouseConfig::ImportProfile(const std::string& modelName, const std::string& chosenPath,
                                        const std::string& profilePath) {
  std::string text;
  if (!platform::ReadFile(chosenPath, text)) {
    log::Error("import: %s cannot be read", chosenPath.c_str());
    return ImportStatus::Unreadable;
  }
  Json doc;
  std::string fileModel;
  try {
    doc = Json::parse(text);
    // This is checked before ModelNameFromUnits, so a document without a name gets its own status
    // rather than a type error.
    if (!doc.is_object() || !doc.contains("MouseName")) {
      log::Warning("import: %s names no model", chosenPath.c_str());
      return ImportStatus::NoModelName;
    }
    fileModel = ModelNameFromUnits(doc.at("MouseName"));
  } catch (const std::exception& e) {
    log::Error("import: %s: %s", chosenPath.c_str(), e.what());
    return ImportStatus::Unreadable;
  }
  if (!SameModelName(fileModel, modelName)) {
    log::Warning("import: %s is a profile of %s, not %s", chosenPath.c_str(), fileModel.c_str(),
                 modelName.c_str());
    return ImportStatus::WrongModel;
  }
  // A document that would not load must not replace a working profile.
  try {
    // A throwaway model is loaded, so a fault cannot leave this one half-filled.
    MouseConfig scratch;
    scratch.FromJson(doc);
  } catch (const std::exception& e) {
    log::Error("import: %s is not a usable profile: %s", chosenPath.c_str(), e.what());
    return ImportStatus::Invalid;
  }
  // The file's own text is written rather than a re-dump, so it keeps its layout and its
  // "MouseName" member.
  return WriteProfileFile(profilePath, text) ? ImportStatus::Imported : ImportStatus::WriteFailed;
}

}  // namespace pelmora::profile
