/*
 * Turns key records into XTest events on the shared connection. send() maps each record to a
 * keysym, stroke_for() finds a key for it or borrows a spare keycode, and press() queues the
 * events. A background thread empties the borrowed mappings once sending has been idle long
 * enough. The connection's mutex guards both the Xlib calls and the borrowing state, and the
 * connection must outlive this object.
 */
#include "platform/linux/x11/x11_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

namespace qm::x11 {
namespace {

// Printable Latin-1 characters are their own keysyms; others get the Unicode offset, so U+20AC
// becomes 0x010020AC.
KeySym keysym_for(char32_t c) {
  if (c == U'\t') return XK_Tab;
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
  return 0x01000000 | c;  // the Unicode keysyms
}

KeySym keysym_for(VirtualKey key) {
  switch (key) {
    case VirtualKey::Enter:
      return XK_Return;
    case VirtualKey::Control:
      return XK_Control_L;
    case VirtualKey::C:
      return XK_c;
    case VirtualKey::Unassigned:
      return NoSymbol;
  }
  return NoSymbol;
}

bool is_high(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

X11Keyboard::X11Keyboard(Connection& connection) : c_(connection) {
  std::lock_guard lock(c_.mutex());
  load_map();
  shift_ = XKeysymToKeycode(c_.display(), XK_Shift_L);
  // Started last, and held back by the mutex until the constructor ends, so the thread finds the
  // map and shift key ready.
  restore_thread_ = std::jthread([this](std::stop_token stop) { restorer(stop); });
}

X11Keyboard::~X11Keyboard() {
  // The thread is joined before the final restore, so it cannot touch the connection or the
  // members after they go.
  restore_thread_.request_stop();
  restore_wake_.notify_all();
  if (restore_thread_.joinable()) restore_thread_.join();
  restore_spare_keys();
}

void X11Keyboard::load_map() {
  XDisplayKeycodes(c_.display(), &min_code_, &max_code_);
  const int count = max_code_ - min_code_ + 1;
  KeySym* syms =
      XGetKeyboardMapping(c_.display(), static_cast<KeyCode>(min_code_), count, &per_code_);
  map_.clear();
  spares_.clear();
  if (syms == nullptr) return;
  map_.assign(syms, syms + count * per_code_);
  XFree(syms);
  // Spare keycodes: those with no keysym at all, highest first (low codes are real keys).
  for (int code = max_code_; code >= min_code_; --code) {
    const auto first = map_.begin() + (code - min_code_) * per_code_;
    if (std::all_of(first, first + per_code_, [](KeySym s) { return s == NoSymbol; })) {
      spares_.push_back(static_cast<KeyCode>(code));
    }
  }
}

// Borrowed keysyms are looked up first because map_ keeps the mapping as loaded and does not show
// them. The level is the outer loop, so an unshifted key anywhere wins over a shifted one. With
// min_code_ 8 and per_code_ 7, the shifted symbol of code 38 is at (38 - 8) * 7 + 1 = 211.
std::optional<X11Keyboard::Stroke> X11Keyboard::stroke_for(KeySym sym) {
  if (sym == NoSymbol) return std::nullopt;
  if (const auto found = borrowed_.find(sym); found != borrowed_.end()) {
    return Stroke{found->second, false};
  }
  // Levels one and two of the first group: the plain and the shifted symbol.
  for (int level = 0; level < std::min(per_code_, 2); ++level) {
    for (int code = min_code_; code <= max_code_; ++code) {
      if (map_[static_cast<std::size_t>((code - min_code_) * per_code_ + level)] == sym) {
        return Stroke{static_cast<KeyCode>(code), level == 1};
      }
    }
  }
  return borrow_spare(sym);
}

std::optional<X11Keyboard::Stroke> X11Keyboard::borrow_spare(KeySym sym) {
  if (spares_.empty()) return std::nullopt;
  // A free spare, else the one borrowed longest ago.
  std::optional<KeyCode> chosen;
  for (const KeyCode code : spares_) {
    if (!last_use_.count(code)) {
      chosen = code;
      break;
    }
  }
  if (!chosen) {
    const auto oldest =
        std::min_element(last_use_.begin(), last_use_.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    chosen = oldest->first;
    // Queued presses must reach the server before the wait, or the receiving program would have
    // less time to read the old mapping. After a last press at 1000 ms, the code is remapped no
    // earlier than 1150 ms.
    XSync(c_.display(), False);
    std::this_thread::sleep_until(oldest->second + kSpareKeyReuseAge);
    std::erase_if(borrowed_, [&](const auto& entry) { return entry.second == *chosen; });
  }
  // Both levels get the symbol, so a Shift that happens to be down does not change what is typed.
  KeySym pair[2] = {sym, sym};
  XChangeKeyboardMapping(c_.display(), *chosen, 2, pair, 1);
  XSync(c_.display(), False);
  borrowed_[sym] = *chosen;
  last_use_[*chosen] = std::chrono::steady_clock::now();
  return Stroke{*chosen, false};
}

// Shift encloses the key: it goes down before the key and comes up after it. Pressing a borrowed
// code also renews its time, which postpones its reuse.
void X11Keyboard::press(const Stroke& stroke, bool up) {
  if (stroke.shift && !up) XTestFakeKeyEvent(c_.display(), shift_, True, CurrentTime);
  XTestFakeKeyEvent(c_.display(), stroke.code, up ? False : True, CurrentTime);
  if (stroke.shift && up) XTestFakeKeyEvent(c_.display(), shift_, False, CurrentTime);
  if (last_use_.count(stroke.code)) last_use_[stroke.code] = std::chrono::steady_clock::now();
}

// Returns how many leading records were handled; it stops at the first one that has no key, and
// the events before it stay sent. An Unassigned key counts as handled though it sends nothing.
std::size_t X11Keyboard::send(std::span<const KeyRecord> records) {
  std::size_t accepted = 0;
  {
    std::lock_guard lock(c_.mutex());
    for (const KeyRecord& record : records) {
      if (record.kind == KeyRecord::Kind::Virtual) {
        const auto stroke = stroke_for(keysym_for(static_cast<VirtualKey>(record.code)));
        if (stroke) {
          press(*stroke, record.up);
        } else if (static_cast<VirtualKey>(record.code) != VirtualKey::Unassigned) {
          break;
        }
        ++accepted;
        continue;
      }
      const auto unit = static_cast<char16_t>(record.code);
      if (is_high(unit)) {
        // Stands for nothing until its low half arrives.
        if (!record.up) pending_high_ = unit;
        ++accepted;
        continue;
      }
      if (!record.up) {
        char32_t c = unit;
        if (is_low(unit)) {
          // Joins the surrogate halves: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
          // A low half without a high one becomes the replacement character.
          c = pending_high_ ? 0x10000 + ((*pending_high_ - 0xD800) << 10) + (unit - 0xDC00)
                            : U'\uFFFD';
          pending_high_.reset();
        }
        held_ = stroke_for(keysym_for(c));
        if (!held_) break;
        press(*held_, false);
      } else if (held_) {
        // The release uses the remembered stroke, not the record's code, so the keycode that went
        // down is the one that comes up.
        press(*held_, true);
        held_.reset();
      }
      ++accepted;
    }
    XSync(c_.display(), False);
    // Starts the idle period again, which the restorer measures from here.
    last_send_ = std::chrono::steady_clock::now();
  }
  restore_wake_.notify_all();
  return accepted;
}

// The caller must hold the connection's mutex. Clearing last_use_ as well makes every spare count
// as free again.
void X11Keyboard::restore_locked() {
  if (borrowed_.empty()) return;
  for (const auto& [sym, code] : borrowed_) {
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(c_.display(), code, 2, none, 1);
  }
  XSync(c_.display(), False);
  borrowed_.clear();
  last_use_.clear();
}

void X11Keyboard::restore_spare_keys() {
  std::lock_guard lock(c_.mutex());
  restore_locked();
}

std::size_t X11Keyboard::borrowed_keys() {
  std::lock_guard lock(c_.mutex());
  return borrowed_.size();
}

// Holds the mutex except while waiting. With nothing borrowed it sleeps until a send borrows a key
// or a stop is requested.
void X11Keyboard::restorer(std::stop_token stop) {
  std::unique_lock lock(c_.mutex());
  while (!stop.stop_requested()) {
    if (borrowed_.empty()) {
      restore_wake_.wait(lock, stop, [this] { return !borrowed_.empty(); });
      continue;
    }
    const auto due = last_send_ + kSpareKeyRestoreDelay;
    if (std::chrono::steady_clock::now() >= due) {
      restore_locked();
      continue;
    }
    // The predicate is always false, so only the due time or a stop ends this wait. If a send
    // moved last_send_ meanwhile, the loop computes a later due time and waits again.
    restore_wake_.wait_until(lock, stop, due, [] { return false; });
  }
}

}  // namespace qm::x11
