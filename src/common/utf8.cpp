/*
 * Steps through UTF-8 one scalar at a time and converts between UTF-8, UTF-32, UTF-16 and file
 * paths. Every decoding here goes through next_scalar, so the strict and the lossy functions agree
 * on where a step ends and differ only in what they do with an invalid one. Scalars are written
 * back by the single-scalar encode, which the string overload and from_utf16 both call. Nothing is
 * kept between calls.
 */
#include "common/utf8.h"

#include <cstdint>

namespace qm::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A path's own text: UTF-16 units (Windows) or bytes (elsewhere).
template <class Native>
std::string native_path_text(const Native& native) {
  // The unit's size is tested, not its type, because Windows paths hold wchar_t rather than
  // char16_t. This has to be a template: the branch not taken is then never instantiated, and
  // decode_lossy would not accept a wide string.
  if constexpr (sizeof(typename Native::value_type) == sizeof(char16_t)) {
    return from_utf16(std::u16string(native.begin(), native.end()));
  } else {
    // The round trip through scalars leaves valid text as it was and turns each ill-formed step
    // into U+FFFD, so the result is valid UTF-8.
    return encode(decode_lossy(native));
  }
}

}  // namespace

// The ranges of the second byte rule out overlong forms, surrogates and values above U+10FFFF.
Scalar next_scalar(std::string_view text, std::size_t pos) {
  // char may be signed, which would make bytes from 0x80 up negative and break the range tests
  // below.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t length = 0;
  char32_t value = 0;
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
  // Each branch keeps the lead byte's payload bits; the loop below appends six more per
  // continuation byte. For E2 82 AC the value goes 0x02, 0x82, 0x20AC.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) second_high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) second_high = 0x8F;  // above U+10FFFF
  } else {
    return {kReplacement, 1, false};  // a continuation byte, C0, C1 or F5..FF
  }

  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t low = i == 1 ? second_low : 0x80;
    const std::uint8_t high = i == 1 ? second_high : 0xBF;
    // The size test comes first so that no byte past the end is read. The step covers only the i
    // bytes accepted so far and leaves the offending byte for the next call: E2 82 41 gives one
    // step of two bytes, then "A".
    if (pos + i >= text.size() || byte(pos + i) < low || byte(pos + i) > high) {
      return {kReplacement, i, false};
    }
    value = (value << 6) | (byte(pos + i) & 0x3F);
  }
  return {value, length, true};
}

bool is_valid(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Scalar step = next_scalar(text, pos);
    if (!step.valid) return false;
    pos += step.length;
  }
  return true;
}

std::optional<std::u32string> decode(std::string_view text) {
  std::u32string out;
  // A scalar takes at least one byte, so the byte count is an upper bound and the string never has
  // to grow.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Scalar step = next_scalar(text, pos);
    if (!step.valid) return std::nullopt;
    out.push_back(step.value);
    pos += step.length;
  }
  return out;
}

std::u32string decode_lossy(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Scalar step = next_scalar(text, pos);
    // No test of step.valid is needed, since an invalid step already carries U+FFFD. Its length is
    // at least 1, so the loop still moves on.
    out.push_back(step.value);
    pos += step.length;
  }
  return out;
}

// Picks the shortest form by value: U+20AC falls in the three-byte branch and gives E2 82 AC. The
// caller must pass a Unicode scalar value, as the branches look at nothing but size.
std::string encode(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string encode(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (const char32_t c : scalars) out += encode(c);
  return out;
}

std::string from_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    // A high surrogate counts only with a low one right after it, and the index is checked before
    // that unit is read. D83D DE00 gives high 0x3D and low 0x200, so 0x10000 + 0xF400 + 0x200 =
    // 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      const char32_t high = unit - 0xD800;
      const char32_t low = units[i + 1] - 0xDC00;
      out += encode(0x10000 + (high << 10) + low);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // Only this one unit is consumed, so a normal character after a lone surrogate is kept.
      out += encode(kReplacement);
    } else {
      out += encode(unit);
    }
  }
  return out;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char32_t c : decode_lossy(text)) {
    if (c >= 0x10000) {
      // The reverse of the pairing in from_utf16: 0x1F600 leaves 0xF600, whose upper bits give
      // D83D and whose low ten bits give DE00.
      const char32_t v = c - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::filesystem::path to_path(std::string_view text) {
  // The char8_t string makes the path constructor read the bytes as UTF-8; a plain char string
  // would be taken in the system's narrow encoding, which on Windows is often a code page.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_text(const std::filesystem::path& path) {
  return native_path_text(path.native());
}

}  // namespace qm::utf8
