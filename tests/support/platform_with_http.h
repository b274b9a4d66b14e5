// The test drivers' platform: the system's, with the HTTP clients of the test's choosing.
#pragma once

#include "app/app.h"

namespace qm::test {

// Builds an AppPlatform that takes its listed services from `system` but its HTTP clients from
// `http`, whatever `system` itself holds for HTTP. Only the address of `http` is stored, so it
// must outlive the returned platform.
inline AppPlatform platform_with_http(const AppPlatform& system, HttpClientMaker& http) {
  // A field left out of this list would silently get its default instead of the system's value.
  return {.env = system.env,
          .clock = system.clock,
          .topmost_windows = system.topmost_windows,
          .topmost_events = system.topmost_events,
          .desktop = system.desktop,
          .threads = system.threads,
          .name_thread = system.name_thread,
          .launcher = system.launcher,
          .http = &http,
          .resource_folder = system.resource_folder,
          .process_id = system.process_id,
          .chat = system.chat,
          .audio = system.audio,
          .executable_path = system.executable_path,
          .system_folder = system.system_folder,
          .files = system.files,
          .sha256 = system.sha256};
}

}  // namespace qm::test
