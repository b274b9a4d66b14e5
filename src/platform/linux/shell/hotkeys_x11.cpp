#include "platform/linux/shell/hotkeys_x11.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <algorithm>

// Xlib names a type Status by a macro; this file means the program's own.
#undef Status

#include "platform/linux/shell/hotkey_keys_x11.h"

namespace qm::gtk {
namespace {

// How often the keyboard's state is read while a hotkey is held.
constexpr guint kReleasePollMs = 10;

::Display* xdisplay(GdkDisplay* display) {
  return GDK_DISPLAY_XDISPLAY(display);
}

// The modifier bit (Mod1Mask...) that carries the first of `keysyms` the keyboard maps, or 0.
unsigned modifier_mask_of(::Display* display, std::initializer_list<KeySym> keysyms) {
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) return 0;
  unsigned mask = 0;
  for (const KeySym keysym : keysyms) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0) continue;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
      for (int i = 0; i < map->max_keypermod; ++i) {
        if (map->modifiermap[modifier * map->max_keypermod + i] == code) {
          mask = 1u << modifier;
          break;
        }
      }
    }
    if (mask != 0) break;
  }
  XFreeModifiermap(map);
  return mask;
}

}  // namespace

X11Hotkeys::X11Hotkeys(GdkDisplay* display, Listener listener)
    : HotkeyRegistry(std::move(listener)), display_(display) {
  ::Display* x = xdisplay(display_);
  alt_mask_ = modifier_mask_of(x, {XK_Alt_L, XK_Alt_R, XK_Meta_L});
  if (alt_mask_ == 0) alt_mask_ = Mod1Mask;
  super_mask_ = modifier_mask_of(x, {XK_Super_L, XK_Super_R, XK_Hyper_L});
  if (super_mask_ == 0) super_mask_ = Mod4Mask;
  num_lock_mask_ = modifier_mask_of(x, {XK_Num_Lock});
  gdk_window_add_filter(nullptr, &X11Hotkeys::filter, this);
}

X11Hotkeys::~X11Hotkeys() {
  gdk_window_remove_filter(nullptr, &X11Hotkeys::filter, this);
  if (release_watch_ != 0) g_source_remove(release_watch_);
  clear();
}

std::vector<unsigned> X11Hotkeys::lock_variants() const {
  std::vector<unsigned> variants{0, LockMask};
  if (num_lock_mask_ != 0) {
    variants.push_back(num_lock_mask_);
    variants.push_back(num_lock_mask_ | LockMask);
  }
  return variants;
}

int X11Hotkeys::grab_keys(Grab keys) {
  ::Display* x = xdisplay(display_);
  const ::Window root = DefaultRootWindow(x);
  gdk_x11_display_error_trap_push(display_);
  for (const unsigned variant : lock_variants()) {
    XGrabKey(x, static_cast<int>(keys.keycode), keys.modifiers | variant, root, False,
             GrabModeAsync, GrabModeAsync);
  }
  XSync(x, False);
  return gdk_x11_display_error_trap_pop(display_);
}

void X11Hotkeys::ungrab_keys(Grab keys) {
  ::Display* x = xdisplay(display_);
  const ::Window root = DefaultRootWindow(x);
  for (const unsigned variant : lock_variants()) {
    XUngrabKey(x, static_cast<int>(keys.keycode), keys.modifiers | variant, root);
  }
  XFlush(x);
}

std::optional<HotkeyRefusal> X11Hotkeys::grab(Id id, const Hotkey& hotkey) {
  const X11Hotkey combination = x11_hotkey_of(hotkey);
  ::Display* x = xdisplay(display_);
  const KeyCode keycode = XKeysymToKeycode(x, combination.keysym);
  if (keycode == 0) return HotkeyRefusal::KeyMissing;
  Grab keys{keycode, 0};
  if ((combination.modifiers & kHotkeyControl) != 0) keys.modifiers |= ControlMask;
  if ((combination.modifiers & kHotkeyShift) != 0) keys.modifiers |= ShiftMask;
  if ((combination.modifiers & kHotkeyAlt) != 0) keys.modifiers |= alt_mask_;
  if ((combination.modifiers & kHotkeySuper) != 0) keys.modifiers |= super_mask_;

  const int error = grab_keys(keys);
  if (error != 0) {
    // Some variants may have been grabbed before the refusal; none of them is kept.
    gdk_x11_display_error_trap_push(display_);
    ungrab_keys(keys);
    XSync(x, False);
    gdk_x11_display_error_trap_pop_ignored(display_);
    return error == BadAccess ? HotkeyRefusal::TakenElsewhere : HotkeyRefusal::Failed;
  }
  grabs_[id] = keys;
  return std::nullopt;
}

void X11Hotkeys::ungrab(Id id) {
  const auto found = grabs_.find(id);
  if (found == grabs_.end()) return;
  gdk_x11_display_error_trap_push(display_);
  ungrab_keys(found->second);
  gdk_x11_display_error_trap_pop_ignored(display_);
  grabs_.erase(found);
}

GdkFilterReturn X11Hotkeys::filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  return static_cast<X11Hotkeys*>(self)->on_event(xevent);
}

GdkFilterReturn X11Hotkeys::on_event(void* xevent) {
  const auto& event = *static_cast<XEvent*>(xevent);
  if ((event.type != KeyPress && event.type != KeyRelease) || grabs_.empty()) {
    return GDK_FILTER_CONTINUE;
  }
  const XKeyEvent& key = event.xkey;
  ::Display* x = xdisplay(display_);
  if (key.window != DefaultRootWindow(x)) return GDK_FILTER_CONTINUE;

  if (event.type == KeyPress) {
    const unsigned held = key.state & (ControlMask | ShiftMask | alt_mask_ | super_mask_);
    const auto found = std::ranges::find_if(grabs_, [&](const auto& grab) {
      return grab.second.keycode == key.keycode && grab.second.modifiers == held;
    });
    if (found == grabs_.end()) return GDK_FILTER_CONTINUE;
    // The press made the grab active: until the key went up, every key event of the keyboard
    // would come here, the copy key that the program sends for the press among them. (Not a
    // later grab: the time is that of this press.)
    XUngrabKeyboard(x, key.time);
    XFlush(x);
    const Id id = found->first;
    if (is_held(id)) return GDK_FILTER_REMOVE;  // the key's auto-repeat
    watch_releases();
    press(id);
    return GDK_FILTER_REMOVE;
  }

  // The modifiers may already be up when the key is let go: a release ends the held hotkey of
  // its key, whatever the modifiers.
  const auto found = std::ranges::find_if(grabs_, [&](const auto& grab) {
    return grab.second.keycode == key.keycode && is_held(grab.first);
  });
  if (found == grabs_.end()) return GDK_FILTER_CONTINUE;
  // Without detectable auto-repeat, each repeat is a release followed at once by a press of the
  // same key with the same time stamp.
  if (XEventsQueued(x, QueuedAfterReading) > 0) {
    XEvent next;
    XPeekEvent(x, &next);
    if (next.type == KeyPress && next.xkey.keycode == key.keycode && next.xkey.time == key.time) {
      return GDK_FILTER_REMOVE;
    }
  }
  release(found->first);
  return GDK_FILTER_REMOVE;
}

void X11Hotkeys::watch_releases() {
  if (release_watch_ == 0) {
    release_watch_ = g_timeout_add(kReleasePollMs, &X11Hotkeys::poll_releases, this);
  }
}

gboolean X11Hotkeys::poll_releases(gpointer self) {
  auto& hotkeys = *static_cast<X11Hotkeys*>(self);
  char keys[32] = {};
  XQueryKeymap(xdisplay(hotkeys.display_), keys);
  const auto is_down = [&keys](unsigned keycode) {
    return keycode < 256 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
  };
  std::vector<Id> released;
  for (const Id id : hotkeys.held()) {
    const auto found = hotkeys.grabs_.find(id);
    if (found != hotkeys.grabs_.end() && !is_down(found->second.keycode)) released.push_back(id);
  }
  // A report may change the hotkeys: one let go of meanwhile is no longer reported.
  for (const Id id : released) hotkeys.release(id);
  if (!hotkeys.held().empty()) return G_SOURCE_CONTINUE;
  hotkeys.release_watch_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace qm::gtk
