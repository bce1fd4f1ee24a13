/*
 * Extracts single items of a traditionally encrypted zip into a folder through minizip, doing
 * decryption and inflation itself rather than in the reader. Open keeps the handle and password.
 * Extract walks to the item from the first entry and checks its stored name and size. ReadItem
 * pulls the raw stored bytes, decrypts them with ZipCipher, checks the header byte, inflates with
 * zlib and verifies CRC and length. Only a fully verified item reaches the atomic file write, so a
 * bad password or damaged item writes nothing.
 */
#include "device/device_archive.h"

#include <unzip.h>
#include <zlib.h>

#include <cerrno>
#include <vector>

#include "device/zip_cipher.h"
#include "log/log.h"
#include "platform/atomic_file.h"

namespace pelmora::device {

namespace {

unzFile Zip(void* p) { return static_cast<unzFile>(p); }

// Zip compression method numbers and general-purpose flag bits as the zip format defines them: bit
// 0 encrypted, bit 3 CRC and sizes in a trailing data descriptor, bit 6 strong encryption.
constexpr int kStored = 0;
constexpr int kDeflated = 8;
constexpr unsigned long kFlagEncrypted = 1u << 0;
constexpr unsigned long kFlagDataDescriptor = 1u << 3;
constexpr unsigned long kFlagStrongEncryption = 1u << 6;

// Raw deflate data to at most `limit` bytes.
bool Inflate(const uint8_t* in, size_t size, size_t limit, std::string& out) {
  z_stream z{};
  // A negative window size makes zlib expect raw deflate with no zlib header, which is how zip
  // stores deflated items.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(size);
  std::vector<char> chunk(64 * 1024);
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&z, Z_NO_FLUSH);
    const size_t produced = chunk.size() - z.avail_out;
    // Going over the limit turns into Z_MEM_ERROR, which ends the loop and makes the call fail;
    // the chunk that would exceed it is not appended.
    if (out.size() + produced > limit)
      rc = Z_MEM_ERROR;
    else
      out.append(chunk.data(), produced);
    // No output, no input left and no stream end means the data stopped early, so it is treated as
    // damaged.
    if (rc == Z_OK && produced == 0 && z.avail_in == 0) rc = Z_DATA_ERROR;  // truncated stream
  }
  inflateEnd(&z);
  // Only a complete stream counts as success; any other code returns false, with out possibly
  // partly filled.
  return rc == Z_STREAM_END;
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

DeviceArchive::~DeviceArchive() { Close(); }

int DeviceArchive::Open(const std::string& path, std::string password) {
  // Reopening closes any previous archive first, which also drops its password.
  Close();
  zip_ = unzOpen64(path.c_str());
  if (!zip_) return kOpenFailed;
  password_ = std::move(password);
  return 0;
}

void DeviceArchive::Close() {
  if (zip_) unzClose(Zip(zip_));
  zip_ = nullptr;
  password_.clear();
}

int DeviceArchive::ItemCount(int& count) {
  count = 0;
  if (!zip_) return UNZ_PARAMERROR;
  unz_global_info64 info{};
  const int err = unzGetGlobalInfo64(Zip(zip_), &info);
  if (err != UNZ_OK) return err;
  // number_entry is 64-bit and is narrowed to int here.
  count = static_cast<int>(info.number_entry);
  return UNZ_OK;
}

DeviceArchive::Extracted DeviceArchive::Extract(int index, const std::string& folder, std::string* name) {
  if (name) name->clear();
  if (!zip_ || index < 0) return Extracted::Failed;
  int err = unzGoToFirstFile(Zip(zip_));
  // Items are reached by walking from the first entry, so item index costs index+1 header moves.
  // An index past the end stops with UNZ_END_OF_LIST_OF_FILE and fails.
  for (int i = 0; i < index && err == UNZ_OK; ++i) err = unzGoToNextFile(Zip(zip_));
  if (err != UNZ_OK) {
    log::Error("Device archive: item %d not found, err=%d", index, err);
    return Extracted::Failed;
  }

  unz_file_info64 info{};
  char rawName[512] = {};
  // One byte of the buffer is held back so the name is always NUL-terminated for the string built
  // below.
  err = unzGetCurrentFileInfo64(Zip(zip_), &info, rawName, sizeof rawName - 1, nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) {
    log::Error("Device archive: header of item %d unreadable, err=%d", index, err);
    return Extracted::Failed;
  }
  // The stored length counts every byte; a NUL inside the name or a name
  // longer than the buffer shows up as a mismatch.
  const std::string itemName(rawName);
  // The name is handed back even for a refused item, so the caller can report it.
  if (name) *name = itemName;
  if (info.size_filename != itemName.size() || !IsPlainFileName(itemName)) {
    log::Error("Device archive: item %d refused, its name \"%s\" is not a plain file name", index,
               itemName.c_str());
    return Extracted::Refused;
  }
  // Checked from the header before any read, so an oversized item is refused without allocating
  // for it.
  if (info.uncompressed_size > kMaxItemSize) {
    log::Error("Device archive: item \"%s\" refused, %llu bytes is too large", itemName.c_str(),
               static_cast<unsigned long long>(info.uncompressed_size));
    return Extracted::Refused;
  }

  std::string data;
  std::string why;
  if (!ReadItem(info, data, why)) {
    log::Error("Device archive: item \"%s\" failed: %s", itemName.c_str(), why.c_str());
    return Extracted::Failed;
  }

  // The name has no separator, so the target lies directly inside folder.
  const std::string target = folder + "/" + itemName;
  if (!platform::WriteFileAtomic(target, data)) {
    log::SystemError(errno, "Device archive: cannot write " + target);
    return Extracted::Failed;
  }
  return Extracted::Ok;
}

}  // namespace pelmora::device

namespace pelmora::device {

// The item's data as stored (compressed, maybe encrypted), then decrypted
// and inflated here; the CRC decides whether the password was right.
bool DeviceArchive::ReadItem(const unz_file_info64_s& info, std::string& data, std::string& why) {
  if (info.flag & kFlagStrongEncryption) {
    why = "unsupported encryption";
    return false;
  }
  if (info.compression_method != kStored && info.compression_method != kDeflated) {
    why = "unsupported compression method " + std::to_string(info.compression_method);
    return false;
  }
  // The stored size may exceed the plain limit only by the encryption header.
  if (info.compressed_size > kMaxItemSize + ZipCipher::kHeaderSize) {
    why = "too large";
    return false;
  }
  int method = 0;
  int level = 0;
  // The final argument 1 opens the item raw: minizip returns the stored bytes without inflating or
  // decrypting, and method and level are filled but not used.
  int err = unzOpenCurrentFile2(Zip(zip_), &method, &level, 1);
  if (err != UNZ_OK) {
    why = "cannot be opened, err=" + std::to_string(err);
    return false;
  }
  std::vector<uint8_t> raw(static_cast<size_t>(info.compressed_size));
  size_t got = 0;
  // Reads until the declared compressed size is reached; a zero or negative return ends early and
  // is reported with its code.
  while (got < raw.size()) {
    const int n = unzReadCurrentFile(Zip(zip_), raw.data() + got, static_cast<unsigned>(raw.size() - got));
    if (n <= 0) {
      err = n;
      break;
    }
    got += static_cast<size_t>(n);
  }
  // Closed before the length check, so a short read still releases the reader's per-item state.
  unzCloseCurrentFile(Zip(zip_));
  if (got != raw.size()) {
    why = "truncated data, err=" + std::to_string(err);
    return false;
  }

  std::span<uint8_t> payload(raw);
  if (info.flag & kFlagEncrypted) {
    if (raw.size() < ZipCipher::kHeaderSize) {
      why = "truncated encryption header";
      return false;
    }
    ZipCipher cipher(password_);
    cipher.Decrypt(raw);
    // The last header byte repeats the top byte of the CRC (of the time
    // when the sizes follow the data): a quick wrong-password check.
    const uint8_t check = (info.flag & kFlagDataDescriptor) ? static_cast<uint8_t>(info.dosDate >> 8)
                                                            : static_cast<uint8_t>(info.crc >> 24);
    if (raw[ZipCipher::kHeaderSize - 1] != check) {
      why = "wrong password";
      return false;
    }
    // What follows the header is the stored or deflated data.
    payload = payload.subspan(ZipCipher::kHeaderSize);
  }

  data.clear();
  // A stored item is copied as it is; only the CRC and length test below checks it.
  if (info.compression_method == kStored) {
    data.assign(reinterpret_cast<const char*>(payload.data()), payload.size());
  } else if (!Inflate(payload.data(), payload.size(), kMaxItemSize, data)) {
    why = "damaged data (or wrong password)";
    return false;
  }
  // The final CRC and length test catches a wrong password that slipped past the one-byte header
  // check, which a random password does about once in 256.
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  if (crc != info.crc || data.size() != info.uncompressed_size) {
    why = "CRC mismatch (wrong password or damaged data)";
    return false;
  }
  return true;
}

}  // namespace pelmora::device
