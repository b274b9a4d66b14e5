/*
 * Mutes the sessions of other programs and later unmutes them, remembering what it muted in two
 * lists, by instance and by session identifier. The run_ methods hand a pass to the runner and
 * wait for its count. A pass goes through the audio sessions with both locks held, replaces the
 * lists at the end and then brings the muted list file up to date. restore_muted_programs() first
 * merges that file into the lists, so its restore also covers what an earlier run left muted.
 */
#include "mute_others/mute_others.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "mute_others/process_tree.h"

namespace qm {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

void add_once(std::vector<std::string>& list, const std::string& id) {
  if (!id.empty() && !contains(list, id)) list.push_back(id);
}

// A failed listing looks like an empty one, so the mute pass then mutes nothing. The restore pass
// lists for itself because it must tell the two apart.
std::vector<AudioSessionEntry> sessions_or_none(AudioPass& pass) {
  auto listed = pass.list_audio_sessions();
  if (!listed) return {};
  return std::move(listed).value();
}

}  // namespace

bool run_on_new_thread(const std::function<void()>& body) {
  try {
    std::thread worker(body);
    worker.join();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

MuteOthers::MuteOthers(AudioSessions& audio, const Env& env, const Files& files,
                       ProcessId own_process, PassRunner runner)
    : audio_(audio),
      env_(env),
      files_(files),
      own_process_(own_process),
      runner_(std::move(runner)) {}

std::uint64_t MuteOthers::run_pass(std::uint64_t (MuteOthers::*pass)()) {
  std::uint64_t count = 0;
  // `count` can be captured by reference because the runner returns only after the body has ended.
  // No exception may leave the body: on a std::thread that would end the program.
  const bool ran = runner_([this, pass, &count] {
    try {
      count = (this->*pass)();
    } catch (...) {
      count = 0;
    }
  });
  return ran ? count : 0;
}

std::uint64_t MuteOthers::run_mute_pass() {
  return run_pass(&MuteOthers::mute_pass);
}

std::uint64_t MuteOthers::run_restore_pass() {
  return run_pass(&MuteOthers::restore_pass);
}

void MuteOthers::write_file() {
  update_muted_list(env_, files_, {muted_instances_, muted_sessions_});
}

std::uint64_t MuteOthers::mute_pass() {
  const auto pass = audio_.begin_pass();
  const auto own_tree = own_process_tree(own_process_, audio_.process_parents());
  std::lock_guard instances_lock(muted_instances_lock_);
  std::lock_guard sessions_lock(muted_sessions_lock_);
  // A pass that throws half-way leaves the lists as they were.
  auto instances = muted_instances_;
  auto sessions = muted_sessions_;
  std::uint64_t muted = 0;
  bool changed = false;
  {
    const auto entries = sessions_or_none(*pass);
    for (const auto& entry : entries) {
      // An instance already remembered is passed over even if somebody has unmuted it since, so a
      // repeated mute pass does not mute it again.
      if (own_tree.contains(entry.process_id) || contains(instances, entry.instance_id)) continue;
      const auto is_muted = entry.volume->muted();
      // A state that cannot be read is treated like muted, so such a session is not switched here.
      if (!is_muted || *is_muted) {
        // Muted already: ours only when an earlier run muted this program.
        if (!entry.session_id.empty() && contains(sessions, entry.session_id)) {
          instances.push_back(entry.instance_id);
          changed = true;
        }
        continue;
      }
      // The lists are touched only after the mute has succeeded, so a failed one adds nothing to
      // restore later.
      if (!entry.volume->set_muted(true)) continue;
      add_once(sessions, entry.session_id);
      instances.push_back(entry.instance_id);
      ++muted;
      changed = true;
    }
  }
  muted_instances_ = std::move(instances);
  muted_sessions_ = std::move(sessions);
  if (changed) write_file();
  return muted;
}

std::uint64_t MuteOthers::restore_pass() {
  std::lock_guard instances_lock(muted_instances_lock_);
  std::lock_guard sessions_lock(muted_sessions_lock_);
  if (muted_instances_.empty() && muted_sessions_.empty()) return 0;
  const auto pass = audio_.begin_pass();
  const std::vector<std::string> to_restore = muted_instances_;
  const std::unordered_set<std::string_view> restoring(to_restore.begin(), to_restore.end());
  const std::unordered_set<std::string_view> remembered_sessions(muted_sessions_.begin(),
                                                                 muted_sessions_.end());
  // Instances that stay remembered: those not reached (a failed listing) and those whose unmute
  // failed. A session that has gone is dropped.
  std::vector<std::string> kept;
  std::set<std::string> handled;
  std::uint64_t restored = 0;
  {
    auto listed = pass->list_audio_sessions();
    if (!listed) kept = to_restore;
    const std::vector<AudioSessionEntry> none;
    for (const auto& entry : listed ? *listed : none) {
      const bool in_restore = restoring.contains(entry.instance_id);
      // Example: instance A1 of session A was muted, and the program restarted as A2. A2 is not in
      // `restoring`, but A is remembered, so A2 is unmuted; A1 is no longer listed and is dropped.
      const bool by_session =
          !entry.session_id.empty() && remembered_sessions.contains(entry.session_id);
      if (!in_restore && !by_session) continue;
      const auto is_muted = entry.volume->muted();
      // Only a state known to be unmuted skips the call below; an unreadable one still gets an
      // unmute attempt.
      if (is_muted && !*is_muted) {
        handled.insert(entry.session_id);  // somebody unmuted it meanwhile
        continue;
      }
      if (entry.volume->set_muted(false)) {
        handled.insert(entry.session_id);
        ++restored;
      } else if (in_restore) {
        // A match by session alone needs no entry here: its session identifier stays remembered
        // unless it was handled.
        add_once(kept, entry.instance_id);
      }
    }
  }
  muted_instances_ = std::move(kept);
  // Sessions not met in this pass stay remembered, so a program that is closed now can be unmuted
  // by a later restore.
  std::erase_if(muted_sessions_,
                [&handled](const std::string& id) { return handled.contains(id); });
  write_file();
  return restored;
}

void MuteOthers::restore_muted_programs() {
  const MutedIds read = read_muted_list(env_, files_);
  if (read.instances.empty() && read.sessions.empty()) return;
  {
    // Both locks must be released at the end of this block: the restore worker takes the same two
    // while this thread waits for it, so holding them would deadlock.
    std::lock_guard instances_lock(muted_instances_lock_);
    append_new_ids(muted_instances_, read.instances);
    std::lock_guard sessions_lock(muted_sessions_lock_);
    append_new_ids(muted_sessions_, read.sessions);
  }
  (void)run_restore_pass();
}

MutedIds MuteOthers::remembered() {
  std::lock_guard instances_lock(muted_instances_lock_);
  std::lock_guard sessions_lock(muted_sessions_lock_);
  return {muted_instances_, muted_sessions_};
}

}  // namespace qm
