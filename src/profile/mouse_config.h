#pragma once
// The profile of the selected mouse: four key profiles of 13 buttons, six DPI
// levels, seven lighting colours, lighting, sound-wave and main settings, and
// their file "<folder>/Config/MouseConfig.json" (indent four, keys ascending).

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "profile/json_value.h"
#include "profile/key_binding.h"
#include "profile/unreadable_files.h"

namespace pelmora::device {
struct DeviceFeature;
}
namespace pelmora::macro {
class MacroLibrary;
}

namespace pelmora::profile {

class KeyNameTable;

struct DpiLevel {
  int32_t enabled = 0;
  int32_t gear = 0;
  uint32_t colour = 0;
  bool operator==(const DpiLevel&) const = default;
};

struct LedColorSlot {
  int32_t enabled = 0;
  uint32_t colour = 0;
  bool operator==(const LedColorSlot&) const = default;
};

inline constexpr int kDpiLevels = 6;
inline constexpr int kLedSlots = 7;

enum class LoadResult { Loaded, Missing, Failed };

// Held while a profile file is read, changed and written back: the UI
// thread and the service link both rewrite it, and neither may lose the
// other's change.
std::mutex& ProfileFileMutex();

// Sets one value of a stored profile's text, leaving the rest as it is;
// false (logged with path) when the text is not a profile document.
bool EditProfileText(std::string& text, const std::string& path, const char* section, const char* key,
                     const Json& value);
// The same for the stamp ("random"), the one value an apply writes back.
inline bool EditProfileStamp(std::string& text, const std::string& path, uint16_t stamp) {
  return EditProfileText(text, path, "mousemain", "random", stamp);
}
// Stores a stamp in the profile file of a model folder, under the file's
// lock; nothing else the file holds is rewritten.
bool StoreProfileStamp(const std::string& folder, uint16_t stamp);

enum class ImportStatus {
  Imported,     // the file was for this model and replaced the profile file
  WrongModel,   // "MouseName" names another model: nothing changed
  NoModelName,  // no "MouseName": nothing changed
  Invalid,      // for this model but not a loadable profile: nothing changed
  Unreadable,   // cannot be read or parsed: nothing changed
  WriteFailed,  // the profile file could not be rewritten: nothing changed
};

struct MouseConfig {
  int32_t ver = 0;
  int32_t curporfile = 0;
  uint16_t randomNum = 0;
  std::array<KeyProfile, kProfileCount> profiles;
  KeyProfile keyTemplate;
  std::array<DpiLevel, kDpiLevels> dpiLevels{};
  int32_t firevalue = 0;
  int32_t rateusbvalue = 0;
  int32_t cruseldpi = 0;
  int32_t curselmode = 0;
  int32_t brightnessvalue = 0;
  int32_t frequencyvalue = 0;
  bool issysmetry = false;
  int32_t directionsel = 0;
  int32_t BLedForCfgEn = 0;
  std::array<LedColorSlot, kLedSlots> ledColors{};
  bool soundWaveOffered = false;
  // The loaded file had "soundwave": it is written back even when the skin
  // does not offer sound-wave lighting, so a skin without it loses nothing.
  bool soundWaveLoaded = false;
  bool curTabType = false;
  bool curStartFlag = false;
  int32_t curSoundMode = 0;

  MouseConfig();

  // The current key profile, or null when curporfile is out of range.
  KeyProfile* CurrentProfile();
  const KeyProfile* CurrentProfile() const;

  // Reads folder + "/Config/MouseConfig.json". A missing file leaves the model
  // as it was; a broken one stops at the fault (what was read stays), is
  // logged and is kept aside before this model first rewrites it.
  LoadResult Load(const std::string& folder);
  // Writes the document over path (atomically). False when nothing was written.
  bool Save(const std::string& path);
  // The document's text for path; nullopt when the file must be left alone
  // (its unreadable content could not be kept aside).
  std::optional<std::string> SaveText(const std::string& path);

  Json ToJson() const;
  // Throws the JSON library's exceptions; the part read before the fault stays.
  void FromJson(const Json& document);

  void RefreshKeyTexts(const KeyNameTable& names, const device::DeviceFeature& feature);
  // Replaces the model's usage entries on every library macro by the buttons
  // that bind it now ("MouseProfile<n>", key name). The library is not
  // saved here: its RebuildDocument() writes the result.
  void RebuildMacroUsage(macro::MacroLibrary& library, const std::string& modelName,
                         const KeyNameTable& names) const;

  // Copies folder + "/Config/ResetMouseConfig.json" over the profile file.
  bool ResetProfile(const std::string& folder);
  // Writes the current profile file plus "MouseName" to chosenPath.
  bool ExportProfile(const std::string& modelName, const std::string& profilePath,
                     const std::string& chosenPath) const;
  // Replaces the profile file by chosenPath when it is a profile of modelName.
  ImportStatus ImportProfile(const std::string& modelName, const std::string& chosenPath,
                             const std::string& profilePath);

  static std::string ProfilePath(const std::string& folder) { return folder + "/Config/MouseConfig.json"; }
  static std::string ResetPath(const std::string& folder) { return folder + "/Config/ResetMouseConfig.json"; }

 private:
  bool WriteProfileFile(const std::string& path, const std::string& text);
  UnreadableFiles unreadable_;
};

// Whether the import result means the file held a model name (the page then
// reloads on Imported, and shows the import error for the other outcomes).
inline bool ImportHeldModelName(ImportStatus s) {
  return s == ImportStatus::Imported || s == ImportStatus::WrongModel;
}

}  // namespace pelmora::profile
