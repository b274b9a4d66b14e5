/*
 * Lets a starting copy of the program find another through a named mutex: the first copy proceeds
 * at once, a later one waits for a limited time and then takes over or gives way.
 */
#include <windows.h>

#include <algorithm>

#include "platform/named_objects.h"
#include "platform/win32/system/instance_guard.h"
#include "platform/win32/system/wide.h"

namespace qm {
namespace win32 {

GuardAttempt take_instance_guard(std::string_view name, std::chrono::milliseconds wait) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, to_wide(name).c_str());
  if (mutex == nullptr) return {InstanceGuardOutcome::Unguarded};
  // For an existing mutex the TRUE above grants no ownership, so only the wait below can.
  if (GetLastError() != ERROR_ALREADY_EXISTS) return {InstanceGuardOutcome::First};
  const auto millis = std::clamp<long long>(wait.count(), 0, INFINITE - 1);
  const DWORD result = WaitForSingleObject(mutex, static_cast<DWORD>(millis));
  return {outcome_after_wait(result), true, result};
}

}  // namespace win32

InstanceGuardOutcome acquire_single_instance(std::string_view name,
                                             std::chrono::milliseconds wait) {
  return win32::take_instance_guard(name, wait).outcome;
}

}  // namespace qm
