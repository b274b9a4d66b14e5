#include "piper_speech/piper_text.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "common/text.h"
#include "common/utf8.h"

namespace qm {
namespace {

// The bytes of the UTF-8 sequence that starts with `lead` (1 for a byte that starts none).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// A path's own text as UTF-8: UTF-16 units (Windows) or bytes (elsewhere), converted lossily.
template <class Native>
std::string native_path_text(const Native& native) {
  if constexpr (sizeof(typename Native::value_type) == sizeof(char16_t)) {
    return utf8::from_utf16(std::u16string(native.begin(), native.end()));
  } else {
    return utf8::encode(utf8::decode_lossy(native));
  }
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Whether the bytes are exactly one white space character.
bool is_white_space_sequence(std::string_view bytes) {
  const auto scalars = utf8::decode(bytes);
  return scalars && scalars->size() == 1 && is_unicode_white_space((*scalars)[0]);
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t length =
        std::min(sequence_length(static_cast<unsigned char>(text[begin])), text.size() - begin);
    if (!is_white_space_sequence(text.substr(begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           is_continuation(static_cast<unsigned char>(text[start]))) {
      --start;
    }
    if (!is_white_space_sequence(text.substr(start, end - start))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string json_quote(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  // Bytes below 0x80 are whole characters in UTF-8, so the controls can be found byte by byte.
  for (const char c : text) {
    switch (c) {
      case '\t':
      case '\n':
      case '\r':
        quoted.push_back(' ');
        break;
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) quoted.push_back(c);
        break;
    }
  }
  quoted.push_back('"');
  return quoted;
}

std::string path_text(const std::filesystem::path& path) {
  return native_path_text(path.native());
}

std::string piper_request_line(std::string_view text, const std::filesystem::path& output_file) {
  return "{\"text\": " + json_quote(trim_white_space(text)) +
         ", \"output_file\": " + json_quote(path_text(output_file)) + "}";
}

double clamp_rate(double rate) {
  if (!(rate >= 0.65)) return 0.65;  // a NaN rate is held to the slowest as well
  return std::min(rate, 1.6);
}

std::string length_scale_text(double rate) {
  const double scale = 1.0 / clamp_rate(rate);
  std::array<char, 64> buffer{};
  const auto written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), scale, std::chars_format::fixed);
  return std::string(buffer.data(), written.ptr);
}

}  // namespace qm
