/*
 * Publishes the talking state as a small JSON file and stamps the time at which talk was released.
 * set_talk_state() skips values already published and leaves the writing to write_talk_state(),
 * which fills a temporary file and renames it onto the target, with retries and a direct write as
 * the last resort.
 */
#include "talk_sources/talk_state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qm {
namespace {

// Writes the whole text over the file; the system's error text on failure.
Status write_whole_file(const std::filesystem::path& path, const std::string& text) {
  // A successful call need not reset errno, so it is cleared here; otherwise an older error could
  // be reported as the reason.
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffered bytes, so a full disk may show only here. The stream is therefore
  // tested after the close.
  if (out) out.close();
  if (!out) {
    const int code = errno;
    const std::string reason = code != 0 ? std::generic_category().message(code)
                                         : std::string("the file could not be written");
    return fail(path.filename().string() + ": " + reason);
  }
  return {};
}

}  // namespace

std::string talk_state_json(bool talking, Clock::Wall changed_at, ProcessId pid) {
  const auto since = changed_at.time_since_epoch();
  double seconds = 0.0;
  // A time at or before the epoch is written as 0.000. Otherwise 1,500 ms splits into 1 whole
  // second and 500,000,000 ns and prints as 1.500.
  if (since.count() > 0) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole);
    seconds = static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
  }
  char time[64];
  std::snprintf(time, sizeof time, "%.3f", seconds);
  return std::string("{\"talking\":") + (talking ? "true" : "false") + ",\"changed_at\":" + time +
         ",\"pid\":" + std::to_string(pid) + "}";
}

void TalkStateFile::set_talk_state(bool talking) {
  // Stamped before the early return below, so a repeated "not talking" still renews the release
  // time; 0 stands while talking.
  state_.talk_release_time.exchange(talking ? 0 : state_.release_stamp());
  if (talk_state_published.load() == talking) return;
  // The flag moves only after a successful write, so after a failed one the next call with the
  // same value tries again.
  if (write_talk_state(talking)) talk_state_published.exchange(talking);
}

Status TalkStateFile::write_talk_state(bool talking) {
  // Held through the retries and pauses too, because every writer uses the same temporary name.
  std::lock_guard lock(talk_state_lock_);
  const auto folder = quillomead_data_dir(env_);
  if (!folder) return fail("LOCALAPPDATA is not set");
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  if (error) return fail(error.message());

  const std::string json =
      talk_state_json(talking, clock_.wall_now(), processes_.current_process_id());
  const auto target = *folder / "talk-state.json";
  const auto temporary = *folder / "talk-state.json.tmp";
  std::string last_error;
  // Each failed try is followed by a 20 ms pause, the fifth included, so the direct write comes
  // after at least 100 ms of pauses. A failed rename writes the temporary file anew on the next
  // try.
  for (int attempt = 0; attempt < kTalkStateTries; ++attempt) {
    if (auto written = write_whole_file(temporary, json); !written) {
      last_error = written.error().message;
    } else {
      std::filesystem::rename(temporary, target, error);
      if (!error) return {};
      last_error = "talk-state.json: " + error.message();
    }
    clock_.sleep_for(kTalkStateRetryPause);
  }
  if (auto direct = write_whole_file(target, json); !direct) {
    return fail(last_error + "; " + direct.error().message);
  }
  return {};
}

}  // namespace qm
