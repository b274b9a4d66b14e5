// The built programs under Windows: quillomead.exe's start-up without a WebView2 runtime and
// beside a running copy, and quillomead-driver.exe with a data folder outside ASCII.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/win32/system/wide.h"
#include "support/win32_child_process.h"

namespace qm {
namespace {

using test::Win32ChildProcess;

// Resolved once, on first use, from the test's own folder, so the result does not depend on the
// working directory.
const std::filesystem::path& program() {
  static const auto path =
      std::filesystem::weakly_canonical(test::own_folder() / QM_TO_PROGRAM / L"quillomead.exe");
  return path;
}

// A fresh folder under the temporary folder, with a name outside ASCII.
class ScratchFolder {
 public:
  // The process id keeps test runs at the same time apart. Ids are reused, though, so a folder
  // left by an earlier run is removed first.
  explicit ScratchFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    path_ = std::filesystem::path(temp) / (name + L" " + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  // Uses the form that reports errors through a code, since an exception must not leave a
  // destructor. If a file is still in use, the folder may stay behind.
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// quillomead.exe copied into a folder of its own, with or without the stand-in loader.
std::filesystem::path install(const ScratchFolder& folder, bool with_stand_in_loader) {
  // The copy gets a folder of its own so that the test decides whether a loader lies beside it.
  // The folder must not hold the program yet, because the copy does not overwrite.
  const auto exe = folder.path() / L"quillomead.exe";
  std::filesystem::copy_file(program(), exe);
  if (with_stand_in_loader) {
    std::filesystem::copy_file(test::own_folder() / L"stand-in" / L"WebView2Loader.dll",
                               folder.path() / L"WebView2Loader.dll");
  }
  return exe;
}

// Text-mode streams end lines in CR LF on Windows.
std::string lines_of(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Only names the folder and does not create it, so finding it later shows that the program wrote
// something.
std::map<std::wstring, std::wstring> data_folder_in(const ScratchFolder& folder) {
  return {{L"LOCALAPPDATA", (folder.path() / L"data").wstring()}};
}

TEST(Program, WithoutAWebView2RuntimeItEndsWith101AndSaysWhy) {
  ScratchFolder folder(L"qm-program-\u00e9\u2713");
  // With the loader in place, start-up gets past loading it and fails at the runtime instead,
  // which gives a different message from the next test.
  const auto exe = install(folder, true);
  Win32ChildProcess run(exe, {}, {.environment = data_folder_in(folder)});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.wait_exit(60'000), 101u);
  EXPECT_EQ(lines_of(run.err()),
            "error while building the voice companion: The Microsoft Edge WebView2 runtime could "
            "not be started (0x80070002).\n");
}

TEST(Program, WithoutTheLoaderItEndsWith101AndSaysWhy) {
  ScratchFolder folder(L"qm-program-no-loader");
  // No loader is copied, so start-up stops one step earlier and the message names the missing
  // library and the Windows error.
  const auto exe = install(folder, false);
  Win32ChildProcess run(exe, {}, {.environment = data_folder_in(folder)});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.wait_exit(60'000), 101u);
  EXPECT_EQ(lines_of(run.err()),
            "error while building the voice companion: The WebView2 loader (WebView2Loader.dll) "
            "could not be loaded from the program's folder (Windows error 126).\n");
}

// Waits the program's full 6 seconds for the running copy.
TEST(Program, ASecondCopyGivesWayToTheRunningOneAndEndsWith0) {
  ScratchFolder folder(L"qm-program-second");
  const auto exe = install(folder, true);
  // The helper plays the running copy by holding the name. Its input stays open for the whole
  // test, and it is declared first so that it outlives the second process.
  Win32ChildProcess first(test::own_folder() / L"win32_test_helper.exe",
                          {L"hold", L"Local\\Vessimoran.Quillomead.OneCopy"},
                          {.keep_stdin_open = true});
  // The second copy may start only after this line; otherwise it could take the name itself and
  // would have nobody to give way to.
  ASSERT_TRUE(first.wait_for_line("held First", 20'000)) << first.err();
  // Read before the process is created, so the measured time includes its start-up and can only be
  // longer than the wait itself.
  const ULONGLONG started = GetTickCount64();
  Win32ChildProcess second(exe, {}, {.environment = data_folder_in(folder)});
  const auto code = second.wait_exit(60'000);
  const ULONGLONG waited = GetTickCount64() - started;
  EXPECT_EQ(code, 0u);
  // The tick count moves in steps of several milliseconds, so the limit lies 100 ms below the full
  // 6 seconds.
  EXPECT_GE(waited, 5900u);
  EXPECT_EQ(second.err(), "") << "it gives way silently";
  EXPECT_FALSE(std::filesystem::exists(folder.path() / L"data")) << "and writes nothing";
}

TEST(Driver, AnswersCommandsAndWritesThePressLogUnderANonAsciiDataFolder) {
  ScratchFolder folder(L"qm-driver-\u00dcn\u00efc\u00f8d\u00e9 \u2713");
  const auto driver = std::filesystem::weakly_canonical(test::own_folder() / QM_TO_DRIVER /
                                                        L"quillomead-driver.exe");
  Win32ChildProcess run(driver, {},
                        {.environment = data_folder_in(folder), .keep_stdin_open = true});
  ASSERT_TRUE(run.started());
  // All six commands are sent at once and must be answered in order. The text is spelled in UTF-8
  // bytes, so it does not depend on how this source is encoded.
  run.write_stdin(
      "{\"id\":1,\"cmd\":\"press_log\",\"args\":{\"text\":\"h\xc3\xa9llo \xe2\x9c\x93\"}}\n"
      "{\"id\":2,\"cmd\":\"keep_on_top_state\"}\n"
      "{\"id\":3,\"cmd\":\"set_keep_on_top\",\"args\":{\"enabled\":false}}\n"
      "{\"id\":4,\"cmd\":\"keep_on_top_state\"}\n"
      "{\"id\":5,\"cmd\":\"show_bar_without_focus\"}\n"
      "{\"id\":6,\"cmd\":\"installed_piper_voices\"}\n");
  // The end of the input tells the driver that no more commands follow, so it has to come before
  // the wait for its exit.
  run.close_stdin();
  ASSERT_EQ(run.wait_exit(60'000), 0u);
  // Replies 2 and 4 differ only in "enabled", which starts as true and is switched off by command
  // 3. The unknown command gets an error as its reply, and the driver still ends with 0.
  const std::string expected =
      "{\"id\":1,\"ok\":true,\"value\":null}\n"
      "{\"id\":2,\"ok\":true,\"value\":{\"enabled\":true,\"topmost\":false,\"covered\":false,"
      "\"reasserts\":0}}\n"
      "{\"id\":3,\"ok\":true,\"value\":null}\n"
      "{\"id\":4,\"ok\":true,\"value\":{\"enabled\":false,\"topmost\":false,\"covered\":false,"
      "\"reasserts\":0}}\n"
      "{\"id\":5,\"ok\":true,\"value\":null}\n"
      "{\"id\":6,\"ok\":false,\"error\":\"Command installed_piper_voices not found\"}\n";
  EXPECT_EQ(lines_of(run.out()), expected);
  // Read in binary so that the CR LF at the end of the line is checked as written, unlike the
  // output above, from which carriage returns are removed.
  std::ifstream log(folder.path() / L"data" / L"Quillomead" / L"press-log.txt", std::ios::binary);
  ASSERT_TRUE(log.is_open());
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(" h\xc3\xa9llo \xe2\x9c\x93\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace qm
