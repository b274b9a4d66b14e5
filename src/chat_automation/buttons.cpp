/*
 * Finds a window's buttons and narrows them by name or by whether they are still live. The usual
 * path collects every button, tests each name against a rule and keeps the matches in the order
 * found. The liveness filters are separate steps that a caller applies to any element list.
 * Matches are written to the debug log.
 */
#include "chat_automation/buttons.h"

#include "chat_automation/element_search.h"
#include "chat_automation/text_rules.h"
#include "common/text.h"

namespace qm::chat {
namespace {

constexpr unsigned kButtonDepth = 40;

// Case matters here; button_name_matches lowers the name first, so the rule's words must already
// be lower case.
bool compare(std::string_view name, std::string_view word, NameMatch match) {
  switch (match) {
    case NameMatch::Exact:
      return name == word;
    case NameMatch::Prefix:
      return name.starts_with(word);
    case NameMatch::Contains:
      return name.find(word) != std::string_view::npos;
  }
  return false;
}

}  // namespace

std::string_view match_name(NameMatch match) {
  switch (match) {
    case NameMatch::Exact:
      return "Exact";
    case NameMatch::Prefix:
      return "Prefix";
    case NameMatch::Contains:
      return "Contains";
  }
  return "Exact";
}

std::vector<ElementRef> find_buttons(Chat& chat, const ElementRef& window) {
  auto found = find_all(
      chat.client, {.root = window, .depth_limit = kButtonDepth, .control_type = kButtonControl});
  // A caller cannot tell a failed search from a window without buttons.
  if (!found) return {};
  return std::move(*found.value);
}

bool button_name_matches(Chat& chat, Element& button, const ButtonRule& rule) {
  // A name that cannot be read is treated as empty and still goes through the rule.
  const std::string name = button.name().value_or("");
  const std::string lower = ascii_lower(name);
  // Exclusions are tested first and anywhere in the name, whatever the match kind, and must be
  // lower case too. With the word "send", Prefix and the exclusion "feedback", "Send message"
  // matches but "Send feedback" does not.
  for (const auto& exclusion : rule.exclusions) {
    if (lower.find(exclusion) != std::string::npos) return false;
  }
  for (const auto& word : rule.words) {
    if (compare(lower, word, rule.match)) {
      // Logs the name with its original capitals, not the lowered copy.
      chat.log.write("button matched name='" + name + "'");
      return true;
    }
  }
  return false;
}

std::vector<ElementRef> filter_matching_buttons(Chat& chat, const std::vector<ElementRef>& buttons,
                                                const ButtonRule& rule) {
  std::vector<ElementRef> kept;
  for (const auto& button : buttons) {
    if (button_name_matches(chat, *button, rule)) kept.push_back(button);
  }
  return kept;
}

std::vector<ElementRef> matching_buttons(Chat& chat, const ElementRef& window,
                                         const ButtonRule& rule) {
  auto matched = filter_matching_buttons(chat, find_buttons(chat, window), rule);
  // The summary is written only when something matched, so a search without a match leaves no line
  // from here.
  if (!matched.empty()) {
    chat.log.write("matching_buttons names=" + list_form(rule.words) + " match=" +
                   std::string(match_name(rule.match)) + " exclude=" + list_form(rule.exclusions) +
                   " matched=" + std::to_string(matched.size()));
  }
  return matched;
}

std::vector<ElementRef> keep_usable_elements(const std::vector<ElementRef>& elements) {
  std::vector<ElementRef> kept;
  for (const auto& element : elements) {
    if (is_live_element(*element)) kept.push_back(element);
  }
  return kept;
}

ElementRef first_usable_element(const std::vector<ElementRef>& elements) {
  // Stops at the first live element, so later ones are not queried; the result is null when none
  // is live or the list is empty.
  for (const auto& element : elements) {
    if (is_live_element(*element)) return element;
  }
  return nullptr;
}

}  // namespace qm::chat
