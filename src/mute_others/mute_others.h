// Muting other programs while the user talks: the mute and restore passes, each on a worker
// thread that the caller waits for, the two remembered lists behind their locks, and the
// start-up restore of what an earlier run left muted.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "mute_others/muted_list.h"
#include "platform/audio_sessions.h"
#include "platform/env.h"

namespace qm {

// Runs `body` on a new thread and waits for it to end; false when the thread could not start.
using PassRunner = std::function<bool(const std::function<void()>& body)>;

// A new std::thread, joined.
bool run_on_new_thread(const std::function<void()>& body);

class MuteOthers {
 public:
  MuteOthers(AudioSessions& audio, const Env& env, const Files& files, ProcessId own_process,
             PassRunner runner = run_on_new_thread);

  // The passes on a worker thread, waited for. A worker that cannot start, or a pass that ends
  // abnormally, answers 0 and leaves the lists as they were.
  std::uint64_t run_mute_pass();
  std::uint64_t run_restore_pass();
  // The start-up step: what the muted list file names is remembered and restored.
  void restore_muted_programs();

  // The worker bodies.
  std::uint64_t mute_pass();
  std::uint64_t restore_pass();

  // A copy of the remembered lists (instances, then sessions).
  MutedIds remembered();

 private:
  std::uint64_t run_pass(std::uint64_t (MuteOthers::*pass)());
  void write_file();  // with both locks held

  AudioSessions& audio_;
  const Env& env_;
  const Files& files_;
  ProcessId own_process_;
  PassRunner runner_;
  // Taken in this order, released in the reverse one.
  std::mutex muted_instances_lock_;
  std::vector<std::string> muted_instances_;
  std::mutex muted_sessions_lock_;
  std::vector<std::string> muted_sessions_;
};

}  // namespace qm
