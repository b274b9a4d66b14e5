/*
 * Measures release stamps from a reference instant fixed once, and adds one so that a stored stamp
 * is never 0, the value of a talk still going on.
 */
#include "focus_typing/focus_state.h"

namespace qm {

Clock::Monotonic FocusState::reference_instant() {
  std::call_once(reference_once_, [this] { reference_ = clock_.now(); });
  return reference_;
}

std::uint64_t FocusState::release_stamp() {
  const auto reference = reference_instant();
  const auto now = clock_.now();
  if (now <= reference) return 1;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - reference);
  return static_cast<std::uint64_t>(elapsed.count()) + 1;
}

}  // namespace qm
