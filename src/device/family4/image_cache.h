#pragma once
// The image last written to a mouse, with the stamp written along with it,
// kept per model in the data root (apply/<model folder>.json, rewritten
// atomically). When the mouse still carries that stamp it still holds that
// image, and only the bytes that differ need writing.
//
// A missing, unreadable or damaged file is never an error: it is logged
// and the next apply writes everything.

#include <cstdint>
#include <optional>
#include <string>

#include "device/family4/config_image.h"

namespace pelmora::device {

inline constexpr const char* kImageCacheFolder = "apply";

struct WrittenImage {
  uint16_t stamp = 0;
  ConfigImage image;  // with the stamp bytes
};

class ImageCache {
 public:
  // key: the model folder name; empty keeps nothing.
  explicit ImageCache(std::string key, std::string folder = kImageCacheFolder);

  const std::string& key() const { return key_; }
  std::string Path() const;

  // The image last written, or nothing (logged when the file is damaged).
  std::optional<WrittenImage> Load() const;
  bool Store(const WrittenImage& written) const;
  // After a write that may have changed part of the mouse: what the file
  // says no longer holds.
  void Forget() const;
  // A write that left the stamp alone (the quick lighting write) put these
  // bytes into the mouse: the kept image follows.
  void Patch(const ConfigImage& written) const;

 private:
  std::string key_;
  std::string folder_;
};

// The key of a model folder ("./res/DodazAzev/MouseA" -> "MouseA"); empty,
// which keeps nothing, when the name is not a plain file name.
std::string ImageCacheKey(const std::string& modelFolder);

// The bytes of `next` that `previous` does not hold as they are, plus the
// stamp bytes, which always go (they mark the write as done).
ConfigImage ChangedBytes(const ConfigImage& previous, const ConfigImage& next);

}  // namespace pelmora::device
