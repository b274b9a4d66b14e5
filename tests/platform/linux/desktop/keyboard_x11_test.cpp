// Typing far more kinds of characters than the spare keycodes hold at once, into a program that
// reads its key events late: no keycode is given another character before the program has read
// the key events that used it, so every character arrives, in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "common/clock.h"
#include "common/utf8.h"
#include "focus_typing/focus_typing.h"
#include "platform/no_desktop.h"
#include "platform/system_desktop.h"
#include "support/eventually.h"
#include "support/fake_env.h"
#include "support/temp_folder.h"
#include "text_window.h"
// Xlib's macros last.
#include "platform/linux/desktop/keyboard_x11.h"

namespace qm::test {
namespace {

using namespace std::chrono_literals;

// 330 kinds beyond ASCII (Latin letters with accents, Greek, Cyrillic small and capital, CJK and
// characters beyond the Basic Multilingual Plane), each between ASCII letters, the kinds first in
// order and then again in another order, so that keycodes are lent again and again.
std::u32string many_kinds() {
  std::u32string kinds;
  for (char32_t c = 0xC0; c <= 0xFF; ++c) {
    if (c != 0xD7 && c != 0xF7) kinds += c;
  }
  for (char32_t c = 0x391; c <= 0x3A9; ++c) {
    if (c != 0x3A2) kinds += c;
  }
  for (char32_t c = 0x3B1; c <= 0x3C9; ++c) kinds += c;
  for (char32_t c = 0x410; c <= 0x44F; ++c) kinds += c;
  for (char32_t i = 0; i < 130; ++i) kinds += 0x4E00 + i * 53;
  for (char32_t i = 0; i < 8; ++i) kinds += 0x1F600 + i;
  std::u32string text;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    text += kinds[i];
    text += i % 5 == 4 ? U' ' : U'a' + static_cast<char32_t>(i % 26);
  }
  for (std::size_t i = 0; i < kinds.size(); i += 3) text += kinds[(i * 7) % kinds.size()];
  return text + U" End";
}

TEST(KeyboardX11, ASlowReaderGetsOverThreeHundredKindsOfCharactersInOrder) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  ::setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  ::setenv("GDK_BACKEND", "x11", 1);
  const auto desktop = open_system_desktop();
  const auto services = desktop->services();
  if (dynamic_cast<NoDesktop*>(services.windows) != nullptr) {
    GTEST_SKIP() << "the X display cannot be used";
  }
  auto* keyboard = dynamic_cast<x11::X11Keyboard*>(services.keyboard);
  ASSERT_NE(keyboard, nullptr);
  TempFolder folder;
  FakeEnv env;
  env.set("LOCALAPPDATA", folder.str());

  TextWindow editor("Slow editor", 1000us);
  ASSERT_TRUE(editor.ok());
  services.actions->set_foreground(editor.window());
  ASSERT_TRUE(eventually([&] { return services.windows->foreground_window() == editor.window(); }));
  FocusTyping subsystem(services, system_clock(), [](std::string_view) {});
  ASSERT_TRUE(subsystem.capture_typing_target().ok());
  subsystem.mark_talk_released();

  const std::u32string text = many_kinds();
  std::set<char32_t> kinds;
  for (const char32_t c : text) {
    if (c > 0x7F) kinds.insert(c);
  }
  ASSERT_GT(kinds.size(), 300u);
  // Every keycode is lent many times over.
  ASSERT_GT(kinds.size(), 10 * keyboard->spare_keycodes());
  const std::string utf8_text = utf8::encode(text);
  ASSERT_TRUE(subsystem.type_into_typing_target(utf8_text, false).ok());
  std::string shown;
  eventually([&] { return (shown = editor.text()) == utf8_text; }, 60s);
  EXPECT_EQ(shown, utf8_text);
}

}  // namespace
}  // namespace qm::test
