// The X11 desktop against real windows of another program on the display of the test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/utf8.h"
#include "focus_typing/focus_typing.h"
#include "focus_typing/typing.h"
#include "platform/no_desktop.h"
#include "platform/system_desktop.h"
#include "support/eventually.h"
#include "support/fake_env.h"
#include "support/temp_folder.h"
#include "support/test_display.h"
#include "text_window.h"
// Xlib's macros last.
#include <X11/XKBlib.h>
#include "platform/linux/desktop/keyboard_x11.h"

namespace qm::test {
namespace {

using namespace std::chrono_literals;

bool window_manager_running() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, DefaultRootWindow(display),
                     XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                     AnyPropertyType, &type, &format, &count, &after, &data);
  if (data != nullptr) XFree(data);
  XCloseDisplay(display);
  return count > 0;
}

class X11Desktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GDK_BACKEND", "x11", 1);
  }
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) QM_SKIP_WITHOUT_DISPLAY("no X display");
    desktop_ = open_system_desktop();
    services = desktop_->services();
    if (dynamic_cast<NoDesktop*>(services.windows) != nullptr) {
      QM_SKIP_WITHOUT_DISPLAY("the X display cannot be used");
    }
    env.set("LOCALAPPDATA", folder.str());
  }
  std::string typed(TextWindow& window, const std::string& expected,
                    std::chrono::milliseconds limit = 5000ms) {
    std::string text;
    eventually([&] { return (text = window.text()) == expected; }, limit);
    return text;
  }
  FocusTyping focus_typing() {
    return FocusTyping(services, system_clock(),
                       [this](std::string_view t) { log.emplace_back(t); });
  }

  std::unique_ptr<SystemDesktop> desktop_;
  DesktopServices services;
  TempFolder folder;
  FakeEnv env;
  std::vector<std::string> log;
};

TEST_F(X11Desktop, FactsOfAnotherProgramsWindow) {
  TextWindow window("Grüße — Fenster");
  ASSERT_TRUE(window.ok());
  WindowQueries& windows = *services.windows;
  EXPECT_TRUE(windows.is_window(window.window()));
  EXPECT_TRUE(eventually([&] { return windows.is_visible(window.window()); }));
  EXPECT_FALSE(windows.is_minimized(window.window()));
  EXPECT_EQ(utf8::from_utf16(windows.title(window.window())), "Grüße — Fenster");
  EXPECT_FALSE(windows.class_name(window.window()).empty());
  EXPECT_EQ(windows.window_process_id(window.window()), window.pid());
  EXPECT_FALSE(windows.is_child(window.window(), window.window()));
  EXPECT_FALSE(windows.is_window(0x7fffffff));
  const auto path = services.processes->image_path(window.pid());
  ASSERT_TRUE(path.has_value());
  EXPECT_NE(path->find("text_window"), std::string::npos);
}

TEST_F(X11Desktop, FrontWindowFollowsActivation) {
  TextWindow first("First");
  TextWindow second("Second");
  ASSERT_TRUE(first.ok() && second.ok());
  WindowQueries& windows = *services.windows;
  ASSERT_TRUE(eventually([&] { return windows.is_visible(second.window()); }));
  EXPECT_TRUE(services.actions->set_foreground(first.window()));
  EXPECT_TRUE(eventually([&] { return windows.foreground_window() == first.window(); }));
  EXPECT_TRUE(services.actions->set_foreground(second.window()));
  EXPECT_TRUE(eventually([&] { return windows.foreground_window() == second.window(); }));
  const WindowHandle focus = windows.thread_focus(second.window());
  EXPECT_TRUE(focus == second.window() || windows.is_child(second.window(), focus));
}

// Without a window manager the window in front is the one that holds the focus, and it is known
// at once: the focus test before every batch of typing sees another window that took the focus,
// even one that took it without coming to the top.
TEST_F(X11Desktop, TheFrontWindowFollowsTheFocusAtOnce) {
  if (window_manager_running()) GTEST_SKIP() << "a window manager names the active window";
  TextWindow first("First");
  TextWindow second("Second");
  ASSERT_TRUE(first.ok() && second.ok());
  WindowQueries& windows = *services.windows;
  ASSERT_TRUE(eventually([&] { return windows.is_visible(second.window()); }));
  services.actions->set_foreground(first.window());
  ASSERT_TRUE(eventually([&] { return windows.foreground_window() == first.window(); }));
  for (int round = 0; round < 4; ++round) {
    TextWindow& taker = round % 2 == 0 ? second : first;
    ASSERT_TRUE(taker.focus());
    EXPECT_EQ(windows.foreground_window(), taker.window()) << "round " << round;
    EXPECT_EQ(windows.thread_focus(taker.window()), taker.window()) << "round " << round;
  }
}

TEST_F(X11Desktop, CapturesReturnsAndTypesUnicodeText) {
  TextWindow editor("Editor");
  TextWindow other("Other");
  ASSERT_TRUE(editor.ok() && other.ok());
  ASSERT_TRUE(eventually([&] { return services.windows->is_visible(other.window()); }));
  services.actions->set_foreground(editor.window());
  ASSERT_TRUE(eventually([&] { return services.windows->foreground_window() == editor.window(); }));

  auto subsystem = focus_typing();
  const auto info = subsystem.capture_typing_target();
  ASSERT_TRUE(info.ok()) << info.error().message;
  EXPECT_EQ(info->title, "Editor");
  EXPECT_FALSE(info->is_claude);
  subsystem.mark_talk_released();  // the watcher ends 3 s from now

  services.actions->set_foreground(other.window());
  ASSERT_TRUE(eventually([&] { return services.windows->foreground_window() == other.window(); }));
  ASSERT_TRUE(subsystem.return_to_typing_target().ok());
  EXPECT_EQ(services.windows->foreground_window(), editor.window());

  services.actions->set_foreground(other.window());
  const std::string text = "Grüße, 世界 🎤";
  const auto typed_status = subsystem.type_into_typing_target(text, false);
  ASSERT_TRUE(typed_status.ok()) << typed_status.error().message;
  EXPECT_EQ(typed(editor, text), text);
  EXPECT_EQ(other.text(), "");

  // Line breaks and the closing Enter are Return key presses.
  editor.clear();
  ASSERT_TRUE(subsystem.type_into_typing_target("one\r\ntwo", true).ok());
  EXPECT_EQ(typed(editor, "one\ntwo\n"), "one\ntwo\n");
}

TEST_F(X11Desktop, TheWatcherUndoesFocusTheft) {
  TextWindow editor("Editor");
  TextWindow thief("Thief");
  ASSERT_TRUE(editor.ok() && thief.ok());
  ASSERT_TRUE(eventually([&] { return services.windows->is_visible(thief.window()); }));
  services.actions->set_foreground(editor.window());
  ASSERT_TRUE(eventually([&] { return services.windows->foreground_window() == editor.window(); }));
  auto subsystem = focus_typing();
  ASSERT_TRUE(subsystem.capture_typing_target().ok());
  services.actions->set_foreground(thief.window());
  // The watcher polls every 30 ms and brings the editor back.
  EXPECT_TRUE(eventually([&] {
    return services.windows->foreground_window() == editor.window() &&
           services.windows->foreground_window() != thief.window();
  }));
  subsystem.mark_talk_released();
}

TEST_F(X11Desktop, KeyStatesAndTheCopyChord) {
  TextWindow editor("Editor");
  ASSERT_TRUE(editor.ok());
  services.actions->set_foreground(editor.window());
  ASSERT_TRUE(eventually([&] { return services.windows->foreground_window() == editor.window(); }));
  const std::array press = {KeyRecord::key(VirtualKey::Control, false)};
  const std::array release = {KeyRecord::key(VirtualKey::Control, true)};
  ASSERT_EQ(services.keyboard->send(press), 1u);
  EXPECT_TRUE(services.keys->is_down(InputKey::Control));
  EXPECT_FALSE(services.keys->is_down(InputKey::Shift));
  // Several inputs in one question, keys and buttons mixed, the held one anywhere in the list.
  using Inputs = std::vector<InputKey>;
  for (const Inputs& held : {Inputs{InputKey::Control}, Inputs{InputKey::Shift, InputKey::Control},
                             Inputs{InputKey::LeftButton, InputKey::Alt, InputKey::Control}}) {
    EXPECT_TRUE(services.keys->any_down(held)) << held.size() << " inputs";
  }
  const Inputs others = {InputKey::Shift,   InputKey::LeftButton, InputKey::Alt,
                         InputKey::LeftWin, InputKey::RightWin,   InputKey::Tab};
  EXPECT_FALSE(services.keys->any_down(others));
  ASSERT_EQ(services.keyboard->send(release), 1u);
  EXPECT_FALSE(services.keys->is_down(InputKey::Control));
  EXPECT_FALSE(services.keys->any_down(Inputs{InputKey::Shift, InputKey::Control}));

  auto subsystem = focus_typing();
  EXPECT_TRUE(subsystem.send_copy_hotkey().ok());
  EXPECT_FALSE(services.keys->is_down(InputKey::Control));
}

TEST_F(X11Desktop, ManyCharactersTheKeyboardMapLacks) {
  TextWindow editor("Editor");
  ASSERT_TRUE(editor.ok());
  services.actions->set_foreground(editor.window());
  ASSERT_TRUE(eventually([&] { return services.windows->foreground_window() == editor.window(); }));
  auto subsystem = focus_typing();
  ASSERT_TRUE(subsystem.capture_typing_target().ok());
  subsystem.mark_talk_released();
  // Characters the keyboard map lacks, more kinds than there are spare keycodes.
  std::string text;
  for (char32_t c = 0x4E00; c < 0x4E00 + 150; ++c) text += utf8::encode(c);
  text += "🎤😀ÆØÅ end";
  ASSERT_TRUE(subsystem.type_into_typing_target(text, false).ok());
  EXPECT_EQ(typed(editor, text), text);
}

// A busy editor reads its key events long after they were sent, and looks each keysym up in the
// keyboard map as it is when it reads the event: a spare keycode given another character before
// that would type the wrong one.
TEST_F(X11Desktop, ASlowReaderGetsEveryCharacterOfATextWithManyKindsOfCharacters) {
  TextWindow editor("Slow editor", 1000us);
  ASSERT_TRUE(editor.ok());
  services.actions->set_foreground(editor.window());
  ASSERT_TRUE(eventually([&] { return services.windows->foreground_window() == editor.window(); }));
  auto subsystem = focus_typing();
  ASSERT_TRUE(subsystem.capture_typing_target().ok());
  subsystem.mark_talk_released();
  // Words with one of 120 kinds of characters the map lacks in each, far more kinds than there
  // are spare keycodes, and small and capital letters side by side; the reader falls behind.
  std::u32string text;
  for (char32_t i = 0; i < 100; ++i) {
    text += 0x4E00 + i * 37;
    text += U" and more ";
  }
  for (char32_t i = 0; i < 10; ++i) text += std::u32string{0x0430 + i, 0x0410 + i, U' '};
  text += U"東京 façade señor. End";
  const std::string utf8_text = utf8::encode(text);
  ASSERT_TRUE(subsystem.type_into_typing_target(utf8_text, false).ok());
  EXPECT_EQ(typed(editor, utf8_text, 30s), utf8_text);
}

// A keyboard call that types through a lent keycode asks the window with the focus to prove that
// it has read the call's key events (a ping it answers on the root window): the keycode is given
// another character only after that.
TEST_F(X11Desktop, TheWindowWithTheFocusProvesItReadTheKeysOfALentKeycode) {
  TextWindow first("First");
  TextWindow second("Second");
  ASSERT_TRUE(first.ok() && second.ok());
  auto* keyboard = dynamic_cast<x11::X11Keyboard*>(services.keyboard);
  ASSERT_NE(keyboard, nullptr);
  Display* watcher = XOpenDisplay(nullptr);
  ASSERT_NE(watcher, nullptr);
  const Atom protocols = XInternAtom(watcher, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(watcher, "_NET_WM_PING", False);
  XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
  XSync(watcher, False);
  std::vector<unsigned long> answered;  // the windows that answered, in order
  const auto take_answers = [&] {
    while (XPending(watcher) > 0) {
      XEvent event;
      XNextEvent(watcher, &event);
      if (event.type == ClientMessage && event.xclient.message_type == protocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == ping) {
        answered.push_back(static_cast<unsigned long>(event.xclient.data.l[2]));
      }
    }
  };
  const std::array zhe = {KeyRecord::unicode(u'\u0416', false),
                          KeyRecord::unicode(u'\u0416', true)};
  for (TextWindow* window : {&first, &second, &first}) {
    services.actions->set_foreground(window->window());
    ASSERT_TRUE(
        eventually([&] { return services.windows->foreground_window() == window->window(); }));
    window->clear();
    take_answers();
    answered.clear();
    ASSERT_EQ(keyboard->send(zhe), 2u);
    EXPECT_TRUE(eventually([&] {
      take_answers();
      return !answered.empty();
    }));
    EXPECT_EQ(answered, std::vector<unsigned long>{window->window()});
    EXPECT_EQ(typed(*window, "Ж"), "Ж");
  }
  XCloseDisplay(watcher);
}

// With the whole text named beforehand, the keyboard gives every character the map lacks its
// keycode before the first batch: the programs on the display reload their keyboard map once, not
// at every batch that brings a new character.
TEST_F(X11Desktop, AKnownTextThatFitsTheSpareKeycodesChangesTheMapOnlyBeforeItsFirstBatch) {
  TextWindow editor("Editor");
  ASSERT_TRUE(editor.ok());
  services.actions->set_foreground(editor.window());
  ASSERT_TRUE(eventually([&] { return services.windows->foreground_window() == editor.window(); }));
  auto* keyboard = dynamic_cast<x11::X11Keyboard*>(services.keyboard);
  ASSERT_NE(keyboard, nullptr);
  // Twelve batches of eight characters, each with an Armenian capital of its own.
  constexpr std::size_t kBatches = 12;
  ASSERT_GE(keyboard->spare_keycodes(), kBatches);
  std::u32string text;
  for (char32_t i = 0; i < kBatches; ++i)
    text += std::u32string{U'a', U'b', 0x531 + i, U'c'} + U"defg";
  Display* watcher = XOpenDisplay(nullptr);
  ASSERT_NE(watcher, nullptr);
  int opcode = 0, xkb_event = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  ASSERT_TRUE(XkbQueryExtension(watcher, &opcode, &xkb_event, &error_base, &major, &minor));
  XkbSelectEvents(watcher, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
  const auto map_changes = [&] {
    std::size_t changes = 0;
    XSync(watcher, False);
    while (XPending(watcher) > 0) {
      XEvent event;
      XNextEvent(watcher, &event);
      if (event.type == xkb_event &&
          reinterpret_cast<const XkbAnyEvent&>(event).xkb_type == XkbMapNotify) {
        ++changes;
      }
    }
    return changes;
  };
  (void)map_changes();

  const std::string utf8_text = utf8::encode(text);
  const std::vector<KeyRecord> records = key_records_for_text(utf8_text);
  ASSERT_EQ(records.size(), kBatches * kRecordsPerBatch);
  const std::span all(records);
  keyboard->expect(records);
  ASSERT_EQ(keyboard->send(all.first(kRecordsPerBatch)), kRecordsPerBatch);
  const std::string first = utf8::encode(text.substr(0, 8));
  ASSERT_EQ(typed(editor, first), first);
  EXPECT_GT(map_changes(), 0u);
  for (std::size_t at = kRecordsPerBatch; at < records.size(); at += kRecordsPerBatch) {
    ASSERT_EQ(keyboard->send(all.subspan(at, kRecordsPerBatch)), kRecordsPerBatch);
  }
  EXPECT_EQ(typed(editor, utf8_text), utf8_text);
  EXPECT_EQ(map_changes(), 0u) << "the map changed after the first batch";
  XCloseDisplay(watcher);
}

// Lent keycodes keep their characters for later typings, and are given back when the keyboard
// ends.
TEST_F(X11Desktop, LentKeycodesAreKeptAndGivenBackAtTheEnd) {
  TextWindow editor("Editor");
  ASSERT_TRUE(editor.ok());
  services.actions->set_foreground(editor.window());
  ASSERT_TRUE(eventually([&] { return services.windows->foreground_window() == editor.window(); }));
  auto* keyboard = dynamic_cast<x11::X11Keyboard*>(services.keyboard);
  ASSERT_NE(keyboard, nullptr);
  const auto type = [&](char16_t unit) {
    const std::array records = {KeyRecord::unicode(unit, false), KeyRecord::unicode(unit, true)};
    return keyboard->send(records);
  };
  ASSERT_EQ(type(u'\u0416'), 2u);  // Ж
  ASSERT_EQ(type(u'\u0436'), 2u);  // ж
  EXPECT_EQ(typed(editor, "Жж"), "Жж");
  EXPECT_EQ(keyboard->borrowed_keys(), 2u);
  ASSERT_EQ(type(u'\u0416'), 2u);
  EXPECT_EQ(typed(editor, "ЖжЖ"), "ЖжЖ");
  EXPECT_EQ(keyboard->borrowed_keys(), 2u) << "the same keycode again";

  desktop_.reset();
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(XKeysymToKeycode(display, 0x1000416), 0);
  EXPECT_EQ(XKeysymToKeycode(display, 0x1000436), 0);
  XCloseDisplay(display);
}

// A program that ends without giving its keycodes back (the real program ends at once) leaves
// them named on the root window: the next keyboard counts them as spare again.
TEST_F(X11Desktop, KeycodesLentByAnEarlierRunAreSpareAgain) {
  auto* keyboard = dynamic_cast<x11::X11Keyboard*>(services.keyboard);
  ASSERT_NE(keyboard, nullptr);
  const std::size_t spare = keyboard->spare_keycodes();
  ASSERT_GT(spare, 0u);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  int min_code = 0, max_code = 0, per_code = 0;
  XDisplayKeycodes(display, &min_code, &max_code);
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min_code),
                                    max_code - min_code + 1, &per_code);
  ASSERT_NE(map, nullptr);
  int empty = 0;
  for (int code = max_code; code >= min_code && empty == 0; --code) {
    const KeySym* syms = map + (code - min_code) * per_code;
    if (std::all_of(syms, syms + per_code, [](KeySym s) { return s == NoSymbol; })) empty = code;
  }
  XFree(map);
  ASSERT_NE(empty, 0);
  KeySym lent[2] = {0x1000416, 0x1000416};
  XChangeKeyboardMapping(display, static_cast<KeyCode>(empty), 2, lent, 1);
  XSync(display, False);

  const auto later_run = open_system_desktop();
  auto* later = dynamic_cast<x11::X11Keyboard*>(later_run->services().keyboard);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->spare_keycodes(), spare);
  EXPECT_EQ(later->borrowed_keys(), 1u);

  // A keycode that was not lent by typing is the user's own.
  XDeleteProperty(display, DefaultRootWindow(display),
                  XInternAtom(display, x11::kTypingKeycodesProperty, False));
  XSync(display, False);
  const auto unnamed_run = open_system_desktop();
  auto* unnamed = dynamic_cast<x11::X11Keyboard*>(unnamed_run->services().keyboard);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->spare_keycodes(), spare - 1);

  KeySym none[2] = {NoSymbol, NoSymbol};
  XChangeKeyboardMapping(display, static_cast<KeyCode>(empty), 2, none, 1);
  XCloseDisplay(display);
}

TEST(X11NoDisplay, ADesktopWithoutADisplayFindsNoWindows) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display != nullptr ? display : "";
  ::setenv("DISPLAY", ":9999", 1);
  auto desktop = open_system_desktop();
  if (display != nullptr) {
    ::setenv("DISPLAY", saved.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
  const auto services = desktop->services();
  EXPECT_EQ(services.windows->foreground_window(), 0u);
  EXPECT_EQ(services.windows->top_window(), 0u);
  const std::array enter = {KeyRecord::key(VirtualKey::Enter, false)};
  EXPECT_EQ(services.keyboard->send(enter), 0u);
  EXPECT_NE(services.processes->current_process_id(), 0u);
}

}  // namespace
}  // namespace qm::test
