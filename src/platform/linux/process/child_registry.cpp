/*
 * Keeps a locked map of child process ids, so that reaping an id and forgetting it happen under
 * one hold of mutex_. A child enters through add and leaves only in reap_locked, which try_reap,
 * release and sweep share. Children that are to end with the program are also listed for the
 * signal handler, while an atexit hook covers a normal exit.
 */
#include "platform/linux/process/child_registry.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/linux/process/signal_ending.h"

namespace qm::posix {
namespace {

void end_children_at_exit() {
  ChildRegistry::instance().end_children_with_program();
}

}  // namespace

ChildRegistry& ChildRegistry::instance() {
  static ChildRegistry registry;
  // Registered after the registry is built, so it runs before the registry is destroyed.
  [[maybe_unused]] static const bool hooked = std::atexit(end_children_at_exit) == 0;
  install_signal_ending();
  return registry;
}

ChildRegistry::ChildRegistry() = default;

void ChildRegistry::add(pid_t pid, bool end_with_program) {
  std::lock_guard lock(mutex_);
  children_[pid] = Entry{end_with_program, false};
  if (end_with_program) remember_for_signal_ending(pid);
}

// The caller holds mutex_. An id not in the map counts as reaped, so a repeated call returns true
// and leaves reaped_status untouched.
bool ChildRegistry::reap_locked(pid_t pid, int* reaped_status) {
  const auto found = children_.find(pid);
  if (found == children_.end()) return true;
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(pid, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  // ECHILD: someone else reaped it; either way the id is no longer ours.
  if (result == pid || (result < 0 && errno == ECHILD)) {
    // After ECHILD no status is written, which is how PosixChild::reap learns that the exit code
    // is unknown.
    if (result == pid && reaped_status != nullptr) *reaped_status = status;
    if (found->second.end_with_program) forget_for_signal_ending(pid);
    children_.erase(found);
    return true;
  }
  return false;
}

bool ChildRegistry::try_reap(pid_t pid, int* status) {
  std::lock_guard lock(mutex_);
  return reap_locked(pid, status);
}

bool ChildRegistry::kill_group(pid_t pid, int& error) {
  std::lock_guard lock(mutex_);
  if (children_.find(pid) == children_.end()) return true;
  // The negative id addresses the whole group; ESRCH means no such group is left, which counts as
  // success.
  if (::kill(-pid, SIGKILL) == 0 || errno == ESRCH) return true;
  error = errno;
  return false;
}

void ChildRegistry::release(pid_t pid) {
  std::lock_guard lock(mutex_);
  const auto found = children_.find(pid);
  if (found == children_.end()) return;
  // A child still running keeps this mark in the map for a later sweep.
  found->second.released = true;
  reap_locked(pid);
}

void ChildRegistry::sweep() {
  std::lock_guard lock(mutex_);
  for (auto it = children_.begin(); it != children_.end();) {
    const pid_t pid = it->first;
    const bool released = it->second.released;
    ++it;  // reap_locked may erase the entry
    if (released) reap_locked(pid);
  }
}

void ChildRegistry::end_children_with_program() {
  std::lock_guard lock(mutex_);
  for (const auto& [pid, entry] : children_) {
    if (entry.end_with_program) ::kill(-pid, SIGKILL);
  }
}

}  // namespace qm::posix
