// The page's shell operations on a window of this process.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "app_config/app_context.h"
#include "app_config/grants.h"
#include "platform/win32/shell/hotkeys_win32.h"
#include "platform/win32/shell/shell_window_win32.h"
#include "platform/win32/system/wide.h"
#include "support/window_messages.h"
#include "updater/prompt_window.h"

namespace qm::win32 {
namespace {

// Makes a plain native window whose messages go straight to DefWindowProcW. The title has a
// character outside ASCII, so that the title test also covers the conversion to and from wide
// text.
HWND make_window(DWORD style, HWND parent) {
  // The static initialiser registers the class on the first call only; registering the same name
  // again in this process would fail.
  static const ATOM registered = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"QuillomeadWebWindowTest";
    return RegisterClassW(&window_class);
  }();
  (void)registered;
  return CreateWindowExW(0, L"QuillomeadWebWindowTest", to_wide("Quillomead ✓").c_str(), style, 100,
                         100, 300, 120, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// The window hears nothing in these tests: its native window is not of the shell's class.
class NoEvents final : public ShellEvents {
 public:
  void page_message(HostWindow&, std::string_view) override {}
  void window_moved(HostWindow&, PixelPoint) override {}
  void window_destroyed(HostWindow&) override {}
  void page_process_ended(HostWindow&, std::string_view, bool) override {}
  void hotkey_event(std::uint64_t, std::string_view, bool) override {}
};

// A decorated window of this process behind the page's shell operations, with the shell's hot
// keys on a message window.
class WebWindowOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // WS_VISIBLE is added here so that the window starts out shown, which the test of the switches
    // relies on.
    const HWND hwnd = make_window(window_style(true, true) | WS_VISIBLE, nullptr);
    // A message-only window is never displayed; it only gives the hotkeys a window to be
    // registered on.
    messages_ = make_window(0, HWND_MESSAGE);
    // A fatal failure in SetUp keeps the test body from running on a missing window.
    ASSERT_NE(hwnd, nullptr);
    ASSERT_NE(messages_, nullptr);
    hotkeys_.emplace(messages_, [](std::uint64_t, const std::string&, bool) {});
    window_ = std::make_unique<WebWindow>(1, "main", WindowLook{}, events_, *hotkeys_);
    window_->adopt_native(hwnd);
    // Handles the messages left over from creating the window, so that each test starts with an
    // empty queue.
    qm::test::pump_window_messages();
  }
  void TearDown() override {
    window_.reset();  // destroys the native window
    DestroyWindow(messages_);
  }

  // Runs one operation as the page would and returns its reply. An operation may answer during the
  // call or later through a window message, so the messages are pumped before the answers are
  // counted. The count must be exactly 1: 0 is a lost reply and 2 a repeated one. With no reply at
  // all, the caller still gets an error reply to work with.
  Reply run(std::string_view op, const Json& args = Json::object()) {
    std::optional<Reply> answer;
    int answers = 0;
    run_shell_op(grants_, window_->label(), op, args, *window_, [&](Reply reply) {
      ++answers;
      answer = std::move(reply);
    });
    qm::test::pump_window_messages();
    EXPECT_EQ(answers, 1) << op;
    return answer.value_or(Reply::error("no answer"));
  }
  // Returns the value of an operation that should succeed. Setters answer with JSON null, which
  // the tests compare with nullptr. After an error it returns a string that no test expects, so
  // the caller's comparison fails as well.
  Json value(std::string_view op, const Json& args = Json::object()) {
    const Reply reply = run(op, args);
    if (!reply.ok()) {
      ADD_FAILURE() << op << ": " << std::get<Error>(reply.body).message;
      return "not a value";
    }
    return std::get<Json>(reply.body);
  }
  // The counterpart of value for an operation that should fail: it returns the message of the
  // error. ADD_FAILURE is used because the ASSERT macros cannot return from a function that has a
  // result.
  std::string error(std::string_view op, const Json& args = Json::object()) {
    const Reply reply = run(op, args);
    if (reply.ok()) {
      ADD_FAILURE() << op << " did not fail";
      return {};
    }
    return std::get<Error>(reply.body).message;
  }

  const CommandGrants grants_ = CommandGrants::for_program();
  NoEvents events_;
  HWND messages_ = nullptr;
  // Optional because it can be built only once SetUp has made messages_.
  std::optional<Hotkeys> hotkeys_;
  // Declared after events_ and hotkeys_, which it is built with and which must be there before it.
  std::unique_ptr<WebWindow> window_;
};

TEST_F(WebWindowOpsTest, SizesAndPositionsAreThoseOfTheWindow) {
  // Without the logical flag the numbers are physical pixels of the client area, so innerSize
  // gives back exactly 320 by 200. The outer size includes the frame and can only be as large or
  // larger.
  EXPECT_EQ(value("setSize", {{"width", 320}, {"height", 200}}), nullptr);
  EXPECT_EQ(value("innerSize"), Json::parse(R"({"width":320,"height":200})"));
  const Json outer = value("outerSize");
  EXPECT_GE(outer["width"].get<int>(), 320);
  EXPECT_GE(outer["height"].get<int>(), 200);

  // The position is that of the outer corner; the client area starts at or beyond it, by the width
  // of the frame and the caption.
  EXPECT_EQ(value("setPosition", {{"x", 40}, {"y", 50}}), nullptr);
  EXPECT_EQ(value("outerPosition"), Json::parse(R"({"x":40,"y":50})"));
  const Json inner = value("innerPosition");
  EXPECT_GE(inner["x"].get<int>(), 40);
  EXPECT_GE(inner["y"].get<int>(), 50);

  const double scale = value("scaleFactor").get<double>();
  ASSERT_GT(scale, 0);
  // Wider than the least width Windows gives a window with a caption.
  EXPECT_EQ(value("setSize", {{"width", 410}, {"height", 150}, {"logical", true}}), nullptr);
  // Logical sizes are multiplied by the scale and rounded: at a scale of 1.5, 410 by 150 becomes
  // 615 by 225 pixels.
  EXPECT_EQ(value("innerSize"), (Json{{"width", static_cast<int>(std::lround(410 * scale))},
                                      {"height", static_cast<int>(std::lround(150 * scale))}}));
}

TEST_F(WebWindowOpsTest, SwitchesChangeWhatTheWindowReports) {
  EXPECT_EQ(value("isDecorated"), true);
  EXPECT_EQ(value("isResizable"), true);
  EXPECT_EQ(value("isAlwaysOnTop"), false);
  EXPECT_EQ(value("setDecorations", {{"value", false}}), nullptr);
  EXPECT_EQ(value("setResizable", {{"value", false}}), nullptr);
  EXPECT_EQ(value("setAlwaysOnTop", {{"value", true}}), nullptr);
  EXPECT_EQ(value("isDecorated"), false);
  EXPECT_EQ(value("isResizable"), false);
  EXPECT_EQ(value("isAlwaysOnTop"), true);
  // Reads the native style too, so that the answers above are checked against the real window and
  // not just against remembered values.
  const LONG_PTR style = GetWindowLongPtrW(window_->hwnd(), GWL_STYLE);
  EXPECT_NE(style & WS_POPUP, 0);
  EXPECT_EQ(style & WS_THICKFRAME, 0);
  EXPECT_NE(style & WS_VISIBLE, 0) << "switching the frame keeps the window shown";
  EXPECT_EQ(value("isVisible"), true);
}

TEST_F(WebWindowOpsTest, TitleAndMonitors) {
  EXPECT_EQ(value("title"), "Quillomead ✓");
  const Json current = value("currentMonitor");
  ASSERT_TRUE(current.is_object()) << current;
  EXPECT_TRUE(current["name"].is_string());
  EXPECT_GT(current["size"]["width"].get<int>(), 0);
  const Json all = value("availableMonitors");
  ASSERT_TRUE(all.is_array());
  EXPECT_GE(all.size(), 1u);
  EXPECT_TRUE(value("primaryMonitor").is_object());
}

TEST_F(WebWindowOpsTest, ClipboardTextRoundTrip) {
  // The text mixes an accented letter and a symbol to show that neither is lost on the way. This
  // replaces what the clipboard held before.
  EXPECT_EQ(value("clipboardWriteText", {{"text", "héllo ✓"}}), nullptr);
  EXPECT_EQ(value("clipboardReadText"), "héllo ✓");
}

TEST_F(WebWindowOpsTest, HotkeysAreRegisteredOnceAndDroppedWithTheirWindow) {
  const Json hotkey = {{"shortcut", "Ctrl+Alt+Shift+F9"}};
  EXPECT_EQ(value("shortcutIsRegistered", hotkey), false);
  EXPECT_EQ(value("shortcutRegister", hotkey), nullptr);
  EXPECT_EQ(value("shortcutIsRegistered", hotkey), true);
  // A second registration is an error and leaves the first in place.
  EXPECT_EQ(error("shortcutRegister", hotkey),
            "The shortcut \"Ctrl+Alt+Shift+F9\" is already registered.");
  EXPECT_EQ(error("shortcutRegister", {{"shortcut", "Ctrl+Banana"}}),
            "The shortcut \"Ctrl+Banana\" is not a key combination.");

  // The fixture's window has the id 1, so dropping the shortcuts of id 2 must not touch it.
  hotkeys_->unregister_all(2);
  EXPECT_EQ(value("shortcutIsRegistered", hotkey), true) << "another window's shortcuts only";
  EXPECT_EQ(value("shortcutUnregisterAll"), nullptr);
  EXPECT_EQ(value("shortcutIsRegistered", hotkey), false);

  EXPECT_EQ(value("shortcutRegister", hotkey), nullptr) << "the keys are free again";
  EXPECT_EQ(value("shortcutUnregister", hotkey), nullptr);
  EXPECT_EQ(value("shortcutIsRegistered", hotkey), false);
}

// Calls run_shell_op directly because run pumps the messages before it returns, which would hide
// the moment between the answer and the end of the window.
TEST_F(WebWindowOpsTest, CloseAnswersFirstAndThenTheWindowGoes) {
  const HWND hwnd = window_->hwnd();
  bool answered_while_open = false;
  run_shell_op(grants_, "main", "close", Json::object(), *window_,
               [&](Reply reply) { answered_while_open = reply.ok() && IsWindow(hwnd); });
  // Checked before any message is pumped: the reply has come during the call, while the window
  // still existed.
  EXPECT_TRUE(answered_while_open);
  qm::test::pump_window_messages();
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(WindowStyle, ButtonsAndFrameFollowTheDefinition) {
  struct Case {
    bool decorations, resizable, minimizable, maximizable;
    DWORD present, absent;
  } const cases[] = {
      {true, true, true, true, WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
       WS_POPUP},
      {true, false, false, false, WS_CAPTION | WS_SYSMENU,
       WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
      {true, true, false, true, WS_THICKFRAME | WS_MAXIMIZEBOX, WS_MINIMIZEBOX},
      {true, true, true, false, WS_THICKFRAME | WS_MINIMIZEBOX, WS_MAXIMIZEBOX},
      // Without a frame to resize there is nothing to maximize to.
      {true, false, true, true, WS_MINIMIZEBOX, WS_MAXIMIZEBOX | WS_THICKFRAME},
      {false, false, true, true, WS_POPUP | WS_MINIMIZEBOX, WS_CAPTION | WS_MAXIMIZEBOX},
  };
  for (const auto& c : cases) {
    const DWORD style = window_style(c.decorations, c.resizable, c.minimizable, c.maximizable);
    // Names the case by its four switches in order, so 1011 is a decorated window that cannot be
    // resized but asks for both buttons.
    const std::string what = std::to_string(c.decorations) + std::to_string(c.resizable) +
                             std::to_string(c.minimizable) + std::to_string(c.maximizable);
    // Compared with the whole mask because WS_CAPTION is made of two bits; a test for non-zero
    // would pass with just one of them.
    EXPECT_EQ(style & c.present, c.present) << what;
    EXPECT_EQ(style & c.absent, 0u) << what;
  }
}

// A colour counts only as # and six hex digits in either case. Five digits, a missing #, a letter
// beyond f or no colour at all give no background, not an error.
TEST(WindowLook, TakesTheDefinitionsThemeAndBackground) {
  struct Case {
    std::optional<std::string> colour;
    std::optional<COLORREF> background;
  } const cases[] = {
      {"#202329", RGB(0x20, 0x23, 0x29)}, {"#A0b0C0", RGB(0xA0, 0xB0, 0xC0)},
      {"#20232", std::nullopt},           {"202329", std::nullopt},
      {"#20232g", std::nullopt},          {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    WindowDefinition definition;
    definition.background_color = c.colour;
    EXPECT_EQ(window_look(definition).background, c.background) << c.colour.value_or("none");
  }
  // The position given here plays no part in the look; only the theme and the buttons are checked.
  const auto prompt = window_look(updater::update_window_definition({0, 0}));
  EXPECT_TRUE(prompt.dark);
  EXPECT_FALSE(prompt.minimizable);
  EXPECT_FALSE(prompt.maximizable);
  EXPECT_FALSE(prompt.resizable);
  const auto bar = window_look(main_window_definition());
  EXPECT_FALSE(bar.dark);
  EXPECT_TRUE(bar.minimizable);
}

}  // namespace
}  // namespace qm::win32
