// SHA-256 through OpenSSL's one-shot digest.
#include <openssl/evp.h>

#include <cstdlib>

#include "platform/sha256.h"

namespace qm {

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  // EVP_Digest fails only when OpenSSL cannot allocate its context; there is no digest to give.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    std::abort();
  }
  return digest;
}

}  // namespace qm
