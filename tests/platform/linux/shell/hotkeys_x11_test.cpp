// System-wide hotkeys on the test display: key grabs, presses and releases, auto-repeat, lock
// keys, combinations that another program holds, and the keys pressed while a hotkey is held.
#include "platform/linux/shell/hotkeys_x11.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/test_display.h"
#include "x11_fake_keys.h"

// After the test framework: Xlib's macros (None, Status...) would clash with its names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#undef Status

namespace qm::test {
namespace {

using namespace std::chrono_literals;
using gtk::X11Hotkeys;

enum class HotkeyState { Pressed, Released };

struct Seen {
  std::uint64_t owner;
  std::string text;
  HotkeyState state;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << seen.owner << " " << seen.text << " "
             << (seen.state == HotkeyState::Pressed ? "Pressed" : "Released");
}

Seen pressed(std::uint64_t owner, std::string text) {
  return {owner, std::move(text), HotkeyState::Pressed};
}
Seen released(std::uint64_t owner, std::string text) {
  return {owner, std::move(text), HotkeyState::Released};
}

// A window of another program, on a connection of its own, that has the keyboard focus and
// tells which key presses reach it.
class FocusedWindow {
 public:
  FocusedWindow() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 50, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
    XMapWindow(display_, window_);
    XEvent event;
    do {
      XWindowEvent(display_, window_, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  ~FocusedWindow() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  FocusedWindow(const FocusedWindow&) = delete;
  FocusedWindow& operator=(const FocusedWindow&) = delete;

  bool ok() const { return display_ != nullptr; }

  // Whether a press of the key arrives within 2 s.
  bool gets_press_of(KeySym keysym) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == KeyPress && event.xkey.keycode == code) return true;
      }
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

 private:
  ::Display* display_;
  ::Window window_ = 0;
};

class X11HotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) QM_SKIP_WITHOUT_DISPLAY("no X display");
    gdk_set_allowed_backends("x11");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    ASSERT_TRUE(keys.ok());
    hotkeys = std::make_unique<X11Hotkeys>(
        gdk_display_get_default(),
        [this](std::uint64_t owner, const std::string& text, bool pressed) {
          seen.push_back({owner, text, pressed ? HotkeyState::Pressed : HotkeyState::Released});
        });
  }

  void TearDown() override { hotkeys.reset(); }

  // Lets the X events arrive until `count` reports were seen, or 5 s have passed.
  std::vector<Seen> wait_for(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
    }
    return seen;
  }

  // Lets every X event that is already under way arrive (a round trip, then the queue).
  void settle() {
    gdk_display_sync(gdk_display_get_default());
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  std::string refusal(std::uint64_t owner, const std::string& text) {
    const auto registered = hotkeys->register_hotkey(owner, text);
    return registered.ok() ? "(registered)" : registered.error().message;
  }

  FakeKeys keys;
  std::unique_ptr<X11Hotkeys> hotkeys;
  std::vector<Seen> seen;
};

TEST_F(X11HotkeysTest, APressAndReleaseAreReportedWithTheTextAsRegistered) {
  ASSERT_TRUE(hotkeys->register_hotkey(7, "CommandOrControl+Shift+Space").ok());
  EXPECT_TRUE(hotkeys->is_registered("CommandOrControl+Shift+Space"));
  keys.tap({XK_Control_L, XK_Shift_L, XK_space});
  EXPECT_EQ(wait_for(2), (std::vector<Seen>{pressed(7, "CommandOrControl+Shift+Space"),
                                            released(7, "CommandOrControl+Shift+Space")}));
}

TEST_F(X11HotkeysTest, AutoRepeatWhileHeldIsDropped) {
  ASSERT_TRUE(hotkeys->register_hotkey(1, "F8").ok());
  keys.set_repeat_rate(20, 10);
  ::Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  // With detectable auto-repeat a repeat is one more press; without it, a release and a press.
  for (const bool detectable : {true, false}) {
    seen.clear();
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, detectable ? True : False, &supported);
    keys.down(XK_F8);
    // The press first (it may be late on a loaded machine), then the server repeats the held key
    // some ten times meanwhile.
    wait_for(1);
    const auto until = std::chrono::steady_clock::now() + 150ms;
    while (std::chrono::steady_clock::now() < until) {
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(seen, std::vector<Seen>{pressed(1, "F8")}) << "detectable " << detectable;
    keys.up(XK_F8);
    EXPECT_EQ(wait_for(2), (std::vector<Seen>{pressed(1, "F8"), released(1, "F8")}))
        << "detectable " << detectable;
  }
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display, True, &supported);
}

TEST_F(X11HotkeysTest, TheReleaseCountsWhenTheModifiersWentUpFirst) {
  ASSERT_TRUE(hotkeys->register_hotkey(1, "Alt+K").ok());
  keys.down(XK_Alt_L);
  keys.down(XK_k);
  keys.up(XK_Alt_L);
  keys.up(XK_k);
  EXPECT_EQ(wait_for(2), (std::vector<Seen>{pressed(1, "Alt+K"), released(1, "Alt+K")}));
}

// The program answers a hotkey by sending keys (the copy key of the read hotkey) while the user
// may still hold it: those keys, and the user's own, go to the window in front.
TEST_F(X11HotkeysTest, WhileAHotkeyIsHeldOtherKeysReachTheWindowInFront) {
  const struct {
    const char* text;
    std::vector<unsigned long> held;
  } cases[] = {
      {"F8", {XK_F8}},
      {"CommandOrControl+Alt+R", {XK_Control_L, XK_Alt_L, XK_r}},
  };
  for (const auto& c : cases) {
    seen.clear();
    ASSERT_TRUE(hotkeys->register_hotkey(1, c.text).ok());
    FocusedWindow window;
    ASSERT_TRUE(window.ok());
    for (const auto key : c.held) keys.down(key);
    EXPECT_EQ(wait_for(1), std::vector<Seen>{pressed(1, c.text)}) << c.text;
    settle();
    keys.tap({XK_Control_L, XK_c});
    EXPECT_TRUE(window.gets_press_of(XK_c)) << c.text;
    // The release still ends the hold, whichever key goes up first.
    for (const auto key : c.held) keys.up(key);
    EXPECT_EQ(wait_for(2), (std::vector<Seen>{pressed(1, c.text), released(1, c.text)})) << c.text;
    hotkeys->unregister(c.text);
  }
}

TEST_F(X11HotkeysTest, CapsLockAndNumLockDoNotHideTheHotkey) {
  ASSERT_TRUE(hotkeys->register_hotkey(1, "Super+F9").ok());
  for (const unsigned long lock : {XK_Caps_Lock, XK_Num_Lock}) {
    seen.clear();
    keys.tap({lock});  // on
    keys.tap({XK_Super_L, XK_F9});
    keys.tap({lock});  // off again
    EXPECT_EQ(wait_for(2), (std::vector<Seen>{pressed(1, "Super+F9"), released(1, "Super+F9")}))
        << XKeysymToString(lock);
  }
}

TEST_F(X11HotkeysTest, OtherCombinationsOfTheKeyAreNotReported) {
  ASSERT_TRUE(hotkeys->register_hotkey(1, "F7").ok());
  keys.tap({XK_Control_L, XK_F7});
  keys.tap({XK_Shift_L, XK_F7});
  settle();
  EXPECT_TRUE(seen.empty());
  keys.tap({XK_F7});
  EXPECT_EQ(wait_for(2), (std::vector<Seen>{pressed(1, "F7"), released(1, "F7")}));
}

TEST_F(X11HotkeysTest, ACombinationAnotherProgramHoldsIsRefusedUntilItLetsGo) {
  ASSERT_TRUE(keys.grab_elsewhere(XK_F10, Mod1Mask));
  EXPECT_EQ(refusal(1, "Alt+F10"),
            "The shortcut \"Alt+F10\" is already in use by another program.");
  EXPECT_FALSE(hotkeys->is_registered("Alt+F10"));
  keys.ungrab_elsewhere(XK_F10, Mod1Mask);
  EXPECT_EQ(refusal(1, "Alt+F10"), "(registered)");
  // Now this program holds it.
  EXPECT_FALSE(keys.grab_elsewhere(XK_F10, Mod1Mask));
}

TEST_F(X11HotkeysTest, TextsThatCannotBeRegisteredGetASentence) {
  ASSERT_TRUE(hotkeys->register_hotkey(1, "CommandOrControl+Shift+Space").ok());
  const struct {
    const char* text;
    const char* sentence;
  } cases[] = {
      {"CommandOrControl+Shift+Space",
       "The shortcut \"CommandOrControl+Shift+Space\" is already registered."},
      {"Shift+Ctrl+Space", "The shortcut \"Shift+Ctrl+Space\" is already registered."},
      {"Ctrl+Nonsense", "The shortcut \"Ctrl+Nonsense\" is not a key combination."},
      {"Ctrl+Shift", "The shortcut \"Ctrl+Shift\" is not a key combination."},
      {"", "The shortcut \"\" is not a key combination."},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(2, c.text), c.sentence) << c.text;
}

TEST_F(X11HotkeysTest, UnregisteredHotkeysAreNoLongerReportedNorHeld) {
  ASSERT_TRUE(hotkeys->register_hotkey(1, "F6").ok());
  ASSERT_TRUE(hotkeys->register_hotkey(1, "Alt+F6").ok());
  ASSERT_TRUE(hotkeys->register_hotkey(2, "Shift+F6").ok());
  hotkeys->unregister("F6");
  hotkeys->unregister("Never registered");
  EXPECT_FALSE(hotkeys->is_registered("F6"));
  EXPECT_TRUE(keys.grab_elsewhere(XK_F6, 0));
  keys.ungrab_elsewhere(XK_F6, 0);

  hotkeys->unregister_all(1);
  EXPECT_FALSE(hotkeys->is_registered("Alt+F6"));
  EXPECT_TRUE(hotkeys->is_registered("Shift+F6"));
  keys.tap({XK_F6});
  keys.tap({XK_Alt_L, XK_F6});
  keys.tap({XK_Shift_L, XK_F6});
  EXPECT_EQ(wait_for(2), (std::vector<Seen>{pressed(2, "Shift+F6"), released(2, "Shift+F6")}));
}

}  // namespace
}  // namespace qm::test
