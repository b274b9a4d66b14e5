// SHA-256 (FIPS 180-4) in plain C++, for the tests of the portable code: the digests that the
// system's own provider gives, without linking it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/sha256.h"

namespace qm::test {

// Hashes a message given in pieces of any size: add() gathers bytes into a 64-byte block, and
// compress() folds each full block into the eight state words. finish() pads through add() as
// well, so the last blocks take the same path, then writes the state out as the digest. It leaves
// the padding in the state and resets nothing, so one stream serves one message and finish() comes
// last.
class PortableSha256Stream final : public Sha256Stream {
 public:
  void add(std::span<const std::uint8_t> bytes) override {
    for (const auto byte : bytes) {
      block_[filled_++] = byte;
      if (filled_ == block_.size()) {
        compress();
        filled_ = 0;
      }
    }
    // Padding bytes are counted here too, which is why finish() reads the length first.
    length_ += bytes.size();
  }

  Sha256Digest finish() override {
    // Taken before any padding, since the length field covers the message alone, in bits: 3 bytes
    // give 24.
    const std::uint64_t bits = length_ * 8;
    const std::uint8_t one = 0x80;
    add({&one, 1});
    // Zeros run up to byte 56, leaving 8 for the length. After 3 message bytes and the 0x80,
    // filled_ is 4 and 52 zeros follow. After 56 message bytes it is 57, so the zeros complete
    // that block, wrap to 0 and fill a second one up to 56.
    const std::uint8_t zero = 0;
    while (filled_ != 56) add({&zero, 1});
    std::array<std::uint8_t, 8> tail{};
    // Highest byte first; these 8 bytes fill the block exactly and so trigger the last compress().
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    add(tail);
    Sha256Digest digest{};
    for (std::size_t i = 0; i < 8; ++i) {
      for (std::size_t j = 0; j < 4; ++j) {
        digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
      }
    }
    return digest;
  }

 private:
  // `n` must be 1 to 31, because a shift by 32 would be undefined.
  static std::uint32_t rotate(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

  void compress() {
    static constexpr std::array<std::uint32_t, 64> kRound = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i) {
      // Bytes are widened before shifting and joined highest first, so the result is the same on
      // any byte order.
      w[i] = std::uint32_t{block_[4 * i]} << 24 | std::uint32_t{block_[4 * i + 1]} << 16 |
             std::uint32_t{block_[4 * i + 2]} << 8 | std::uint32_t{block_[4 * i + 3]};
    }
    for (std::size_t i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The rounds work on copies, because the old state is still needed for the addition at the
    // end.
    auto [a, b, c, d, e, f, g, h] = state_;
    for (std::size_t i = 0; i < 64; ++i) {
      const std::uint32_t t1 = h + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) +
                               ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      const std::uint32_t t2 =
          (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> added = {a, b, c, d, e, f, g, h};
    for (std::size_t i = 0; i < 8; ++i) state_[i] += added[i];
  }

  std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<std::uint8_t, 64> block_{};
  // Bytes waiting in block_; below 64 whenever add() returns.
  std::size_t filled_ = 0;
  std::uint64_t length_ = 0;
};

class PortableSha256 final : public Sha256Maker {
 public:
  std::unique_ptr<Sha256Stream> start() const override {
    return std::make_unique<PortableSha256Stream>();
  }
};

inline Sha256Digest portable_sha256(std::string_view bytes) {
  PortableSha256Stream stream;
  stream.add({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return stream.finish();
}

}  // namespace qm::test
