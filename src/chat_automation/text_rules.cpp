#include "chat_automation/text_rules.h"

#include <algorithm>

#include "common/utf8.h"

namespace qm::chat {
namespace {

// Where the scalar that starts at `at` ends, and the scalar itself (U+FFFD for a bad byte).
std::size_t next_scalar(std::string_view text, std::size_t at, char32_t& out) {
  const auto byte = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (byte >= 0xF0) {
    length = 4;
  } else if (byte >= 0xE0) {
    length = 3;
  } else if (byte >= 0xC0) {
    length = 2;
  }
  if (at + length > text.size()) length = 1;
  const auto decoded = utf8::decode(text.substr(at, length));
  if (!decoded || decoded->size() != 1) {
    out = 0xFFFD;
    return at + 1;
  }
  out = (*decoded)[0];
  return at + length;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    const std::size_t next = next_scalar(text, begin, c);
    if (!is_white_space(c)) break;
    begin = next;
  }
  std::size_t end = begin;  // the end of the last scalar that is not white space
  for (std::size_t at = begin; at < text.size();) {
    char32_t c = 0;
    const std::size_t next = next_scalar(text, at, c);
    if (!is_white_space(c)) end = next;
    at = next;
  }
  return std::string(text.substr(begin, end - begin));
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

// Of all characters, lower-casing turns only the ASCII capitals, U+212A KELVIN SIGN ("k") and
// U+0130 (an "i" followed by U+0307) into ASCII letters; a word without "k" is therefore found
// exactly when it is found in this form.
bool lower_contains(std::string_view text, std::string_view lower_ascii_word) {
  std::string lower;
  lower.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t next = next_scalar(text, at, c);
    if (c >= 'A' && c <= 'Z') {
      lower += static_cast<char>(c - 'A' + 'a');
    } else if (c == 0x130) {
      lower += "i\xCC\x87";
    } else {
      lower.append(text.substr(at, next - at));
    }
    at = next;
  }
  return lower.find(lower_ascii_word) != std::string::npos;
}

std::vector<std::string> class_tokens(std::string_view class_name) {
  std::vector<std::string> tokens;
  std::string current;
  for (std::size_t at = 0; at < class_name.size();) {
    char32_t c = 0;
    const std::size_t next = next_scalar(class_name, at, c);
    if (is_white_space(c)) {
      if (!current.empty()) tokens.push_back(std::move(current));
      current.clear();
    } else {
      current.append(class_name.substr(at, next - at));
    }
    at = next;
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

bool has_token(const std::vector<std::string>& tokens, std::string_view token) {
  return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

}  // namespace qm::chat
