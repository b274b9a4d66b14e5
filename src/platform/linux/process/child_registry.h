// Every child this program started and has not yet reaped, so that the children that are to end
// with the program can be ended when it exits, and a process id is never signalled once reaped
// (the system may give it to another process then).
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>

namespace qm::posix {

class ChildRegistry {
 public:
  static ChildRegistry& instance();

  void add(pid_t pid, bool end_with_program);
  // Reaps the child when it has ended; true when it is reaped (now or before). `status` gets the
  // wait status when this call reaped it.
  bool try_reap(pid_t pid, int* status = nullptr);
  // Sends SIGKILL to the child's process group unless the child has been reaped.
  bool kill_group(pid_t pid, int& error);
  // The owner lets go of the child: it is reaped by a later sweep once it has ended.
  void release(pid_t pid);
  // Reaps every released child that has ended.
  void sweep();
  // Kills the process groups of the unreaped children that are to end with the program.
  void end_children_with_program();

 private:
  ChildRegistry();

  struct Entry {
    bool end_with_program = false;
    bool released = false;
  };
  bool reap_locked(pid_t pid, int* status = nullptr);

  std::mutex mutex_;
  std::map<pid_t, Entry> children_;
};

}  // namespace qm::posix
