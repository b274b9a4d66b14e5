/*
 * Checks SHA-256 against fixed digests in three ways: the one-call function, the system's stream
 * and the portable stream used by other tests. Both streams come through the same Sha256Maker
 * interface: start() gives a stream, add() feeds it and finish() yields the digest. The second
 * test cuts one text into pieces and compares each result with the one-call digest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sha256.h"
#include "support/portable_sha256.h"

namespace qm {
namespace {

std::string hex(const Sha256Digest& digest) {
  std::string out;
  for (const auto byte : digest) {
    // Two hex digits and the closing NUL; %02x keeps the leading zero, so byte 10 becomes "0a".
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    out += pair;
  }
  return out;
}

std::string digest_of(const std::string& text) {
  return hex(sha256({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
}

std::string streamed_digest_of(const Sha256Maker& maker, const std::string& text) {
  const auto stream = maker.start();
  stream->add({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return hex(stream->finish());
}

TEST(Sha256, KnownDigests) {
  // The empty text is padding only, the 56-byte one needs a second block for its length, and the
  // million bytes span many blocks. The last input gives its length because its first byte is a
  // NUL, at which a plain C string would end.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("\0\xff", 2),
       "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
  };
  // The tests of the portable code check downloads with their own digest: it must agree.
  const test::PortableSha256 portable;
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(digest_of(input), expected) << input.size() << " bytes";
    EXPECT_EQ(streamed_digest_of(system_sha256(), input), expected) << input.size() << " bytes";
    EXPECT_EQ(streamed_digest_of(portable, input), expected) << input.size() << " bytes";
  }
}

// Pieces of every size, split anywhere, give the digest of the whole.
TEST(Sha256Stream, PiecesGiveTheDigestOfTheWhole) {
  std::string text;
  // The cast keeps the low eight bits, so the values wrap: i = 37 gives 259, stored as 3.
  // Neighbouring blocks differ, so a lost or swapped one would show.
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::string whole = hex(sha256({bytes, text.size()}));
  const test::PortableSha256 portable;
  for (const Sha256Maker* maker : {&system_sha256(), static_cast<const Sha256Maker*>(&portable)}) {
    // The sizes lie around the 64-byte block and its padding: 55 bytes plus one marker byte and
    // eight length bytes fill a block exactly, and 56 no longer fit.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{55}, std::size_t{56}, std::size_t{63}, std::size_t{64},
          std::size_t{65}, std::size_t{300}}) {
      const auto stream = maker->start();
      for (std::size_t at = 0; at < text.size(); at += piece) {
        // The last piece may be shorter: with pieces of 55 the sixth starts at 275 and holds 25
        // bytes.
        stream->add({bytes + at, std::min(piece, text.size() - at)});
      }
      EXPECT_EQ(hex(stream->finish()), whole) << piece;
    }
    // Adding nothing must leave the stream as it was, so the result is the digest of the empty
    // text.
    const auto empty = maker->start();
    empty->add({});
    EXPECT_EQ(hex(empty->finish()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  }
}

}  // namespace
}  // namespace qm
