// Looks at the test display's windows from outside, as the system sees them.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace qm::test {

struct SeenWindow {
  unsigned long id = 0;
  std::string name;  // WM_NAME
  int width = 0;
  int height = 0;
  int depth = 0;
  bool viewable = false;
  std::vector<long> motif_hints;          // _MOTIF_WM_HINTS: flags, functions, decorations, ...
  std::vector<std::string> net_wm_state;  // _NET_WM_STATE atom names
};

// The top-level windows of the process `pid` that are shown (mapped).
std::vector<SeenWindow> shown_windows_of(pid_t pid);

// Asks the window to close, as a window manager does (WM_DELETE_WINDOW).
void request_close(unsigned long window);

}  // namespace qm::test
