/*
 * Takes an update from the feed check to the start of its installer. A check stores a newer feed
 * in pending_, and the later steps work on a copy of it, so lock_ is not held during network or
 * disk work. An install tests the feed's address, size and digest, downloads the installer, then
 * writes and launches the script and lets the program exit shortly afterwards. It is refused until
 * a check has found a newer version.
 */
#include "updater/updater.h"

#include "common/text.h"
#include "updater/download.h"
#include "updater/install_script.h"
#include "updater/prompt_window.h"

namespace qm::updater {
namespace {

constexpr std::chrono::milliseconds kExitDelay{800};

void emit_update_progress(Shell& shell, std::string_view text) {
  (void)shell.emit_to(kUpdateWindow, "update-progress", Json(text));
}

void close_prompt(Shell& shell) {
  if (shell.has_window(kUpdateWindow)) (void)shell.close_window(kUpdateWindow);
}

}  // namespace

Json check_result(std::string_view kind, std::string_view version, std::string_view notes) {
  return Json{{"kind", kind}, {"current", kCurrentVersion}, {"version", version}, {"notes", notes}};
}

Json Updater::check(bool manual) {
  // A manual check neither reads nor sets the flag. The first automatic one sets it before its
  // request, so an automatic check that fails is not repeated in this run of the program.
  if (!manual && auto_check_done_.exchange(true)) return check_result("skipped");
  const auto error = check_result("error");
  auto client = update_http_client(platform_.http, std::chrono::seconds(8));
  if (!client) return error;
  const auto response = (*client)->send({.method = "GET", .url = update_feed_url(platform_.env)});
  if (!response || response->status < 200 || response->status > 299 || !response->body) {
    return error;
  }
  auto feed = read_feed(*response->body);
  if (!feed || is_blank(feed->version)) return error;
  // An equal or older version counts as up to date. This return, like the error returns, leaves
  // pending_ alone, so an update found by an earlier check stays installable.
  if (compare_versions(feed->version, kCurrentVersion) != std::strong_ordering::greater) {
    return check_result("uptodate", feed->version);
  }
  // The answer is built first because the feed is moved from below.
  auto answer = check_result("available", feed->version, feed->notes);
  {
    std::lock_guard lock(lock_);
    pending_ = std::move(feed).value();
  }
  return answer;
}

std::optional<Feed> Updater::copy_pending() const {
  std::lock_guard lock(lock_);
  return pending_;
}

Json Updater::pending() const {
  const auto feed = copy_pending();
  if (!feed) return nullptr;
  return check_result("available", feed->version, feed->notes);
}

// The pending update is kept, so the prompt can be shown again and install still works.
void Updater::later(Shell& shell) const {
  close_prompt(shell);
}

// The version goes to the main window and is not recorded here; pending_ stays as it is, and a
// later check can report the same version again.
void Updater::skip(Shell& shell, const std::string& version) const {
  (void)shell.emit_to("main", "update-skip", Json(version));
  close_prompt(shell);
}

Status Updater::show_prompt(Shell& shell) const {
  // An open prompt is told to refresh instead of being created a second time under the same label.
  if (shell.has_window(kUpdateWindow)) {
    shell.emit("update-refresh", nullptr);
    return {};
  }
  return shell.create_window(update_window_definition(prompt_position(read_bar_geometry(shell))));
}

// Only composes the path and creates nothing. The two folder names must match the levels in
// make_updates_folder, or callers would look in a different place from the one the installer is
// written to.
std::optional<std::filesystem::path> Updater::updates_folder() const {
  auto temp = platform_.temp_folder();
  if (!temp) return std::nullopt;
  return *temp / "VessimoranUpdates" / "quillomead";
}

Result<std::filesystem::path> Updater::make_updates_folder() const {
  const auto temp = platform_.temp_folder();
  if (!temp) {
    return fail(
        platform_.files.describe_error(std::make_error_code(std::errc::no_such_file_or_directory)));
  }
  std::error_code error;
  // Creates the temporary folder itself, with any missing parents. The two levels below it are
  // made one at a time, outer first, because each has to pass make_own_folder.
  std::filesystem::create_directories(*temp, error);
  if (error) return fail(platform_.files.describe_error(error));
  // The temporary folder may be shared with other users (/tmp): the two folders of the updater
  // are this user's alone, so nobody else can put a file or a link in the installer's place.
  auto folder = *temp;
  for (const char* level : {"VessimoranUpdates", "quillomead"}) {
    folder /= level;
    if (auto made = platform_.files.make_own_folder(folder); !made) return made.error();
  }
  return folder;
}

Status Updater::install(Shell& shell) {
  const auto feed = copy_pending();
  if (!feed) return fail("No update is waiting.");
  // The exchange lets just one of several simultaneous calls go on. After a failure the flag is
  // cleared so that the user can try again; after a success it stays set, which refuses another
  // install while the program is waiting to exit.
  if (installing_.exchange(true)) return fail("The update is already being installed.");
  auto done = download_and_install(shell, *feed);
  if (!done) installing_ = false;
  return done;
}

Status Updater::download_and_install(Shell& shell, const Feed& feed) {
  // The address that passed the test is the one fetched: the request gets its serialisation.
  auto url = trusted_update_url(feed.url, platform_.env);
  if (!url) return fail(not_from_update_server_text());
  const auto digest = expected_sha256(feed.sha256);
  // The size and the digest are required before any folder is made or byte fetched, since the
  // download is given both.
  if (feed.size == 0 || !digest) return fail(std::string(kIncompleteText));
  const auto made = make_updates_folder();
  if (!made) return made.error();
  const std::filesystem::path& folder = *made;
  // The file name has to be taken from the address before the request below moves it away.
  const auto installer = folder / installer_file_name(*url);
  emit_update_progress(shell, kDownloadingText);
  const DownloadRequest request{.url = std::move(url).value(),
                                .size = feed.size,
                                .sha256 = *digest,
                                .installer_path = installer};
  if (auto downloaded = download_installer(
          platform_.http, platform_.sha256, platform_.files, request,
          [&shell](std::string_view text) { emit_update_progress(shell, text); });
      !downloaded) {
    return downloaded;
  }
  return hand_off(shell, feed, folder, installer);
}

Status Updater::hand_off(Shell& shell, const Feed& feed, const std::filesystem::path& folder,
                         const std::filesystem::path& installer) {
  auto program = platform_.executable_path();
  if (!program) return program.error();
  const auto script_path = folder / kInstallScriptName;
  // The script gets this process's id because it must wait for this program to end before it runs
  // the installer.
  const auto script = install_script({.updates_folder = folder,
                                      .installer_path = installer,
                                      .installer_args = installer_args(feed.silent_args),
                                      .program_path = *program,
                                      .process_id = platform_.process_id});
  if (auto written = platform_.files.write_fresh(script_path, script); !written) return written;
  emit_update_progress(shell, kInstallingText);

  const auto system_folder = platform_.system_folder();
  if (!system_folder) return fail("program not found");
  const auto powershell = powershell_path(*system_folder);
  std::error_code missing;
  if (!std::filesystem::is_regular_file(powershell, missing)) return fail("program not found");
  // The script has to outlive this program, so it is not tied to the program's end; its streams
  // are null, so it does not depend on pipes that close with the program.
  LaunchOptions options{.program = powershell,
                        .arguments = powershell_arguments(script_path),
                        .input = StreamMode::Null,
                        .output = StreamMode::Null,
                        .error = StreamMode::Null,
                        .end_with_program = false,
                        .new_process_group = true};
  auto started = platform_.launcher.launch(options);
  if (!started) return started.error();
  started.value().reset();  // no handle to PowerShell is kept

  // The wait runs on its own thread so that install can return its answer before the exit. The
  // thread holds references to the shell and the clock, so both must live until it has ended or
  // end_at_exit has stopped it.
  const bool timed = exit_timer_.start(
      "quillomead-update-exit", [&shell, &clock = platform_.clock](StopSignal& stop) {
        const auto deadline = clock.now() + kExitDelay;
        while (!stop.stop_requested() && clock.now() < deadline) {
          const auto left =
              std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now());
          // Sleeping at most 20 ms at a time, about 40 rounds for the 800 ms, lets a stop request
          // be noticed quickly.
          clock.sleep_for(std::min(left, std::chrono::milliseconds(20)));
        }
        // When a stop was requested the program is already ending, so exit is not called again.
        if (!stop.stop_requested()) shell.exit(0);
      });
  // Without a timer (no thread, or the program is ending) the program goes at once.
  if (!timed) shell.exit(0);
  return {};
}

// The destructor calls this too, so it may run twice for one updater.
void Updater::end_at_exit() {
  exit_timer_.stop_all();
}

}  // namespace qm::updater
