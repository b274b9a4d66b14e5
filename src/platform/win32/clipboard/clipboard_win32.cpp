/*
 * Reads and writes clipboard text, converting between UTF-8 and the clipboard's UTF-16. Both
 * directions go through a scope object that opens the clipboard, with retries, and closes it on
 * every way out. Reading copies the text while the clipboard is open; writing fills a global
 * memory block first and then hands it over, so the clipboard is held only briefly.
 */
#include "platform/win32/clipboard/clipboard_win32.h"

#include <cstring>
#include <cwchar>

#include "platform/win32/system/wide.h"

namespace qm::win32 {
namespace {

constexpr int kOpenAttempts = 10;
constexpr DWORD kOpenRetryMillis = 20;

// The clipboard open for this thread; closed when the scope ends.
class OpenClipboardScope {
 public:
  explicit OpenClipboardScope(HWND owner) {
    // Only one window can have the clipboard open at a time, so a refusal is retried. Ten attempts
    // with a 20 ms sleep before all but the first give up after about 180 ms.
    for (int attempt = 0; attempt < kOpenAttempts && !open_; ++attempt) {
      if (attempt > 0) Sleep(kOpenRetryMillis);
      open_ = OpenClipboard(owner) != FALSE;
    }
  }
  ~OpenClipboardScope() {
    if (open_) CloseClipboard();
  }
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
  bool open() const { return open_; }

 private:
  bool open_ = false;
};

Error busy() {
  return fail("The clipboard is in use by another program. Please try again.");
}

}  // namespace

std::wstring_view clipboard_block_text(const wchar_t* units, std::size_t block_bytes) {
  return std::wstring_view(units, wcsnlen(units, block_bytes / sizeof(wchar_t)));
}

Result<std::optional<std::string>> read_clipboard_text(HWND owner) {
  OpenClipboardScope clipboard(owner);
  if (!clipboard.open()) return busy();
  // The handle stays the clipboard's: it is locked and unlocked here, but never freed.
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) return std::optional<std::string>();
  const auto* units = static_cast<const wchar_t*>(GlobalLock(data));
  if (units == nullptr) return std::optional<std::string>();
  std::optional<std::string> out = from_wide(clipboard_block_text(units, GlobalSize(data)));
  GlobalUnlock(data);
  return out;
}

Status write_clipboard_text(HWND owner, std::string_view text) {
  const std::wstring units = to_wide(text);
  // One unit more for the closing NUL: "hi" takes 3 units, 6 bytes.
  const SIZE_T bytes = (units.size() + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (block == nullptr) return fail("There is not enough memory to copy the text.");
  void* target = GlobalLock(block);
  if (target == nullptr) {
    GlobalFree(block);
    return fail("There is not enough memory to copy the text.");
  }
  std::memcpy(target, units.c_str(), bytes);
  GlobalUnlock(block);

  OpenClipboardScope clipboard(owner);
  if (!clipboard.open()) {
    GlobalFree(block);
    return busy();
  }
  EmptyClipboard();
  if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
    GlobalFree(block);  // still ours: the clipboard did not take it
    return fail("The text could not be put on the clipboard.");
  }
  return {};  // the clipboard owns the block now
}

}  // namespace qm::win32
