/*
 * Keeps, per model key, the last image written to the mouse together with its stamp, as a JSON
 * file of hex blocks with a CRC32 over the contents. Load rebuilds the map and rejects any
 * malformed or mismatching file. Store rewrites the file atomically and calls Forget when it
 * cannot. Patch loads, overlays bytes and stores again, and ChangedBytes computes the difference
 * between a kept image and a new one. An empty key turns every operation into a no-op.
 */
#include "device/family4/image_cache.h"

#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "log/log.h"
#include "platform/atomic_file.h"

namespace pelmora::device {
namespace {

// Over the stamp and every (address, byte) pair, so a file edited or
// damaged into other valid JSON is still caught.
uint32_t Checksum(const WrittenImage& w) {
  // The stamp goes first, low byte then high byte, followed by address low, address high and value
  // for each entry in ascending address order.
  std::vector<uint8_t> bytes{static_cast<uint8_t>(w.stamp), static_cast<uint8_t>(w.stamp >> 8)};
  for (const auto& [address, byte] : w.image) {
    bytes.push_back(static_cast<uint8_t>(address));
    bytes.push_back(static_cast<uint8_t>(address >> 8));
    bytes.push_back(byte);
  }
  return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::string HexBytes(const std::vector<uint8_t>& data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : data) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Only uppercase digits are accepted, the form HexBytes writes; odd lengths and any other
// character fail.
bool FromHex(const std::string& text, std::vector<uint8_t>& out) {
  if (text.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char c = text[k];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    out.push_back(static_cast<uint8_t>(value));
  }
  return true;
}

// The key names a file: nothing that could leave the folder.
bool PlainName(const std::string& s) {
  // Only letters, digits, underscore, hyphen and dot are allowed, and "." and ".." are refused, so
  // the key cannot contain a path separator.
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

}  // namespace

std::string ImageCacheKey(const std::string& modelFolder) {
  std::string name = modelFolder;
  while (!name.empty() && name.back() == '/') name.pop_back();
  // With no slash, npos+1 wraps to 0 and the whole name is kept. "a/b/MouseA/" gives "MouseA".
  name = name.substr(name.find_last_of('/') + 1);
  return PlainName(name) ? name : std::string();
}

ImageCache::ImageCache(std::string key, std::string folder)
    : key_(std::move(key)), folder_(std::move(folder)) {
  if (!key_.empty() && !PlainName(key_)) {
    log::Warning("apply: model folder \"%s\" cannot name a file; every apply writes the whole image",
                 key_.c_str());
    key_.clear();
  }
}

std::string ImageCache::Path() const { return folder_ + "/" + key_ + ".json"; }

std::optional<WrittenImage> ImageCache::Load() const {
  if (key_.empty()) return std::nullopt;
  std::string text;
  if (!platform::ReadFile(Path(), text)) {
    // A missing file is the normal first-use case and is not logged.
    if (errno != ENOENT)
      log::Warning("apply: %s cannot be read (%s); the whole image is written", Path().c_str(),
                   std::strerror(errno));
    return std::nullopt;
  }
  WrittenImage written;
  try {
    const nlohmann::json doc = nlohmann::json::parse(text);
    written.stamp = doc.at("stamp").get<uint16_t>();
    for (const auto& block : doc.at("blocks")) {
      const int at = block.at("at").get<int>();
      std::vector<uint8_t> data;
      // Blocks that are negative, badly encoded or run past address 0xFFFF make the whole file
      // damaged.
      if (at < 0 || !FromHex(block.at("bytes").get<std::string>(), data) || at + data.size() > 0x10000)
        throw std::runtime_error("bad block");
      for (size_t i = 0; i < data.size(); ++i) written.image[static_cast<uint16_t>(at + i)] = data[i];
    }
    // Any missing key or wrong JSON type also throws, landing in the same catch.
    if (doc.at("check").get<uint32_t>() != Checksum(written)) throw std::runtime_error("checksum mismatch");
  } catch (const std::exception& e) {
    log::Warning("apply: %s is damaged (%s); the whole image is written", Path().c_str(), e.what());
    return std::nullopt;
  }
  return written;
}

bool ImageCache::Store(const WrittenImage& written) const {
  if (key_.empty()) return false;
  nlohmann::json blocks = nlohmann::json::array();
  for (const Block& block : SplitBlocks(written.image))
    blocks.push_back({{"at", block.address}, {"bytes", HexBytes(block.data)}});
  const nlohmann::json doc = {{"stamp", written.stamp}, {"blocks", blocks}, {"check", Checksum(written)}};
  std::error_code ec;
  // Errors here are ignored; a folder that cannot be made shows up as the write failure below.
  std::filesystem::create_directories(folder_, ec);
  if (!platform::WriteFileAtomic(Path(), doc.dump(1))) {
    log::Warning("apply: %s cannot be written (%s); the next apply writes the whole image", Path().c_str(),
                 std::strerror(errno));
    // Removing the old file stops an out-of-date image from being trusted on the next Load.
    Forget();
    return false;
  }
  return true;
}

void ImageCache::Forget() const {
  if (key_.empty()) return;
  std::error_code ec;
  // remove returns true when a file was deleted and sets ec on a failure; a file that was already
  // absent logs nothing.
  if (std::filesystem::remove(Path(), ec) || ec)
    log::Info("apply: %s dropped; the next apply writes the whole image", Path().c_str());
}

void ImageCache::Patch(const ConfigImage& written) const {
  // Without a valid kept file there is nothing to patch; the stamp stays the one already kept.
  std::optional<WrittenImage> kept = Load();
  if (!kept) return;
  for (const auto& [address, byte] : written) kept->image[address] = byte;
  Store(*kept);
}

ConfigImage ChangedBytes(const ConfigImage& previous, const ConfigImage& next) {
  ConfigImage changed;
  for (const auto& [address, byte] : next) {
    const bool stamp = address == kStampAddress || address == kStampAddress + 1;
    auto old = previous.find(address);
    // Addresses only in `previous` are not included; the stamp bytes are always included even when
    // unchanged.
    if (stamp || old == previous.end() || old->second != byte) changed.emplace(address, byte);
  }
  return changed;
}

}  // namespace pelmora::device
