/*
 * Form-encodes a text in one pass, deciding byte by byte.
 */
#include "common/form_encoding.h"

namespace qm {
namespace {

bool is_kept(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' || byte == '_';
}

}  // namespace

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    // As a signed char, a byte from 0x80 up would be negative and byte >> 4 would index before
    // kHex; unsigned, 0xC3 gives "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (is_kept(byte)) {
      encoded += c;
    } else if (byte == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

}  // namespace qm
