/*
 * Bundles the Win32 desktop parts into one object that owns them and hands out plain pointers,
 * which are good only while that object lives; windows and keyboard each fill two places.
 */
#include "platform/system_desktop.h"
#include "platform/win32/desktop/desktop_win32.h"

namespace qm {
namespace {

class Win32Desktop final : public SystemDesktop {
 public:
  DesktopServices services() override {
    return {&windows_, &windows_, &keyboard_, &keyboard_, &processes_, &signals_, &hook_};
  }

 private:
  win32::Win32Windows windows_;
  win32::Win32Keyboard keyboard_;
  win32::Win32Processes processes_;
  win32::Win32TalkSignals signals_;
  win32::Win32CopilotHook hook_;
};

}  // namespace

std::unique_ptr<SystemDesktop> open_system_desktop() {
  return std::make_unique<Win32Desktop>();
}

}  // namespace qm
