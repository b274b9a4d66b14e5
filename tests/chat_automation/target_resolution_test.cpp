// Recognising the chat apps and resolving a command's target.
#include <gtest/gtest.h>

#include "chat_automation/chat_builders.h"
#include "chat_automation/chat_fixture.h"
#include "chat_automation/command_frame.h"
#include "chat_automation/target_resolution.h"

namespace qm::test {
namespace {

using chat::TargetKind;

// Each test builds a fake desk from JSON and turns the outcome of one resolution into a single
// string: the chosen kind and window handle, or the sentence the user would get. One comparison
// therefore checks both which window was taken and how it was classified.
class ResolveTest : public ChatTest {
 protected:
  // "Kind window-id" or the sentence.
  std::string resolve(const std::optional<std::string>& target) {
    // A client that cannot start and a target that cannot be resolved both come out as the error
    // of this one result, so the tests see either message through the same path.
    const auto resolved = chat::with_client(system(), [&](chat::Chat& c) -> Result<std::string> {
      const auto r = chat::resolve_target(c, target);
      if (!r) return r.error();
      // A window that gives no handle shows up as 0, which no window in these tests uses.
      const auto handle = r->window->native_window_handle().value_or(0);
      return std::string(chat::display_name(r->kind)) + " " + std::to_string(handle);
    });
    return resolved ? *resolved : resolved.error().message;
  }

  // Process 31 is an unrelated program. Process 41 has Claude's file name in a folder that must
  // not count as Claude, so it stands for a look-alike.
  Json processes = Json::array({process(7, kClaudeImage), process(11, kChatGptImage),
                                process(21, "C:\\Tools\\Antigravity\\Antigravity.exe"),
                                process(31, "C:\\Windows\\notepad.exe"),
                                process(41, "C:\\Tools\\fake\\claude.exe")});
};

TEST_F(ResolveTest, NoAppOpen) {
  load_json({{"processes", processes}, {"windows", {window("n", 501, 31, "Notes")}}});
  EXPECT_EQ(resolve(std::nullopt), "Neither Claude, ChatGPT, Codex, nor Antigravity IDE is open.");
  // The request is logged before any matching, and the failed match adds the number of windows
  // seen. The title list stays empty because "Notes" does not hold the word.
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                "resolve_target requested=None",
                "antigravity matcher failed: enumerated 1 windows, antigravity titles=[]"}));
}

TEST_F(ResolveTest, DefaultOrderSkipsAClaudeWindowWithoutItsPromptAndTakesCodex) {
  // The Claude window has no prompt group, so it is open but not ready. The default order passes
  // over it, while asking for Claude by name reports it. Codex and ChatGPT share one program, and
  // the mode button alone decides which of them window 201 is.
  load_json(
      {{"processes", processes},
       {"windows",
        {window("claude", 101, 7, "Claude"),
         window("gpt", 201, 11, "ChatGPT", {mode_button("Codex"), chatgpt_box("Do anything")})}}});
  EXPECT_EQ(resolve(std::nullopt), "Codex 201");
  EXPECT_EQ(resolve("claude"),
            "The Claude chat app is open, but its message box is not ready yet.");
  EXPECT_EQ(resolve("Codex"), "Codex 201");  // not a target word: the default order
  EXPECT_EQ(resolve("chatgpt"), "ChatGPT is open, but it is showing Codex rather than ChatGPT.");
}

TEST_F(ResolveTest, ClaudeWindowsAreRecognisedByTheirProcess) {
  // The look-alike comes first and has both a fitting name and a prompt, so a match by name alone
  // would return 102. Making claude2 the front window shows that being in front does not change
  // the choice between two ready Claude windows.
  load_json({{"processes", processes},
             {"windows",
              {window("fake", 102, 41, "claude", {prompt_group()}),
               window("claude", 101, 7, "Claude", {prompt_group()}),
               window("claude2", 103, 7, "Claude", {prompt_group()})}},
             {"foreground", "claude2"}});
  EXPECT_EQ(resolve("claude"), "Claude 101");  // the first in search order, not the front one
  // With the look-alike alone, its name still matters: it selects a sentence that explains the
  // mix-up instead of saying that nothing is open.
  load_json({{"processes", processes},
             {"windows", {window("fake", 102, 41, "Claude", {prompt_group()})}}});
  EXPECT_EQ(
      resolve("claude"),
      "A window called Claude is open, but it is not the Claude chat app \u2014 open the Claude "
      "desktop app and try again.");
  load_json({{"processes", processes}, {"windows", Json::array()}});
  EXPECT_EQ(resolve("claude"), "The Claude desktop window is not open.");
}

TEST_F(ResolveTest, ChatGptWindowsAreToldApartByModeAndFront) {
  const Json codex = window("codex", 201, 11, "ChatGPT", {mode_button("Codex")});
  const Json work = window("work", 202, 11, "ChatGPT", {mode_button("ChatGPT Work")});
  // No window is in front yet. A named mode fits exactly one window, but the default order has two
  // ready candidates and takes neither.
  load_json({{"processes", processes}, {"windows", {codex, work}}});
  EXPECT_EQ(resolve("codex"), "Codex 201");
  EXPECT_EQ(resolve("chatgpt"), "ChatGPT 202");
  EXPECT_EQ(resolve(std::nullopt), "Neither Claude, ChatGPT, Codex, nor Antigravity IDE is open.");
  EXPECT_EQ(resolve("current"),
            "The current window is not Claude, ChatGPT, Codex, or Antigravity IDE.");
  // Once 202 is in front, the same default request has an answer.
  desk().set_foreground("work");
  EXPECT_EQ(resolve(std::nullopt), "ChatGPT 202");
  EXPECT_EQ(resolve("current"), "ChatGPT 202");

  const Json codex2 = window("codex2", 203, 11, "ChatGPT", {mode_button("Codex")});
  // Now both windows show Codex, so the mode no longer separates them. The result is an error
  // rather than the first window in the list, unlike the rule for Claude.
  load_json({{"processes", processes}, {"windows", {codex, codex2}}});
  EXPECT_EQ(
      resolve("codex"),
      "More than one ChatGPT window is ready. Bring the one you want to the front and try again.");
}

TEST_F(ResolveTest, ChatGptModeMustBeConfirmedByOneLiveSwitchButton) {
  // Window a has only a disabled switch button, and window b has two live ones that contradict
  // each other. Neither state confirms a mode, so no window may be taken as Codex.
  Json disabled = mode_button("Codex");
  disabled["enabled"] = false;
  load_json({{"processes", processes},
             {"windows",
              {window("a", 201, 11, "ChatGPT", {disabled}),
               window("b", 202, 11, "ChatGPT", {mode_button("Codex"), mode_button("ChatGPT")})}},
             {"foreground", "a"}});
  EXPECT_EQ(resolve("codex"),
            "ChatGPT is open, but the Codex mode and message box are not ready yet.");
  // Window a is in front and belongs to ChatGPT, so this request gets past the check of the
  // program and fails only at the mode.
  EXPECT_EQ(resolve("current"),
            "ChatGPT is open, but its current Codex or ChatGPT mode could not be confirmed.");
}

TEST_F(ResolveTest, ChatGptProcessFileNameIsComparedWithAsciiCaseFolded) {
  // The window belongs to process 12, whose file name merely begins with the expected one. The
  // whole name has to match, so its Codex button does not help.
  load_json(
      {{"processes", {process(11, "C:\\X\\ChatGPT.EXE"), process(12, "C:\\X\\chatgpt.exe.bak")}},
       {"windows", {window("a", 201, 12, "ChatGPT", {mode_button("Codex")})}}});
  EXPECT_EQ(resolve("codex"), "The ChatGPT desktop app is not open.");
  load_json({{"processes", {process(11, "C:\\X\\ChatGPT.EXE")}},
             {"windows", {window("a", 201, 11, "ChatGPT", {mode_button("Codex")})}}});
  EXPECT_EQ(resolve("codex"), "Codex 201");
  // Here the window list is empty and the sentence speaks of the window. In the first case a
  // window existed but belonged to another program, and the sentence speaks of the app.
  load_json({{"processes", processes}, {"windows", Json::array()}});
  EXPECT_EQ(resolve("chatgpt"), "The ChatGPT desktop window is not open.");
}

TEST_F(ResolveTest, AntigravityByWindowNameOrProcessPath) {
  // Window 401 qualifies by its title although its process is Notepad, and 402 by its process path
  // although its title says nothing. The first load holds both, the second shows that the path is
  // enough alone.
  load_json(
      {{"processes", processes},
       {"windows",
        {window("a", 401, 31, "main.rs - Antigravity IDE"), window("b", 402, 21, "untitled")}}});
  EXPECT_EQ(resolve("antigravity"), "Antigravity 401");
  load_json({{"processes", processes}, {"windows", {window("b", 402, 21, "untitled")}}});
  EXPECT_EQ(resolve("antigravity"), "Antigravity 402");
  // The bare word in a title is not enough for a match, but the log lists such a title as a near
  // miss. The dotted capital İ is not an ASCII letter, so the second title does not count as
  // holding the word and is only part of the count of 2.
  load_json({{"processes", processes},
             {"windows",
              {window("a", 401, 31, "antigravity notes"), window("c", 403, 31, "ANTİGRAVITY")}}});
  EXPECT_EQ(resolve("antigravity"), "The Antigravity IDE window is not open.");
  EXPECT_EQ(log_lines().back(),
            "antigravity matcher failed: enumerated 2 windows, antigravity titles=[\"antigravity "
            "notes\"]");
}

TEST_F(ResolveTest, FocusedAndCurrentFollowTheForegroundProcess) {
  // Notepad is in front and has an edit field, so "focused" accepts it as a plain typing target,
  // while "current" accepts only the chat apps.
  load_json(
      {{"processes",
        {process(31, "C:\\Windows\\notepad.exe"), process(51, "C:\\Apps\\OpenAI\\Helper.exe"),
         process(11, kChatGptImage)}},
       {"windows",
        {window("n", 501, 31, "Notes", {element("Edit", "Text")}), window("o", 502, 51, "Helper"),
         window("gpt", 201, 11, "ChatGPT", {mode_button("ChatGPT")})}},
       {"foreground", "n"}});
  EXPECT_EQ(resolve("focused"), "Focused 501");
  EXPECT_EQ(resolve("current"),
            "The current window is not Claude, ChatGPT, Codex, or Antigravity IDE.");
  desk().set_foreground("o");  // a path holding "OpenAI" resolves through the ChatGPT rules
  // The front window is 502, yet the answer is 201: the path only selects the ChatGPT rules, which
  // then look for a ChatGPT window of their own.
  EXPECT_EQ(resolve("current"), "ChatGPT 201");
  EXPECT_EQ(resolve("focused"), "ChatGPT 201");
}

TEST_F(ResolveTest, FocusedNeedsTheFrontWindowAmongTheWindows) {
  // A window exists but none is in front, which gives a different sentence from having no windows
  // at all.
  load_json({{"processes", processes}, {"windows", {window("n", 501, 31, "Notes")}}});
  EXPECT_EQ(resolve("focused"), "The focused window could not be found.");
  load_json({{"processes", processes}, {"windows", Json::array()}});
  EXPECT_EQ(resolve("focused"), "No windows are available for focused targeting.");
}

TEST_F(ResolveTest, DebugLogWritesTheTargetInDebugForm) {
  load_json({{"processes", processes}, {"windows", {window("n", 501, 31, "Notes")}}});
  (void)resolve("say \"hi\"\\");
  EXPECT_EQ(log_lines().front(), "resolve_target requested=Some(\"say \\\"hi\\\"\\\\\")");
}

// The files of the portable tests, with a record of where each append went.
class RecordingFiles final : public Files {
 public:
  Result<FileTail> read_tail(const std::filesystem::path& path,
                             std::uint64_t max_bytes) const override {
    return files_.read_tail(path, max_bytes);
  }
  Status write_whole(const std::filesystem::path& path, std::string_view bytes) const override {
    return files_.write_whole(path, bytes);
  }
  Status append(const std::filesystem::path& path, std::string_view bytes) const override {
    // The path is recorded before the append is passed on, so an attempt that fails would be seen
    // as well.
    appended.push_back(path);
    return files_.append(path, bytes);
  }
  Result<std::unique_ptr<CreatedFile>> create_fresh(
      const std::filesystem::path& path) const override {
    return files_.create_fresh(path);
  }
  Status make_own_folder(const std::filesystem::path& path) const override {
    return files_.make_own_folder(path);
  }
  Result<std::filesystem::path> resolve_path(const std::filesystem::path& path) const override {
    return files_.resolve_path(path);
  }
  std::string describe_error(const std::error_code& error) const override {
    return files_.describe_error(error);
  }
  // Mutable because append is const in the interface but has to leave its record here.
  mutable std::vector<std::filesystem::path> appended;

 private:
  PortableFiles files_;
};

// With no temporary folder the line is dropped, not written to some other folder.
TEST(DebugLog, DropsTheLineWhenThereIsNoTemporaryFolder) {
  TempFolder temp;
  FakeEnv env;
  env.set("TMPDIR", temp.str());
  RecordingFiles files;
  const chat::DebugLog log(env, files);
  // This write shows that the log works with a temporary folder; without it, the empty record
  // further down would prove nothing.
  log.write("resolve_target requested=None");
  EXPECT_EQ(files.appended,
            std::vector<std::filesystem::path>{temp.path() / "vessimoran-companion-debug.log"});
  EXPECT_EQ(read_bytes(temp.path() / "vessimoran-companion-debug.log"),
            "resolve_target requested=None\n");

  files.appended.clear();
  // The same log object is used after the environment has changed, so it must look the folder up
  // again instead of keeping the one from its construction.
  env.report_no_temp_dir();
  EXPECT_FALSE(log.path());
  log.write("resolve_target requested=None");
  EXPECT_TRUE(files.appended.empty());
}

TEST_F(ResolveTest, ClientThatCannotStart) {
  load_json({{"windows", Json::array()}, {"startFails", true}});
  EXPECT_EQ(resolve(std::nullopt), "Windows accessibility could not start.");
}

}  // namespace
}  // namespace qm::test
