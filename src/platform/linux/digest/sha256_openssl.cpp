// SHA-256 through OpenSSL's digests.
#include <openssl/evp.h>

#include <cstdlib>

#include "platform/sha256.h"

namespace qm {

// Hashes everything in one call; an empty span is valid input and has a digest of its own.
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

namespace {

// A failure at any step is kept in failed_, which turns later calls into no-ops and makes finish
// answer all zeros, where the one-call sha256 aborts instead.
class OpenSslSha256Stream final : public Sha256Stream {
 public:
  OpenSslSha256Stream() {
    failed_ = context_ == nullptr || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1;
  }

  void add(std::span<const std::uint8_t> bytes) override {
    if (failed_ || bytes.empty()) return;
    failed_ = EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1;
  }

  Sha256Digest finish() override {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (failed_ || EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 ||
        length != digest.size()) {
      digest.fill(0);
    }
    // The context is finished and cannot take more data, so from here add does nothing and a
    // second finish gives zeros.
    failed_ = true;
    return digest;
  }

 private:
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context_{EVP_MD_CTX_new()};
  bool failed_ = false;
};

class OpenSslSha256 final : public Sha256Maker {
 public:
  // Each stream owns its context, so several can be fed side by side from the one shared maker.
  std::unique_ptr<Sha256Stream> start() const override {
    return std::make_unique<OpenSslSha256Stream>();
  }
};

}  // namespace

const Sha256Maker& system_sha256() {
  static const OpenSslSha256 maker;
  return maker;
}

}  // namespace qm
