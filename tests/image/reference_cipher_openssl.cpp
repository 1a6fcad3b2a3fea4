// The image tests' reference cipher on Linux: libcrypto called directly.

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "tests/image/image_fixtures.h"

namespace image_test {

std::string ReferenceCipher(ReferenceMode mode, bool encrypt, const std::string& in, const std::uint8_t* key,
                            const std::uint8_t* iv) {
  const EVP_CIPHER* cipher = mode == ReferenceMode::kCbc192 ? EVP_aes_192_cbc() : EVP_aes_128_ecb();
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
  std::string out(in.size() + 16, '\0');
  int n = 0;
  int tail = 0;
  const auto* src = reinterpret_cast<const unsigned char*>(in.data());
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), dst, &n, src, static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), dst + n, &tail) != 1) {
    throw std::runtime_error("OpenSSL cipher failed");
  }
  out.resize(static_cast<std::size_t>(n + tail));
  return out;
}

}  // namespace image_test
