/*
 * Loads, edits and saves the colour picker's custom colours per button number, and provides two
 * helpers that turn text into numbers. Load reads and parses the file and hands the document to
 * FromJson. Any fault marks the path in unreadable_, so that Save's PrepareRewrite can deal with
 * the file before writing it; a clean load forgets the mark. ColoursFor and SetColour work on the
 * in-memory map and fill unknown numbers with kUnsetCustomColour.
 */
#include "profile/dpi_color.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <stdexcept>

#include "log/log.h"
#include "platform/atomic_file.h"

namespace pelmora::profile {

// Accumulates in long long and gives up once the magnitude passes INT_MAX + 1, the most a negative
// int needs: "-2147483648" reaches 2147483648, is negated and fits, while "2147483648" fails the
// final range check.
int StoiStrict(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9')
    throw std::invalid_argument("invalid stoi argument");
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) throw std::out_of_range("stoi argument out of range");
  }
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) throw std::out_of_range("stoi argument out of range");
  return static_cast<int>(v);
}

// Digits are joined wherever they stand, so "a1b2" gives 12; a value past INT_MAX saturates there
// instead of overflowing.
int ButtonNumberOfOpener(const std::string& openerName) {
  long long n = 0;
  for (char c : openerName) {
    if (c < '0' || c > '9') continue;
    n = n * 10 + (c - '0');
    if (n > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(n);
}

DpiColorFile::Result DpiColorFile::Load(const std::string& folder) {
  const std::string path = PathIn(folder);
  std::string text;
  if (!platform::ReadFile(path, text)) {
    // errno is read at once because the logging below could change it; only ENOENT counts as
    // Missing, and any other read error counts as Failed.
    const int error = errno;
    if (error != ENOENT) {
      log::SystemError(error, "DpiColor.json cannot be read: " + path);
      unreadable_.Mark(path);
      return Result::Failed;
    }
    log::Error("json is missing: %s", path.c_str());
    return Result::Missing;
  }
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const std::exception& e) {
    log::Error("Failed to parse JSON: %s (%s)", e.what(), path.c_str());
    colours.clear();
    unreadable_.Mark(path);
    return Result::Failed;
  }
  try {
    FromJson(doc);
  } catch (const std::exception& e) {
    log::Error("%s: %s", path.c_str(), e.what());
    unreadable_.Mark(path);
    return Result::Failed;
  }
  unreadable_.Forget(path);
  return Result::Loaded;
}

// Clearing first means a throw partway through keeps only the members already stored.
void DpiColorFile::FromJson(const Json& document) {
  colours.clear();
  if (!document.is_object())
    throw Json::type_error::create(302, std::string("type must be object, but is ") + document.type_name(),
                                   &document);
  for (const auto& [key, value] : document.items()) {
    const Json& list = value.at("dpiCustColor");
    if (!list.is_array())
      throw Json::type_error::create(302, std::string("type must be array, but is ") + list.type_name(),
                                     &list);
    // The key uses the stoi rule, so " 3x" gives 3; when two keys map to one number, the member
    // iterated last wins.
    const int number = StoiStrict(key);
    CustomColours c;
    c.fill(kUnsetCustomColour);
    // A list shorter than eight leaves the remaining slots at kUnsetCustomColour, and entries past
    // the eighth are ignored.
    for (size_t i = 0; i < list.size() && i < c.size(); ++i) c[i] = NarrowNumber<uint32_t>(list[i]);
    colours[number] = c;
  }
}

Json DpiColorFile::ToJson() const {
  Json doc = Json::object();
  for (const auto& [number, list] : colours) {
    Json values = Json::array();
    for (uint32_t c : list) values.push_back(c);
    doc[std::to_string(number)] = Json{{"dpiCustColor", std::move(values)}};
  }
  return doc;
}

bool DpiColorFile::Save(const std::string& folder) {
  const std::string path = PathIn(folder);
  if (!unreadable_.PrepareRewrite(path)) return false;
  if (!platform::WriteFileAtomic(path, DumpPretty(ToJson()) + "\n")) {
    log::SystemError(errno, "Failed to open DpiColor.json: " + path);
    return false;
  }
  return true;
}

CustomColours DpiColorFile::ColoursFor(int buttonNumber) const {
  auto it = colours.find(buttonNumber);
  if (it != colours.end()) return it->second;
  CustomColours c;
  c.fill(kUnsetCustomColour);
  return c;
}

void DpiColorFile::SetColour(int buttonNumber, int slot, uint32_t colour) {
  if (slot < 0 || slot >= kCustomColours) return;
  // try_emplace inserts the defaults only for a new number; an existing entry keeps its other
  // colours and has just this slot overwritten.
  auto [it, inserted] = colours.try_emplace(buttonNumber, ColoursFor(buttonNumber));
  it->second[slot] = colour;
}

}  // namespace pelmora::profile
