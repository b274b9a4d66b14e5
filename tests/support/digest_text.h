// A digest as the text tests compare: lower-case hexadecimal, two digits a byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/portable_sha256.h"

namespace qm::test {

inline std::string hex_text(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const auto byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xf];
  }
  return out;
}

// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
inline std::string sha256_text(std::string_view bytes) {
  return hex_text(portable_sha256(bytes));
}

}  // namespace qm::test
