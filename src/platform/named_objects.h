// Objects shared by name between processes of one user session.
#pragma once

#include <chrono>
#include <string_view>

namespace qm {

enum class InstanceGuardOutcome {
  First,       // no other copy held the guard
  TookOver,    // another copy held it and released it, or ended, within the wait
  GiveWay,     // another copy kept it for the whole wait (or the wait failed)
  Unguarded,   // the guard could not be created; start-up goes on without one
};

// Takes the single-instance guard `name`, waiting up to `wait` when another copy holds it. A taken
// guard stays held until the process ends.
InstanceGuardOutcome acquire_single_instance(std::string_view name,
                                             std::chrono::milliseconds wait);

}  // namespace qm
