/*
 * Trims texts by Unicode white space and lower-cases ASCII. Trimming steps through the UTF-8
 * scalar by scalar and asks is_unicode_white_space about each one.
 */
#include "common/text.h"

#include "common/utf8.h"

namespace qm {

bool is_unicode_white_space(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case U'\u0085':
    case U'\u00A0':
    case U'\u1680':
    case U'\u2028':
    case U'\u2029':
    case U'\u202F':
    case U'\u205F':
    case U'\u3000':
      return true;
    default:
      // U+200B, the zero width space, lies just outside this range and is not trimmed.
      return c >= U'\u2000' && c <= U'\u200A';
  }
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const utf8::Scalar scalar = utf8::next_scalar(text, begin);
    if (!is_unicode_white_space(scalar.value)) break;
    begin += scalar.length;
  }
  std::size_t end = begin;  // the end of the last scalar that is not white space
  // Runs forward to the end because scalars are read from their first byte: for "a b ", end
  // becomes 1, then 3, and the last blank is left off.
  for (std::size_t at = begin; at < text.size();) {
    const utf8::Scalar scalar = utf8::next_scalar(text, at);
    at += scalar.length;
    if (!is_unicode_white_space(scalar.value)) end = at;
  }
  // The result points into the caller's text and is valid only as long as that is.
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace qm
