#include "chat_automation/text_rules.h"

#include <algorithm>

#include "common/text.h"
#include "common/utf8.h"

namespace qm::chat {

// Of all characters, lower-casing turns only the ASCII capitals, U+212A KELVIN SIGN ("k") and
// U+0130 (an "i" followed by U+0307) into ASCII letters; a word without "k" is therefore found
// exactly when it is found in this form.
bool lower_contains(std::string_view text, std::string_view lower_ascii_word) {
  std::string lower;
  lower.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Scalar scalar = utf8::next_scalar(text, at);
    const char32_t c = scalar.value;
    const std::size_t next = at + scalar.length;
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
    const utf8::Scalar scalar = utf8::next_scalar(class_name, at);
    const std::size_t next = at + scalar.length;
    if (is_unicode_white_space(scalar.value)) {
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
