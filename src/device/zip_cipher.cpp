/*
 * Implements the traditional zip stream cipher: three 32-bit keys seeded by the password, each
 * data byte XORed with a key byte derived from keys_[2], and the keys then advanced by the
 * plaintext byte.
 */
#include "device/zip_cipher.h"

#include <zlib.h>

namespace pelmora::device {

namespace {
uint32_t Crc(uint32_t crc, uint8_t b) {
  static const z_crc_t* table = get_crc_table();
  return static_cast<uint32_t>(table[(crc ^ b) & 0xFF]) ^ (crc >> 8);
}
}  // namespace

ZipCipher::ZipCipher(std::string_view password) : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
  for (char c : password) Update(static_cast<uint8_t>(c));
}

uint8_t ZipCipher::KeyByte() const {
  const uint32_t temp = (keys_[2] & 0xFFFF) | 2;
  return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
}

void ZipCipher::Update(uint8_t plain) {
  keys_[0] = Crc(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
  keys_[2] = Crc(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
}

void ZipCipher::Decrypt(std::span<uint8_t> data) {
  for (uint8_t& b : data) {
    b ^= KeyByte();
    // Both directions advance the keys by the plaintext: here the byte after the XOR, in Encrypt
    // the saved input.
    Update(b);
  }
}

void ZipCipher::Encrypt(std::span<uint8_t> data) {
  for (uint8_t& b : data) {
    const uint8_t plain = b;
    b ^= KeyByte();
    Update(plain);
  }
}

}  // namespace pelmora::device
