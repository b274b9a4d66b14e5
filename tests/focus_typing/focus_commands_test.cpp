// The subsystem's commands and setup steps as the page reaches them through the program.
#include <gtest/gtest.h>

#include <future>

#include "app/app.h"
#include "driver/headless_shell.h"
#include "focus_fixture.h"
#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/manual_threads.h"
#include "support/portable_files.h"
#include "support/portable_sha256.h"
#include "support/temp_folder.h"

namespace qm::test {
namespace {

class Collect final : public Responder {
 public:
  void respond(Reply reply) override { promise_.set_value(std::move(reply)); }
  std::future<Reply> future() { return promise_.get_future(); }

 private:
  std::promise<Reply> promise_;
};

// Talk-key sources that never fire.
class IdleSignals final : public TalkSignalEvents {
 public:
  Status open() override { return {}; }
  std::optional<TalkSignal> wait() override { return std::nullopt; }
  void interrupt() override {}
};
class IdleHook final : public CopilotKeyHook {
 public:
  void run(CopilotKeyHandler&) override {}
  void stop() override {}
};

class Commands : public FocusFixture {
 protected:
  Commands() { env.set("LOCALAPPDATA", folder.str()); }

  // Answer as the driver writes it: {"ok":…,"value"|"error":…}.
  std::string call(std::string name, Json args = Json::object()) {
    auto collect = std::make_shared<Collect>();
    auto answer = collect->future();
    if (!app.invoke(shell, {std::move(name), std::move(args), collect, "main"})) return "unknown";
    app.wait_for_tasks();
    const Reply reply = answer.get();
    if (const auto* error = std::get_if<Error>(&reply.body)) return "error: " + error->message;
    return dump_json(std::get<Json>(reply.body));
  }

  TempFolder folder;
  FakeEnv env;
  ManualThreads threads;
  IdleSignals signals;
  IdleHook hook;
  std::vector<std::string> lines;
  HeadlessShell shell{[this](const Json& line) { lines.push_back(dump_json(line)); }};
  PortableFiles files;
  PortableSha256 sha256;
  App app{{.env = env,
           .clock = clock,
           .desktop =
               DesktopServices{&desktop, &desktop, &desktop, &desktop, &desktop, &signals, &hook},
           .threads = &threads,
           .files = files,
           .sha256 = sha256}};
};

TEST_F(Commands, TheyStandInTheTableInTheirOrder) {
  const auto names = app.commands().names();
  const std::vector<std::string> ours = {"mark_talk_released",      "capture_typing_target",
                                         "return_to_typing_target", "type_into_typing_target",
                                         "send_copy_hotkey",        "set_talk_state"};
  auto at = names.begin();
  for (const auto& name : ours) {
    at = std::find(at, names.end(), name);
    ASSERT_NE(at, names.end()) << name << " missing or out of order";
  }
}

TEST_F(Commands, ATalkFromCaptureToTyping) {
  EXPECT_EQ(call("capture_typing_target"), R"({"title":"Editor","isClaude":false})");
  EXPECT_EQ(threads.count(), 1u);  // the focus watcher
  desktop.activate(bar);
  EXPECT_EQ(call("return_to_typing_target"), "null");
  EXPECT_EQ(desktop.front(), editor);
  desktop.activate(bar);
  EXPECT_EQ(call("type_into_typing_target", {{"text", "hi there"}, {"pressEnter", true}}), "null");
  EXPECT_EQ(desktop.typed_text(), "hi there\n");
  EXPECT_EQ(call("send_copy_hotkey"), "null");
  EXPECT_EQ(call("mark_talk_released"), "null");
  EXPECT_GE(app.focus_state().talk_release_time.load(), 1u);
}

TEST_F(Commands, SentencesOfTheBodiesPassUnchanged) {
  desktop.activate(0);
  EXPECT_EQ(call("capture_typing_target"),
            "error: Click into the text box you want to type in, then press Talk.");
  EXPECT_EQ(call("return_to_typing_target"), "error: The window you were typing in has closed.");
  EXPECT_EQ(call("type_into_typing_target", {{"text", "x"}, {"pressEnter", false}}),
            "error: There was no window to type into. Nothing was typed.");
}

TEST_F(Commands, ArgumentsAreChecked) {
  EXPECT_EQ(call("type_into_typing_target", {{"text", "x"}}),
            "error: invalid args `pressEnter` for command `type_into_typing_target`: command "
            "type_into_typing_target missing required key pressEnter");
  const std::string wrong = call("set_talk_state", {{"talking", "yes"}});
  EXPECT_EQ(wrong.rfind("error: invalid args `talking` for command `set_talk_state`: ", 0), 0u)
      << wrong;
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "Quillomead" / "talk-state.json"));
}

TEST_F(Commands, ABrokenDesktopAnswersTheFixedSentences) {
  EXPECT_EQ(call("capture_typing_target"), R"({"title":"Editor","isClaude":false})");
  desktop.set_broken(true);
  EXPECT_EQ(call("return_to_typing_target"),
            "error: Windows stopped responding. Please try again.");
  EXPECT_EQ(call("type_into_typing_target", {{"text", "x"}, {"pressEnter", false}}),
            "error: Windows stopped responding. Nothing was typed.");
  desktop.set_broken(false);
  desktop.set_accept_limit(0);
  EXPECT_EQ(call("send_copy_hotkey"),
            "error: Windows blocked the typing. If that program runs as administrator, "
            "Quillomead can't type into it.");
}

TEST_F(Commands, SetTalkStateAlwaysAnswersNull) {
  EXPECT_EQ(call("set_talk_state", {{"talking", true}}), "null");
  EXPECT_EQ(read_bytes(folder.path() / "Quillomead" / "talk-state.json"),
            talk_state_json(true, clock.wall_now(), kSelf));
  env.unset("LOCALAPPDATA");
  EXPECT_EQ(call("set_talk_state", {{"talking", false}}), "null");
}

TEST_F(Commands, SetupStartsTheTrackerPublishesNotTalkingAndStartsTheTalkKeyThreads) {
  write_bytes(folder.path() / "Quillomead" / "talk-state.json",
              R"({"talking":true,"changed_at":1.000,"pid":9})");
  app.setup(shell);
  EXPECT_EQ(read_bytes(folder.path() / "Quillomead" / "talk-state.json"),
            talk_state_json(false, clock.wall_now(), kSelf));
  EXPECT_EQ(threads.names(),
            (std::vector<std::string>{"", "quillomead-talk-events", "quillomead-talk-signals",
                                      "quillomead-copilot-key"}));

  // The first thread is the tracker: its first pass records the editor.
  StopSignal stop;
  desktop.at(clock.now() + 1ms, [&] { stop.request_stop(); });
  threads.run(0, stop);
  EXPECT_EQ(app.focus_state().last_external_window.load(), editor);

  // Talk-key events reach the shell once setup has given the application handle.
  app.talk_sources().talk_key().on_signal(TalkSignal::Down);
  app.talk_sources().page_events().drain();
  EXPECT_EQ(lines.back(), R"({"event":"copilot-key","payload":"pressed"})");

  app.setup(shell);  // a second setup starts nothing more
  EXPECT_EQ(threads.count(), 4u);
}

}  // namespace
}  // namespace qm::test
