// The SHA-256 digest, of bytes at hand or of bytes given piece by piece.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace qm {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);

// A running digest: pieces are added in order, then the digest is finished once. A system whose
// digest provider fails finishes with all zeros, which matches no real digest.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void add(std::span<const std::uint8_t> bytes);
  Sha256Digest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qm
