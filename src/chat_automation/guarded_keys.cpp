#include "chat_automation/guarded_keys.h"

namespace qm::chat {
namespace {

// Far more levels than any window has; ends a walk that would never reach the top.
constexpr int kMaxAncestors = 256;

}  // namespace

bool keys_reach_box(Chat& chat, Element& window, Element& box) {
  const auto handle = window.native_window_handle();
  if (!handle || *handle == 0 || chat.windows().foreground_window() != *handle) return false;
  ElementRef at = chat.client.focused_element();
  for (int level = 0; at && level < kMaxAncestors; ++level) {
    if (at->same_as(box)) return true;
    if (at->same_as(window)) return false;
    at = chat.client.parent(*at, TreeView::Raw);
  }
  return false;
}

bool send_keys_to_box(Chat& chat, Element& window, Element& box,
                      std::initializer_list<EditKey> keys) {
  if (!box.set_focus()) return false;
  for (const EditKey key : keys) {
    if (!keys_reach_box(chat, window, box)) return false;
    if (!chat.client.press(key)) return false;
  }
  return true;
}

}  // namespace qm::chat
