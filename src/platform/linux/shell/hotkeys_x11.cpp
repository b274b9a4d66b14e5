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

std::string quoted(const std::string& text) {
  return "The shortcut \"" + text + "\"";
}

}  // namespace

X11Hotkeys::X11Hotkeys(GdkDisplay* display, Report report)
    : display_(display), report_(std::move(report)) {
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

void X11Hotkeys::clear() {
  gdk_x11_display_error_trap_push(display_);
  for (const auto& grab : grabs_) ungrab(grab.keycode, grab.modifiers);
  gdk_x11_display_error_trap_pop_ignored(display_);
  grabs_.clear();
}

std::vector<unsigned> X11Hotkeys::lock_variants() const {
  std::vector<unsigned> variants{0, LockMask};
  if (num_lock_mask_ != 0) {
    variants.push_back(num_lock_mask_);
    variants.push_back(num_lock_mask_ | LockMask);
  }
  return variants;
}

int X11Hotkeys::grab(unsigned keycode, unsigned modifiers) {
  ::Display* x = xdisplay(display_);
  const ::Window root = DefaultRootWindow(x);
  gdk_x11_display_error_trap_push(display_);
  for (const unsigned variant : lock_variants()) {
    XGrabKey(x, static_cast<int>(keycode), modifiers | variant, root, False, GrabModeAsync,
             GrabModeAsync);
  }
  XSync(x, False);
  return gdk_x11_display_error_trap_pop(display_);
}

void X11Hotkeys::ungrab(unsigned keycode, unsigned modifiers) {
  ::Display* x = xdisplay(display_);
  const ::Window root = DefaultRootWindow(x);
  for (const unsigned variant : lock_variants()) {
    XUngrabKey(x, static_cast<int>(keycode), modifiers | variant, root);
  }
  XFlush(x);
}

Status X11Hotkeys::register_hotkey(std::uint64_t owner, const std::string& text) {
  const auto combination = parse_x11_hotkey(text);
  if (!combination) return fail(quoted(text) + " is not a key combination.");
  ::Display* x = xdisplay(display_);
  const KeyCode keycode = XKeysymToKeycode(x, combination->keysym);
  if (keycode == 0) return fail(quoted(text) + " names a key that this keyboard does not have.");
  unsigned modifiers = 0;
  if ((combination->modifiers & kHotkeyControl) != 0) modifiers |= ControlMask;
  if ((combination->modifiers & kHotkeyShift) != 0) modifiers |= ShiftMask;
  if ((combination->modifiers & kHotkeyAlt) != 0) modifiers |= alt_mask_;
  if ((combination->modifiers & kHotkeySuper) != 0) modifiers |= super_mask_;
  const bool taken = std::ranges::any_of(grabs_, [&](const Grab& grab) {
    return grab.text == text || (grab.keycode == keycode && grab.modifiers == modifiers);
  });
  if (taken) return fail(quoted(text) + " is already registered.");

  const int error = grab(keycode, modifiers);
  if (error != 0) {
    // Some variants may have been grabbed before the refusal; none of them is kept.
    gdk_x11_display_error_trap_push(display_);
    ungrab(keycode, modifiers);
    XSync(x, False);
    gdk_x11_display_error_trap_pop_ignored(display_);
    if (error == BadAccess) return fail(quoted(text) + " is already in use by another program.");
    return fail(quoted(text) + " could not be registered with the desktop.");
  }
  grabs_.push_back({owner, text, keycode, modifiers, false});
  return {};
}

void X11Hotkeys::unregister(const std::string& text) {
  const auto found =
      std::ranges::find_if(grabs_, [&](const Grab& grab) { return grab.text == text; });
  if (found == grabs_.end()) return;
  gdk_x11_display_error_trap_push(display_);
  ungrab(found->keycode, found->modifiers);
  gdk_x11_display_error_trap_pop_ignored(display_);
  grabs_.erase(found);
}

void X11Hotkeys::unregister_all(std::uint64_t owner) {
  std::vector<std::string> texts;
  for (const auto& grab : grabs_) {
    if (grab.owner == owner) texts.push_back(grab.text);
  }
  for (const auto& text : texts) unregister(text);
}

bool X11Hotkeys::is_registered(const std::string& text) const {
  return std::ranges::any_of(grabs_, [&](const Grab& grab) { return grab.text == text; });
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
    const auto found = std::ranges::find_if(grabs_, [&](const Grab& grab) {
      return grab.keycode == key.keycode && grab.modifiers == held;
    });
    if (found == grabs_.end()) return GDK_FILTER_CONTINUE;
    // The press made the grab active: until the key went up, every key event of the keyboard
    // would come here, the copy key that the program sends for the press among them. (Not a
    // later grab: the time is that of this press.)
    XUngrabKeyboard(x, key.time);
    XFlush(x);
    if (found->pressed) return GDK_FILTER_REMOVE;  // the key's auto-repeat
    found->pressed = true;
    const Grab reported = *found;
    watch_releases();
    report_(reported.owner, reported.text, HotkeyState::Pressed);
    return GDK_FILTER_REMOVE;
  }

  // The modifiers may already be up when the key is let go: a release ends the held hotkey of
  // its key, whatever the modifiers.
  const auto found = std::ranges::find_if(
      grabs_, [&](const Grab& grab) { return grab.pressed && grab.keycode == key.keycode; });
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
  report_release(*found);
  return GDK_FILTER_REMOVE;
}

void X11Hotkeys::report_release(Grab& grab) {
  grab.pressed = false;
  const Grab reported = grab;
  report_(reported.owner, reported.text, HotkeyState::Released);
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
  std::vector<std::string> released;
  for (const Grab& grab : hotkeys.grabs_) {
    if (grab.pressed && !is_down(grab.keycode)) released.push_back(grab.text);
  }
  // A report may change the grabs: each is found again by its text.
  for (const std::string& text : released) {
    const auto found = std::ranges::find_if(
        hotkeys.grabs_, [&](const Grab& grab) { return grab.pressed && grab.text == text; });
    if (found != hotkeys.grabs_.end()) hotkeys.report_release(*found);
  }
  if (std::ranges::any_of(hotkeys.grabs_, [](const Grab& grab) { return grab.pressed; })) {
    return G_SOURCE_CONTINUE;
  }
  hotkeys.release_watch_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace qm::gtk
