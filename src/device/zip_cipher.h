#pragma once
// Traditional zip encryption (the PKWARE "ZipCrypto" stream cipher of the
// zip application note). The system's minizip is built without it, so the
// archive reader decrypts the raw item data here.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace pelmora::device {

class ZipCipher {
 public:
  static constexpr size_t kHeaderSize = 12;  // encryption header before the data

  explicit ZipCipher(std::string_view password);

  // In place.
  void Decrypt(std::span<uint8_t> data);
  void Encrypt(std::span<uint8_t> data);

 private:
  uint8_t KeyByte() const;
  void Update(uint8_t plain);

  std::array<uint32_t, 3> keys_;
};

}  // namespace pelmora::device
