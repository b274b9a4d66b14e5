// The single-instance guard as Windows gives it: a named mutex taken with initial ownership.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/named_objects.h"

namespace qm::win32 {

struct GuardAttempt {
  InstanceGuardOutcome outcome;
  bool waited = false;
  std::uint32_t wait_result = 0;  // of WaitForSingleObject, when waited
};

// WAIT_OBJECT_0 (0) and WAIT_ABANDONED (0x80) both leave this copy owning the mutex: the result
// with bit 0x80 cleared is 0. Every other result (time-out, failure) means giving way.
constexpr InstanceGuardOutcome outcome_after_wait(std::uint32_t wait_result) {
  return (wait_result & ~std::uint32_t{0x80}) == 0 ? InstanceGuardOutcome::TookOver
                                                   : InstanceGuardOutcome::GiveWay;
}

// Creates the mutex `name` owned by the calling thread; when another copy holds it, waits up to
// `wait`. The handle is never closed: the mutex stays owned until the process ends.
GuardAttempt take_instance_guard(std::string_view name, std::chrono::milliseconds wait);

}  // namespace qm::win32
