/*
 * Answers the desktop's questions about windows, focus and held inputs from an X server, and
 * raises or focuses windows through it. The public methods take the mutex of the connection `c_`
 * and then use private helpers that take no lock of their own. Answers that can be reused are kept
 * in `kept_` and `kept_front_` and dropped when the count of a second, event-listening connection
 * (`watch_`) moves. Walking the windows has an order: `top_window` takes a snapshot of the
 * stacking, and `window_below` steps down through that snapshot.
 */
#include "platform/linux/desktop/desktop_x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "common/utf8.h"

namespace qm::x11 {
namespace {

constexpr long kIconicState = 3;  // WM_STATE
// XGetInputFocus gives this value when the focus follows the pointer, so it must not be treated as
// a window.
constexpr ::Window kPointerRoot = 1;

::Window xid(WindowHandle window) {
  return static_cast<::Window>(window);
}

}  // namespace

bool X11Desktop::window_manager_active() {
  // Asked again at most once a second: window managers seldom come and go.
  const auto now = std::chrono::steady_clock::now();
  // The time is stored before the question is asked, so a "no" is kept for a second just like a
  // "yes". `drop_kept_facts_if_changed` resets the time to make the next call ask again.
  if (now - wm_checked_ < std::chrono::seconds(1)) return wm_active_;
  wm_checked_ = now;
  const auto check = c_.cardinals(c_.root(), c_.atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
  // The property can outlive the manager that set it, so the window it names must still exist as
  // well.
  wm_active_ = !check.empty() && c_.attributes(check[0]).has_value();
  return wm_active_;
}

// Window managers put WM_STATE on the client windows they manage, not on their own frames. Its
// mere presence marks a managed client here, whatever its value.
bool X11Desktop::has_wm_state(::Window window) {
  const Atom wm_state = c_.atom("WM_STATE");
  return !c_.cardinals(window, wm_state, wm_state).empty();
}

// Answers 0 when the property is missing, which can't be mistaken for `kIconicState`.
long X11Desktop::wm_state(::Window window) {
  const Atom wm_state = c_.atom("WM_STATE");
  const auto values = c_.cardinals(window, wm_state, wm_state);
  return values.empty() ? 0 : static_cast<long>(values[0]);
}

// _NET_WM_STATE is a list of atoms, since several states can hold at once; the wanted one may
// stand anywhere in it.
bool X11Desktop::has_net_state(::Window window, const char* state) {
  const auto states = c_.cardinals(window, c_.atom("_NET_WM_STATE"), XA_ATOM);
  const Atom wanted = c_.atom(state);
  return std::find(states.begin(), states.end(), wanted) != states.end();
}

::Window X11Desktop::client_below(::Window frame, int depth) {
  // The frame itself is tested first, then up to `depth` levels of descendants: with a depth of 3,
  // children, grandchildren and great-grandchildren are reached.
  if (has_wm_state(frame)) return frame;
  if (depth == 0) return None;
  ::Window root = None;
  ::Window parent = None;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(c_.display(), frame, &root, &parent, &children, &count) == 0) return None;
  ::Window found = None;
  // XQueryTree lists children from bottom to top, so going backwards tries the topmost child
  // first.
  for (unsigned int i = count; i > 0 && found == None; --i)
    found = client_below(children[i - 1], depth - 1);
  if (children != nullptr) XFree(children);
  return found;
}

// The top-level window that holds `window`: the child of the root window it lies in or, under a
// window manager, the managed client window (which may sit inside the manager's frame).
::Window X11Desktop::toplevel_of(::Window window) {
  const bool managed = window_manager_active();
  ::Window top = window;
  // The limit of 64 steps ends the walk even if windows are reparented while it climbs.
  for (int depth = 0; depth < 64; ++depth) {
    // On the way up the managed client comes before the manager's frame, so the first window with
    // WM_STATE is the answer.
    if (managed && has_wm_state(top)) return top;
    const ::Window parent = c_.parent_of(top);
    if (parent == None) return None;
    if (parent == c_.root()) break;
    top = parent;
  }
  if (!managed) return top;
  // No managed window was met on the way up, as when `window` is the frame itself. The client is
  // then looked for below the top window, which stands in for it if none is found.
  const ::Window client = client_below(top, 3);
  return client != None ? client : top;
}

::Window X11Desktop::front_now() {
  if (window_manager_active()) {
    // The manager's own word comes first. Only when the property is absent or empty is the answer
    // worked out from the input focus.
    const auto active = c_.cardinals(c_.root(), c_.atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    if (!active.empty()) return active[0];
  }
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(c_.display(), &focus, &revert);
  if (focus == None || focus == kPointerRoot || focus == c_.root()) return None;
  // The focus seldom moves between windows of one program: the window that held it a moment ago
  // still lies in the same top-level window.
  const auto now = std::chrono::steady_clock::now();
  if (focus != focus_of_top_ || now - top_found_ >= kTopKept) {
    top_of_focus_ = toplevel_of(focus);
    // A failed search stores None. As `focus` is not None at this point, the next call can't match
    // it and searches again.
    focus_of_top_ = top_of_focus_ != None ? focus : None;
    top_found_ = now;
  }
  return top_of_focus_;
}

WindowHandle X11Desktop::foreground_window() {
  return foreground(Freshness::now);
}

WindowHandle X11Desktop::foreground(Freshness freshness) {
  std::lock_guard lock(c_.mutex());
  drop_kept_facts_if_changed(freshness);
  // A kept None is an answer too: the optional tells "no front window" apart from "not asked yet".
  if (kept_front_) return *kept_front_;
  const ::Window front = front_now();
  DesktopWatch* watching = watch();
  if (watching == nullptr) return front;
  // The root window's properties and focus are always watched. Another front window is watched
  // from now on (its focus leaving it moves the count), and asked once more, in case the focus
  // left it before the watch was in force.
  if (front != None && !watching->watches(front)) {
    const ::Window windows[] = {front};
    watching->watch(windows);
    // The front moved while the watch was being set up, so this answer is returned but not kept,
    // and the next call asks again.
    if (front_now() != front) return front;
  }
  // If the watch on `front` was refused because the window was gone, the watch has moved its
  // count, so this entry is dropped at the next check.
  kept_front_ = front;
  return front;
}

ProcessId X11Desktop::window_process_id(WindowHandle window) {
  return process_of(window, Freshness::now);
}

// Answers 0 when the window carries no _NET_WM_PID, a property that its client sets. That 0 is
// kept as well, until the count moves.
ProcessId X11Desktop::process_of(WindowHandle window, Freshness freshness) {
  std::lock_guard lock(c_.mutex());
  if (window == 0) return 0;
  if (const auto* kept = kept_fact(xid(window), &KeptFacts::process, freshness)) return **kept;
  const auto pid = c_.cardinals(xid(window), c_.atom("_NET_WM_PID"), XA_CARDINAL);
  const ProcessId process = pid.empty() ? 0 : static_cast<ProcessId>(pid[0]);
  if (KeptFacts* kept = kept_facts_of(xid(window))) kept->process = process;
  return process;
}

std::u16string X11Desktop::class_name(WindowHandle window) {
  return class_of(window, Freshness::now);
}

std::u16string X11Desktop::class_of(WindowHandle window, Freshness freshness) {
  std::lock_guard lock(c_.mutex());
  if (window == 0) return {};
  if (const auto* kept = kept_fact(xid(window), &KeptFacts::class_name, freshness)) return **kept;
  XClassHint hint{};
  // A failed read is not kept, so a later call asks again.
  if (XGetClassHint(c_.display(), xid(window), &hint) == 0) return {};
  std::u16string name = hint.res_class != nullptr ? utf8::to_utf16(hint.res_class) : u"";
  // Xlib allocates both strings separately and leaves freeing them to the caller, including the
  // name that is not used here.
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  if (KeptFacts* kept = kept_facts_of(xid(window))) kept->class_name = name;
  return name;
}

std::u16string X11Desktop::title(WindowHandle window) {
  std::lock_guard lock(c_.mutex());
  if (window == 0) return {};
  // Read from the server on each call, not kept. The UTF-8 name is preferred; the older WM_NAME
  // serves programs that set only that.
  auto text = c_.text(xid(window), c_.atom("_NET_WM_NAME"));
  if (!text) text = c_.text(xid(window), XA_WM_NAME);
  return text ? utf8::to_utf16(*text) : std::u16string();
}

// Gives the entry to store a fact in, made on first use, or nullptr when no change of the window
// would move the count: a fact kept for such a window could go stale unnoticed. The entry must not
// be used after `drop_kept_facts_if_changed`, which clears `kept_`.
X11Desktop::KeptFacts* X11Desktop::kept_facts_of(::Window window) {
  if (window == None || !watch_ || !watch_->watches(window)) return nullptr;
  return &kept_[window];
}

bool X11Desktop::is_window(WindowHandle window) {
  return exists(window, Freshness::now);
}

bool X11Desktop::exists(WindowHandle window, Freshness freshness) {
  std::lock_guard lock(c_.mutex());
  if (kept_fact(xid(window), &KeptFacts::exists, freshness) != nullptr) return true;
  const bool found = c_.attributes(xid(window)).has_value();
  if (KeptFacts* kept = kept_facts_of(xid(window))) kept->exists = found;
  return found;
}

bool X11Desktop::is_visible(WindowHandle window) {
  std::lock_guard lock(c_.mutex());
  const auto attributes = c_.attributes(xid(window));
  // IsViewable requires every ancestor to be mapped too, so a mapped window inside an unmapped
  // frame is not viewable.
  if (!attributes) return false;
  // A minimised window is unmapped by its window manager but counts as shown.
  return attributes->map_state == IsViewable || wm_state(xid(window)) == kIconicState;
}

bool X11Desktop::is_minimized(WindowHandle window) {
  return minimized(window, Freshness::now);
}

bool X11Desktop::minimized(WindowHandle window, Freshness freshness) {
  std::lock_guard lock(c_.mutex());
  if (window == 0) return false;
  if (const auto* kept = kept_fact(xid(window), &KeptFacts::minimized, freshness)) return **kept;
  // Either sign is enough. Both are properties of the window, so for a watched window a change in
  // either moves the count and drops the kept answer.
  const bool iconic =
      wm_state(xid(window)) == kIconicState || has_net_state(xid(window), "_NET_WM_STATE_HIDDEN");
  if (KeptFacts* kept = kept_facts_of(xid(window))) kept->minimized = iconic;
  return iconic;
}

bool X11Desktop::is_child(WindowHandle parent, WindowHandle window) {
  std::lock_guard lock(c_.mutex());
  if (parent == 0 || window == 0) return false;
  ::Window at = xid(window);
  // The climb starts at the parent, so a window is not its own child, while a descendant several
  // levels down is. The root is tested first and therefore never counts as a parent.
  for (int depth = 0; depth < 64; ++depth) {
    at = c_.parent_of(at);
    if (at == None || at == c_.root()) return false;
    if (at == xid(parent)) return true;
  }
  return false;
}

// X has one keyboard focus for the whole display, so the window argument is not used. The answer
// is the exact window with the focus, which may lie deep inside a top-level window.
WindowHandle X11Desktop::thread_focus(WindowHandle) {
  std::lock_guard lock(c_.mutex());
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(c_.display(), &focus, &revert);
  if (focus == None || focus == kPointerRoot) return 0;
  return focus;
}

// Cloaking belongs to the Windows compositor and has no X11 counterpart.
bool X11Desktop::is_cloaked(WindowHandle) {
  return false;
}

bool X11Desktop::has_passive_style(WindowHandle window) {
  std::lock_guard lock(c_.mutex());
  const auto attributes = c_.attributes(xid(window));
  if (!attributes) return false;
  if (attributes->override_redirect) return true;  // menus, tooltips, pop-ups
  if (has_net_state(xid(window), "_NET_WM_STATE_ABOVE")) return true;
  const auto types = c_.cardinals(xid(window), c_.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM);
  // A window lists its types in order of preference, so the first one decides. A window without a
  // type passes on to the input hint.
  if (!types.empty() && types[0] != c_.atom("_NET_WM_WINDOW_TYPE_NORMAL") &&
      types[0] != c_.atom("_NET_WM_WINDOW_TYPE_DIALOG")) {
    return true;  // tool bars, utilities, docks, splash screens ...
  }
  XWMHints* hints = XGetWMHints(c_.display(), xid(window));
  bool no_input = false;
  if (hints != nullptr) {
    // The `input` field means something only when its flag is set; without the flag the window is
    // taken to accept input.
    no_input = (hints->flags & InputHint) != 0 && hints->input == False;
    XFree(hints);
  }
  return no_input;
}

std::vector<::Window> X11Desktop::stacking() {
  auto clients = c_.cardinals(c_.root(), c_.atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
  // Both sources run from bottom to top. The list may be left over from a manager that has ended,
  // hence the second test; without a manager the root's children are used.
  if (!clients.empty() && window_manager_active()) return {clients.begin(), clients.end()};
  ::Window root = None;
  ::Window parent = None;
  ::Window* children = nullptr;
  unsigned int count = 0;
  std::vector<::Window> windows;
  if (XQueryTree(c_.display(), c_.root(), &root, &parent, &children, &count) != 0) {
    windows.assign(children, children + count);
  }
  if (children != nullptr) XFree(children);
  return windows;
}

WindowHandle X11Desktop::top_window() {
  std::lock_guard lock(c_.mutex());
  // The snapshot keeps a walk steady while windows restack. With {10, 20, 30} this answers 30,
  // then `window_below` gives 20 for 30, 10 for 20 and 0 for 10.
  stacking_cache_ = stacking();
  if (DesktopWatch* watching = watch()) watching->watch(stacking_cache_);
  return stacking_cache_.empty() ? 0 : stacking_cache_.back();
}

WindowHandle X11Desktop::window_below(WindowHandle window) {
  std::lock_guard lock(c_.mutex());
  const auto it = std::find(stacking_cache_.begin(), stacking_cache_.end(), xid(window));
  // The bottom window and a window missing from the snapshot both end the walk with 0.
  if (it == stacking_cache_.end() || it == stacking_cache_.begin()) return 0;
  return *std::prev(it);
}

DesktopWatch* X11Desktop::watch() {
  if (!watch_opened_) {
    // Set before the attempt, so a failed opening is not tried again on later calls. Without a
    // watch the facts are read anew each time.
    watch_opened_ = true;
    watch_ = DesktopWatch::open();
    // The starting count, against which later changes are measured.
    if (watch_) kept_at_ = watch_->changes();
  }
  return watch_.get();
}

void X11Desktop::drop_kept_facts_if_changed(Freshness freshness) {
  DesktopWatch* watching = watch();
  if (watching == nullptr) return;
  // `Freshness::now` costs a round trip that brings in every change made so far; otherwise only
  // events that have already arrived are counted.
  const std::uint64_t changes =
      freshness == Freshness::now ? watching->changes() : watching->changes_arrived();
  if (changes == kept_at_) return;
  kept_.clear();
  kept_front_.reset();
  kept_at_ = changes;
  // A window manager that came or went shows as a change too: ask again whether one runs.
  wm_checked_ = {};
}

std::optional<std::uint64_t> X11Desktop::change_count() {
  return count(Freshness::now);
}

std::optional<std::uint64_t> X11Desktop::count(Freshness freshness) {
  std::lock_guard lock(c_.mutex());
  // Must come before the test of `watch_`, because the first call opens the watch. The count
  // returned is the one the kept facts belong to.
  drop_kept_facts_if_changed(freshness);
  if (!watch_) return std::nullopt;
  return kept_at_;
}

bool X11Desktop::activate(::Window window) {
  // A message to the window manager names the window without the server checking it.
  if (!c_.attributes(window)) return false;
  // Taken before the requests below, so that `failed_since` covers them. Under a manager, true
  // means that the message was sent without an error, not that the window came to the front.
  const unsigned long first = c_.next_request();
  if (window_manager_active()) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = c_.atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // asked for by the user's own tool: not focus stealing
    event.xclient.data.l[1] = CurrentTime;
    // These masks on the root window are the ones a window manager listens with, so the message
    // reaches it.
    XSendEvent(c_.display(), c_.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
  } else {
    XRaiseWindow(c_.display(), window);
    XSetInputFocus(c_.display(), window, RevertToParent, CurrentTime);
  }
  return !c_.failed_since(first);
}

bool X11Desktop::set_foreground(WindowHandle window) {
  std::lock_guard lock(c_.mutex());
  return window != 0 && activate(xid(window));
}

void X11Desktop::force_foreground(WindowHandle window) {
  std::lock_guard lock(c_.mutex());
  if (window == 0) return;
  // Raises the window also under a manager, where `activate` alone would only send its message.
  // Whether either step worked is not reported.
  XRaiseWindow(c_.display(), xid(window));
  (void)activate(xid(window));
}

void X11Desktop::restore(WindowHandle window) {
  std::lock_guard lock(c_.mutex());
  if (window == 0) return;
  const unsigned long first = c_.next_request();
  // Mapping a minimised window is how a client asks the manager to bring it back to its normal
  // state.
  XMapRaised(c_.display(), xid(window));
  (void)c_.failed_since(first);
}

void X11Desktop::focus_control(WindowHandle, WindowHandle control) {
  std::lock_guard lock(c_.mutex());
  if (control == 0) return;
  const unsigned long first = c_.next_request();
  // With RevertToParent, the focus falls back to the nearest viewable ancestor if the control
  // stops being viewable.
  XSetInputFocus(c_.display(), xid(control), RevertToParent, CurrentTime);
  (void)c_.failed_since(first);
}

bool X11Desktop::is_down(InputKey key) {
  return any_down(std::span(&key, 1));
}

// The keys' states come in one answer and the buttons' in another: each is asked at most once.
bool X11Desktop::any_down(std::span<const InputKey> keys) {
  std::lock_guard lock(c_.mutex());
  // Filled at the first question about a button, so a call that names only keys never queries the
  // pointer.
  std::optional<unsigned int> buttons;
  const auto button_down = [&](unsigned int button_mask) {
    if (!buttons) {
      ::Window root = None;
      ::Window child = None;
      int x = 0, y = 0, wx = 0, wy = 0;
      unsigned int mask = 0;
      XQueryPointer(c_.display(), c_.root(), &root, &child, &x, &y, &wx, &wy, &mask);
      buttons = mask;
    }
    return (*buttons & button_mask) != 0;
  };
  std::optional<std::array<char, 32>> pressed;
  const auto key_down = [&](std::initializer_list<KeySym> syms) {
    if (!pressed) {
      pressed.emplace();
      XQueryKeymap(c_.display(), pressed->data());
    }
    for (const KeySym sym : syms) {
      const KeyCode code = XKeysymToKeycode(c_.display(), sym);
      // The 32 bytes hold one bit per keycode, lowest bit first: keycode 37 is bit 5 of byte 4.
      // Code 0 means that the current keyboard mapping has no key for the symbol.
      if (code != 0 && ((*pressed)[code / 8] & (1 << (code % 8))) != 0) return true;
    }
    return false;
  };
  const auto down = [&](InputKey key) {
    switch (key) {
      case InputKey::LeftButton:
        return button_down(Button1Mask);
      case InputKey::MiddleButton:
        // X numbers the buttons from left to right, so the middle one is 2 and the right one 3.
        return button_down(Button2Mask);
      case InputKey::RightButton:
        return button_down(Button3Mask);
      case InputKey::Alt:
        // Meta and the AltGr key (ISO_Level3_Shift) count as Alt too.
        return key_down({XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R, XK_ISO_Level3_Shift});
      case InputKey::Tab:
        return key_down({XK_Tab, XK_ISO_Left_Tab});
      case InputKey::Shift:
        return key_down({XK_Shift_L, XK_Shift_R});
      case InputKey::Control:
        return key_down({XK_Control_L, XK_Control_R});
      case InputKey::LeftWin:
        return key_down({XK_Super_L});
      case InputKey::RightWin:
        return key_down({XK_Super_R});
    }
    return false;
  };
  // Stops at the first held input: for {LeftButton, Alt} with the left button down, the keyboard
  // is not asked at all.
  return std::ranges::any_of(keys, down);
}

}  // namespace qm::x11
