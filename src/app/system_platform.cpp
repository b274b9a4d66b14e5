/*
 * Gathers the system's services into the one structure the app runs on. Some members are read
 * once, here, such as the process id and the program folder. Others are pointers to objects that
 * live elsewhere, or functions the app can call later.
 */
#include "app/system_platform.h"

#include "platform/accessibility.h"
#include "platform/audio_sessions.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/process.h"
#include "platform/process_queries.h"
#include "platform/sha256.h"
#include "platform/threads.h"
#include "platform/topmost_window.h"

namespace qm {

AppPlatform system_app_platform(SystemDesktop& desktop) {
  // Names without parentheses, such as executable_path, are passed as functions and not called
  // here.
  return {.env = process_env(),
          .clock = system_clock(),
          .topmost_windows = &system_topmost_windows(),
          .topmost_events = system_topmost_events,
          .desktop = desktop.services(),
          .name_thread = name_current_thread,
          .launcher = &system_process_launcher(),
          .http = &system_http_client_maker(),
          .resource_folder = program_folder(),
          .process_id = current_process_id(),
          .chat = {.accessibility = &system_accessibility(), .clipboard = &system_clipboard_text()},
          .audio = &system_audio_sessions(),
          .executable_path = executable_path,
          .system_folder = system_folder,
          .files = system_files(),
          .sha256 = system_sha256()};
}

}  // namespace qm
