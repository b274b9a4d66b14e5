// What the talk key, focus tracking and typing work on: the focus state, the desktop, the clock.
#pragma once

#include "common/clock.h"
#include "focus_typing/focus_state.h"
#include "platform/desktop.h"
#include "platform/keyboard.h"
#include "platform/process_queries.h"

namespace qm {

struct FocusContext {
  FocusState& state;
  WindowQueries& windows;
  WindowActions& actions;
  Keyboard& keyboard;
  KeyStates& keys;
  ProcessQueries& processes;
  Clock& clock;
};

}  // namespace qm
