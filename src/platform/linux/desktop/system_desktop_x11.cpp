// The Linux desktop: the X11 display when there is one, a desktop with no windows otherwise,
// processes from /proc, and the named talk events as FIFOs. No Copilot-key hook on Linux.
#include "common/clock.h"
#include "platform/linux/desktop/process_queries_linux.h"
#include "platform/linux/talk/talk_signals_fifo.h"
#include "platform/no_desktop.h"
#include "platform/system_desktop.h"
// Xlib's macros (Status, None, True) last.
#include "platform/linux/desktop/desktop_x11.h"
#include "platform/linux/desktop/keyboard_x11.h"

namespace qm {
namespace {

class LinuxDesktop final : public SystemDesktop {
 public:
  LinuxDesktop() : connection_(x11::Connection::shared()) {
    if (!connection_) return;
    if (!connection_->has_xtest()) {
      connection_.reset();
      return;
    }
    desktop_ = std::make_unique<x11::X11Desktop>(*connection_);
    keyboard_ = std::make_unique<x11::X11Keyboard>(*connection_, system_clock());
  }

  DesktopServices services() override {
    DesktopServices services;
    services.windows = desktop_ ? static_cast<WindowQueries*>(desktop_.get()) : &none_;
    services.actions = desktop_ ? static_cast<WindowActions*>(desktop_.get()) : &none_;
    services.keys = desktop_ ? static_cast<KeyStates*>(desktop_.get()) : &none_;
    services.keyboard = keyboard_ ? static_cast<Keyboard*>(keyboard_.get()) : &none_;
    services.processes = &processes_;
    services.talk_signals = &signals_;
    return services;
  }

 private:
  // The process's connection, shared with the keep-on-top keeper.
  std::shared_ptr<x11::Connection> connection_;
  std::unique_ptr<x11::X11Desktop> desktop_;
  std::unique_ptr<x11::X11Keyboard> keyboard_;
  NoDesktop none_;
  LinuxProcesses processes_;
  FifoTalkSignals signals_;
};

}  // namespace

std::unique_ptr<SystemDesktop> open_system_desktop() {
  return std::make_unique<LinuxDesktop>();
}

}  // namespace qm
