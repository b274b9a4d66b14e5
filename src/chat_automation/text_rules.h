// Text rules of the chat-app automation: finding a word by Unicode lower-casing and class tokens.
// White space, trimming and ASCII lower-casing are the common ones (common/text.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm::chat {

// Whether the text, lower-cased by Unicode rules, contains `lower_ascii_word` (a lower-case
// ASCII word without "k").
bool lower_contains(std::string_view text, std::string_view lower_ascii_word);

// The ClassName split at Unicode white space, empty pieces dropped.
std::vector<std::string> class_tokens(std::string_view class_name);
bool has_token(const std::vector<std::string>& tokens, std::string_view token);

}  // namespace qm::chat
