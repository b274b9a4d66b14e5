// SHA-256 through OpenSSL's digests.
#include <openssl/evp.h>

#include <cstdlib>

#include "platform/sha256.h"

namespace qm {

// Does the whole hash in one call and needs no stream state; its caller gets a full digest or the
// process ends.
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

struct Sha256Stream::State {
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context{EVP_MD_CTX_new()};
  // Once true it stays true, and add and finish then leave the context alone, since it may be
  // null.
  bool failed = false;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
  state_->failed = state_->context == nullptr ||
                   EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr) != 1;
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::add(std::span<const std::uint8_t> bytes) {
  if (state_->failed || bytes.empty()) return;
  state_->failed = EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) != 1;
}

Sha256Digest Sha256Stream::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  // A failed stream gives a digest of zero bytes, not a partly written one.
  if (state_->failed || EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length) != 1 ||
      length != digest.size()) {
    digest.fill(0);
  }
  // The context takes no input after its final step: a later add does nothing, and a second finish
  // returns zeros.
  state_->failed = true;
  return digest;
}

}  // namespace qm
