// A child's working folder and its exit code, with the Piper stand-in as the child (it logs its
// current folder and ends with status 2 on a command line it does not take).
#include <gtest/gtest.h>

#include "common/line_reader.h"
#include "platform/process.h"
#include "support/stand_in_piper.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Gives null after recording the failure, since ASSERT macros cannot be used in a function that
// returns a value; callers must check the pointer before using it. The options are taken by value,
// so a test can change its own and launch again.
std::unique_ptr<Child> start(LaunchOptions options) {
  auto launched = system_process_launcher().launch(options);
  EXPECT_TRUE(launched.ok()) << (launched.ok() ? "" : launched.error().message);
  if (!launched) return nullptr;
  return std::move(launched).value();
}

TEST(ChildState, RunsInTheGivenFolderAndReportsItsExitCode) {
  test::TempFolder folder;
  test::StandInPiper piper(folder.path() / "engine");
  const auto elsewhere = folder.path() / "elsewhere";
  fs::create_directories(elsewhere);

  LaunchOptions options;
  options.program = piper.program();
  options.arguments = {"--unknown"};
  // The complaint about the command line is read from this pipe below.
  options.error = StreamMode::Pipe;
  options.working_folder = elsewhere;
  auto child = start(options);
  ASSERT_TRUE(child);
  auto error = child->take_error();
  LineReader lines(*error, 8192);
  // Reading the line before waiting shows that the child has got as far as rejecting its
  // arguments.
  auto said = lines.next();
  ASSERT_TRUE(said.ok() && said->has_value());
  EXPECT_EQ(**said, "unexpected command line: launch [--unknown]");
  ASSERT_TRUE(child->wait().ok());
  // A failed result becomes -1 here, which cannot be mistaken for the expected status.
  EXPECT_EQ(child->exit_code().value_or(-1), 2);
  EXPECT_EQ(child->exit_code().value_or(-1), 2);  // asked again: the same answer
  EXPECT_EQ(piper.logged("cwd"), std::vector<std::string>{elsewhere.string()});

  // Without a folder of its own the child starts in the current folder of the test process.
  options.working_folder.reset();
  options.arguments = {};
  auto here = start(options);
  ASSERT_TRUE(here);
  ASSERT_TRUE(here->wait().ok());
  // Both launches write to the same log, so the last entry belongs to the second child.
  EXPECT_EQ(piper.logged("cwd").back(), fs::current_path().string());
}

TEST(ChildState, ARunningChildHasNoExitCodeAndAnEndedOneHas) {
  test::TempFolder folder;
  test::StandInPiper piper(folder.path() / "engine", "server start: hang\n");
  test::write_bytes(folder.path() / "model.onnx", "model");
  LaunchOptions options;
  options.program = piper.program();
  options.arguments = {"--model",
                       (folder.path() / "model.onnx").string(),
                       "--json-input",
                       "--output_dir",
                       folder.str(),
                       "--length_scale",
                       "1",
                       "--quiet"};
  options.input = StreamMode::Null;
  options.output = StreamMode::Null;
  auto child = start(options);
  ASSERT_TRUE(child);
  // While the child runs, the exit code is a failure rather than some placeholder number.
  EXPECT_FALSE(child->exit_code().ok());
  ASSERT_TRUE(child->terminate().ok());
  // Terminating only asks for the end; waiting makes sure that it has come before the code is
  // read.
  ASSERT_TRUE(child->wait().ok());
#if defined(_WIN32)
  EXPECT_EQ(child->exit_code().value_or(-1), 1);
#else
  // A child ended by a signal reports 128 plus the signal's number, here 137, as shells do.
  EXPECT_EQ(child->exit_code().value_or(-1), 128 + 9);  // SIGKILL
#endif
}

}  // namespace
}  // namespace qm
