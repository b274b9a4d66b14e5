// The SHA-256 digest, of bytes at hand or of bytes given piece by piece.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace qm {

using Sha256Digest = std::array<std::uint8_t, 32>;

// A running digest: pieces are added in order, then the digest is finished once. A system whose
// digest provider fails finishes with all zeros, which matches no real digest.
class Sha256Stream {
 public:
  virtual ~Sha256Stream() = default;
  virtual void add(std::span<const std::uint8_t> bytes) = 0;
  virtual Sha256Digest finish() = 0;
};

// Starts running digests.
class Sha256Maker {
 public:
  virtual ~Sha256Maker() = default;
  virtual std::unique_ptr<Sha256Stream> start() const = 0;
};

// This system's digests (one per system, in its backend).
const Sha256Maker& system_sha256();

// The digest of bytes at hand, by this system.
Sha256Digest sha256(std::span<const std::uint8_t> bytes);

}  // namespace qm
