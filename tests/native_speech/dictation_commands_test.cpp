/*
 * Drives the prepare, start, stop and exit commands of NativeSpeech against in-memory helper
 * processes in virtual time. A test builds a Rig, scripts what the helper says or how it breaks,
 * calls a command, and then checks the answer, the lines the helper was sent, what became of its
 * process and how much time went by. A written line reaches the helper's on_line on the calling
 * thread; the answer goes into a pipe that a reader thread empties, and comes back as a reply or a
 * page event. Because of that thread, the board has to settle before a test relies on what was
 * read.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "driver/headless_shell.h"
#include "native_speech/dictation_fakes.h"
#include "native_speech/microphone_choice.h"
#include "native_speech/native_speech.h"
#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/portable_files.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::FakeProcess;

constexpr const char* kReady = R"({"type":"ready"})";
constexpr const char* kListening = R"({"type":"listening"})";
constexpr const char* kStopped = R"({"type":"stopped"})";

// One NativeSpeech over fake helpers whose default script says "ready" at once and answers each
// start line with "listening" and "stop" with "stopped".
struct Rig {
  // Declared first because the clock and the launcher hold references to it, so it is destroyed
  // last. Its destructor waits for the reading ends of the pipes to go, which needs speech, the
  // last member, to be destroyed before it.
  test::ReaderBoard board;
  test::SettlingClock clock{board};
  test::FakeEnv env;
  test::TempFolder folder;
  test::FakeLauncher launcher{board};
  // Guards events and press_log, which callbacks may fill from a reader thread while the test
  // thread looks at them.
  std::mutex mutex;
  std::vector<Json> events;
  std::vector<std::string> press_log;
  HeadlessShell shell{[this](const Json& line) {
    std::lock_guard lock(mutex);
    events.push_back(line);
  }};
  test::PortableFiles files;
  std::unique_ptr<NativeSpeech> speech;

  Rig() {
    env.set("LOCALAPPDATA", (folder.path() / "data").string());
    // An empty file is enough: prepare looks for the helper on disk before launching, but the fake
    // launcher runs nothing.
    test::write_bytes(app_folder() / "resources" / std::string(kHelperFileName), "");
    // Runs inside launch, before the child is handed out, so "ready" already waits in the pipe
    // when its reader starts. A test that assigns its own prepare also loses the default on_line
    // below, and its helper then answers no command unless the test sets one.
    launcher.prepare = [this](FakeProcess& process) {
      launcher.say(process, kReady);
      process.on_line = [this](FakeProcess& p, const std::string& line) { answer(p, line); };
    };
    speech = std::make_unique<NativeSpeech>(NativeSpeechPlatform{env, clock, launcher, app_folder(),
                                                                 [this](std::string_view text) {
                                                                   std::lock_guard lock(mutex);
                                                                   press_log.emplace_back(text);
                                                                 },
                                                                 board.starter(), files});
  }

  std::filesystem::path app_folder() const { return folder.path() / "app"; }

  // Lines other than these get no answer. In particular "exit" does not end the process, so a test
  // that wants an obedient helper has to script that itself.
  void answer(FakeProcess& process, const std::string& line) {
    if (line == "start" || line.starts_with("start-on ")) launcher.say(process, kListening);
    if (line == "stop") launcher.say(process, kStopped);
  }

  // The index is the launch order, so a replacement helper is helper(1). at() throws for a helper
  // that was not launched instead of reading past the end.
  FakeProcess& helper(std::size_t index = 0) { return *launcher.launched.at(index); }

  // Settling comes first so that lines already fed to a pipe have become events. It has to happen
  // before the lock is taken: a reader thread needs the same mutex to record its event, and settle
  // would wait for that thread without end.
  std::vector<Json> events_named(std::string_view name) {
    board.settle();
    std::lock_guard lock(mutex);
    std::vector<Json> out;
    for (const auto& line : events) {
      if (line["event"] == name) out.push_back(line["payload"]);
    }
    return out;
  }

  // Turns success into a text too, so one comparison covers both outcomes and a mismatch prints
  // the unexpected message.
  std::string error_of(const Status& status) { return status ? "<ok>" : status.error().message; }
};

TEST(DictationPrepare, StartsTheHelperWithPipedStreamsAndWaitsForReady) {
  Rig rig;
  ASSERT_TRUE(rig.speech->prepare(rig.shell).ok());
  ASSERT_EQ(rig.launcher.launched.size(), 1u);
  const LaunchOptions& options = rig.helper().options;
  EXPECT_EQ(options.program, rig.app_folder() / "resources" / std::string(kHelperFileName));
  EXPECT_TRUE(options.arguments.empty());
  EXPECT_EQ(options.input, StreamMode::Pipe);
  EXPECT_EQ(options.output, StreamMode::Pipe);
  EXPECT_EQ(options.error, StreamMode::Null);
  EXPECT_TRUE(options.end_with_program);
  // Readiness is something the helper announces by itself; prepare must not send a line to ask for
  // it.
  EXPECT_TRUE(rig.helper().written.empty());
}

TEST(DictationPrepare, ARunningHelperIsLeftAloneAndAskedNothing) {
  Rig rig;
  ASSERT_TRUE(rig.speech->prepare(rig.shell).ok());
  // Virtual time moves only when the code sleeps, so an equal time afterwards shows that the
  // second prepare did not wait at all.
  const auto before = rig.clock.now();
  ASSERT_TRUE(rig.speech->prepare(rig.shell).ok());
  EXPECT_EQ(rig.launcher.launched.size(), 1u);
  EXPECT_TRUE(rig.helper().written.empty());
  EXPECT_EQ(rig.clock.now(), before);
}

TEST(DictationPrepare, AQuestionThatFailsCountsAsStillRunning) {
  Rig rig;
  ASSERT_TRUE(rig.speech->prepare(rig.shell).ok());
  // has_ended() now returns an error instead of true or false. Reading that as "ended" would start
  // a second helper beside a running one.
  rig.helper().question_fails = true;
  ASSERT_TRUE(rig.speech->prepare(rig.shell).ok());
  EXPECT_EQ(rig.launcher.launched.size(), 1u);
}

TEST(DictationPrepare, OtherRepliesBeforeReadyAreDiscarded) {
  Rig rig;
  // All three replies are queued before prepare waits, so it has to take and drop the first two to
  // reach "ready".
  rig.launcher.prepare = [&rig](FakeProcess& process) {
    rig.launcher.say(process, kListening);
    rig.launcher.say(process, kStopped);
    rig.launcher.say(process, kReady);
  };
  EXPECT_EQ(rig.error_of(rig.speech->prepare(rig.shell)), "<ok>");
}

TEST(DictationPrepare, AHelperNotReadyIn25SecondsIsGivenUpNotEnded) {
  Rig rig;
  rig.launcher.prepare = [&rig](FakeProcess& process) {
    // One second past the limit. The action runs only during a sleep that reaches 26s, and prepare
    // stops sleeping at 25s, so "ready" is not said in time.
    rig.clock.at(26s, [&rig, &process] { rig.launcher.say(process, kReady); });
  };
  const auto begun = rig.clock.now();
  EXPECT_EQ(rig.error_of(rig.speech->prepare(rig.shell)),
            "The offline Windows speech engine took too long to respond.");
  EXPECT_EQ(rig.clock.elapsed_since(begun), 25s);
  // Released without being terminated: the program closes its handles and lets the process run on.
  EXPECT_TRUE(rig.helper(0).released);
  EXPECT_FALSE(rig.helper(0).terminated);

  // The slot stayed empty: the next prepare starts another helper, which is ready in time.
  rig.launcher.prepare = [&rig](FakeProcess& process) { rig.launcher.say(process, kReady); };
  EXPECT_TRUE(rig.speech->prepare(rig.shell).ok());
  EXPECT_EQ(rig.launcher.launched.size(), 2u);
}

struct PrepareFailure {
  std::string name;
  std::function<void(Rig&)> arrange;
  std::string error;
  // True when the helper must be ended by force, false when it is merely let go.
  bool terminated = false;
};

TEST(DictationPrepare, FailuresAnswerTheirSentenceAndLeaveTheSlotEmpty) {
  // The cases break the launch at successive stages: the helper reports an error or closes its
  // output, the launch itself is refused, the child has no output pipe, or the reader thread
  // cannot be created. In the last case the process already runs but nobody could hear it, so it
  // is the one case that expects the helper to be terminated.
  const std::vector<PrepareFailure> cases = {
      {"error with message",
       [](Rig& rig) {
         rig.launcher.prepare = [&rig](FakeProcess& p) {
           rig.launcher.say(p, R"({"type":"error","message":"No microphone was found."})");
         };
       },
       "No microphone was found."},
      {"error without message",
       [](Rig& rig) {
         rig.launcher.prepare = [&rig](FakeProcess& p) {
           rig.launcher.say(p, R"({"type":"error"})");
         };
       },
       "The offline Windows speech engine stopped."},
      {"output ends",
       [](Rig& rig) {
         rig.launcher.prepare = [&rig](FakeProcess& p) { rig.launcher.close_output(p); };
       },
       "The offline Windows speech engine closed unexpectedly."},
      {"start refused",
       [](Rig& rig) { rig.launcher.refusal = "No such file or directory (os error 2)"; },
       "The free offline Windows speech engine could not start: No such file or directory (os "
       "error 2)"},
      {"no output pipe", [](Rig& rig) { rig.launcher.with_output = false; },
       "The offline Windows speech engine did not provide a response."},
      {"no reader thread", [](Rig& rig) { rig.board.refuse_threads = true; },
       "The free offline Windows speech engine could not start: Resource temporarily unavailable "
       "(os error 11)",
       true},
  };
  for (const auto& c : cases) {
    Rig rig;
    c.arrange(rig);
    EXPECT_EQ(rig.error_of(rig.speech->prepare(rig.shell)), c.error) << c.name;
    // With the slot empty, start has to prepare a helper itself, so it meets the same failure and
    // gives the same sentence. Each case therefore launches two helpers, except the refused one,
    // which launches none, and the loop below checks both.
    EXPECT_EQ(rig.error_of(rig.speech->start(rig.shell)), c.error) << c.name;
    for (const auto& process : rig.launcher.launched) {
      EXPECT_TRUE(process->released) << c.name;
      EXPECT_EQ(process->terminated, c.terminated) << c.name;
    }
    // Nothing is in the slot: stop writes to no helper.
    rig.speech->stop();
    for (const auto& process : rig.launcher.launched) EXPECT_TRUE(process->written.empty());
  }
}

TEST(DictationPrepare, AHelperErrorAlsoReachesThePage) {
  Rig rig;
  rig.launcher.prepare = [&rig](FakeProcess& p) {
    rig.launcher.say(p, R"({"type":"error","message":"No microphone was found."})");
  };
  EXPECT_FALSE(rig.speech->prepare(rig.shell).ok());
  // The payload is the bare message text, not an object around it.
  EXPECT_EQ(rig.events_named("native-speech-error"), std::vector<Json>{"No microphone was found."});
}

struct PathCase {
  std::string name;
  std::vector<std::string> files;    // under the resource folder
  std::vector<std::string> folders;  // under the resource folder
  std::string expected;              // "" when missing
};

// The resource folder wins over the program's own folder, and a folder with the helper's name does
// not count as a file. In the last case resources holds such a folder, so the search goes on and
// takes the file beside the program.
TEST(DictationHelperPath, TakesTheFirstCandidateThatIsAFile) {
  const std::string exe(kHelperFileName);
  const std::vector<PathCase> cases = {
      {"none", {}, {}, ""},
      {"folders of that name", {}, {"resources/" + exe, exe}, ""},
      {"beside the program", {exe}, {}, exe},
      {"in resources", {"resources/" + exe}, {}, "resources/" + exe},
      {"both", {exe, "resources/" + exe}, {}, "resources/" + exe},
      {"folder in resources, file beside", {exe}, {"resources/" + exe}, exe},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    for (const auto& file : c.files) test::write_bytes(folder.path() / file, "");
    for (const auto& sub : c.folders) std::filesystem::create_directories(folder.path() / sub);
    const auto found = dictation_helper_path(folder.path());
    if (c.expected.empty()) {
      ASSERT_FALSE(found.ok()) << c.name;
      EXPECT_EQ(found.error().message,
                "The free offline Windows speech engine is missing from this installation.");
    } else {
      ASSERT_TRUE(found.ok()) << c.name;
      EXPECT_EQ(*found, folder.path() / c.expected) << c.name;
    }
  }
  // Without a known program folder there is nowhere to look, which is an error as well.
  EXPECT_FALSE(dictation_helper_path(std::nullopt).ok());
}

// A saved name is sent as the hex of its UTF-8 bytes, so spaces and accents cannot disturb the
// line: "Mic" is 4d 69 63, and the accented o in the fourth case becomes c3b3. Before that, a byte
// order mark is dropped, only the first line is kept and blanks around it are trimmed, which turns
// the fifth case into plain "Mic". No file and an empty file both give "start" without a name.
TEST(DictationStart, WritesTheStartLineForTheSavedMicrophone) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "start"},
      {"", "start"},
      {"Mic (USB)", "start-on 4d6963202855534229"},
      {"Micrófono", "start-on 4d696372c3b3666f6e6f"},
      {"\xEF\xBB\xBF  Mic \r\nsecond line", "start-on 4d6963"},
  };
  for (const auto& [saved, line] : cases) {
    Rig rig;
    // Written after NativeSpeech was built, so the choice has to be read later than construction.
    // For nullopt no file exists at all.
    if (saved) test::write_bytes(*microphone_choice_path(rig.env), *saved);
    ASSERT_TRUE(rig.speech->start(rig.shell).ok()) << line;
    EXPECT_EQ(rig.helper().written, std::vector<std::string>{line});
  }
}

TEST(DictationStart, AnswersTheHelpersErrorAndItsSilence) {
  Rig rig;
  ASSERT_TRUE(rig.speech->prepare(rig.shell).ok());
  rig.helper().on_line = [&rig](FakeProcess& p, const std::string&) {
    rig.launcher.say(p, R"({"type":"error","message":"The microphone is busy."})");
  };
  EXPECT_EQ(rig.error_of(rig.speech->start(rig.shell)), "The microphone is busy.");

  // The helper still accepts the line but says nothing, so start can end only by its own limit of
  // 5 seconds.
  rig.helper().on_line = nullptr;
  const auto begun = rig.clock.now();
  EXPECT_EQ(rig.error_of(rig.speech->start(rig.shell)),
            "The offline Windows speech engine took too long to respond.");
  EXPECT_EQ(rig.clock.elapsed_since(begun), 5s);
  EXPECT_EQ(rig.launcher.launched.size(), 1u);  // a failed start leaves the helper in place
}

TEST(DictationStart, FailsWhenTheHelperStopsReadingOrClosesItsOutput) {
  // Three different failures on one helper, each flag being reset before the next so that a single
  // cause is tested at a time. The last answer comes from the on_line set on helper 0, which also
  // shows that the first two failures left that helper in the slot; a replacement would have
  // answered "listening".
  Rig rig;
  ASSERT_TRUE(rig.speech->prepare(rig.shell).ok());
  rig.helper().write_fails = true;
  EXPECT_EQ(rig.error_of(rig.speech->start(rig.shell)),
            "The offline Windows speech engine stopped responding.");
  rig.helper().write_fails = false;
  rig.helper().input_open = false;
  EXPECT_EQ(rig.error_of(rig.speech->start(rig.shell)),
            "The offline Windows speech engine is not accepting commands.");
  rig.helper().input_open = true;
  rig.helper().on_line = [&rig](FakeProcess& p, const std::string&) {
    rig.launcher.close_output(p);
  };
  EXPECT_EQ(rig.error_of(rig.speech->start(rig.shell)),
            "The offline Windows speech engine closed unexpectedly.");
}

TEST(DictationStart, AHelperThatDoesNotTakeItsLineInTimeIsEndedAndReplaced) {
  Rig rig;
  ASSERT_TRUE(rig.speech->prepare(rig.shell).ok());
  // Unlike write_fails, a write that times out also closes the helper's input, so this helper can
  // take no further command. It is terminated and the slot emptied, and the next start launches
  // helper 1.
  rig.helper(0).write_times_out = true;
  EXPECT_EQ(rig.error_of(rig.speech->start(rig.shell)),
            "The offline Windows speech engine stopped responding.");
  EXPECT_TRUE(rig.helper(0).terminated);
  ASSERT_TRUE(rig.speech->start(rig.shell).ok());
  ASSERT_EQ(rig.launcher.launched.size(), 2u);
  EXPECT_EQ(rig.helper(1).written, std::vector<std::string>{"start"});

  rig.helper(1).write_times_out = true;
  rig.speech->stop();  // answers nothing, and the helper is ended all the same
  EXPECT_TRUE(rig.helper(1).terminated);
}

TEST(DictationStart, AnEndedHelperIsReplacedBeforeTheStartLine) {
  Rig rig;
  ASSERT_TRUE(rig.speech->prepare(rig.shell).ok());
  // Marks the process as ended and closes its output, as when a helper exits by itself. The next
  // start has to notice this before writing, or its line would go to a dead process.
  rig.launcher.end(rig.helper(0));
  ASSERT_TRUE(rig.speech->start(rig.shell).ok());
  ASSERT_EQ(rig.launcher.launched.size(), 2u);
  EXPECT_TRUE(rig.helper(0).written.empty());
  EXPECT_TRUE(rig.helper(0).released);
  EXPECT_EQ(rig.helper(1).written, std::vector<std::string>{"start"});
}

TEST(DictationStart, AnEndedHelperStaysUntilItsReplacementIsReady) {
  Rig rig;
  ASSERT_TRUE(rig.speech->prepare(rig.shell).ok());
  rig.launcher.end(rig.helper(0));
  rig.launcher.prepare = [&rig](FakeProcess& p) {
    rig.launcher.say(p, R"({"type":"error","message":"Speech is off."})");
  };
  EXPECT_EQ(rig.error_of(rig.speech->start(rig.shell)), "Speech is off.");
  // The old child gives up its place only to a helper that said "ready". The replacement reported
  // an error, so it is released and the ended one remains in the slot.
  EXPECT_FALSE(rig.helper(0).released);
  EXPECT_TRUE(rig.helper(1).released);
}

// The helper closed its output but its process runs on: it can no longer answer anything, so
// the next start ends it and starts another.
TEST(DictationStart, AHelperWhoseOutputEndedIsEndedAndReplaced) {
  Rig rig;
  ASSERT_TRUE(rig.speech->start(rig.shell).ok());
  rig.launcher.close_output(rig.helper(0));
  // Waits until the reader thread has seen the end of the output and finished. Without this, start
  // could run first, take helper 0 for usable and write to it, because its process still counts as
  // running.
  rig.board.settle();
  ASSERT_TRUE(rig.speech->start(rig.shell).ok());
  ASSERT_EQ(rig.launcher.launched.size(), 2u);
  EXPECT_TRUE(rig.helper(0).terminated);
  EXPECT_TRUE(rig.helper(0).released);
  EXPECT_EQ(rig.helper(1).written, std::vector<std::string>{"start"});
}

// A "listening" that comes after its start had given up must not answer the next start.
TEST(DictationStart, ALateListeningDoesNotAnswerTheNextStart) {
  Rig rig;
  ASSERT_TRUE(rig.speech->prepare(rig.shell).ok());
  rig.helper().on_line = nullptr;
  EXPECT_FALSE(rig.speech->start(rig.shell).ok());
  rig.launcher.say(rig.helper(), kListening);  // late
  rig.board.settle();

  const auto begun = rig.clock.now();
  // on_line is still empty, so the stale "listening" is the only reply that could make this start
  // succeed. Running into the full 5 seconds shows that it was dropped before the wait began.
  EXPECT_EQ(rig.error_of(rig.speech->start(rig.shell)),
            "The offline Windows speech engine took too long to respond.");
  EXPECT_EQ(rig.clock.elapsed_since(begun), 5s);
}

// An error the helper sent while no command waited went to the page; it must not fail the next
// start, which succeeds on its own "listening".
TEST(DictationStart, AnOldErrorDoesNotAnswerTheNextStart) {
  Rig rig;
  ASSERT_TRUE(rig.speech->start(rig.shell).ok());
  rig.launcher.say(rig.helper(), R"({"type":"error","message":"The microphone was unplugged."})");
  // The error must be queued before the next start, otherwise the test could pass without an old
  // reply ever being there.
  rig.board.settle();
  EXPECT_EQ(rig.events_named("native-speech-error"),
            std::vector<Json>{"The microphone was unplugged."});
  EXPECT_EQ(rig.error_of(rig.speech->start(rig.shell)), "<ok>");
  EXPECT_EQ(rig.helper().written, (std::vector<std::string>{"start", "start"}));
}

TEST(DictationStop, WritesStopAndWaitsForStopped) {
  Rig rig;
  ASSERT_TRUE(rig.speech->start(rig.shell).ok());
  const auto begun = rig.clock.now();
  rig.speech->stop();
  EXPECT_EQ(rig.helper().written, (std::vector<std::string>{"start", "stop"}));
  // The answer passes through a reader thread, so stop may need a short sleep before it sees
  // "stopped". The bound leaves room for that yet stays far below the 8 second limit tested next.
  EXPECT_LT(rig.clock.elapsed_since(begun), 100ms);

  rig.helper().on_line = nullptr;  // never answers
  const auto silent = rig.clock.now();
  rig.speech->stop();
  EXPECT_EQ(rig.clock.elapsed_since(silent), 8s);
}

TEST(DictationStop, NeverStartsAHelperAndIgnoresFailures) {
  Rig rig;
  rig.speech->stop();
  EXPECT_TRUE(rig.launcher.launched.empty());

  ASSERT_TRUE(rig.speech->prepare(rig.shell).ok());
  // The process is gone but still in the slot, so stop does try to write. The failed write must
  // neither start the 8 second wait nor launch a replacement.
  rig.launcher.end(rig.helper());
  const auto begun = rig.clock.now();
  rig.speech->stop();  // the write fails: answered at once
  EXPECT_EQ(rig.clock.elapsed_since(begun), 0ms);
  EXPECT_EQ(rig.launcher.launched.size(), 1u);

  Rig closing;
  ASSERT_TRUE(closing.speech->prepare(closing.shell).ok());
  // The helper takes the line and then closes its output, so what arrives in place of "stopped" is
  // the reader's Closed reply.
  closing.helper().on_line = [&closing](FakeProcess& p, const std::string&) {
    closing.launcher.close_output(p);
  };
  const auto closed_at = closing.clock.now();
  closing.speech->stop();  // Closed ends the wait early
  EXPECT_LT(closing.clock.elapsed_since(closed_at), 100ms);
}

struct ExitCase {
  std::string name;
  std::function<void(Rig&)> arrange;  // after prepare
  // How many times has_ended() is called. The count includes prepare, which adds none here because
  // it found the slot empty.
  int checks;
  bool terminated;
  std::chrono::milliseconds took;
  // False where the process was gone beforehand, since the fake child refuses the write and
  // records nothing.
  bool exit_written = true;
};

// The checks are 25ms apart and start at once. A helper that ends at 60ms is missed at 0, 25 and
// 50ms and seen by the fourth check at 75ms. One that stays gets twelve checks with a pause after
// each, 12 x 25 = 300ms, and is then terminated. A question that fails counts as still running, so
// it uses up the same time.
TEST(DictationExit, GivesTheHelperTwelveChecksToEndThenEndsIt) {
  const std::vector<ExitCase> cases = {
      {"obeys exit at once",
       [](Rig& rig) {
         rig.helper().on_line = [&rig](FakeProcess& p, const std::string& line) {
           if (line == "exit") rig.launcher.end(p);
         };
       },
       1, false, 0ms},
      {"ends during the third pause",
       [](Rig& rig) {
         rig.helper().on_line = [&rig](FakeProcess& p, const std::string& line) {
           if (line == "exit") rig.clock.at(60ms, [&rig, &p] { rig.launcher.end(p); });
         };
       },
       4, false, 75ms},
      {"ignores exit", [](Rig& rig) { rig.helper().on_line = nullptr; }, 12, true, 300ms},
      {"cannot be asked", [](Rig& rig) { rig.helper().question_fails = true; }, 12, true, 300ms},
      {"already ended", [](Rig& rig) { rig.launcher.end(rig.helper()); }, 1, false, 0ms, false},
  };
  for (const auto& c : cases) {
    Rig rig;
    ASSERT_TRUE(rig.speech->prepare(rig.shell).ok());
    c.arrange(rig);
    const auto begun = rig.clock.now();
    rig.speech->end_at_exit();
    EXPECT_EQ(rig.helper().checks, c.checks) << c.name;
    EXPECT_EQ(rig.helper().terminated, c.terminated) << c.name;
    EXPECT_EQ(rig.clock.elapsed_since(begun), c.took) << c.name;
    EXPECT_TRUE(rig.helper().released) << c.name;
    EXPECT_EQ(rig.helper().written,
              c.exit_written ? std::vector<std::string>{"exit"} : std::vector<std::string>{})
        << c.name;
  }
}

TEST(DictationExit, EmptiesTheSlotAndCutsOffLaterEvents) {
  Rig rig;
  ASSERT_TRUE(rig.speech->prepare(rig.shell).ok());
  rig.speech->end_at_exit();
  // The helper still has its input open in the fake, so a stop that found it in the slot would add
  // a line to written.
  rig.speech->stop();
  EXPECT_EQ(rig.helper().written, std::vector<std::string>{"exit"});

  Rig quiet;
  quiet.speech->end_at_exit();  // no helper: nothing to do
  EXPECT_TRUE(quiet.launcher.launched.empty());
}

TEST(DictationExit, AGivenUpHelperSendsNothingAfterExit) {
  Rig rig;
  rig.launcher.prepare = [](FakeProcess&) {};  // never ready
  // Prepare gives up after its limit and lets the child go, but the reader thread still holds the
  // output pipe and can go on reading it.
  EXPECT_FALSE(rig.speech->prepare(rig.shell).ok());
  rig.speech->end_at_exit();
  // This helper is no longer in the slot when exit comes, so cutting off events has to reach
  // readers of helpers given up earlier, not just the current one.
  rig.launcher.say(rig.helper(), R"({"type":"speech","text":"late words","isFinal":true})");
  rig.launcher.say(rig.helper(), R"({"type":"mic-missing","message":"USB microphone"})");
  // events_named settles the board first, so both late lines have been handled by the time
  // press_log is read below. Swapping the two checks would let the second one pass too early.
  EXPECT_TRUE(rig.events_named("native-speech").empty());
  EXPECT_TRUE(rig.press_log.empty());
}

}  // namespace
}  // namespace qm
