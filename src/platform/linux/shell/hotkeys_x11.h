// System-wide hotkeys on X11: each one a passive key grab on the root window (with the
// NumLock and CapsLock variants), reported as one press and one release per hold; the key's
// auto-repeat is dropped. A press's grab is let go at once, so that while the hotkey is held the
// other keys (the copy key the program sends, the user's own) reach the window in front; the
// release is then seen in the keyboard's state. Lives on the GTK main thread; X events reach it
// through a GDK filter.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <map>
#include <vector>

#include "page_host/hotkey_registry.h"

namespace qm::gtk {

// The registry's rules over X11 key grabs.
class X11Hotkeys final : public HotkeyRegistry {
 public:
  // `display` must be an X11 display.
  X11Hotkeys(GdkDisplay* display, Listener listener);
  ~X11Hotkeys() override;

 private:
  struct Grab {
    unsigned keycode = 0;
    unsigned modifiers = 0;  // X modifier mask, without the lock keys
  };

  // HotkeyRegistry
  std::optional<HotkeyRefusal> grab(Id id, const Hotkey& hotkey) override;
  void ungrab(Id id) override;

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  GdkFilterReturn on_event(void* xevent);
  // While a hotkey is held: reads the keyboard's state every 10 ms and reports the
  // release of each held hotkey whose key is up.
  void watch_releases();
  static gboolean poll_releases(gpointer self);
  // Grabs or releases the combination with every lock-key variant; answers the X error code.
  int grab_keys(Grab keys);
  void ungrab_keys(Grab keys);
  std::vector<unsigned> lock_variants() const;

  GdkDisplay* display_;
  unsigned alt_mask_ = 0;
  unsigned super_mask_ = 0;
  unsigned num_lock_mask_ = 0;
  std::map<Id, Grab> grabs_;
  guint release_watch_ = 0;  // the GLib source of the poll; 0 while no hotkey is held
};

}  // namespace qm::gtk
