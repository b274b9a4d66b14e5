// A window of the shell's class taking the controller that WebView2 makes for it, over stand-ins
// for the controller and its view (Wine has no WebView2 runtime).
#include "platform/win32/shell/shell_window_win32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_webview.h"
#include "platform/win32/shell/hotkeys_win32.h"
#include "platform/win32/system/wide.h"
#include "support/window_messages.h"
#include "updater/prompt_window.h"

namespace qm::win32 {
namespace {

using test::FakeController;
using test::FakeProcessFailure;
using test::FakeWebView;

// Writes each event as one line of text, so that a test can compare kind, window and order in a
// single vector. Moves and hotkeys are left out, as they would only add noise to that list.
class RecordingEvents final : public ShellEvents {
 public:
  std::vector<std::string> seen;
  void page_message(HostWindow&, std::string_view text) override {
    seen.push_back("message " + std::string(text));
  }
  void window_moved(HostWindow&, PixelPoint) override {}
  void window_destroyed(HostWindow& window) override { seen.push_back("gone " + window.label()); }
  void page_process_ended(HostWindow& window, std::string_view cause, bool can_reload) override {
    seen.push_back("ended " + window.label() + ": " + std::string(cause) +
                   (can_reload ? " (can reload)" : " (for good)"));
  }
  void hotkey_event(std::uint64_t, std::string_view, bool) override {}
};

class WebWindowViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // More than one test in this process calls this, so it must also succeed when the class is
    // already registered.
    ASSERT_TRUE(WebWindow::register_class().ok());
    messages_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(messages_, nullptr);
    hotkeys_.emplace(messages_, [](std::uint64_t, const std::string&, bool) {});
    window_ = std::make_unique<WebWindow>(1, "main", WindowLook{false, true, true, true}, events_,
                                          *hotkeys_);
    // The window is of the shell's own class, so its destruction reaches events_ and closes its
    // view, which several tests depend on.
    ASSERT_TRUE(window_
                    ->create_native(L"Quillomead", window_style(false, true), 0,
                                    RECT{0, 0, 300, 100}, std::nullopt)
                    .ok());
    // Stands for an opening in progress: the label goes into the failure sentences, and the window
    // is the one that is to receive the controller.
    opening_->label = "main";
    opening_->window = window_.get();
  }
  void TearDown() override {
    // The window goes first, while the fake controller and view still exist. They are declared
    // after window_ and would otherwise be destroyed before it, although the window closes its
    // controller as it goes.
    window_.reset();
    DestroyWindow(messages_);
  }

  // Hands the fake controller to the opening, as the runtime does when it has finished making one.
  void take(HRESULT result = S_OK) { take_controller(opening_, result, &controller_, wiring_); }
  // Runs the completion of the bridge script, as the runtime would.
  void script_added(HRESULT result) {
    // The fake keeps the completion handler instead of calling it, so a test decides when the
    // script is in and can do something in between.
    ASSERT_TRUE(view_.script_done) << "the bridge script was not asked for";
    view_.script_done->Invoke(result, L"script-1");
  }
  // Puts the three states of the opening into one string: no outcome yet, success, or the message
  // of the error.
  std::string failure() const {
    if (!opening_->outcome) return "still opening";
    return opening_->outcome->ok() ? "ready" : opening_->outcome->error().message;
  }
  // True only if the last call on the view was a navigation. The check for an empty list comes
  // first because back() needs an element.
  bool navigated() const {
    return !view_.calls.empty() && view_.calls.back().rfind("Navigate ", 0) == 0;
  }

  RecordingEvents events_;
  HWND messages_ = nullptr;
  std::optional<Hotkeys> hotkeys_;
  std::unique_ptr<WebWindow> window_;
  FakeWebView view_;
  FakeController controller_{view_};
  // Shared, because the opening outlives the call to take_controller: its outcome may be set only
  // when the script's completion runs.
  std::shared_ptr<WindowOpening> opening_ = std::make_shared<WindowOpening>();
  PageWiring wiring_{"https://quillomead.localhost/index.html", "window.__QUILLOMEAD__ = {};",
                     [](webview2::ICoreWebView2WebResourceRequestedEventArgs&) {}};
};

TEST_F(WebWindowViewTest, TheViewIsWiredAndThePageOpenedOnceItsBridgeIsIn) {
  take();
  EXPECT_EQ(failure(), "still opening") << "the bridge script has not answered yet";
  EXPECT_EQ(view_.calls, (std::vector<std::string>{
                             "add_WebMessageReceived",
                             "AddWebResourceRequestedFilter https://quillomead.localhost/*",
                             "add_WebResourceRequested",
                             "add_NavigationStarting",
                             "add_ProcessFailed",
                             "AddScriptToExecuteOnDocumentCreated 27 bytes",
                         }));
  script_added(S_OK);
  EXPECT_EQ(failure(), "ready");
  EXPECT_EQ(view_.calls.back(), "Navigate https://quillomead.localhost/index.html");
  EXPECT_EQ(controller_.closes, 0);
  // Without bounds the view would have no area to show the page in.
  EXPECT_GE(controller_.bounds_set, 1);

  // Text delivered to the window now reaches the view unchanged, so the window has kept the view
  // it was given.
  window_->deliver(R"({"t":"event"})");
  EXPECT_EQ(view_.posted, std::vector<std::string>{R"({"t":"event"})"});
}

// Makes one step fail at a time and checks three things: the sentence names that step and its
// code, the controller is closed once, and no later step is tried.
TEST_F(WebWindowViewTest, AStepThatFailsEndsTheOpeningAndClosesTheController) {
  struct Case {
    const char* step;
    HRESULT result;
    const char* sentence;
  };
  const std::vector<Case> cases = {
      {"add_WebMessageReceived", E_FAIL,
       "The WebView2 view of the window \"main\" could not be set up (messages: 0x80004005)."},
      {"AddWebResourceRequestedFilter", E_INVALIDARG,
       "The WebView2 view of the window \"main\" could not be set up (page file filter: "
       "0x80070057)."},
      {"add_WebResourceRequested", E_FAIL,
       "The WebView2 view of the window \"main\" could not be set up (page files: 0x80004005)."},
      {"add_NavigationStarting", E_FAIL,
       "The WebView2 view of the window \"main\" could not be set up (navigation: 0x80004005)."},
      {"add_ProcessFailed", E_FAIL,
       "The WebView2 view of the window \"main\" could not be set up (process failures: "
       "0x80004005)."},
      {"AddScriptToExecuteOnDocumentCreated", E_OUTOFMEMORY,
       "The WebView2 view of the window \"main\" could not be set up (bridge script: "
       "0x8007000E)."},
      {"Navigate", E_ACCESSDENIED,
       "The WebView2 view of the window \"main\" could not be set up (page address: "
       "0x80070005)."},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh view and controller that end with the loop's turn, while window_ goes
    // on to the next case and must not hold on to them.
    FakeWebView view;
    FakeController controller(view);
    view.failing[c.step] = c.result;
    auto opening = std::make_shared<WindowOpening>();
    opening->label = "main";
    opening->window = window_.get();
    take_controller(opening, S_OK, &controller, wiring_);
    // The handler is missing when an earlier step failed. The Navigate case needs this call, as
    // the page is opened only after the script's completion.
    if (view.script_done) view.script_done->Invoke(S_OK, L"script-1");
    ASSERT_TRUE(opening->outcome.has_value()) << c.step;
    EXPECT_EQ(opening->outcome->ok() ? "ready" : opening->outcome->error().message, c.sentence);
    EXPECT_EQ(controller.closes, 1) << c.step;
    // A recorded call may carry arguments, so only its start is compared: the last call for
    // Navigate is that word followed by the address.
    EXPECT_EQ(view.calls.back().rfind(c.step, 0), 0u) << c.step << ": nothing after the failure";
    window_->deliver("after");
    EXPECT_TRUE(view.posted.empty()) << c.step << ": the window does not keep the view";
  }
}

TEST_F(WebWindowViewTest, TheEndOfThePagesRendererOrBrowserIsToldAndThePageOpensAgain) {
  take();
  script_added(S_OK);
  ASSERT_TRUE(view_.process_failed);
  // Calls the handler that the window registered, as the runtime would, with a failure of the
  // given kind.
  const auto raise = [this](int kind) {
    FakeProcessFailure failure(kind);
    view_.process_failed->Invoke(&view_, &failure);
  };
  raise(6);  // the GPU process: the runtime restarts it
  raise(2);  // an unresponsive renderer: raised again while it stays so
  EXPECT_TRUE(events_.seen.empty());
  // The end of the renderer leaves a view that can load the page again; the end of the browser
  // process takes the view with it, so that one is reported as final.
  raise(webview2::kRenderProcessExited);
  raise(webview2::kBrowserProcessExited);
  EXPECT_EQ(events_.seen, (std::vector<std::string>{
                              "ended main: its renderer process ended (can reload)",
                              "ended main: the WebView2 browser process ended (for good)",
                          }));

  EXPECT_EQ(window_->page_generation(), 0u);
  // With the earlier calls cleared, the list shows that a reload is a single navigation and wires
  // nothing a second time.
  view_.calls.clear();
  window_->reload_page();
  EXPECT_EQ(view_.calls,
            std::vector<std::string>{"Navigate https://quillomead.localhost/index.html"});
  EXPECT_EQ(window_->page_generation(), 1u) << "answers to the page before are not delivered";
}

// Here the request for the script succeeds and only its completion reports the error. The sentence
// has the same form as for a request refused at once.
TEST_F(WebWindowViewTest, ABridgeScriptThatTheRuntimeRefusesKeepsThePageClosed) {
  take();
  script_added(E_ABORT);
  EXPECT_EQ(failure(),
            "The WebView2 view of the window \"main\" could not be set up (bridge script: "
            "0x80004004).");
  EXPECT_FALSE(navigated());
  EXPECT_EQ(controller_.closes, 1);
}

TEST_F(WebWindowViewTest, AControllerWithoutAViewIsClosed) {
  // The controller exists but gives no view, so it still has to be closed although no step on a
  // view was ever tried.
  controller_.get_view_failure = E_NOINTERFACE;
  take();
  EXPECT_EQ(failure(), "The WebView2 view of the window \"main\" has no page.");
  EXPECT_EQ(controller_.closes, 1);
  EXPECT_TRUE(view_.calls.empty());
}

TEST_F(WebWindowViewTest, NoControllerIsAFailureWithTheRuntimesCode) {
  // There is no controller to close here; the opening just ends with the code the runtime gave.
  take_controller(opening_, E_UNEXPECTED, nullptr, wiring_);
  EXPECT_EQ(failure(),
            "The WebView2 view of the window \"main\" could not be created (0x8000FFFF).");
}

// Covers two ways for a window to be gone: the opening no longer points to one, or it points to a
// WebWindow whose native window has been destroyed. A check of the pointer alone would miss the
// second.
TEST_F(WebWindowViewTest, AControllerThatArrivesAfterItsWindowIsGoneIsClosed) {
  opening_->window = nullptr;  // the opening was given up
  take();
  EXPECT_EQ(failure(), "The window \"main\" closed while it opened.");
  EXPECT_EQ(controller_.closes, 1);
  EXPECT_TRUE(view_.calls.empty());

  FakeWebView view;
  FakeController late(view);
  auto opening = std::make_shared<WindowOpening>();
  opening->label = "main";
  opening->window = window_.get();
  // DestroyWindow works during the call, so the event is there without pumping messages.
  DestroyWindow(window_->hwnd());  // the user closed it first
  EXPECT_EQ(events_.seen, std::vector<std::string>{"gone main"});
  take_controller(opening, S_OK, &late, wiring_);
  EXPECT_EQ(late.closes, 1);
  ASSERT_TRUE(opening->outcome.has_value());
  EXPECT_FALSE(opening->outcome->ok());
}

// The window goes between the request for the script and its completion. The late completion must
// end the opening with a failure without navigating.
TEST_F(WebWindowViewTest, AWindowClosedWhileItsBridgeIsAddedClosesTheViewAndOpensNothing) {
  take();
  DestroyWindow(window_->hwnd());
  EXPECT_EQ(controller_.closes, 1) << "the window closes its view as it goes";
  script_added(S_OK);
  EXPECT_EQ(failure(), "The window \"main\" closed while it opened.");
  EXPECT_FALSE(navigated());
  // Still 1: the completion does not close the controller a second time.
  EXPECT_EQ(controller_.closes, 1);
}

TEST_F(WebWindowViewTest, AWindowOfTheShellsClassClosesOnWmCloseAndTellsItsEvents) {
  // Kept in a local because the checks below ask about the window after it has gone.
  const HWND hwnd = window_->hwnd();
  window_->close();
  EXPECT_TRUE(IsWindow(hwnd)) << "closing is posted";
  qm::test::pump_window_messages();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(window_->alive());
  EXPECT_EQ(events_.seen, std::vector<std::string>{"gone main"});
  // With the native window gone, asking for the handle is an error and not a stale value.
  EXPECT_FALSE(window_->native_handle().ok());
}

TEST(PromptWindowFrame, OpensAsTheUpdatePromptAsksWithoutTakingTheFocus) {
  ASSERT_TRUE(WebWindow::register_class().ok());
  const HWND messages = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(messages, nullptr);
  Hotkeys hotkeys(messages, [](std::uint64_t, const std::string&, bool) {});
  RecordingEvents events;

  // The window the user works in.
  const auto working_definition = [] {
    WindowDefinition working;
    working.label = "working";
    working.title = "Working";
    working.position = std::pair{300.0, 300.0};
    return working;
  }();
  WebWindow working(1, "working", window_look(working_definition), events, hotkeys);
  ASSERT_TRUE(working.create_native(working_definition).ok());
  SetForegroundWindow(working.hwnd());
  qm::test::pump_window_messages();
  // A precondition: if the working window were not in the foreground now, the later check that it
  // still is would prove nothing.
  ASSERT_EQ(GetForegroundWindow(), working.hwnd());

  const auto definition = updater::update_window_definition({120, 80});
  WebWindow prompt(2, "update", window_look(definition), events, hotkeys);
  ASSERT_TRUE(prompt.create_native(definition).ok());
  qm::test::pump_window_messages();
  const HWND hwnd = prompt.hwnd();

  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  // Compares all the bits, so the prompt must have its full caption and system menu and be visible
  // already.
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_VISIBLE),
            DWORD(WS_CAPTION | WS_SYSMENU | WS_VISIBLE));
  EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
  EXPECT_NE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  // The prompt is shown and topmost, yet the foreground window has not changed.
  EXPECT_EQ(GetForegroundWindow(), working.hwnd());

  // The definition is in logical units. At a scale of 1.25 the client area is 500 by 213 pixels,
  // as 212.5 rounds up, and the outer corner is at 150, 100. The size is that of the client area,
  // while the position is that of the frame.
  const double scale = dpi_scale(nullptr);
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right - client.left, std::lround(400 * scale));
  EXPECT_EQ(client.bottom - client.top, std::lround(170 * scale));
  RECT outer;
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ(outer.left, std::lround(120 * scale));
  EXPECT_EQ(outer.top, std::lround(80 * scale));

  // The window paints its background in the prompt's colour until the page covers it.
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  // Made to match the screen, because a new memory context holds only a monochrome bitmap that
  // could not show the colour.
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  // Asks the window to paint its background into the bitmap, so the result does not depend on what
  // covers it on the screen. A non-zero answer means that it did the erasing itself.
  EXPECT_NE(SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0), 0);
  EXPECT_EQ(GetPixel(memory, 5, 5), RGB(0x20, 0x23, 0x29));
  // The last pixel is checked too, to show that the fill reaches the far corner.
  EXPECT_EQ(GetPixel(memory, client.right - 1, client.bottom - 1), RGB(0x20, 0x23, 0x29));
  // The old bitmap goes back first, as one that is still selected into a context cannot be
  // deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  DestroyWindow(messages);
}

}  // namespace
}  // namespace qm::win32
