// The shell core over an in-memory backend: a main loop of its own on the test thread, windows
// that record what their pages were sent.
#include "page_host/shell_core.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_clock.h"

namespace qm {
namespace {

// Declared ahead because the desk keeps pointers to windows, while the window class needs the
// whole desk.
class FakeWindow;

// What the fake windows and the backend saw, shared with the test.
struct Desk {
  // These pointers do not own the windows. A window enters itself when it is built and is taken
  // out when it goes.
  std::map<std::string, FakeWindow*> open;        // by label
  std::map<std::string, std::vector<Json>> sent;  // host messages, by label
  // Set before the run, since the configured windows open at its start.
  std::set<std::string> failing;                  // labels whose opening fails
  std::vector<std::string> opened;                // labels in opening order
  std::vector<std::string> log;
  std::vector<std::string> reloads;  // labels of the windows whose page was loaded again
  // Both pointers are null until the core builds its backend, whose constructor fills them in.
  // They can be used while that core is alive.
  ShellEvents* events = nullptr;
  ShellBackend* backend = nullptr;
};

// A window that lives in memory: it puts itself on the desk under its label, keeps what the core
// delivers, and lets a test play the native side through destroyed() and new_page(). Most window
// operations just succeed or answer fixed facts.
class FakeWindow final : public HostWindow {
 public:
  FakeWindow(std::string label, Desk& desk) : label_(std::move(label)), desk_(desk) {
    desk_.open[label_] = this;
  }
  ~FakeWindow() override {
    if (desk_.open[label_] == this) desk_.open.erase(label_);
  }

  // The window goes as a native window would: the backend tells the core.
  void destroyed() {
    desk_.open.erase(label_);
    desk_.events->window_destroyed(*this);
  }
  // A new generation number is how the core can tell that another page now fills the same window.
  // Answers to requests made under an earlier number are not delivered.
  void new_page() { ++generation_; }

  const std::string& label() const override { return label_; }
  std::uint64_t page_generation() const override { return generation_; }
  // Messages are kept parsed, so the tests compare JSON values. Text that is not JSON would throw
  // here.
  void deliver(std::string_view message) override {
    desk_.sent[label_].push_back(Json::parse(message));
  }
  // Closing takes the same path as a window that goes by itself, so the core hears of both in the
  // same way.
  void close() override { destroyed(); }
  // Loading the page again also starts a new generation, which cuts off answers still owed to the
  // page that ended.
  void reload_page() override {
    desk_.reloads.push_back(label_);
    new_page();
  }
  Result<WindowHandle> native_handle() override { return std::uintptr_t{0x51}; }

  Status act(WindowAction) override { return {}; }
  Status set_switch(WindowSwitch which, bool on) override {
    if (which == WindowSwitch::AlwaysOnTop) on_top = on;
    return {};
  }
  Status set_outer_position(PixelPoint) override { return {}; }
  Status set_inner_size(PixelSize) override { return {}; }
  Status set_shape(const std::vector<Rect>&) override { return {}; }
  double scale_factor() override { return 1.5; }
  // The inner and outer rectangles share no number, so a mix-up shows: outerSize has to answer 7
  // by 8, not 3 by 4.
  Rect inner_rect() override { return {1, 2, 3, 4}; }
  Rect outer_rect() override { return {5, 6, 7, 8}; }
  PixelPoint cursor_position() override { return {}; }
  bool flag(WindowFlag) override { return false; }
  std::string title() override { return label_; }
  std::optional<Monitor> current_monitor() override { return std::nullopt; }
  std::optional<Monitor> primary_monitor() override { return std::nullopt; }
  std::vector<Monitor> available_monitors() override { return {}; }
  // Answers before it returns, as hotkey() below does, so no callback is left waiting.
  void clipboard_read_text(ReplyCallback answer) override { answer(Reply::value(nullptr)); }
  Status clipboard_write_text(const std::string&) override { return {}; }
  void hotkey(HotkeyOp, const std::string&, ReplyCallback answer) override {
    answer(Reply::value(nullptr));
  }

  // Records the last always-on-top switch; the other switches succeed without leaving a trace.
  bool on_top = false;

 private:
  const std::string label_;
  Desk& desk_;
  std::uint64_t generation_ = 0;
};

// Hotkeys of a desktop that grants every combination.
class GrantingHotkeys final : public HotkeyRegistry {
 public:
  // The callback for presses does nothing, because the tests report hotkey events to the core
  // directly.
  GrantingHotkeys() : HotkeyRegistry([](std::uint64_t, const std::string&, bool) {}) {}
  // clear() has to run while this object is whole. In the base destructor a virtual call would no
  // longer reach this class's ungrab().
  ~GrantingHotkeys() override { clear(); }

 private:
  // No refusal means that the combination was granted.
  std::optional<HotkeyRefusal> grab(Id, const Hotkey&) override { return std::nullopt; }
  void ungrab(Id) override {}
};

// A main loop on the thread that builds it: tasks from any thread, run in order.
class FakeBackend final : public ShellBackend {
 public:
  // The desk gets both ends of the connection: the events to report to and the backend itself. The
  // thread that runs this constructor counts as the main thread from here on.
  FakeBackend(ShellEvents& events, Desk& desk) : desk_(desk) {
    desk_.events = &events;
    desk_.backend = this;
  }

  bool on_main_thread() const override { return std::this_thread::get_id() == main_; }
  // False means that the run has ended and the task was not queued, so a caller must not wait for
  // it to run. The mutex lets any thread post.
  bool post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    tasks_.push_back(std::move(task));
    wake_.notify_all();
    return true;
  }
  void end_run() override {
    // Declared before the lock so that it is destroyed after the lock is released. The dropped
    // tasks then free what they captured outside the mutex, and a destructor that posts again does
    // not deadlock.
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(mutex_);
    ended_ = true;
    dropped.swap(tasks_);
  }
  Result<std::unique_ptr<HostWindow>> open_window(std::uint64_t,
                                                  const WindowDefinition& definition) override {
    // A failed opening leaves no trace in `opened`, which lists just the windows that were made.
    if (desk_.failing.contains(definition.label)) {
      return fail("The window \"" + definition.label + "\" could not be created.");
    }
    desk_.opened.push_back(definition.label);
    return std::unique_ptr<HostWindow>(std::make_unique<FakeWindow>(definition.label, desk_));
  }
  std::vector<Monitor> monitors() override { return {Monitor{"Screen", {}, {}, 1.0}}; }
  // Runs queued tasks in order until someone asks to quit. It checks for that after each task, so
  // tasks behind the one that asked stay in the queue. A quit asked for before the loop starts
  // still lets one waiting task run first.
  void run_loop() override {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
        // The wait ends for a quit or for a task, so an empty queue here means a quit.
        if (tasks_.empty()) break;
        // The task is taken out under the lock but run after it is released, because tasks may
        // call post() or quit_loop(), which lock the same mutex.
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
      std::lock_guard lock(mutex_);
      if (quit_) break;
    }
    quit_ = false;
  }
  // The wake-up matters when the queue is empty: the loop would otherwise sleep on with the flag
  // set.
  void quit_loop() override {
    std::lock_guard lock(mutex_);
    quit_ = true;
    wake_.notify_all();
  }
  void log(std::string_view text) override { desk_.log.emplace_back(text); }
  HotkeyRegistry& hotkeys() override { return hotkeys_; }

 private:
  Desk& desk_;
  GrantingHotkeys hotkeys_;
  // Set while the backend is being built, so it holds the id of the building thread.
  const std::thread::id main_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  // Unlike quit_, which the loop resets when it returns, this one stays set and makes every later
  // post() fail.
  bool ended_ = false;
  bool quit_ = false;
};

// Hooks that run the test's script at setup and keep what they were told.
class Hooks final : public ShellHooks {
 public:
  // May be left empty, in which case setup is recorded and nothing else happens.
  std::function<void(Shell&)> on_setup;
  std::map<std::string, std::function<void(CommandRequest&)>> commands;
  std::vector<std::string> events;  // "setup", "invoke <cmd> from <label>", "destroyed <label>"
  int exits = 0;

  void setup(Shell& app) override {
    events.push_back("setup");
    if (on_setup) on_setup(app);
  }
  // The call is recorded before the lookup, so unknown commands show up in `events` too. False
  // tells the core that nobody took the request, and the page then gets the "not found" answer.
  bool invoke(Shell&, CommandRequest request) override {
    events.push_back("invoke " + request.name + " from " + request.window_label);
    const auto found = commands.find(request.name);
    if (found == commands.end()) return false;
    found->second(request);
    return true;
  }
  // Window events of other kinds are ignored, which keeps the expected lists short.
  void window_event(Shell&, std::string_view label, WindowEventKind kind) override {
    if (kind == WindowEventKind::Destroyed) events.push_back("destroyed " + std::string(label));
  }
  void exit(Shell&) override { ++exits; }
};

WindowDefinition window(const std::string& label) {
  WindowDefinition definition;
  definition.label = label;
  return definition;
}

class ShellCoreTest : public ::testing::Test {
 protected:
  // The order of the labels is the order of opening, and it also gives the window ids that the
  // hotkey tests use: "main" is 1 and "update" is 2. The backend factory captures the fixture, so
  // everything the backend sees lands in desk_.
  std::shared_ptr<ShellCore> build(std::vector<std::string> labels = {"main"}) {
    std::vector<WindowDefinition> windows;
    for (const auto& label : labels) windows.push_back(window(label));
    return ShellCore::create(
        CommandGrants::for_program(), std::move(windows),
        [this](ShellEvents& events) { return std::make_unique<FakeBackend>(events, desk_); },
        clock_);
  }
  // The process of the window `label`'s page ends.
  void page_ends(const std::string& label, bool can_reload = true) {
    // at() throws when no window has that label, so a typing error in a test does not pass
    // unnoticed. With can_reload false the view itself is lost, and a reload is no option.
    desk_.events->page_process_ended(*desk_.open.at(label), "killed", can_reload);
  }
  // A page message from the window `label`.
  void page_sends(const std::string& label, const std::string& text) {
    desk_.events->page_message(*desk_.open.at(label), text);
  }
  // A window that was sent nothing gives an empty list.
  std::vector<Json> sent_to(const std::string& label) { return desk_.sent[label]; }

  test::FakeClock clock_;
  Desk desk_;
  Hooks hooks_;
};

Json error_reply(int id, const char* error) {
  return Json{{"t", "reply"}, {"id", id}, {"ok", false}, {"error", error}};
}
Json value_reply(int id, Json value) {
  return Json{{"t", "reply"}, {"id", id}, {"ok", true}, {"value", std::move(value)}};
}

TEST_F(ShellCoreTest, StartsTheConfiguredWindowsThenSetupAndEndsWhenTheLastWindowGoes) {
  auto core = build({"main", "update"});
  hooks_.on_setup = [this](Shell& app) {
    EXPECT_TRUE(app.has_window("main"));
    EXPECT_TRUE(app.has_window("update"));
    // One window goes by itself and the other through the shell, both still inside setup. With no
    // window left the run must end with code 0, although nobody called exit().
    desk_.open.at("update")->destroyed();
    EXPECT_FALSE(app.has_window("update"));
    EXPECT_TRUE(app.close_window("main").ok());
  };
  const auto code = core->run(hooks_);
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(desk_.opened, (std::vector<std::string>{"main", "update"}));
  EXPECT_EQ(hooks_.events,
            (std::vector<std::string>{"setup", "destroyed update", "destroyed main"}));
  EXPECT_EQ(hooks_.exits, 1);
}

// "main" opens before "update" fails, so the core already holds a window when the start breaks off
// and has to let it go. Setup never began, and so the exit steps are not owed either.
TEST_F(ShellCoreTest, AConfiguredWindowThatCannotOpenEndsTheStartWithItsReason) {
  desk_.failing.insert("update");
  auto core = build({"main", "update"});
  const auto code = core->run(hooks_);
  ASSERT_FALSE(code.ok());
  EXPECT_EQ(code.error().message, "The window \"update\" could not be created.");
  EXPECT_TRUE(hooks_.events.empty()) << "no setup";
  EXPECT_EQ(hooks_.exits, 0) << "and no exit steps";
  EXPECT_TRUE(desk_.open.empty()) << "the windows already open are dropped";
  EXPECT_FALSE(core->has_window("main"));
}

TEST_F(ShellCoreTest, PageRequestsReachTheHooksOrTheWindowsOperationsAndAreAnsweredOnce) {
  auto core = build({"main", "update"});
  // The second respond() must have no effect, or the page would get two replies to request 1.
  hooks_.commands["twice"] = [](CommandRequest& request) {
    request.responder->respond(Reply::value("first"));
    request.responder->respond(Reply::value("second"));
  };
  hooks_.on_setup = [this](Shell& app) {
    // The messages mix the possible outcomes: a handled command, an unknown one, a shell query, an
    // operation this window has no grant for, an unknown operation, a request without a name and
    // text that is no message. The list for each window then shows that replies go back to the
    // sender.
    page_sends("main", R"({"t":"invoke","id":1,"cmd":"twice","args":{}})");
    page_sends("update", R"({"t":"invoke","id":2,"cmd":"nothing_here"})");
    page_sends("update", R"({"t":"shell","id":3,"op":"outerSize"})");
    page_sends("update", R"({"t":"shell","id":4,"op":"setPosition","args":{"x":1,"y":1}})");
    page_sends("main", R"({"t":"shell","id":5,"op":"fly"})");
    page_sends("main", R"({"t":"invoke","id":6})");
    page_sends("main", "not json");
    app.exit(0);
  };
  ASSERT_TRUE(core->run(hooks_).ok());
  EXPECT_EQ(hooks_.events, (std::vector<std::string>{"setup", "invoke twice from main",
                                                     "invoke nothing_here from update"}));
  EXPECT_EQ(sent_to("main"), (std::vector<Json>{
                                 value_reply(1, "first"),
                                 error_reply(5, "Unknown shell operation \"fly\"."),
                                 error_reply(6, "The request names no command."),
                             }));
  EXPECT_EQ(sent_to("update"),
            (std::vector<Json>{
                error_reply(2, "Command nothing_here not found"),
                value_reply(3, Json{{"width", 7}, {"height", 8}}),
                error_reply(4, "The window \"update\" is not allowed to setPosition."),
            }));
  // Text that is not JSON has no id to reply to, so it leaves one line in the log instead. rfind
  // at position 0 compares just the beginning, and the reason behind it may be worded freely.
  ASSERT_EQ(desk_.log.size(), 1u);
  EXPECT_EQ(desk_.log[0].rfind("dropped a message from the window \"main\": ", 0), 0u)
      << desk_.log[0];
}

// Four answers are given and one arrives. Requests 1 and 2 lost their page, request 3 lost its
// window, and request 4 came from the page that is still there.
TEST_F(ShellCoreTest, AnswersFromOtherThreadsReachOnlyThePageThatAsked) {
  auto core = build({"main", "update"});
  std::vector<std::shared_ptr<Responder>> pending;
  hooks_.commands["later"] = [&](CommandRequest& request) { pending.push_back(request.responder); };
  hooks_.on_setup = [&](Shell&) {
    page_sends("main", R"({"t":"invoke","id":1,"cmd":"later"})");
    page_sends("main", R"({"t":"invoke","id":2,"cmd":"later"})");
    page_sends("update", R"({"t":"invoke","id":3,"cmd":"later"})");
    desk_.open.at("main")->new_page();  // requests 1 and 2 belong to the page before
    page_sends("main", R"({"t":"invoke","id":4,"cmd":"later"})");
    desk_.open.at("update")->destroyed();
    // The join holds up the main thread until every responder has been called, so respond() and
    // exit() must not wait for that thread. The answers come before exit(7), and the one for
    // request 4 has to reach its page before the run ends.
    std::thread([&pending, &core] {
      for (auto& responder : pending) responder->respond(Reply::value("done"));
      core->exit(7);
    }).join();
  };
  const auto code = core->run(hooks_);
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 7);
  EXPECT_EQ(sent_to("main"), std::vector<Json>{value_reply(4, "done")});
  EXPECT_TRUE(sent_to("update").empty());
}

TEST_F(ShellCoreTest, WindowCallsFindTheWindowOnTheMainThreadOrSayItIsMissing) {
  auto core = build({"main"});
  // The results are kept here and checked after the join, on the test thread. The two handles
  // start as failures with an empty message, so a call that was not made fails its check.
  struct Seen {
    Status on_top;
    Status missing_close;
    Result<WindowHandle> handle = fail("");
    Result<WindowHandle> missing_handle = fail("");
    std::optional<Rect> rect;
    std::optional<double> missing_scale;
    Status emit_missing;
    std::size_t monitors = 0;
  } seen;
  // Joined after the run, not in setup. These calls need the main thread for their results, and a
  // join in setup would block that thread while the caller waits for it.
  std::thread caller;
  hooks_.on_setup = [&](Shell& app) {
    caller = std::thread([&] {
      seen.on_top = app.set_always_on_top("main", true);
      seen.missing_close = app.close_window("update");
      seen.handle = app.native_window_handle("main");
      seen.missing_handle = app.native_window_handle("update");
      seen.rect = app.outer_rect("main");
      seen.missing_scale = app.scale_factor("update");
      seen.emit_missing = app.emit_to("update", "x", nullptr);
      seen.monitors = app.monitors().size();
      // emit() names no window and so also reaches "main", ahead of the event addressed to it. The
      // expected list depends on that order.
      app.emit("hello", Json{{"n", 1}});
      ASSERT_TRUE(app.emit_to("main", "to-main", nullptr).ok());
      app.exit(3);
    });
  };
  const auto code = core->run(hooks_);
  caller.join();
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 3);
  const std::string missing = "There is no window labelled \"update\".";
  EXPECT_TRUE(seen.on_top.ok());
  EXPECT_EQ(seen.missing_close.error().message, missing);
  ASSERT_TRUE(seen.handle.ok());
  EXPECT_EQ(*seen.handle, 0x51u);
  EXPECT_EQ(seen.missing_handle.error().message, missing);
  ASSERT_TRUE(seen.rect.has_value());
  // A width of 7 comes from the outer rectangle; the inner one would give 3.
  EXPECT_EQ(seen.rect->width, 7);
  EXPECT_FALSE(seen.missing_scale.has_value());
  EXPECT_EQ(seen.emit_missing.error().message, missing);
  EXPECT_EQ(seen.monitors, 1u);
  EXPECT_EQ(sent_to("main"),
            (std::vector<Json>{Json{{"t", "event"}, {"event", "hello"}, {"payload", {{"n", 1}}}},
                               Json{{"t", "event"}, {"event", "to-main"}, {"payload", nullptr}}}));
}

TEST_F(ShellCoreTest, WindowsOpenAtRunTimeOnceAndNotAfterTheRun) {
  auto core = build({"main"});
  Status second;
  Status again;
  std::thread caller;
  hooks_.on_setup = [&](Shell& app) {
    caller = std::thread([&] {
      second = app.create_window(window("update"));
      // The refusal must come before the backend is asked: `opened` below holds "update" once.
      again = app.create_window(window("update"));
      app.exit(0);
    });
  };
  ASSERT_TRUE(core->run(hooks_).ok());
  caller.join();
  EXPECT_TRUE(second.ok());
  EXPECT_EQ(again.error().message, "A window labelled \"update\" already exists.");
  EXPECT_EQ(desk_.opened, (std::vector<std::string>{"main", "update"}));
  // After the run every call answers at once.
  EXPECT_EQ(core->create_window(window("late")).error().message, "The program is closing.");
  EXPECT_FALSE(core->has_window("main"));
}

// Command tasks may still hold the shell when the application that ran it has gone.
TEST_F(ShellCoreTest, TheShellOutlivesTheApplicationThatRanIt) {
  // Weak, so that the test can see whether the shell lives on without being the one that keeps it
  // alive.
  std::weak_ptr<ShellCore> core;
  Shell* handle = nullptr;
  {
    auto built = build({"main"});
    // Taken before the move, which leaves `built` empty.
    core = built;
    hooks_.on_setup = [&handle](Shell& app) {
      handle = &app;
      app.exit(3);
    };
    const auto application = shell_application(std::move(built));
    const auto code = application->run(hooks_);
    ASSERT_TRUE(code.ok());
    EXPECT_EQ(*code, 3);
  }
  // The raw pointer may be used below only because this check has shown that the object still
  // exists.
  ASSERT_FALSE(core.expired());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->create_window(window("late")).error().message, "The program is closing.");
  EXPECT_FALSE(handle->has_window("main"));
}

// The loop would otherwise wait for a task or a quit. Windows that the core drops at the end are
// not reported as destroyed, so "setup" is the one event.
TEST_F(ShellCoreTest, ExitDuringSetupSkipsTheLoopAndTheExitStepsRunOnce) {
  auto core = build({"main"});
  hooks_.on_setup = [](Shell& app) { app.exit(9); };
  const auto code = core->run(hooks_);
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 9);
  EXPECT_EQ(hooks_.exits, 1);
  EXPECT_EQ(hooks_.events, std::vector<std::string>{"setup"}) << "no window events at the end";
}

TEST_F(ShellCoreTest, MovesAndHotkeysReachTheirWindowsPage) {
  auto core = build({"main", "update"});
  hooks_.on_setup = [&](Shell& app) {
    desk_.events->window_moved(*desk_.open.at("main"), {10, -20});
    // Hotkey events name their window by id, and 2 is the second one opened, "update". True and
    // false become the states "Pressed" and "Released".
    desk_.events->hotkey_event(2, "Super+F9", true);
    desk_.events->hotkey_event(2, "Super+F9", false);
    desk_.events->hotkey_event(99, "Super+F9", true);  // a window that is gone
    app.exit(0);
  };
  ASSERT_TRUE(core->run(hooks_).ok());
  EXPECT_EQ(sent_to("main"),
            std::vector<Json>{
                Json::parse(R"({"t":"event","event":"shell:moved","payload":{"x":10,"y":-20}})")});
  EXPECT_EQ(
      sent_to("update"),
      (std::vector<Json>{
          Json::parse(
              R"({"t":"event","event":"shortcut","payload":{"shortcut":"Super+F9","state":"Pressed"}})"),
          Json::parse(
              R"({"t":"event","event":"shortcut","payload":{"shortcut":"Super+F9","state":"Released"}})"),
      }));
}

TEST_F(ShellCoreTest, AWindowsHotkeysGoWithItsPageOrItselfAndAllOfThemWithTheRun) {
  auto core = build({"main", "update"});  // windows 1 and 2
  std::vector<std::string> registered_at_exit;
  hooks_.on_setup = [&](Shell& app) {
    HotkeyRegistry& hotkeys = desk_.backend->hotkeys();
    for (const auto& [window_id, text] : {std::pair{1, "F8"}, {2, "F9"}, {2, "F10"}}) {
      ASSERT_TRUE(hotkeys.register_hotkey(window_id, text).ok()) << text;
    }
    // The page that registered F9 and F10 is gone and its window gets a new one. Both must be free
    // at once, or the new page could not register F9 again below.
    page_ends("update");
    EXPECT_FALSE(hotkeys.is_registered("F9"));
    EXPECT_FALSE(hotkeys.is_registered("F10"));
    EXPECT_TRUE(hotkeys.is_registered("F8")) << "another window's";
    EXPECT_TRUE(hotkeys.register_hotkey(2, "F9").ok()) << "the new page registers its own";

    // Here the window itself goes, which frees its hotkeys just as the end of a page does and
    // leaves those of the other window alone.
    desk_.open.at("main")->destroyed();
    EXPECT_FALSE(hotkeys.is_registered("F8"));
    EXPECT_TRUE(hotkeys.is_registered("F9"));
    app.exit(0);
  };
  ASSERT_TRUE(core->run(hooks_).ok());
  // The registry belongs to the backend, which the core still holds here, so it can be asked after
  // the run.
  EXPECT_FALSE(desk_.backend->hotkeys().is_registered("F9")) << "the run has ended";
}

TEST_F(ShellCoreTest, APageWhoseProcessEndsIsLoadedAgainAndAnswersGoOnlyToTheNewPage) {
  auto core = build({"main", "update"});
  std::shared_ptr<Responder> pending;
  // Keeps just the latest responder, so the test has to answer the old request before the new page
  // sends its own.
  hooks_.commands["later"] = [&](CommandRequest& request) { pending = request.responder; };
  hooks_.on_setup = [&](Shell& app) {
    page_sends("main", R"({"t":"invoke","id":1,"cmd":"later"})");
    page_sends("main", R"({"t":"invoke","id":2,"cmd":"unknown"})");
    page_ends("main");
    // The new page will use id 1 again, so an id alone cannot tell the two requests apart. This
    // answer must be dropped even though its window is still open.
    pending->respond(Reply::value("for the page that ended"));
    page_sends("main", R"({"t":"invoke","id":1,"cmd":"later"})");
    pending->respond(Reply::value("for the new page"));
    // Each window counts its own ends; one whose page stayed up a minute starts again.
    for (int i = 0; i < 3; ++i) page_ends("update");
    clock_.advance(PageRestarts::kReloadSpan);
    for (int i = 0; i < 3; ++i) page_ends("update");
    app.exit(0);
  };
  const auto code = core->run(hooks_);
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(desk_.reloads, (std::vector<std::string>{"main", "update", "update", "update", "update",
                                                     "update", "update"}));
  EXPECT_EQ(sent_to("main"), (std::vector<Json>{error_reply(2, "Command unknown not found"),
                                                value_reply(1, "for the new page")}));
  EXPECT_EQ(desk_.log.front(), "the page of the window \"main\" stopped: killed");
}

// Giving up makes run() fail with the reason, but setup had been done, so the exit steps still run
// once. A failed start skips them.
TEST_F(ShellCoreTest, APageThatKeepsEndingEndsTheRunWithItsReasonAfterTheExitSteps) {
  struct Case {
    const char* what;
    std::function<void()> ends;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"four ends in a row",
       [this] {
         for (int i = 0; i < 4; ++i) page_ends("main");
       },
       "The page of the window \"main\" stopped 4 times within 60 seconds."},
      {"a view that is gone for good", [this] { page_ends("main", false); },
       "The page of the window \"main\" stopped and cannot be loaded again."},
  };
  for (const auto& c : cases) {
    // The core of the case before is gone by now, as it lived inside the loop body, so no window
    // or backend still points to the old contents. The clock is not reset; the new core counts its
    // ends from zero.
    desk_ = Desk{};
    hooks_ = Hooks{};
    auto core = build({"main"});
    // The ends arrive while the loop runs.
    hooks_.on_setup = [&](Shell&) { desk_.backend->post(c.ends); };
    const auto code = core->run(hooks_);
    ASSERT_FALSE(code.ok()) << c.what;
    EXPECT_EQ(code.error().message, c.reason) << c.what;
    EXPECT_EQ(hooks_.exits, 1) << c.what;
    // The first case reloads three times before the fourth end is refused. A view that cannot be
    // loaded again gets no attempt at all.
    EXPECT_EQ(desk_.reloads.size(), c.reason.find("4 times") != std::string::npos ? 3u : 0u)
        << c.what;
  }
}

}  // namespace
}  // namespace qm
