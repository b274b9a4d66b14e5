// The dictation commands through the program's command surface, against the scripted helper run
// as a real child process. The program's own waits run on the system clock here, except where a
// test needs time to run out: there virtual time does, while the child runs in real time.
#include <gtest/gtest.h>

#include "support/capture_responder.h"

#include <condition_variable>
#include <future>
#include <mutex>

#include "app/app.h"
#include "driver/headless_shell.h"
#include "support/fake_clock.h"
#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/portable_files.h"
#include "support/portable_sha256.h"
#include "support/stand_in_helper.h"
#include "support/temp_folder.h"

#if !defined(_WIN32)
#include <signal.h>

#include <cerrno>
#endif

namespace qm {
namespace {

using namespace std::chrono_literals;

using Capture = test::CaptureResponder;

// What the page would see: the answers to its commands, and the events.
struct AppRig {
  test::TempFolder folder;
  test::FakeEnv env;
  test::StandInHelper helper;
  std::unique_ptr<App> app;
  // Guards `events`, which the shell's callback may fill on another thread while the test waits
  // for them.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Json> events;
  HeadlessShell shell{[this](const Json& line) {
    std::lock_guard lock(mutex);
    events.push_back(line);
    changed.notify_all();
  }};

  test::PortableFiles files;
  test::PortableSha256 sha256;

  // A test that passes its own clock puts the program's time limits on it, while events_after()
  // still waits in real time. The helper goes into app/resources, below the resource_folder handed
  // to the App.
  explicit AppRig(const std::string& script, Clock& clock = system_clock())
      : helper(folder.path() / "app" / "resources", script) {
    env.set("LOCALAPPDATA", (folder.path() / "data").string());
    app = std::make_unique<App>(AppPlatform{.env = env,
                                            .clock = clock,
                                            .launcher = &system_process_launcher(),
                                            .resource_folder = folder.path() / "app",
                                            .files = files,
                                            .sha256 = sha256});
  }
  // Runs while the other members are still alive. It also runs after a test has called exit()
  // itself, so exit() has to bear a second call.
  ~AppRig() { app->exit(shell); }

  Reply call(std::string name, Json args = Json::object()) {
    auto capture = std::make_shared<Capture>();
    EXPECT_TRUE(
        app->invoke(shell, CommandRequest{std::move(name), std::move(args), capture, "main"}));
    return capture->get();
  }
  // Folds a reply into one value: a failure becomes the string "error: " plus its message, so
  // tests compare success and failure in the same way. Commands with nothing to return are
  // expected to give null.
  Json value(std::string name, Json args = Json::object()) {
    const Reply reply = call(name, std::move(args));
    if (const auto* error = std::get_if<Error>(&reply.body)) return "error: " + error->message;
    return std::get<Json>(reply.body);
  }

  // The events so far, once `count` of them have come (or after a generous bound).
  std::vector<Json> events_after(std::size_t count) {
    std::unique_lock lock(mutex);
    // The predicate covers events that came before the wait and wake-ups for too few. When the
    // time runs out the shorter list is returned, and the caller's comparison fails instead of
    // hanging.
    changed.wait_for(lock, 20s, [&] { return events.size() >= count; });
    return events;
  }
};

Json event(std::string_view name, Json payload) {
  return Json{{"event", name}, {"payload", std::move(payload)}};
}

// The "at" sections run when the helper is launched, the "on" sections when it receives that line.
// The raw line holds ff bytes, which never occur in UTF-8: it must be dropped without ending the
// talk, since the final text after it is still expected. "ready" and "listening" serve the
// program's own waits and give the page no event.
constexpr const char* kTalkScript =
    "at start\n"
    " wait 50\n"
    " say {\"type\":\"ready\"}\n"
    "on start\n"
    " say {\"type\":\"listening\"}\n"
    " say {\"type\":\"level\",\"level\":12}\n"
    " say {\"type\":\"speech\",\"text\":\"hello\",\"isFinal\":false}\n"
    " raw fffe2061626320ff0a\n"
    " say-crlf {\"type\":\"speech\",\"text\":\"hello world \",\"isFinal\":true}\n"
    "on stop\n"
    " say {\"type\":\"stopped\"}\n";

TEST(DictationApp, ATalkFromPrepareToExit) {
  AppRig rig(kTalkScript);
  EXPECT_EQ(rig.value("prepare_native_dictation"), nullptr);
  EXPECT_EQ(rig.value("start_native_dictation"), nullptr);
  const std::vector<Json> expected = {
      event("native-speech-level", 12),
      event("native-speech", Json{{"text", "hello"}, {"isFinal", false}}),
      event("native-speech", Json{{"text", "hello world "}, {"isFinal", true}}),
  };
  EXPECT_EQ(rig.events_after(3), expected);
  EXPECT_EQ(rig.value("stop_native_dictation"), nullptr);
  // Called here because the destructor's exit would come too late for the check below. The list
  // shows no line for the prepare command: it launches the helper but sends it nothing.
  rig.app->exit(rig.shell);
  EXPECT_EQ(rig.helper.received(), (std::vector<std::string>{"start", "stop", "exit"}));
}

TEST(DictationApp, StartsOnTheChosenMicrophone) {
  // Plain "start" is scripted to fail: a start that lost the chosen name is caught, and the same
  // error later shows that an empty choice goes back to plain "start". The name travels as two hex
  // digits per byte, so the nine characters of "Mic (USB)" make eighteen digits.
  AppRig rig(
      "at start\n say {\"type\":\"ready\"}\n"
      "on start-on 4d6963202855534229\n say {\"type\":\"listening\"}\n"
      "on start\n say {\"type\":\"error\",\"message\":\"Wrong microphone.\"}\n");
  EXPECT_EQ(rig.value("microphone_choice"), "");
  EXPECT_EQ(rig.value("set_microphone_choice", {{"name", "  Mic (USB)\n"}}), nullptr);
  EXPECT_EQ(rig.value("microphone_choice"), "Mic (USB)");
  EXPECT_EQ(rig.value("start_native_dictation"), nullptr);
  EXPECT_EQ(rig.value("set_microphone_choice", {{"name", ""}}), nullptr);
  EXPECT_EQ(rig.value("start_native_dictation"), "error: Wrong microphone.");
  // A missing name is refused, not taken as the empty name that clears the choice.
  EXPECT_EQ(rig.value("set_microphone_choice", Json::object()),
            "error: invalid args `name` for command `set_microphone_choice`: command "
            "set_microphone_choice missing required key name");
  EXPECT_EQ(rig.helper.received(),
            (std::vector<std::string>{"start-on 4d6963202855534229", "start"}));
}

TEST(DictationApp, ListsTheMicrophones) {
  // No "ready" is scripted: the listing does not wait for one. It keeps the device messages in
  // their order and passes over other types.
  AppRig rig(
      "at list-devices\n"
      " say {\"type\":\"device\",\"message\":\"Mic (USB)\"}\n"
      " say {\"type\":\"notice\",\"message\":\"skipped\"}\n"
      " say {\"type\":\"device\",\"message\":\"Headset\"}\n");
  EXPECT_EQ(rig.value("list_microphones"), (Json{"Mic (USB)", "Headset"}));
}

TEST(DictationApp, AMissingHelperIsNamedByEveryCommandThatNeedsIt) {
  AppRig rig("");
  std::filesystem::remove(rig.helper.program());
  const Json missing =
      "error: The free offline Windows speech engine is missing from this installation.";
  EXPECT_EQ(rig.value("prepare_native_dictation"), missing);
  EXPECT_EQ(rig.value("start_native_dictation"), missing);
  EXPECT_EQ(rig.value("list_microphones"), missing);
  // Needs no helper: with none running there is nothing to stop.
  EXPECT_EQ(rig.value("stop_native_dictation"), nullptr);
}

TEST(DictationApp, AMissingMicrophoneIsLoggedAndReported) {
  AppRig rig(
      "at start\n say {\"type\":\"ready\"}\n"
      "on start\n say {\"type\":\"listening\"}\n"
      " say {\"type\":\"mic-missing\",\"message\":\"USB microphone\"}\n"
      " say {\"type\":\"mic-back\"}\n");
  EXPECT_EQ(rig.value("start_native_dictation"), nullptr);
  // An empty name tells the page that the microphone is back.
  const std::vector<Json> expected = {event("native-speech-mic-missing", "USB microphone"),
                                      event("native-speech-mic-missing", "")};
  EXPECT_EQ(rig.events_after(2), expected);
  const std::string log =
      test::read_bytes(rig.folder.path() / "data" / "Quillomead" / "press-log.txt");
  // Ending with the name also shows that the microphone's return added no line of its own.
  EXPECT_TRUE(log.ends_with(" USB microphone\r\n")) << log;
}

TEST(DictationApp, AHelperThatCrashedIsReplacedByTheNextStart) {
  // The helper dies on "stop" without saying "stopped", yet the stop command has to succeed. Its
  // log spans both processes, so two launches and the lines sent to either appear together.
  AppRig rig(
      "at start\n say {\"type\":\"ready\"}\n"
      "on start\n say {\"type\":\"listening\"}\n"
      "on stop\n crash\n");
  EXPECT_EQ(rig.value("start_native_dictation"), nullptr);
  EXPECT_EQ(rig.value("stop_native_dictation"), nullptr);
  EXPECT_EQ(rig.value("start_native_dictation"), nullptr);
  const auto log = rig.helper.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "launch"), 2);
  EXPECT_EQ(rig.helper.received(), (std::vector<std::string>{"start", "stop", "start"}));
}

// A helper that has closed its output but runs on can answer nothing: the next start ends it
// and starts another instead of failing.
TEST(DictationApp, AHelperThatClosedItsOutputIsReplacedByTheNextStart) {
#if defined(_WIN32)
  GTEST_SKIP() << "Wine keeps a second copy of a child's standard output open.";
#endif
  AppRig rig(
      "at start\n say {\"type\":\"ready\"}\n"
      "on start\n say {\"type\":\"listening\"}\n close-output\n");
  EXPECT_EQ(rig.value("start_native_dictation"), nullptr);
  EXPECT_EQ(rig.value("stop_native_dictation"), nullptr);  // finds the output ended
  EXPECT_EQ(rig.value("start_native_dictation"), nullptr);
  const auto log = rig.helper.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "launch"), 2);
}

TEST(DictationApp, AHelperThatIsNeverReadyIsGivenUpAfter25Seconds) {
  test::FakeClock clock;
  AppRig rig("at start\n hang\n", clock);
  const auto begun = clock.now();
  EXPECT_EQ(rig.value("prepare_native_dictation"),
            "error: The offline Windows speech engine took too long to respond.");
  // Exact equality is possible because the limit runs in virtual time, which the child's real
  // running time does not add to.
  EXPECT_EQ(clock.now() - begun, 25s);
}

#if !defined(_WIN32)
// Signal 0 sends nothing and just asks whether the process exists. An ended child that nobody has
// waited for still counts as existing, so ESRCH also shows that the program has collected its
// helper. A log line "pid 4321" gives 4321; without such a line the answer is false, so the test
// fails.
bool process_is_gone(const test::StandInHelper& helper) {
  for (const auto& line : helper.log()) {
    if (line.rfind("pid ", 0) == 0)
      return ::kill(std::stoi(line.substr(4)), 0) == -1 && errno == ESRCH;
  }
  return false;
}
#endif

TEST(DictationApp, ExitEndsTheHelperWhetherOrNotItObeys) {
  // With "quit 0" the helper leaves when asked; with "ignore" it runs on, so exit() has to end it
  // by itself. The check right after allows no delay: the process must be gone when exit()
  // returns.
  for (const std::string on_exit : {"quit 0", "ignore"}) {
    AppRig rig("at start\n say {\"type\":\"ready\"}\non exit\n " + on_exit + "\n");
    EXPECT_EQ(rig.value("prepare_native_dictation"), nullptr);
    rig.app->exit(rig.shell);
    EXPECT_EQ(rig.helper.received(), std::vector<std::string>{"exit"}) << on_exit;
#if !defined(_WIN32)
    EXPECT_TRUE(process_is_gone(rig.helper)) << on_exit;
#endif
    EXPECT_EQ(rig.value("stop_native_dictation"), nullptr);  // the slot is empty now
    EXPECT_EQ(rig.helper.received(), std::vector<std::string>{"exit"}) << on_exit;
  }
}

}  // namespace
}  // namespace qm
