#pragma once
// Writes zip archives for the tests, with any stored item names (also the
// hostile ones a zip tool would clean up) and traditional encryption.

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/zip_cipher.h"

namespace pelmora::testing {

struct ZipItem {
  std::string name;
  std::string data;
};

inline std::vector<uint8_t> RawDeflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, data.size()));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// password null: items are stored unencrypted. The data is deflated and
// encrypted here and handed to the writer raw.
inline bool WriteZip(const std::string& path, const std::vector<ZipItem>& items, const char* password) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) return false;
  bool ok = true;
  for (const ZipItem& item : items) {
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size()));
    std::vector<uint8_t> body = RawDeflate(item.data);
    if (password) {
      std::vector<uint8_t> header = {
          1, 2, 3, 4, 5, 6, 7, 8, 9, 10, static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)};
      header.insert(header.end(), body.begin(), body.end());
      body = std::move(header);
      device::ZipCipher(password).Encrypt(body);
    }
    zip_fileinfo info{};
    ok = ok && zipOpenNewFileInZip4_64(zf, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       Z_DEFLATED, Z_BEST_COMPRESSION, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                       nullptr, 0, 0, password ? 1 : 0, 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zf, body.data(), static_cast<unsigned>(body.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZipRaw64(zf, item.data.size(), crc) == ZIP_OK;
  }
  return zipClose(zf, nullptr) == ZIP_OK && ok;
}

}  // namespace pelmora::testing
