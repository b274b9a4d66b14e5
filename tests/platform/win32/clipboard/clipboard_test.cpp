/*
 * Writes and reads text on the real Windows clipboard and checks the cases where there is none to
 * give. Text must come back unchanged, an emptied clipboard gives no value, and a clipboard held
 * by another thread gives an error. The clipboard is shared by the whole desktop session, so each
 * test first puts it into the state it needs.
 */
#include "platform/win32/clipboard/clipboard_win32.h"

#include <gtest/gtest.h>

namespace qm::win32 {
namespace {

TEST(Win32Clipboard, TextGoesOnAndComesBackWhole) {
  // The first text has a character outside the 16-bit range, which takes two UTF-16 units. The
  // empty text must come back as an empty string, not as no text.
  for (const std::string text : {"Ünïcødé ✓ \xf0\x9f\x8e\x99", "", "line one\r\nline two"}) {
    ASSERT_TRUE(write_clipboard_text(nullptr, text).ok());
    const auto read = read_clipboard_text(nullptr);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), std::optional<std::string>(text));
  }
}

TEST(Win32Clipboard, AnEmptiedClipboardHoldsNoText) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  // This removes every format, so the read succeeds with nullopt, unlike after writing "".
  EmptyClipboard();
  CloseClipboard();
  const auto read = read_clipboard_text(nullptr);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), std::nullopt);
}

TEST(Win32Clipboard, ABlockIsReadToItsFirstNulAndNeverPastItsEnd) {
  // Another program may put text on the clipboard that does not end in a NUL.
  const wchar_t units[] = {L'a', L'b', L'c', L'\0', L'd', L'e'};
  // The size is in bytes and a unit takes two: 6 bytes end right after c with no NUL to stop at,
  // and 5 bytes hold two whole units, "ab".
  struct Case {
    std::size_t bytes;
    std::wstring_view text;
  } const cases[] = {
      {sizeof(units), L"abc"},
      {3 * sizeof(wchar_t), L"abc"},
      {2 * sizeof(wchar_t), L"ab"},
      {2 * sizeof(wchar_t) + 1, L"ab"},  // half a unit is no unit
      {0, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(clipboard_block_text(units, c.bytes), c.text) << c.bytes;
}

TEST(Win32Clipboard, AClipboardKeptOpenElsewhereIsReportedBusy) {
  // Windows lets one thread at a time open the clipboard; hold it on another thread.
  HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Pair {
    HANDLE opened;
    HANDLE release;
  } pair{opened, release};
  HANDLE holder = CreateThread(
      nullptr, 0,
      [](LPVOID arg) -> DWORD {
        auto* p = static_cast<Pair*>(arg);
        // OpenClipboard fails while another window has the clipboard open, so the holder needs a
        // window; HWND_MESSAGE makes one that is never shown.
        HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     nullptr, nullptr);
        OpenClipboard(owner);
        SetEvent(p->opened);
        WaitForSingleObject(p->release, INFINITE);
        CloseClipboard();
        DestroyWindow(owner);
        return 0;
      },
      &pair, 0, nullptr);
  // Without this wait the read could run before the other thread has opened the clipboard.
  WaitForSingleObject(opened, 10'000);
  const auto read = read_clipboard_text(nullptr);
  const Status written = write_clipboard_text(nullptr, "x");
  // The holder is released and waited for before the assertions: a failed ASSERT leaves the
  // function, and the thread still uses pair on this stack.
  SetEvent(release);
  WaitForSingleObject(holder, 10'000);
  for (HANDLE h : {holder, opened, release}) CloseHandle(h);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message, "The clipboard is in use by another program. Please try again.");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, read.error().message);
}

}  // namespace
}  // namespace qm::win32
