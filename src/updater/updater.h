// The updater's commands: the update check and the pending update, the prompt window, the
// user's choice, and the install step (download, verification, install script, hand-off, exit).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "common/clock.h"
#include "common/json.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "platform/shell.h"
#include "runtime/background_threads.h"
#include "updater/feed.h"

namespace qm::updater {

inline constexpr std::string_view kInstallingText =
    "Installing \u2014 Quillomead will close and reopen by itself.";

struct UpdaterPlatform {
  const Env& env;
  Clock& clock;
  HttpClientMaker& http;
  ProcessLauncher& launcher;
  // The user's temporary folder; none when the system reports none.
  std::function<std::optional<std::filesystem::path>()> temp_folder;
  // The running program's executable, or the system's description of why it is not known.
  std::function<Result<std::filesystem::path>()> executable_path;
  // The system folder that holds Windows PowerShell; none where there is none.
  std::function<std::optional<std::filesystem::path>()> system_folder;
  unsigned long long process_id = 0;
  const Files& files;
  const Sha256Maker& sha256;
  ThreadNamer name_thread = nullptr;  // names the exit timer's thread; null: unnamed
};

// The answer of a check and of the pending update: {kind, current, version, notes}.
Json check_result(std::string_view kind, std::string_view version = "",
                  std::string_view notes = "");

class Updater {
 public:
  explicit Updater(UpdaterPlatform platform)
      : platform_(std::move(platform)), exit_timer_(platform_.name_thread) {}
  ~Updater() { end_at_exit(); }
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  Json check(bool manual);
  Json pending() const;
  void later(Shell& shell) const;
  void skip(Shell& shell, const std::string& version) const;
  Status show_prompt(Shell& shell) const;
  // Null once the installer has been handed to the install script; the sentence otherwise.
  Status install(Shell& shell);

  // Stops the exit timer of a hand-off (the program is ending anyway).
  void end_at_exit();

  // None when there is no temporary folder.
  std::optional<std::filesystem::path> updates_folder() const;

 private:
  std::optional<Feed> copy_pending() const;
  Status download_and_install(Shell& shell, const Feed& feed);
  // Creates the updates folder for this user alone.
  Result<std::filesystem::path> make_updates_folder() const;
  Status hand_off(Shell& shell, const Feed& feed, const std::filesystem::path& folder,
                  const std::filesystem::path& installer);

  UpdaterPlatform platform_;
  mutable std::mutex lock_;  // guards pending_ only
  std::optional<Feed> pending_;
  std::atomic<bool> auto_check_done_{false};
  std::atomic<bool> installing_{false};
  // The thread that ends the program a moment after the hand-off.
  BackgroundThreads exit_timer_;
};

}  // namespace qm::updater
