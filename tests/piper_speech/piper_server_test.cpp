// The Piper server and its one-shot fallback against the scripted Piper stand-in run as real
// child processes. The program's waits run on the system clock, except where the 30 s wait must
// run out: there virtual time does, while the stand-in hangs for real.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include "piper_speech/piper_one_shot.h"
#include "piper_speech/piper_server.h"
#include "piper_speech/piper_wav_file.h"
#include "support/fake_clock.h"
#include "support/stand_in_piper.h"
#include "support/temp_folder.h"

#if !defined(_WIN32)
#include <signal.h>

#include <cerrno>
#include <fstream>
#endif

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The system's launcher, refusing the server's launches or every launch when told to.
class GateLauncher final : public ProcessLauncher {
 public:
  Result<std::unique_ptr<Child>> launch(const LaunchOptions& options) override {
    const bool server = std::find(options.arguments.begin(), options.arguments.end(),
                                  "--json-input") != options.arguments.end();
    if (refuse_all || (refuse_server && server)) return fail("Refused here.");
    if (server && server_write_limit) {
      LaunchOptions limited = options;
      limited.write_limit = *server_write_limit;
      return system_process_launcher().launch(limited);
    }
    return system_process_launcher().launch(options);
  }
  std::optional<std::chrono::milliseconds> server_write_limit;
  bool refuse_server = false;
  bool refuse_all = false;
};

struct Rig {
  test::TempFolder folder;
  fs::path temp = folder.path() / "tmp";
  test::StandInPiper piper;
  GateLauncher launcher;
  DetachedThreadStarter starter = start_detached_thread;
  std::unique_ptr<PiperSpeech> speech;

  explicit Rig(const std::string& script, Clock& clock = system_clock())
      : piper(folder.path() / "piper", script) {
    fs::create_directories(temp);
    speech = std::make_unique<PiperSpeech>(PiperPlatform{
        .launcher = launcher,
        .clock = clock,
        .temp_folder = [this] { return temp; },
        .process_id = 4242,
        .start_reader = [this](std::function<void()> body) { starter(std::move(body)); }});
  }

  Result<Bytes> speak(std::string_view text = "Hello there.", double rate = 1.0) {
    return speech->speak(piper.folder(), piper.built_in_model(), text, rate);
  }
  bool temp_is_empty() const { return fs::is_empty(temp); }
};

// The request answered with a WAV file of the stand-in.
void expect_wav(const Result<Bytes>& answer) {
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_TRUE(starts_riff(*answer));
  EXPECT_GT(answer->size(), 44u);
}

#if !defined(_WIN32)
// Whether the process is gone (ended and reaped by its parent).
bool process_is_gone(const std::string& pid) {
  return ::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH;
}

// Waits until the process has ended (a zombie not yet reaped); the bound only stops a broken test.
bool wait_until_ended(const std::string& pid) {
  for (int tries = 0; tries < 20000; ++tries) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto state = line.rfind(')');
    if (!stat || (state != std::string::npos && line.substr(state + 2, 1) == "Z")) return true;
    std::this_thread::yield();
  }
  return false;
}
#endif

TEST(PiperServer, OneServerSpeaksWhileModelAndRateStayTheSame) {
  Rig rig("");
  expect_wav(rig.speak("First."));
  expect_wav(rig.speak("Second.", 1.0));

  const auto launches = rig.piper.server_launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0], "[--model] [" + rig.piper.built_in_model().string() +
                             "] [--json-input] [--output_dir] [" + rig.temp.string() +
                             "] [--length_scale] [1] [--quiet]");
  EXPECT_EQ(rig.piper.logged("cwd"), std::vector<std::string>{rig.piper.folder().string()});
  EXPECT_EQ(rig.piper.logged("text"), (std::vector<std::string>{"First.", "Second."}));
  const auto files = rig.piper.logged("file");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(fs::path(files[0]).parent_path(), rig.temp);
  EXPECT_EQ(fs::path(files[0]).filename().string().rfind("vessimoran-piper-4242-", 0), 0u);
  EXPECT_NE(files[0], files[1]);
  EXPECT_TRUE(rig.piper.one_shot_launches().empty());
  EXPECT_TRUE(rig.temp_is_empty());
}

TEST(PiperServer, AnotherRateOrModelStopsTheServerBeforeStartingANewOne) {
  Rig rig("");
  expect_wav(rig.speak("One.", 1.0));
  expect_wav(rig.speak("Two.", 2.0));
  expect_wav(rig.speak("Three.", 1.6));  // held to 1.6 as well: the same length scale

  const auto other_model = rig.piper.folder() / "other.onnx";
  test::write_bytes(other_model, "model");
  expect_wav(rig.speech->speak(rig.piper.folder(), other_model, "Four.", 1.6));

  const auto launches = rig.piper.server_launches();
  ASSERT_EQ(launches.size(), 3u);
  EXPECT_NE(launches[0].find("[--length_scale] [1]"), std::string::npos);
  EXPECT_NE(launches[1].find("[--length_scale] [0.625]"), std::string::npos);
  EXPECT_NE(launches[2].find("[" + other_model.string() + "]"), std::string::npos);
#if !defined(_WIN32)
  const auto pids = rig.piper.logged("pid");
  ASSERT_EQ(pids.size(), 3u);
  EXPECT_TRUE(process_is_gone(pids[0]));
  EXPECT_TRUE(process_is_gone(pids[1]));
  EXPECT_FALSE(process_is_gone(pids[2]));
#endif
  EXPECT_TRUE(rig.piper.one_shot_launches().empty());
}

#if !defined(_WIN32)
TEST(PiperServer, AServerThatHasEndedIsReplacedBeforeTheRequestIsWritten) {
  Rig rig("server 1: wav\nserver 1: answer\nserver 1: quit 0\n");
  expect_wav(rig.speak("One."));
  ASSERT_TRUE(wait_until_ended(rig.piper.logged("pid").at(0)));
  expect_wav(rig.speak("Two."));
  EXPECT_EQ(rig.piper.server_launches().size(), 2u);
  EXPECT_TRUE(rig.piper.one_shot_launches().empty());
}
#endif

TEST(PiperServer, LinesLeftFromAnEarlierAnswerNeverAnswerALaterRequest) {
  // The first answer comes with two more lines; were they taken as the second request's answer,
  // its file would not be there yet and the one-shot run would speak.
  Rig rig("server 1: wav\nserver 1: stray 2\n");
  expect_wav(rig.speak("One."));
  expect_wav(rig.speak("Two."));
  EXPECT_EQ(rig.piper.server_launches().size(), 1u);
  EXPECT_TRUE(rig.piper.one_shot_launches().empty());
}

TEST(PiperServer, TheRequestLineCarriesTheTrimmedTextOnOneLine) {
  Rig rig("");
  expect_wav(rig.speak("  Tab\there\nnext \"quoted\" back\\slash\x01 café ☃\r\n"));
  EXPECT_EQ(rig.piper.logged("text"),
            std::vector<std::string>{"Tab here next \"quoted\" back\\\\slash café ☃"});
}

// Each way the server can fail: the same text is then spoken by a one-shot run, whose bytes the
// caller gets; the failed server is stopped, so the next request starts another.
TEST(PiperServer, EveryServerFailureFallsBackToTheOneShotRun) {
  const struct {
    const char* name;
    const char* script;
  } cases[] = {
      {"file of 3 bytes", "server: bytes RIF\nserver: answer\n"},
      {"file that is not RIFF", "server: bytes JUNKJUNK\nserver: answer\n"},
      {"no file", "server: answer\n"},
      {"ends without answering", "server: quit 0\n"},
      {"ends at once", "server start: quit 0\n"},
  };
  for (const auto& c : cases) {
    Rig rig(c.script);
    expect_wav(rig.speak("Spoken anyway."));
    EXPECT_EQ(rig.piper.one_shot_launches().size(), 1u) << c.name;
    EXPECT_EQ(rig.piper.logged("text").back(), "Spoken anyway.\\n") << c.name;
    EXPECT_TRUE(rig.temp_is_empty()) << c.name;
    expect_wav(rig.speak("Again."));
    EXPECT_EQ(rig.piper.server_launches().size(), 2u) << c.name;
  }
}

TEST(PiperServer, AServerSilentFor30SecondsIsStoppedAndTheOneShotRunSpeaks) {
  test::FakeClock clock;
  Rig rig("server: hang\n", clock);
  const auto begun = clock.now();
  expect_wav(rig.speak("Wait for me."));
  EXPECT_GE(clock.now() - begun, 30s);
  EXPECT_LT(clock.now() - begun, 30s + 10 * kPiperAnswerPoll);
  EXPECT_EQ(rig.piper.one_shot_launches().size(), 1u);
  EXPECT_TRUE(rig.temp_is_empty());
#if !defined(_WIN32)
  EXPECT_TRUE(process_is_gone(rig.piper.logged("pid").at(0)));
#endif
}

TEST(PiperServer, AServerThatDoesNotTakeItsRequestInTimeIsStoppedAndTheOneShotRunSpeaks) {
  // The server never reads: a request larger than the pipe can hold cannot be written whole.
  Rig rig("server start: hang\n");
  rig.launcher.server_write_limit = 200ms;
  const std::string text(400 * 1024, 'a');
  expect_wav(rig.speak(text));
  EXPECT_EQ(rig.piper.one_shot_launches().size(), 1u);
  EXPECT_TRUE(rig.temp_is_empty());
#if !defined(_WIN32)
  EXPECT_TRUE(process_is_gone(rig.piper.logged("pid").at(0)));
#endif
}

TEST(PiperServer, AServerThatCannotStartLeavesTheRequestToTheOneShotRun) {
  Rig rig("");
  rig.launcher.refuse_server = true;
  expect_wav(rig.speak("One."));
  rig.launcher.refuse_server = false;
  expect_wav(rig.speak("Two."));  // nothing was kept: the next request starts a server
  EXPECT_EQ(rig.piper.one_shot_launches().size(), 1u);
  EXPECT_EQ(rig.piper.server_launches().size(), 1u);
}

TEST(PiperServer, AReaderThatCannotStartEndsTheRequestAndTheServerIsNotUsedAgain) {
  Rig rig("");
  rig.starter = [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  EXPECT_THROW((void)rig.speak("One."), std::system_error);
  rig.starter = start_detached_thread;
  expect_wav(rig.speak("Two."));
  expect_wav(rig.speak("Three."));
  EXPECT_EQ(rig.piper.server_launches().size(), 1u);
  EXPECT_EQ(rig.piper.one_shot_launches().size(), 2u);
}

TEST(PiperServer, RequestsMadeTogetherShareOneServerOneAtATime) {
  Rig rig("");
  std::vector<std::future<Result<Bytes>>> answers;
  for (int i = 0; i < 4; ++i) {
    answers.push_back(std::async(
        std::launch::async, [&rig, i] { return rig.speak("Request " + std::to_string(i) + "."); }));
  }
  for (auto& answer : answers) expect_wav(answer.get());
  EXPECT_EQ(rig.piper.server_launches().size(), 1u);
  EXPECT_TRUE(rig.piper.one_shot_launches().empty());
  EXPECT_EQ(rig.piper.logged("text").size(), 4u);
}

// The one-shot run on its own: the server is refused every time.
struct OneShotRig : Rig {
  explicit OneShotRig(const std::string& script) : Rig(script) { launcher.refuse_server = true; }
};

TEST(PiperOneShot, RunsInTheEngineFolderWithTheTrimmedTextAndAFinalLineFeed) {
  OneShotRig rig("");
  expect_wav(rig.speak("\n  line one\nline two  \t", 0.8));
  const auto launches = rig.piper.one_shot_launches();
  ASSERT_EQ(launches.size(), 1u);
  const auto file = rig.piper.logged("file").at(0);
  EXPECT_EQ(launches[0], "[--model] [" + rig.piper.built_in_model().string() +
                             "] [--output_file] [" + file + "] [--length_scale] [1.25]");
  EXPECT_EQ(rig.piper.logged("cwd"), std::vector<std::string>{rig.piper.folder().string()});
  EXPECT_EQ(rig.piper.logged("text"), std::vector<std::string>{"line one\\nline two\\n"});
  EXPECT_TRUE(rig.temp_is_empty());
}

TEST(PiperOneShot, FailuresAnswerTheirSentencesAndLeaveNoFile) {
  const struct {
    const char* script;
    std::string error;
  } cases[] = {
      {"one-shot: warn   Unable to load the model.  \none-shot: quit 1\n",
       "The local natural voice could not create speech. Unable to load the model."},
      {"one-shot: quit 1\n", "The local natural voice could not create speech. "},
      // An empty or non-RIFF file is no audio: it fails rather than answering it as speech.
      {"one-shot: bytes\none-shot: quit 0\n",
       "The local natural voice did not create readable audio."},
      {"one-shot: bytes RIF\n", "The local natural voice did not create readable audio."},
      {"one-shot: bytes JUNKJUNK\n", "The local natural voice did not create readable audio."},
      {"one-shot: quit 0\n", "The local natural voice did not create readable audio."},
  };
  for (const auto& c : cases) {
    OneShotRig rig(c.script);
    const auto answer = rig.speak("Hello.");
    ASSERT_FALSE(answer.ok()) << c.script;
    EXPECT_EQ(answer.error().message, c.error) << c.script;
    EXPECT_TRUE(rig.temp_is_empty()) << c.script;
  }
}

TEST(PiperOneShot, ARunThatFloodsItsErrorOutputWhileTheTextIsWrittenStillSpeaks) {
  // Neither side waits for the other: the error output is read while the text is written.
  OneShotRig rig("one-shot start: flood 1000000\n");
  const std::string text(300000, 'a');
  expect_wav(rig.speak(text));
}

TEST(PiperOneShot, ARunThatReadsItsTextOnlyAfterAWhileStillSpeaks) {
  // Later than any write limit of a child's input (5 s), as a Piper may be while it loads its
  // voice; the text is more than the pipe holds.
  OneShotRig rig("one-shot start: sleep 5500\n");
  const std::string text(300000, 'a');
  expect_wav(rig.speak(text));
  const auto received = rig.piper.logged("text");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], text + "\\n");
}

TEST(PiperOneShot, ARunThatTakesNoTextCannotReceiveIt) {
  OneShotRig rig("one-shot start: quit 3\n");
  const auto answer = rig.speak(std::string(300000, 'a'));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, "The local natural voice could not receive the text.");
}

TEST(PiperOneShot, AProgramThatCannotStartIsNamedWithTheSystemsReason) {
  OneShotRig rig("");
  rig.launcher.refuse_all = true;
  const auto answer = rig.speak();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, "The local natural voice could not start: Refused here.");
}

}  // namespace
}  // namespace qm
