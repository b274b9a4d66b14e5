/*
 * Checks the one-call digest against known results, then the piecewise stream against the one-call
 * digest, so an error in the first would also show in the second. Digests are compared as
 * lower-case hexadecimal text, which keeps failures readable.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qm {
namespace {

// The high half of each byte comes first and zeros are kept, so 0x0f gives "0f" and the text is
// always 64 characters long.
std::string hex(const std::array<std::uint8_t, 32>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const auto byte : digest) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xf];
  }
  return out;
}

std::array<std::uint8_t, 32> digest_of(const std::string& text) {
  return sha256(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size()));
}

// The lengths matter: 56 bytes leave no room for the padding in the first 64-byte block, and a
// million bytes fill exactly 15,625 blocks.
TEST(Win32Sha256, MatchesThePublishedTestVectors) {
  struct Case {
    std::string input;
    const char* digest;
  } const cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(digest_of(c.input)), c.digest) << c.input.size();
}

// Pieces of every size, split anywhere, give the digest of the whole.
TEST(Sha256Stream, PiecesGiveTheDigestOfTheWhole) {
  std::string text;
  // Kept to its low eight bits, the product runs through all 256 byte values before it repeats.
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::string whole = hex(sha256({bytes, text.size()}));
  // Pieces one below, at and one above the 64-byte block, beside single bytes and the whole text.
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{300}}) {
    Sha256Stream stream;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      // The last piece may be shorter: with pieces of 64, four are full and the fifth has 44
      // bytes.
      stream.add({bytes + at, std::min(piece, text.size() - at)});
    }
    EXPECT_EQ(hex(stream.finish()), whole) << piece;
  }
  Sha256Stream empty;
  // Adding nothing must leave the state alone, so the result is the digest of empty input.
  empty.add({});
  EXPECT_EQ(hex(empty.finish()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace qm
