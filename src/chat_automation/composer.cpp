/*
 * Finds the element that takes the user's text inside an already resolved window, with a search
 * rule for each target kind. find_composer picks the rule and turns an empty result into the
 * not-ready sentence. The Codex and ChatGPT kinds take a longer path: the window's mode is
 * detected first, and the placeholder of that mode then becomes the name to look for. The tree
 * searches neither wait nor retry, so a box that shows up a moment later is found only by another
 * call.
 */
#include "chat_automation/composer.h"

#include "chat_automation/element_search.h"
#include "chat_automation/target_resolution.h"
#include "chat_automation/text_rules.h"

namespace qm::chat {
namespace {

// With the root as level 1, elements down to level 40 are tested, against level 7 under the
// default limit.
constexpr unsigned kComposerDepth = 40;

std::string_view placeholder(ChatGptMode mode) {
  switch (mode) {
    case ChatGptMode::Codex:
      return "Do anything";
    case ChatGptMode::ChatGPT:
      return "Message ChatGPT";
    case ChatGptMode::ChatGPTWork:
      return "Work with ChatGPT";
  }
  return "";
}

// The name is compared here, case included, because the search's own name condition ignores ASCII
// case. A name or class that cannot be read means no match and lets the search go on.
bool is_prose_mirror_box(Element& element, std::string_view wanted_name) {
  const auto name = element.name();
  if (!name || *name != wanted_name) return false;
  const auto classes = element.class_name();
  if (!classes || !has_token(class_tokens(*classes), "ProseMirror")) return false;
  return is_live_element(element);
}

// The class must be the whole string, while the name only has to contain the phrase.
bool is_antigravity_box(Element& element) {
  const auto classes = element.class_name();
  if (classes && *classes == "prompt-input") return true;
  const auto name = element.name();
  return name && name->find("Type a message...") != std::string::npos;
}

Found<ElementRef> find_chatgpt_box(Chat& chat, TargetKind kind, const ElementRef& window) {
  Found<ElementRef> none;
  const auto mode = detect_chatgpt_mode(chat, window);
  if (!mode) return none;
  const bool codex_mode = *mode == ChatGptMode::Codex;
  // Codex mode serves only the Codex kind, and both other modes serve the ChatGPT kind. A ChatGPT
  // request on a window in Codex mode compares true with false and ends here.
  if (codex_mode != (kind == TargetKind::Codex)) return none;
  const std::string name(placeholder(*mode));
  const auto test = [&name](Element& e) { return is_prose_mirror_box(e, name); };
  auto edit = find_first(chat.client, {.root = window,
                                       .depth_limit = kComposerDepth,
                                       .control_type = kEditControl,
                                       .predicate = test});
  // The group search also runs when the edit search failed with an error, not only when it matched
  // nothing.
  if (edit) return edit;
  return find_first(chat.client, {.root = window,
                                  .depth_limit = kComposerDepth,
                                  .control_type = kGroupControl,
                                  .predicate = test});
}

}  // namespace

Result<ElementRef> find_composer(Chat& chat, TargetKind kind, const ElementRef& window) {
  chat.log.write("composer target=" + debug_form(display_name(kind)));
  Found<ElementRef> box;
  switch (kind) {
    case TargetKind::Claude:
      box = find_first(chat.client, {.root = window,
                                     .depth_limit = kComposerDepth,
                                     .control_type = kGroupControl,
                                     .name = "Prompt"});
      break;
    case TargetKind::Antigravity:
      chat.log.write("antigravity matcher: searching Edit control");
      box = find_first(chat.client, {.root = window,
                                     .depth_limit = kComposerDepth,
                                     .control_type = kEditControl,
                                     .predicate = is_antigravity_box});
      // A search that simply matched nothing carries an error too, so that case is logged here as
      // well.
      if (!box && box.error)
        chat.log.write("antigravity matcher failed: " + box.error->debug_form());
      chat.log.write(std::string("antigravity matcher result: ") + (box ? "true" : "false"));
      break;
    case TargetKind::Focused:
      box =
          find_first(chat.client,
                     {.root = window, .depth_limit = kComposerDepth, .control_type = kEditControl});
      break;
    case TargetKind::Codex:
    case TargetKind::ChatGPT:
      box = find_chatgpt_box(chat, kind, window);
      break;
  }
  if (!box) return fail(sentence("{} is open, but its message box is not ready yet.", kind));
  return *box.value;
}

}  // namespace qm::chat
