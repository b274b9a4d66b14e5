// UTF-8 is the program's text form; these are the few operations on it that count scalars.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::utf8 {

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

}  // namespace qm::utf8
