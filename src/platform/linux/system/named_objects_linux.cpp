// Named objects of one user: files under a private per-user folder. A lock held with flock is
// released by the kernel when its process ends, which is how a crashed copy hands the guard on.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/linux/system/named_object_paths.h"
#include "platform/named_objects.h"

namespace qm {

InstanceGuardOutcome acquire_single_instance(std::string_view name,
                                             std::chrono::milliseconds wait) {
  const auto path = named_object_path(name, ".lock");
  if (!path) return InstanceGuardOutcome::Unguarded;
  const int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceGuardOutcome::Unguarded;
  // The descriptor is kept open for the life of the process on every path that takes the guard.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceGuardOutcome::First;
  if (errno != EWOULDBLOCK) {
    ::close(fd);
    return InstanceGuardOutcome::Unguarded;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceGuardOutcome::TookOver;
  }
  ::close(fd);
  return InstanceGuardOutcome::GiveWay;
}

}  // namespace qm
