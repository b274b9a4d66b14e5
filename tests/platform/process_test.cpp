#include "platform/process.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <span>

#include "common/line_reader.h"
#include "support/stand_in_helper.h"
#include "support/temp_folder.h"

#if !defined(_WIN32)
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#endif

namespace qm {
namespace {

using test::StandInHelper;

// The destructor body ends the child before the members go, and members are destroyed in reverse
// order. So the folder, declared first, is removed last, after the pipes and the helper that lives
// in it.
struct Launched {
  test::TempFolder folder;
  std::unique_ptr<StandInHelper> helper;
  std::unique_ptr<Child> child;
  std::unique_ptr<ByteSource> output;

  explicit Launched(const std::string& script, LaunchOptions options = {}) {
    helper = std::make_unique<StandInHelper>(folder.path(), script);
    options.program = helper->program();
    auto started = system_process_launcher().launch(options);
    EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error().message);
    // EXPECT_TRUE does not leave the constructor. After a failed launch child and output stay
    // null, so a test must check child before using either.
    if (!started) return;
    child = std::move(started).value();
    output = child->take_output();
  }
  ~Launched() {
    // terminate() comes before wait() because a script that hangs would make wait() block for
    // good. Tests that have already waited come through here again, so both results are ignored.
    if (child) {
      (void)child->terminate();
      (void)child->wait();
    }
  }
};

// Blocks until the stream ends, so it suits only scripts that end by themselves. A read error also
// ends the list, and the lines read before it are kept.
std::vector<std::string> all_lines(ByteSource& source) {
  LineReader reader(source, 64);
  std::vector<std::string> lines;
  for (;;) {
    auto line = reader.next();
    if (!line.ok() || !line->has_value()) return lines;
    lines.push_back(**line);
  }
}

// An error and the end of the stream both come back as nullopt, so a test that expects nullopt
// accepts either.
std::optional<std::string> next_line(LineReader& reader) {
  auto line = reader.next();
  if (!line.ok()) return std::nullopt;
  return *line;
}

TEST(Process, TalksOverPipesLineByLineAndEndsWhenItsInputEnds) {
  Launched run(
      "at start\n say ready\n"
      "on hello\n say got hello\n say-crlf second\n");
  ASSERT_TRUE(run.child);
  LineReader reader(*run.output, 8192);
  EXPECT_EQ(next_line(reader), "ready");
  ASSERT_TRUE(run.child->write_line("hello").ok());
  EXPECT_EQ(next_line(reader), "got hello");
  // The child sends this line with say-crlf, yet no carriage return may reach the caller.
  EXPECT_EQ(next_line(reader), "second");

  // The script has no quit, so closing the input is what ends the child. Without it the next read
  // and wait() would block.
  run.child->close_input();
  EXPECT_FALSE(run.child->has_input());
  EXPECT_EQ(next_line(reader), std::nullopt);
  ASSERT_TRUE(run.child->wait().ok());
  // The fallback is the opposite of the expected answer, here and in the other has_ended() checks,
  // so a failed query fails the test too.
  EXPECT_EQ(run.child->has_ended().value_or(false), true);
  EXPECT_EQ(run.helper->received(), std::vector<std::string>{"hello"});
}

TEST(Process, PassesArgumentsUnchanged) {
  LaunchOptions options;
  // On Windows the arguments travel as one command line, where spaces, quotes, a trailing
  // backslash and an empty argument are what wrong quoting would change.
  options.arguments = {"--list-devices", "two words", "a \"quoted\" word", "back\\slash\\", ""};
  Launched run("at list-devices\n say listed\n", options);
  ASSERT_TRUE(run.child);
  EXPECT_EQ(all_lines(*run.output), std::vector<std::string>{"listed"});
  ASSERT_TRUE(run.child->wait().ok());
  // The log puts brackets around each argument, so its borders show and the empty last one appears
  // as [].
  EXPECT_EQ(run.helper->log().at(0),
            "launch [--list-devices] [two words] [a \"quoted\" word] [back\\slash\\] []");
}

TEST(Process, ANullInputEndsAtOnceAndANullOutputIsNotOffered) {
  LaunchOptions options;
  // With a null input the child meets the end of its input without the test closing anything, so
  // "at eof" runs by itself.
  options.input = StreamMode::Null;
  Launched run("at eof\n say input ended\n quit 0\n", options);
  ASSERT_TRUE(run.child);
  EXPECT_FALSE(run.child->has_input());
  EXPECT_FALSE(run.child->write_line("start").ok());
  EXPECT_EQ(all_lines(*run.output), std::vector<std::string>{"input ended"});
  EXPECT_EQ(run.child->take_output(), nullptr);  // taken once only
  EXPECT_EQ(run.child->take_error(), nullptr);   // not piped

  LaunchOptions silent;
  silent.output = StreamMode::Null;
  Launched quiet("at start\n say nobody hears this\n", silent);
  ASSERT_TRUE(quiet.child);
  EXPECT_EQ(quiet.output, nullptr);
}

TEST(Process, PipesTheErrorStreamWhenAsked) {
  LaunchOptions options;
  options.error = StreamMode::Pipe;
  Launched run("at start\n warn trouble\n say fine\n quit 0\n", options);
  ASSERT_TRUE(run.child);
  auto error = run.child->take_error();
  ASSERT_NE(error, nullptr);
  // The error stream is read to its end before the output is touched. That works because the child
  // writes one short line to the output, which fits in the pipe; a child blocked on a full output
  // pipe would never end its error stream.
  EXPECT_EQ(all_lines(*error), std::vector<std::string>{"trouble"});
  EXPECT_EQ(all_lines(*run.output), std::vector<std::string>{"fine"});
}

// What read_within gives until a line feed: the bytes, or "<none>" when nothing came in time
// and "<end>" at the end of the stream.
std::string read_within_line(ByteSource& source, std::chrono::milliseconds limit) {
  std::string text;
  std::array<char, 64> buffer{};
  // The limit applies to each read, not to the whole line, and the text may arrive in pieces: "on"
  // and then "e\n" give "one\n". Only the last byte is checked, so two lines that arrive in one
  // read come back together.
  while (text.empty() || text.back() != '\n') {
    const auto got = source.read_within(std::span<char>(buffer), limit);
    if (!got) return "<failed: " + got.error().message + ">";
    if (!*got) return text + "<none>";
    if (**got == 0) return text + "<end>";
    text.append(buffer.data(), **got);
  }
  return text;
}

TEST(Process, ReadingWithATimeLimitTakesWhatIsThereAndTellsNothingFromTheEnd) {
  Launched run("at start\n say one\nat eof\n say input ended\n quit 0\n");
  ASSERT_TRUE(run.child);
  const auto wait = std::chrono::milliseconds(10000);  // only a broken test waits that long
  EXPECT_EQ(read_within_line(*run.output, wait), "one\n");
  // The child waits for its input: nothing is there.
  EXPECT_EQ(read_within_line(*run.output, std::chrono::milliseconds(0)), "<none>");
  // A limit of zero only looks, while 30 ms really waits. Both must report nothing rather than the
  // end, because the child still holds its end of the pipe.
  EXPECT_EQ(read_within_line(*run.output, std::chrono::milliseconds(30)), "<none>");
  run.child->close_input();
  EXPECT_EQ(read_within_line(*run.output, wait), "input ended\n");
  EXPECT_EQ(read_within_line(*run.output, wait), "<end>");
}

TEST(Process, AMissingProgramIsRefusedWithTheSystemsText) {
  test::TempFolder folder;
  LaunchOptions options;
  options.program = folder.path() / "nothing-here";
  auto started = system_process_launcher().launch(options);
  ASSERT_FALSE(started.ok());
  const std::string text = started.error().message;
  // Error 2 means "file not found" both as errno on POSIX and as a Windows error code, so one
  // suffix serves both systems.
  EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
  // The message must be longer than the suffix alone, which shows that the system's own text
  // stands before it.
  EXPECT_GT(text.size(), std::string(" (os error 2)").size()) << text;
}

TEST(Process, WritingToAChildThatEndedFailsWithoutEndingThisProgram) {
  Launched run("at start\n say bye\n quit 0\n");
  ASSERT_TRUE(run.child);
  EXPECT_EQ(all_lines(*run.output), std::vector<std::string>{"bye"});
  // The child must be gone before the write. While its reading end is open, a short line would fit
  // in the pipe and the write would succeed.
  ASSERT_TRUE(run.child->wait().ok());
  // On POSIX a write to a pipe without a reader raises SIGPIPE, which by default ends the process.
  // Reaching the next line is therefore part of the test.
  const auto wrote = run.child->write_line("start");
  ASSERT_FALSE(wrote.ok());
  EXPECT_FALSE(wrote.error().message.empty());
  EXPECT_TRUE(run.child->has_input());  // the pipe is still ours to close
}

TEST(Process, TerminateEndsAChildThatIgnoresItsInput) {
  Launched run("at start\n say ready\n hang\n");
  ASSERT_TRUE(run.child);
  LineReader reader(*run.output, 8192);
  // Once this line is here, the child runs its script and goes on to hang, so the next check meets
  // a living process.
  EXPECT_EQ(next_line(reader), "ready");
  EXPECT_EQ(run.child->has_ended().value_or(true), false);
  ASSERT_TRUE(run.child->terminate().ok());
  ASSERT_TRUE(run.child->wait().ok());
  EXPECT_EQ(run.child->has_ended().value_or(false), true);
  EXPECT_EQ(next_line(reader), std::nullopt);
  EXPECT_TRUE(run.child->terminate().ok());  // ending an ended child is no error
}

TEST(Process, AChildsPipesAreNotInheritedByAnotherChild) {
  // The first child ends while the second, started later, still runs: the first child's output
  // must end now, which it would not if the second held a copy of that pipe.
  Launched first("at start\n say ready\non quit\n quit 0\n");
  ASSERT_TRUE(first.child);
  Launched second("at start\n hang\n");
  ASSERT_TRUE(second.child);
  LineReader reader(*first.output, 8192);
  EXPECT_EQ(next_line(reader), "ready");
  ASSERT_TRUE(first.child->write_line("quit").ok());
  // The read runs on its own thread because it would block for good if the second child held a
  // copy of the pipe.
  auto end = std::async(std::launch::async, [&reader] { return next_line(reader); });
  if (end.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    (void)second.child->terminate();  // lets the read end, so that the test can end
    FAIL() << "the first child's output did not end while the second child ran";
  }
  EXPECT_EQ(end.get(), std::nullopt);
  // The second child must still be running; had it ended, its copies would be closed too and the
  // test would prove nothing.
  EXPECT_EQ(second.child->has_ended().value_or(true), false);
}

TEST(Process, AWriteToAChildThatStopsReadingIsGivenUpInTime) {
  LaunchOptions options;
  // 200 ms is far below the 20 s this test allows, so a write that takes the full 20 s was not
  // given up by this limit.
  options.write_limit = std::chrono::milliseconds(200);
  Launched run("at start\n say ready\n hang\n", options);
  ASSERT_TRUE(run.child);
  LineReader reader(*run.output, 8192);
  EXPECT_EQ(next_line(reader), "ready");
  ASSERT_TRUE(run.child->write_line("a line that the pipe holds").ok());
  // Far more than a pipe holds, to a child that reads nothing.
  auto write = std::async(std::launch::async,
                          [&run] { return run.child->write_line(std::string(4 << 20, 'x')); });
  if (write.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    (void)run.child->terminate();  // lets the write fail, so that the test can end
    FAIL() << "the write was not given up";
  }
  // 4 << 20 is 4,194,304 bytes, while a Linux pipe holds 65,536 by default. The write therefore
  // stalls with part of the line already sent.
  const auto wrote = write.get();
  ASSERT_FALSE(wrote.ok());
  EXPECT_FALSE(wrote.error().message.empty());
  EXPECT_FALSE(run.child->has_input());  // the child would read the rest of a broken line
  EXPECT_FALSE(run.child->write_line("start").ok());
  EXPECT_EQ(run.child->has_ended().value_or(true), false);  // given up, not ended
}

TEST(Process, ProgramFolderHoldsThisProgram) {
  const auto folder = program_folder();
  ASSERT_TRUE(folder.has_value());
#if defined(_WIN32)
  // The running test program is itself the file to look for, so the check does not depend on the
  // working directory.
  EXPECT_TRUE(std::filesystem::is_regular_file(*folder / "process_test.exe"));
#else
  EXPECT_TRUE(std::filesystem::is_regular_file(*folder / "process_test"));
#endif
}

#if !defined(_WIN32)

// The stand-in's process id, from its log.
pid_t logged_pid(const StandInHelper& helper) {
  // Gives 0 when no pid line was logged. Callers must rule that out before they signal the
  // process, because kill(0, ...) would hit the test's own process group.
  for (const auto& line : helper.log()) {
    // "pid " has four characters, so "pid 4711" gives 4711.
    if (line.rfind("pid ", 0) == 0) return static_cast<pid_t>(std::stol(line.substr(4)));
  }
  return 0;
}

// Waits for the process to end, with a bound, by watching a process descriptor (no polling).
bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
  // A process descriptor also works for a process that is not a child of this one, which waitpid
  // cannot wait for. ESRCH means the process is already gone and counts as ended; another failure
  // counts as not ended.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd watch{fd, POLLIN, 0};
  // The descriptor becomes readable when the process ends, so 1 means ended, 0 means the time ran
  // out and -1 means poll failed.
  const int ready = ::poll(&watch, 1, static_cast<int>(limit.count()));
  ::close(fd);
  return ready == 1;
}

bool is_running(pid_t pid) {
  // The fields are split at white space, so the state is the third word as long as the program's
  // name has no space: "4711 (helper) S" gives S.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, name, state;
  if (!(stat >> pid_text >> name >> state)) return false;
  // A process that has ended keeps its entry as a zombie (Z) until its parent collects it, so
  // finding the file is not enough.
  return state != "Z" && state != "X";
}

TEST(Process, AChildGetsNoOtherDescriptorOfThisProgram) {
  // A pipe opened without close-on-exec: if the child held a copy of its writing end, reading it
  // here would not end when this program closes its own copy.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  Launched run("at start\n say ready\n hang\n");
  ASSERT_TRUE(run.child);
  LineReader reader(*run.output, 8192);
  EXPECT_EQ(next_line(reader), "ready");
  ::close(ends[1]);
  auto end = std::async(std::launch::async, [fd = ends[0]] {
    char byte;
    return ::read(fd, &byte, 1);
  });
  if (end.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    (void)run.child->terminate();
    FAIL() << "the child holds a descriptor it was not given";
  }
  // read() gives 0 only when no writing end is left open; nothing was ever written to this pipe.
  EXPECT_EQ(end.get(), 0);
  ::close(ends[0]);
}

// The mode is passed on as an argument. Test names may not contain its dashes, so name supplies
// the suffix, and PrintTo shows the mode where a failing case is reported.
struct OrphanCase {
  const char* mode;
  bool expect_ended;
  const char* name;
  friend void PrintTo(const OrphanCase& c, std::ostream* out) { *out << c.mode; }
};

class ChildOfEndedProgram : public ::testing::TestWithParam<OrphanCase> {};

TEST_P(ChildOfEndedProgram, EndsWithItsParentOnlyWhenAsked) {
  test::TempFolder folder;
  StandInHelper helper(folder.path(), "at start\n say ready\n hang\n");
  LaunchOptions parent_options;
  parent_options.program = QM_LAUNCH_THEN_EXIT;
  parent_options.arguments = {helper.program().string(), GetParam().mode};
  parent_options.output = StreamMode::Null;
  auto parent = system_process_launcher().launch(parent_options);
  ASSERT_TRUE(parent.ok());
  ASSERT_TRUE(parent.value()->wait().ok());

  const pid_t orphan = logged_pid(helper);
  ASSERT_GT(orphan, 0);
  if (GetParam().expect_ended) {
    EXPECT_TRUE(ends_within(orphan, std::chrono::seconds(20)));
  } else {
    // This orphan hangs and has no Launched to end it, so the test kills it after the check.
    EXPECT_TRUE(is_running(orphan));
    ::kill(orphan, SIGKILL);
  }
}

class ChildOfSignalledProgram : public ::testing::TestWithParam<int> {};

TEST_P(ChildOfSignalledProgram, EndsWhenTheSignalEndsItsParent) {
  test::TempFolder folder;
  StandInHelper helper(folder.path(), "at start\n say ready\n hang\n");
  LaunchOptions parent_options;
  parent_options.program = QM_LAUNCH_THEN_EXIT;
  parent_options.arguments = {helper.program().string(), "ends-with-program", "wait-for-signal"};
  auto launched = system_process_launcher().launch(parent_options);
  ASSERT_TRUE(launched.ok());
  auto parent = std::move(launched).value();
  auto output = parent->take_output();
  LineReader reader(*output, 256);
  const auto ready = next_line(reader);
  ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << ready.value_or("<none>");
  // The parent reports its own id: "ready " has six characters, so "ready 4711" gives 4711.
  const pid_t parent_pid = static_cast<pid_t>(std::stol(ready->substr(6)));
  const pid_t orphan = logged_pid(helper);
  ASSERT_GT(orphan, 0);

  ASSERT_EQ(::kill(parent_pid, GetParam()), 0);
  // WNOWAIT reads how the parent ended but leaves it uncollected, so the wait() of the Child
  // object below still finds its process.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(parent_pid), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(info.si_code, CLD_KILLED);  // it still ends by the signal, as it would have
  EXPECT_EQ(info.si_status, GetParam());
  ASSERT_TRUE(parent->wait().ok());
  const bool ended = ends_within(orphan, std::chrono::seconds(20));
  EXPECT_TRUE(ended);
  // The orphan hangs by its script, so if it outlived its parent it would stay behind after the
  // test.
  if (!ended) ::kill(orphan, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Signals, ChildOfSignalledProgram, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                           // Only SIGTERM and SIGINT are in the list, so whatever is not SIGTERM
                           // is named Int.
                           return std::string(info.param == SIGTERM ? "Term" : "Int");
                         });

INSTANTIATE_TEST_SUITE_P(Modes, ChildOfEndedProgram,
                         ::testing::Values(OrphanCase{"ends-with-program", true, "Ends"},
                                           OrphanCase{"outlives-program", false, "Outlives"}),
                         [](const auto& info) { return std::string(info.param.name); });

#endif

}  // namespace
}  // namespace qm
