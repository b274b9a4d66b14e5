// The text rules every part shares: Unicode white space, trimming, blank texts and ASCII
// lower-casing. Texts are UTF-8; bytes that are not UTF-8 are taken as utf8::next_scalar steps
// over them, and none of them is white space.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// The Unicode White_Space characters, as the text rules of dictation and speech use them.
bool is_unicode_white_space(char32_t c);

// The text without Unicode White_Space at either end; the bytes in between stay as they are.
std::string_view trim_white_space(std::string_view text);

// Whether the text holds nothing but Unicode White_Space (the empty text too).
bool is_blank(std::string_view text);

// "A" to "Z" become "a" to "z"; every other byte stays.
std::string ascii_lower(std::string_view text);

}  // namespace qm
