// System-wide hotkeys on X11: each one a passive key grab on the root window (with the
// NumLock and CapsLock variants), reported as one press and one release per hold; the key's
// auto-repeat is dropped. A press's grab is let go at once, so that while the hotkey is held the
// other keys (the copy key the program sends, the user's own) reach the window in front; the
// release is then seen in the keyboard's state. Lives on the GTK main thread; X events reach it
// through a GDK filter.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

namespace qm::gtk {

enum class HotkeyState { Pressed, Released };

class X11Hotkeys {
 public:
  // `owner` is whoever registered the hotkey (a window of the shell); `text` is the hotkey
  // exactly as it was registered.
  using Report = std::function<void(std::uint64_t owner, const std::string& text, HotkeyState)>;

  // `display` must be an X11 display.
  X11Hotkeys(GdkDisplay* display, Report report);
  ~X11Hotkeys();
  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;

  // Fails with a sentence when the text is no key combination, when it (or the same combination
  // under another text) is already registered, or when another program holds the combination.
  Status register_hotkey(std::uint64_t owner, const std::string& text);
  // Unknown texts are ignored.
  void unregister(const std::string& text);
  void unregister_all(std::uint64_t owner);
  // Unregisters every hotkey.
  void clear();
  bool is_registered(const std::string& text) const;

 private:
  struct Grab {
    std::uint64_t owner = 0;
    std::string text;
    unsigned keycode = 0;
    unsigned modifiers = 0;  // X modifier mask, without the lock keys
    bool pressed = false;
  };

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  GdkFilterReturn on_event(void* xevent);
  void report_release(Grab& grab);
  // While a hotkey is held: reads the keyboard's state every 10 ms and reports the
  // release of each held hotkey whose key is up.
  void watch_releases();
  static gboolean poll_releases(gpointer self);
  // Grabs or releases the combination with every lock-key variant; answers the X error code.
  int grab(unsigned keycode, unsigned modifiers);
  void ungrab(unsigned keycode, unsigned modifiers);
  std::vector<unsigned> lock_variants() const;

  GdkDisplay* display_;
  Report report_;
  unsigned alt_mask_ = 0;
  unsigned super_mask_ = 0;
  unsigned num_lock_mask_ = 0;
  std::vector<Grab> grabs_;
  guint release_watch_ = 0;  // the GLib source of the poll; 0 while no hotkey is held
};

}  // namespace qm::gtk
