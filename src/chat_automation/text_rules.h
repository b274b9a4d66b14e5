// Text rules of the chat-app automation: Unicode white space, the two kinds of lower-casing and
// class tokens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm::chat {

bool is_white_space(char32_t c);

// The text without Unicode white space at both ends (invalid UTF-8 is kept as it is).
std::string trim_white_space(std::string_view text);
bool is_blank(std::string_view text);

// "A" to "Z" become "a" to "z"; every other byte stays.
std::string ascii_lower(std::string_view text);

// Whether the text, lower-cased by Unicode rules, contains `lower_ascii_word` (a lower-case
// ASCII word without "k").
bool lower_contains(std::string_view text, std::string_view lower_ascii_word);

// The ClassName split at Unicode white space, empty pieces dropped.
std::vector<std::string> class_tokens(std::string_view class_name);
bool has_token(const std::vector<std::string>& tokens, std::string_view token);

}  // namespace qm::chat
