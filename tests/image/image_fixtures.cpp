#include "tests/image/image_fixtures.h"

#include <random>

#include "image/firmware_key.h"

namespace image_test {

std::string RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

std::string AsString(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

std::string OpenSslEncrypt192(const std::string& plain, const std::uint8_t key[24],
                              const std::uint8_t iv[16]) {
  return ReferenceCipher(ReferenceMode::kCbc192, true, plain, key, iv);
}

std::string OpenSslDecrypt192(const std::string& cipher, const std::uint8_t key[24],
                              const std::uint8_t iv[16]) {
  return ReferenceCipher(ReferenceMode::kCbc192, false, cipher, key, iv);
}

std::string OpenSslEncryptAsFirmware(const std::string& plain) {
  std::uint8_t key[24], iv[16];
  image::BuildFirmwareFileKey(key, iv);
  return OpenSslEncrypt192(plain, key, iv);
}

std::string OpenSslDecryptAsFirmware(const std::string& cipher) {
  std::uint8_t key[24], iv[16];
  image::BuildFirmwareFileKey(key, iv);
  return OpenSslDecrypt192(cipher, key, iv);
}

std::string OpenSslEncrypt128Block(const std::string& block, const std::uint8_t key[16]) {
  return ReferenceCipher(ReferenceMode::kEcb128, true, block, key, nullptr);
}

}  // namespace image_test
