/*
 * Reads the state of Claude's replies from its window. A window is chosen, its control view is
 * walked once to look for a live Stop button and gather the reply elements, and the replies are
 * then sorted by their position on screen. Only the last few have their text collected, through
 * reply_text.cpp, since each needs a walk of its own.
 */
#include "claude_reply/claude_reply_state.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "chat_automation/element_search.h"
#include "chat_automation/text_rules.h"
#include "claude_reply/reply_text.h"
#include "common/text.h"
#include "focus_typing/window_facts.h"

namespace qm::claude {
namespace {

// The tokens are kept so that the text collection need not read the class name again; top stays 0
// until the walk is over.
struct Reply {
  ElementRef element;
  std::vector<std::string> tokens;
  std::int32_t top = 0;
};

// The two searches of the window, a first Button that is a live Stop button and every reply
// element, made in one walk: each element's properties are read once.
struct WindowWalk {
  // Empty means undecided. The first decision stands, true or false, and later elements are no
  // longer tested.
  std::optional<bool> busy;  // decided once the busy search would have ended
  std::vector<Reply> replies;

  void visit(Element& element, const ElementRef& ref) {
    if (!busy) test_busy(element, ref);
    auto tokens = chat::class_tokens(element.class_name().value_or(""));
    if (is_claude_reply_element(tokens)) replies.push_back({ref, std::move(tokens), 0});
  }

  void test_busy(Element& element, const ElementRef&) {
    const auto type = element.control_type();
    if (!type) {
      busy = false;  // the search fails as a whole
      return;
    }
    if (*type != kButtonControl) return;
    const auto control = element.is_control_element();
    if (!control) {
      // A button that cannot be examined settles the search as not busy, even if a Stop button
      // follows.
      busy = false;
      return;
    }
    if (*control && is_live_stop_button(element)) busy = true;
  }
};

}  // namespace

Json ClaudeReplyState::to_json() const {
  Json out = Json::object();
  out["busy"] = busy;
  out["replyCount"] = reply_count;
  out["latest"] = latest;
  out["recent"] = recent;
  return out;
}

bool is_live_stop_button(Element& element) {
  const auto name = element.name();
  // The prefix test is case-sensitive and accepts longer names that begin with "Stop"; the element
  // must also be live.
  if (!name || !name->starts_with("Stop")) return false;
  return chat::is_live_element(element);
}

bool is_claude_reply_element(const std::vector<std::string>& tokens) {
  if (chat::has_token(tokens, "font-claude-message") ||
      chat::has_token(tokens, "font-claude-response"))
    return true;
  // Neither of these styling tokens is enough alone; both have to be on the same element.
  return chat::has_token(tokens, "rounded-3xl") && chat::has_token(tokens, "bg-surface-3");
}

WindowHandle choose_claude_window(chat::ChatSystem& system) {
  WindowQueries& windows = system.windows;
  const WindowHandle target = system.typing_target ? system.typing_target() : 0;
  // The typing target is preferred and, unlike the windows in the loop below, may have a blank
  // title. It is checked again because a remembered handle may belong to a window that has since
  // closed.
  if (target != 0 && windows.is_window(target) && windows.is_visible(target) &&
      is_claude_store_app(windows, system.processes, target))
    return target;
  for (const WindowHandle window : windows.top_level_windows()) {
    if (!windows.is_visible(window)) continue;
    if (!is_claude_store_app(windows, system.processes, window)) continue;
    if (is_blank(window_title(windows, window))) continue;
    return window;
  }
  return 0;
}

Result<ClaudeReplyState> read_claude_reply_state(chat::ChatSystem& system) {
  const WindowHandle window = choose_claude_window(system);
  if (window == 0) return fail("The Claude desktop app isn't open.");
  auto started = system.accessibility.start_client();
  if (!started || !started.value()) return fail(std::string(chat::kCouldNotStart));
  AccessibilityClient& client = *started.value();
  const ElementRef root = client.element_from_handle(window);
  if (!root) return fail("The Claude window could not be read.");

  WindowWalk walk;
  const bool walked = chat::walk_control_view(client, *root, kReplyDepth,
                                              [&walk](Element& element, const ElementRef& ref) {
                                                walk.visit(element, ref);
                                                return chat::WalkStep::Continue;
                                              });
  // A walk that failed fails both searches: a Stop button found before the failure had already
  // ended the busy search; the reply search gives no replies.
  if (!walked) walk.replies.clear();

  for (auto& reply : walk.replies) {
    const auto rect = reply.element->bounding_rectangle();
    // A reply without a readable rectangle sorts before the others, so it is the first to fall out
    // of the recent ones and is not taken for the latest while another has a position.
    reply.top = rect ? rect->top : std::numeric_limits<std::int32_t>::min();
  }
  // Stable, so replies with equal tops keep the order of the walk.
  std::stable_sort(walk.replies.begin(), walk.replies.end(),
                   [](const Reply& a, const Reply& b) { return a.top < b.top; });

  ClaudeReplyState state;
  state.busy = walk.busy.value_or(false);
  state.reply_count = walk.replies.size();
  // With 9 replies and kRecentReplies at 6, skip is 3 and indexes 3 to 8 are read; with 4 it is 0.
  // The comparison keeps the unsigned subtraction from wrapping.
  const std::size_t skip =
      walk.replies.size() > kRecentReplies ? walk.replies.size() - kRecentReplies : 0;
  for (std::size_t i = skip; i < walk.replies.size(); ++i) {
    std::vector<MessagePiece> pieces;
    collect_message_pieces(client, *walk.replies[i].element, false, 0, pieces,
                           &walk.replies[i].tokens);
    state.recent.push_back(join_message_pieces(pieces));
  }
  // The lowest reply on screen is the latest; with no replies it stays empty.
  if (!state.recent.empty()) state.latest = state.recent.back();
  return state;
}

}  // namespace qm::claude
