// UTF-8 is the program's text form; these are the few operations on it that count scalars.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::utf8 {

// One step over UTF-8 text: the scalar that starts at a byte and its length in bytes. Where the
// bytes are not UTF-8, the step takes the maximal subpart of the ill-formed sequence there (the
// longest start of a well-formed sequence, or else one byte) as one U+FFFD, as browsers do: a
// truncated sequence is one step, an overlong form, a surrogate, a byte above F4 and a lone
// continuation byte are one step per byte. Every decoding and every text rule steps this way.
struct Scalar {
  char32_t value;
  std::size_t length;  // at least 1
  bool valid;          // false for a step over bytes that are not UTF-8 (value is U+FFFD)
};
// `pos` must be below text.size().
Scalar next_scalar(std::string_view text, std::size_t pos);

bool is_valid(std::string_view text);

// Decodes valid UTF-8 into Unicode scalar values; nullopt when the bytes are not valid UTF-8.
std::optional<std::u32string> decode(std::string_view text);

std::string encode(char32_t scalar);
std::string encode(std::u32string_view scalars);

// Decodes bytes, replacing each invalid sequence with one U+FFFD: each maximal subpart (the longest
// start of a well-formed sequence, or else one byte) counts as one sequence, as in browsers.
std::u32string decode_lossy(std::string_view text);

// UTF-16 <-> UTF-8; unpaired surrogates become U+FFFD.
std::string from_utf16(std::u16string_view units);
std::u16string to_utf16(std::string_view text);

// Paths are built from UTF-8 the same way on every system.
std::filesystem::path to_path(std::string_view text);
// A path's own text as UTF-8 (UTF-16 units on Windows, bytes elsewhere), converted lossily: what
// is not text becomes U+FFFD, as in decode_lossy and from_utf16.
std::string path_text(const std::filesystem::path& path);

}  // namespace qm::utf8
