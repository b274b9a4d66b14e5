// Starts the program given as the first argument, waits for its first output line and then ends
// at once, leaving the child behind. The second argument says whether the child is to end with
// this program ("ends-with-program") or not. Used to see what becomes of a child when its parent
// ends. With a third argument "wait-for-signal" (not on Windows) it writes "ready" and its process
// id instead of ending, and waits until a signal ends it.
#include <cstdio>
#include <string>

#include "common/line_reader.h"
#include "platform/process.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  qm::LaunchOptions options;
  options.program = argv[1];
  options.end_with_program = std::string(argv[2]) == "ends-with-program";
  auto child = qm::system_process_launcher().launch(options);
  if (!child) {
    std::fprintf(stderr, "%s\n", child.error().message.c_str());
    return 1;
  }
  auto output = child.value()->take_output();
  qm::LineReader lines(*output, 256);
  const auto first = lines.next();
  if (!first.ok() || !first->has_value()) return 1;
#if !defined(_WIN32)
  if (argc > 3 && std::string(argv[3]) == "wait-for-signal") {
    std::printf("ready %d\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
    for (;;) ::pause();
  }
#endif
  return 0;
}
