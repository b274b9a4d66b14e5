#include "piper_speech/piper_text.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "common/text.h"
#include "common/utf8.h"

namespace qm {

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

std::string piper_request_line(std::string_view text, const std::filesystem::path& output_file) {
  return "{\"text\": " + json_quote(trim_white_space(text)) +
         ", \"output_file\": " + json_quote(utf8::path_text(output_file)) + "}";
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
