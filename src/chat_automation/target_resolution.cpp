/*
 * Picks the one window a command will act on. resolve_target maps the requested word to a search,
 * and without a known word tries the apps in a fixed order. The Claude and ChatGPT searches list
 * windows by title, keep those whose owning process fits, then look inside for a message box or a
 * mode button; the Antigravity search accepts a title or a process path. Failures travel as
 * sentences, and failed_status in target_status.cpp reads their wording, so editing a sentence can
 * change the reported status.
 */
#include "chat_automation/target_resolution.h"

#include <vector>

#include "chat_automation/element_search.h"
#include "chat_automation/text_rules.h"
#include "focus_typing/window_facts.h"

namespace qm::chat {
namespace {

// Searches for an app's own window stay near the top of the tree; the prompt group and the mode
// buttons may be nested far deeper and get kWindowDepth.
constexpr unsigned kTopLevelDepth = 3;
constexpr unsigned kWindowDepth = 40;

std::optional<std::string> image_of(Chat& chat, WindowHandle window) {
  return process_image_path(chat.windows(), chat.processes(), window);
}

std::optional<WindowHandle> handle_of(Element& element) {
  return element.native_window_handle();
}

// Attaches the kind to a window that was found; a failed search passes through with its own
// sentence.
Result<ResolvedTarget> as_kind(Result<ElementRef> window, TargetKind kind) {
  if (!window) return window.error();
  return ResolvedTarget{kind, std::move(window).value()};
}

// Whether the foreground process's path (lower-cased) names one of the apps; which one.
enum class ForegroundApp { Claude, Antigravity, ChatGPT, None };

// The word may stand anywhere in the path, folders included, and the order decides when several
// occur: a path holding both "claude" and "chatgpt" counts as Claude. An unreadable path becomes
// empty and gives None.
ForegroundApp foreground_app(Chat& chat) {
  const std::string path = foreground_process_image_name(chat).value_or("");
  if (lower_contains(path, "claude")) return ForegroundApp::Claude;
  if (lower_contains(path, "antigravity")) return ForegroundApp::Antigravity;
  if (lower_contains(path, "chatgpt") || lower_contains(path, "openai"))
    return ForegroundApp::ChatGPT;
  return ForegroundApp::None;
}

// An empty optional means none of the apps is in front. A failure inside the optional means one is
// in front but its search failed, and callers return that failure instead of trying something
// else.
std::optional<Result<ResolvedTarget>> resolve_by_foreground(Chat& chat) {
  switch (foreground_app(chat)) {
    case ForegroundApp::Claude:
      return as_kind(find_claude_window(chat), TargetKind::Claude);
    case ForegroundApp::Antigravity:
      return as_kind(find_antigravity_window(chat), TargetKind::Antigravity);
    case ForegroundApp::ChatGPT:
      // The process path cannot tell Codex from ChatGPT, so either mode is accepted and the
      // window's mode button supplies the kind.
      return find_chatgpt_window(chat, std::nullopt);
    case ForegroundApp::None:
      break;
  }
  return std::nullopt;
}

// The whole name must match: "current mode: ChatGPT" is also the beginning of the ChatGPT Work
// name, so a prefix test would confuse the two.
std::optional<ChatGptMode> mode_of_button(std::string_view name) {
  if (name == "Switch mode, current mode: Codex") return ChatGptMode::Codex;
  if (name == "Switch mode, current mode: ChatGPT") return ChatGptMode::ChatGPT;
  if (name == "Switch mode, current mode: ChatGPT Work") return ChatGptMode::ChatGPTWork;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> window_process_image_name(Chat& chat, Element& element) {
  const auto handle = handle_of(element);
  // A zero handle is treated like a missing one, so no process is looked up for it.
  if (!handle || *handle == 0) return std::nullopt;
  return image_of(chat, *handle);
}

std::optional<std::string> foreground_process_image_name(Chat& chat) {
  const WindowHandle front = chat.windows().foreground_window();
  if (front == 0) return std::nullopt;
  return image_of(chat, front);
}

// The title "Claude" alone proves nothing, as another program's window can carry it; the owning
// process has to be the store app.
bool is_claude_app_window(Chat& chat, Element& element) {
  const auto handle = handle_of(element);
  if (!handle || *handle == 0) return false;
  return is_claude_store_app(chat.windows(), chat.processes(), *handle);
}

bool is_chatgpt_process_window(Chat& chat, Element& element) {
  const auto path = window_process_image_name(chat, element);
  if (!path) return false;
  // Only the file name counts, after the last slash of either kind: "C:\Apps\ChatGPT.exe" gives
  // "ChatGPT.exe", which matches whatever its case. A folder called chatgpt does not make a match.
  const auto slash = path->find_last_of("\\/");
  const std::string file = slash == std::string::npos ? *path : path->substr(slash + 1);
  return ascii_equal_ignoring_case(file, "chatgpt.exe");
}

bool is_antigravity_window(Chat& chat, Element& element) {
  const auto name = element.name();
  // The title is tried first and is case-sensitive; the process is looked up only when the title
  // does not settle it.
  if (name && name->find("Antigravity IDE") != std::string::npos) return true;
  const auto path = window_process_image_name(chat, element);
  return path && lower_contains(*path, "antigravity");
}

// Returns the first Claude app window that contains a "Prompt" group, so a window still loading is
// passed over in favour of a later one that is ready. any_app remembers whether a real app window
// was seen, which selects between the last two failure sentences.
Result<ElementRef> find_claude_window(Chat& chat) {
  const auto windows =
      find_all(chat.client,
               {.depth_limit = kTopLevelDepth, .control_type = kWindowControl, .name = "Claude"});
  if (!windows) return fail("The Claude desktop window is not open.");
  bool any_app = false;
  for (const auto& window : *windows.value) {
    if (!is_claude_app_window(chat, *window)) continue;
    any_app = true;
    const auto prompt = find_first(chat.client, {.root = window,
                                                 .depth_limit = kWindowDepth,
                                                 .control_type = kGroupControl,
                                                 .name = "Prompt"});
    if (prompt) return window;
  }
  if (any_app) return fail("The Claude chat app is open, but its message box is not ready yet.");
  return fail(
      "A window called Claude is open, but it is not the Claude chat app \u2014 open the Claude "
      "desktop app and try again.");
}

Result<ElementRef> find_antigravity_window(Chat& chat) {
  const auto found = find_all(
      chat.client, {.depth_limit = kTopLevelDepth,
                    .control_type = kWindowControl,
                    .predicate = [&chat](Element& e) { return is_antigravity_window(chat, e); }});
  if (found) return found.value->front();
  // This second, wider search serves only the log. It records how many windows were seen and which
  // titles mention antigravity in any case, for example a window titled "Antigravity" whose
  // process path could not be read.
  const auto all = find_all(chat.client, {.control_type = kWindowControl});
  const std::size_t count = all ? all.value->size() : 0;
  std::string titles = "[";
  bool first = true;
  if (all) {
    for (const auto& window : *all.value) {
      const auto name = window->name();
      if (!name || !lower_contains(*name, "antigravity")) continue;
      if (!first) titles += ", ";
      titles += debug_form(*name);
      first = false;
    }
  }
  titles += "]";
  chat.log.write("antigravity matcher failed: enumerated " + std::to_string(count) +
                 " windows, antigravity titles=" + titles);
  return fail("The Antigravity IDE window is not open.");
}

// Several live mode buttons are accepted as long as they agree. No recognised button, or two that
// name different modes, leaves the mode unconfirmed.
std::optional<ChatGptMode> detect_chatgpt_mode(Chat& chat, const ElementRef& window) {
  const auto buttons = find_all(chat.client, {.root = window,
                                              .depth_limit = kWindowDepth,
                                              .control_type = kButtonControl,
                                              .predicate = is_live_element});
  std::optional<ChatGptMode> mode;
  if (!buttons) return mode;
  for (const auto& button : *buttons.value) {
    const auto name = button->name();
    if (!name) continue;
    const auto this_mode = mode_of_button(*name);
    if (!this_mode) continue;
    if (mode && *mode != *this_mode) return std::nullopt;  // two different modes
    mode = this_mode;
  }
  return mode;
}

std::optional<TargetKind> chatgpt_window_kind(Chat& chat, const ElementRef& window) {
  const auto mode = detect_chatgpt_mode(chat, window);
  if (!mode) return std::nullopt;
  // ChatGPT Work is handled as ChatGPT; only the Codex mode gives the Codex kind.
  return *mode == ChatGptMode::Codex ? TargetKind::Codex : TargetKind::ChatGPT;
}

// Narrows in stages: windows titled ChatGPT, those owned by chatgpt.exe, those with a confirmed
// mode, then those of the wanted kind. Each stage that leaves nothing has its own sentence, so the
// user learns which condition failed.
Result<ResolvedTarget> find_chatgpt_window(Chat& chat, std::optional<TargetKind> wanted) {
  const auto windows =
      find_all(chat.client,
               {.depth_limit = kTopLevelDepth, .control_type = kWindowControl, .name = "ChatGPT"});
  if (!windows) return fail("The ChatGPT desktop window is not open.");
  std::vector<ElementRef> kept;
  for (const auto& window : *windows.value) {
    if (is_chatgpt_process_window(chat, *window)) kept.push_back(window);
  }
  if (kept.empty()) return fail("The ChatGPT desktop app is not open.");
  std::vector<ResolvedTarget> pairs;
  for (const auto& window : kept) {
    // A window whose mode is unconfirmed drops out here and cannot make the choice ambiguous
    // later.
    if (const auto kind = chatgpt_window_kind(chat, window)) pairs.push_back({*kind, window});
  }
  if (wanted) {
    if (pairs.empty())
      return fail(
          sentence("ChatGPT is open, but the {} mode and message box are not ready yet.", *wanted));
    std::vector<ResolvedTarget> of_kind;
    for (auto& pair : pairs) {
      if (pair.kind == *wanted) of_kind.push_back(pair);
    }
    if (of_kind.empty()) {
      return fail(*wanted == TargetKind::Codex
                      ? "ChatGPT is open, but it is showing ChatGPT rather than Codex."
                      : "ChatGPT is open, but it is showing Codex rather than ChatGPT.");
    }
    // From here on pairs holds at least one window of the wanted kind, so the last failure below
    // is reached only when no kind was asked for.
    pairs = std::move(of_kind);
  }
  // A single candidate is taken even when it is not in front; the foreground matters only as a
  // tie-breaker. With two ready windows, the one in front wins, and if neither is in front the
  // user is asked to choose.
  if (pairs.size() == 1) return pairs.front();
  if (!pairs.empty()) {
    const WindowHandle front = chat.windows().foreground_window();
    std::vector<ResolvedTarget> in_front;
    for (auto& pair : pairs) {
      const auto handle = pair.window->native_window_handle();
      if (handle && *handle == front) in_front.push_back(pair);
    }
    if (in_front.size() == 1) return in_front.front();
    return fail(
        "More than one ChatGPT window is ready. Bring the one you want to the front and try "
        "again.");
  }
  return fail("ChatGPT is open, but its current Codex or ChatGPT mode could not be confirmed.");
}

Result<ResolvedTarget> resolve_focused_target(Chat& chat) {
  // An app in front keeps its own kind, and a failure of its search is final; the generic Focused
  // kind is only for windows of other programs.
  if (auto by_app = resolve_by_foreground(chat)) return std::move(*by_app);
  const auto windows = find_all(chat.client, {.control_type = kWindowControl});
  if (!windows) return fail("No windows are available for focused targeting.");
  const WindowHandle front = chat.windows().foreground_window();
  for (const auto& window : *windows.value) {
    const auto handle = window->native_window_handle();
    if (handle && *handle == front) return ResolvedTarget{TargetKind::Focused, window};
  }
  return fail("The focused window could not be found.");
}

Result<ResolvedTarget> resolve_target(Chat& chat, const std::optional<std::string>& target) {
  chat.log.write("resolve_target requested=" + optional_debug_form(target));
  const std::string word = target.value_or("");
  if (target) {
    if (word == "claude") return as_kind(find_claude_window(chat), TargetKind::Claude);
    if (word == "codex") return find_chatgpt_window(chat, TargetKind::Codex);
    if (word == "chatgpt") return find_chatgpt_window(chat, TargetKind::ChatGPT);
    if (word == "antigravity")
      return as_kind(find_antigravity_window(chat), TargetKind::Antigravity);
    if (word == "focused") return resolve_focused_target(chat);
    if (word == "current") {
      // Unlike "focused", "current" accepts only the known apps and does not fall back to an
      // arbitrary window.
      if (auto by_app = resolve_by_foreground(chat)) return std::move(*by_app);
      return fail("The current window is not Claude, ChatGPT, Codex, or Antigravity IDE.");
    }
  }
  // Reached without a target and also with a word matched by none of the tests above. The first
  // app that resolves wins, so Claude goes before Antigravity IDE, and that before ChatGPT. The
  // separate failure reasons are dropped for one sentence, which failed_status compares word for
  // word.
  if (auto claude = find_claude_window(chat)) return ResolvedTarget{TargetKind::Claude, *claude};
  if (auto antigravity = find_antigravity_window(chat))
    return ResolvedTarget{TargetKind::Antigravity, *antigravity};
  if (auto chatgpt = find_chatgpt_window(chat, std::nullopt)) return chatgpt;
  return fail("Neither Claude, ChatGPT, Codex, nor Antigravity IDE is open.");
}

}  // namespace qm::chat
