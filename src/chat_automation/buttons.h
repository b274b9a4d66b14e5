// Buttons told apart by their names: wanted words under one comparison rule, minus names that
// hold an exclusion word; and which elements are usable by a click or a key press.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chat_automation/chat_context.h"

namespace qm::chat {

enum class NameMatch { Exact, Prefix, Contains };

struct ButtonRule {
  std::vector<std::string> words;  // lower case
  NameMatch match = NameMatch::Exact;
  std::vector<std::string> exclusions;
};

std::string_view match_name(NameMatch match);

// Every Button under the window within 40 levels, in walk order; empty when the search fails.
std::vector<ElementRef> find_buttons(Chat& chat, const ElementRef& window);
bool button_name_matches(Chat& chat, Element& button, const ButtonRule& rule);
std::vector<ElementRef> filter_matching_buttons(Chat& chat, const std::vector<ElementRef>& buttons,
                                                const ButtonRule& rule);
std::vector<ElementRef> matching_buttons(Chat& chat, const ElementRef& window,
                                         const ButtonRule& rule);

std::vector<ElementRef> keep_usable_elements(const std::vector<ElementRef>& elements);
ElementRef first_usable_element(const std::vector<ElementRef>& elements);

}  // namespace qm::chat
