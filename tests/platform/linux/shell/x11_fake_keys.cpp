/*
 * Sends key events through XTest and takes or gives back passive key grabs, all over the one X
 * connection the constructor opens. The public key calls end in send, which waits until the server
 * has processed the event. The first change of the repeat rate saves the keyboard's settings, and
 * the destructor puts them back before it closes the connection. The methods that talk to the
 * server need ok() to be true first.
 */
#include "x11_fake_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace qm::test {
namespace {

::Display* as_display(void* display) {
  return static_cast<::Display*>(display);
}

// An Xlib error handler gets no user data, so the code it sees is passed back through this
// variable.
int refused_code = 0;
int note_error(::Display*, XErrorEvent* error) {
  refused_code = error->error_code;
  return 0;
}

}  // namespace

FakeKeys::FakeKeys() : display_(XOpenDisplay(nullptr)) {}

FakeKeys::~FakeKeys() {
  if (display_ == nullptr) return;
  if (rate_changed_) {
    ::Display* display = as_display(display_);
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, saved_delay_, saved_interval_);
    XKeyboardControl control{};
    control.auto_repeat_mode = saved_repeat_mode_;
    XChangeKeyboardControl(display, KBAutoRepeatMode, &control);
  }
  XCloseDisplay(as_display(display_));
}

void FakeKeys::set_repeat_rate(unsigned delay_ms, unsigned interval_ms) {
  ::Display* display = as_display(display_);
  // Only the first call saves the settings. A later one would read back the rate this object had
  // set itself, and the destructor would then restore that.
  if (!rate_changed_) {
    XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &saved_delay_, &saved_interval_);
    XKeyboardState state{};
    XGetKeyboardControl(display, &state);
    saved_repeat_mode_ = state.global_auto_repeat;
    rate_changed_ = true;
  }
  XKeyboardControl control{};
  control.auto_repeat_mode = AutoRepeatModeOn;
  XChangeKeyboardControl(display, KBAutoRepeatMode, &control);
  XkbSetAutoRepeatRate(display, XkbUseCoreKbd, delay_ms, interval_ms);
  XSync(display, False);
}

void FakeKeys::send(unsigned long keysym, bool press) {
  ::Display* display = as_display(display_);
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press ? True : False, CurrentTime);
  XSync(display, False);
}

void FakeKeys::down(unsigned long keysym) {
  send(keysym, true);
}

void FakeKeys::up(unsigned long keysym) {
  send(keysym, false);
}

void FakeKeys::tap(std::initializer_list<unsigned long> keysyms) {
  const std::vector<unsigned long> keys(keysyms);
  for (const auto key : keys) down(key);
  // For Control, then K, the events are Control down, K down, K up, Control up, so the modifier is
  // held for as long as the key is.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) up(*it);
}

bool FakeKeys::grab_elsewhere(unsigned long keysym, unsigned modifiers) {
  ::Display* display = as_display(display_);
  refused_code = 0;
  // Errors of earlier requests are brought in while the previous handler is still set, so they are
  // not taken for a refusal of this grab.
  XSync(display, False);
  auto* previous = XSetErrorHandler(&note_error);
  XGrabKey(display, XKeysymToKeycode(display, keysym), modifiers, DefaultRootWindow(display), False,
           GrabModeAsync, GrabModeAsync);
  // XGrabKey has no reply, and a refusal comes later as an error. The sync waits for it while
  // note_error is still installed.
  XSync(display, False);
  XSetErrorHandler(previous);
  return refused_code == 0;
}

void FakeKeys::ungrab_elsewhere(unsigned long keysym, unsigned modifiers) {
  ::Display* display = as_display(display_);
  XUngrabKey(display, XKeysymToKeycode(display, keysym), modifiers, DefaultRootWindow(display));
  XSync(display, False);
}

}  // namespace qm::test
