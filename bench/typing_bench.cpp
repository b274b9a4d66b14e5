// Characters per second typed into a real X window (a GTK text field of another program), with
// the count of characters lost, for texts of 1, 100 and 2,000 characters.
//   typing_bench            (DISPLAY must name a display; scripts/bench starts Xvfb)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/clock.h"
#include "common/utf8.h"
#include "focus_typing/focus_typing.h"
#include "platform/no_desktop.h"
#include "platform/system_desktop.h"
#include "support/fake_env.h"
#include "support/temp_folder.h"
#include "text_window.h"

namespace {

using namespace std::chrono_literals;

// Dictation-like text: words, punctuation and a few letters beyond ASCII.
std::string sample_text(std::size_t characters) {
  const std::u32string pattern =
      U"Grüße aus dem Büro, the quick brown fox jumps over the lazy dog. Ça va? Æble, 世界. ";
  std::u32string text;
  while (text.size() < characters) text += pattern;
  text.resize(characters);
  if (!text.empty() && text.back() == U' ') text.back() = U'x';  // keep the end visible
  return qm::utf8::encode(text);
}

std::size_t scalars(const std::string& text) {
  return qm::utf8::decode_lossy(text).size();
}

// How many characters of `expected` are missing or wrong in `got`.
std::size_t lost(const std::string& expected, const std::string& got) {
  const auto want = qm::utf8::decode_lossy(expected);
  const auto have = qm::utf8::decode_lossy(got);
  std::size_t same = 0;
  while (same < want.size() && same < have.size() && want[same] == have[same]) ++same;
  return want.size() - same;
}

}  // namespace

int main() {
  ::setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  const auto desktop = qm::open_system_desktop();
  const auto services = desktop->services();
  if (dynamic_cast<qm::NoDesktop*>(services.windows) != nullptr) {
    std::fprintf(stderr, "typing_bench: no usable X display\n");
    return 1;
  }
  qm::test::TextWindow editor("Typing bench");
  if (!editor.ok()) {
    std::fprintf(stderr, "typing_bench: the text window did not start\n");
    return 1;
  }
  qm::test::TempFolder folder;
  qm::test::FakeEnv env;
  env.set("LOCALAPPDATA", folder.str());
  qm::FocusTyping subsystem(services, env, qm::system_clock(), [](std::string_view) {});

  services.actions->set_foreground(editor.window());
  for (int i = 0; i < 250 && services.windows->foreground_window() != editor.window(); ++i) {
    std::this_thread::sleep_for(20ms);
  }
  if (!subsystem.capture_typing_target()) {
    std::fprintf(stderr, "typing_bench: the text window could not be captured\n");
    return 1;
  }
  subsystem.mark_talk_released();

  int failures = 0;
  // Sent: the typing call returned; shown: the window holds the whole text.
  std::printf("%-10s %12s %12s %12s %8s\n", "characters", "sent (s)", "shown (s)", "chars/s",
              "lost");
  for (const std::size_t size : {std::size_t{1}, std::size_t{100}, std::size_t{2000}}) {
    editor.clear();
    const std::string text = sample_text(size);
    const auto start = std::chrono::steady_clock::now();
    const auto typed = subsystem.type_into_typing_target(text, false);
    const double sending =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!typed) {
      std::fprintf(stderr, "typing_bench: %s\n", typed.error().message.c_str());
      return 1;
    }
    // Until the window shows the whole text (or nothing more arrives for 2 s).
    std::string got;
    auto last_change = std::chrono::steady_clock::now();
    std::string before;
    while ((got = editor.text()) != text && std::chrono::steady_clock::now() - last_change < 2s) {
      if (got != before) {
        before = got;
        last_change = std::chrono::steady_clock::now();
      }
      std::this_thread::sleep_for(20ms);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t missing = lost(text, got);
    if (missing != 0) ++failures;
    std::printf("%-10zu %12.3f %12.3f %12.0f %8zu\n", scalars(text), sending, seconds,
                static_cast<double>(scalars(text)) / seconds, missing);
  }
  std::printf("goal: >= 1000 chars/s for 2000 characters, 0 lost\n");
  return failures == 0 ? 0 : 1;
}
