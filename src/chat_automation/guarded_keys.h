// Key presses into a chat app's message box, sent only while the app's window is in front and the
// keyboard focus is in the box or inside it, so that no key edits or sends in another program.
#pragma once

#include <initializer_list>

#include "chat_automation/chat_context.h"

namespace qm::chat {

// Whether keys pressed now would reach the box of the window.
bool keys_reach_box(Chat& chat, Element& window, Element& box);

// Gives the box the keyboard focus, then presses each key after checking that it would reach the
// box. False at the first step that fails.
bool send_keys_to_box(Chat& chat, Element& window, Element& box,
                      std::initializer_list<EditKey> keys);

}  // namespace qm::chat
