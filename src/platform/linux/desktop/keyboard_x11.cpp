#include "platform/linux/desktop/keyboard_x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

namespace qm::x11 {
namespace {

// Stamps of our pings start here, far from the server times a window manager pings with.
constexpr unsigned long kStampBase = 0x51000000;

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

// The keysyms of the key downs of `records`, in order. A high surrogate stands for nothing until
// its low half comes; `high` is one left over from an earlier call.
std::vector<KeySym> down_keysyms(std::span<const KeyRecord> records, std::optional<char16_t> high) {
  std::vector<KeySym> syms;
  syms.reserve(records.size() / 2 + 1);
  for (const KeyRecord& record : records) {
    if (record.up) continue;
    if (record.kind == KeyRecord::Kind::Virtual) {
      syms.push_back(keysym_for(static_cast<VirtualKey>(record.code)));
      continue;
    }
    const auto unit = static_cast<char16_t>(record.code);
    if (is_high(unit)) {
      high = unit;
      continue;
    }
    char32_t c = unit;
    if (is_low(unit)) {
      c = high ? 0x10000 + ((*high - 0xD800) << 10) + (unit - 0xDC00) : U'\uFFFD';
      high.reset();
    }
    syms.push_back(keysym_for(c));
  }
  return syms;
}

// A small letter with a capital after it: the server would make the keycode alphabetic.
bool letter_pair(SpareKeys::Sym first, SpareKeys::Sym second) {
  KeySym lower = 0, upper = 0;
  XConvertCase(first, &lower, &upper);
  const bool first_small = lower != upper && first == lower;
  XConvertCase(second, &lower, &upper);
  const bool second_capital = lower != upper && second == upper;
  return first_small && second_capital;
}

}  // namespace

X11Keyboard::X11Keyboard(Connection& connection, Clock& clock) : c_(connection), clock_(clock) {
  std::lock_guard lock(c_.mutex());
  wm_protocols_ = c_.atom("WM_PROTOCOLS");
  net_wm_ping_ = c_.atom("_NET_WM_PING");
  shift_ = XKeysymToKeycode(c_.display(), XK_Shift_L);
  load_map();
  adopt_lent_keycodes();
  for (int level = 0; level < std::min(per_code_, 2); ++level) {
    if (level == 1 && shift_ == 0) continue;
    for (int code = min_code_; code <= max_code_; ++code) {
      const KeySym sym = map_[static_cast<std::size_t>((code - min_code_) * per_code_ + level)];
      if (sym == NoSymbol) continue;
      keys_.try_emplace(sym, Stroke{static_cast<KeyCode>(code), level == 1, std::nullopt});
    }
  }
}

X11Keyboard::~X11Keyboard() {
  std::lock_guard typing(typing_);
  std::unique_lock lock(c_.mutex());
  if (epoch_spare_) close_epoch();
  // Every wait of an epoch has a due time: this loop ends.
  while (!pending_.empty()) {
    lock.unlock();
    clock_.sleep_for(std::chrono::milliseconds(1));
    lock.lock();
    read_answers();
  }
  restore_lent();
  if (watching_root_) XSelectInput(c_.display(), c_.root(), NoEventMask);
  XSync(c_.display(), False);
}

void X11Keyboard::load_map() {
  XDisplayKeycodes(c_.display(), &min_code_, &max_code_);
  const int count = max_code_ - min_code_ + 1;
  KeySym* syms =
      XGetKeyboardMapping(c_.display(), static_cast<KeyCode>(min_code_), count, &per_code_);
  map_.clear();
  if (syms == nullptr) return;
  map_.assign(syms, syms + count * per_code_);
  XFree(syms);
}

// Spare keycodes: those with no keysym at all, and those an earlier typing lent (named on the
// root window), highest first (low codes are real keys).
void X11Keyboard::adopt_lent_keycodes() {
  const Atom property = c_.atom(kTypingKeycodesProperty);
  const auto listed = c_.cardinals(c_.root(), property, XA_CARDINAL);
  std::vector<SpareKeys::Code> codes;
  std::vector<std::pair<SpareKeys::Code, std::array<KeySym, 2>>> lent;
  for (int code = max_code_; code >= min_code_ && per_code_ > 0; --code) {
    const auto first = map_.begin() + (code - min_code_) * per_code_;
    const bool empty =
        std::all_of(first, first + per_code_, [](KeySym s) { return s == NoSymbol; });
    const bool was_lent = std::find(listed.begin(), listed.end(), code) != listed.end();
    if (!empty && !was_lent) continue;
    codes.push_back(static_cast<SpareKeys::Code>(code));
    if (!empty) lent.push_back({static_cast<SpareKeys::Code>(code), {first[0], first[1]}});
    std::fill(first, first + per_code_, NoSymbol);  // looked up as spare keycodes only
  }
  spares_.emplace(codes, shift_ != 0 && per_code_ >= 2 ? 2 : 1, letter_pair);
  for (const auto& [code, syms] : lent) spares_->adopt(code, syms[0], syms[1]);
  std::vector<long> names;
  for (const auto code : codes) names.push_back(code);
  if (names.size() != listed.size() && !names.empty()) {
    XChangeProperty(c_.display(), c_.root(), property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(names.data()),
                    static_cast<int>(names.size()));
  }
}

bool X11Keyboard::answers_pings(::Window window) {
  Atom* protocols = nullptr;
  int count = 0;
  bool found = false;
  if (XGetWMProtocols(c_.display(), window, &protocols, &count) != 0 && protocols != nullptr) {
    found = std::find(protocols, protocols + count, net_wm_ping_) != protocols + count;
  }
  if (protocols != nullptr) XFree(protocols);
  return found;
}

X11Keyboard::Target X11Keyboard::focus_target() {
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(c_.display(), &focus, &revert);
  if (focus == None || focus == PointerRoot) return {};
  if (focus == cached_focus_) return cached_target_;
  Target target{focus, false};
  for (::Window at = focus; at != None && at != c_.root();) {
    if (answers_pings(at)) {
      target = {at, true};
      break;
    }
    at = c_.parent_of(at);
  }
  cached_focus_ = focus;
  cached_target_ = target;
  return target;
}

bool X11Keyboard::settled(std::uint64_t epoch) const {
  return epoch == 0 || (epoch < epoch_ && !pending_.contains(epoch));
}

// Ends the current epoch: asks its target for a ping answer, or reckons when it has read it. The
// target is asked for here, after the epoch's key events on the same connection: the window
// that has the focus when the server takes them. While expected records are sent, it is asked
// for once: their sender makes sure before every call that the focus has not moved.
void X11Keyboard::close_epoch() {
  if (!expected_focus_known_) epoch_target_ = focus_target();
  expected_focus_known_ = !expected_.empty();
  const Target target = epoch_target_;
  const auto now = clock_.now();
  if (drain_target_ != target.window) {
    drain_target_ = target.window;
    drained_at_ = now;
  }
  drained_at_ = std::max(drained_at_, now) + kAssumedEventTime * epoch_events_;
  Pending pending{.target = target.window,
                  .events = epoch_events_,
                  .pinged = false,
                  .due = drained_at_ + kAssumedReadDelay};
  if (target.pings) {
    if (!watching_root_) {
      // The answer goes to the root window, to those who watch its substructure.
      XSelectInput(c_.display(), c_.root(), SubstructureNotifyMask);
      watching_root_ = true;
    }
    XEvent ping{};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = target.window;
    ping.xclient.message_type = wm_protocols_;
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = static_cast<long>(net_wm_ping_);
    ping.xclient.data.l[1] = static_cast<long>(kStampBase + epoch_);
    ping.xclient.data.l[2] = static_cast<long>(target.window);
    XSendEvent(c_.display(), target.window, False, NoEventMask, &ping);
    XFlush(c_.display());
    pending.pinged = true;
    pending.due = now + ping_wait(target.window, epoch_events_);
  }
  pending_[epoch_] = pending;
  ++epoch_;
  epoch_events_ = 0;
  epoch_spare_ = false;
}

// How long an answer may take: kPingWait, and kPingWaitPerEvent for every key event the target
// has not yet been seen to read, `more` included.
std::chrono::milliseconds X11Keyboard::ping_wait(::Window target, std::size_t more) const {
  std::size_t outstanding = more;
  for (const auto& [epoch, pending] : pending_) {
    if (pending.target == target) outstanding += pending.events;
  }
  return kPingWait + kPingWaitPerEvent * static_cast<long>(outstanding);
}

// Takes the ping answers that have arrived (and drops every other event of this connection: the
// keyboard is its only reader), and the epochs whose wait has passed.
void X11Keyboard::read_answers() {
  while (XPending(c_.display()) > 0) {
    XEvent event;
    XNextEvent(c_.display(), &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      continue;
    }
    if (event.type != ClientMessage || event.xclient.message_type != wm_protocols_ ||
        static_cast<Atom>(event.xclient.data.l[0]) != net_wm_ping_) {
      continue;
    }
    const auto stamp = static_cast<unsigned long>(event.xclient.data.l[1]);
    const auto window = static_cast<::Window>(event.xclient.data.l[2]);
    if (stamp <= kStampBase) continue;
    const std::uint64_t answered = stamp - kStampBase;
    const auto found = pending_.find(answered);
    if (found == pending_.end() || found->second.target != window) continue;
    // A program reads its events in order: the earlier epochs it got are read as well.
    std::erase_if(pending_, [&](const auto& entry) {
      return entry.first <= answered && entry.second.target == window;
    });
    // It is reading: the later epochs get their whole wait from now.
    const auto now = clock_.now();
    std::size_t outstanding = 0;
    for (auto& [epoch, pending] : pending_) {
      if (pending.target != window || !pending.pinged) continue;
      outstanding += pending.events;
      pending.due = std::max(pending.due,
                             now + kPingWait + kPingWaitPerEvent * static_cast<long>(outstanding));
    }
    if (drain_target_ == window) drained_at_ = now;
  }
  const auto now = clock_.now();
  std::erase_if(pending_, [&](const auto& entry) { return entry.second.due <= now; });
  if (watching_root_ && pending_.empty()) {
    XSelectInput(c_.display(), c_.root(), NoEventMask);
    watching_root_ = false;
  }
}

std::optional<X11Keyboard::Stroke> X11Keyboard::existing_stroke(KeySym sym) const {
  if (sym == NoSymbol) return std::nullopt;
  if (const auto slot = spares_->find(sym)) {
    return Stroke{slot->code, slot->level == 1, slot};
  }
  // Levels one and two of the first group: the plain and the shifted symbol.
  if (const auto found = keys_.find(sym); found != keys_.end()) return found->second;
  return std::nullopt;
}

std::vector<KeySym> X11Keyboard::coming_keysyms(std::span<const KeyRecord> records) const {
  if (expected_.empty()) return down_keysyms(records, pending_high_);
  return down_keysyms(std::span(expected_).subspan(expected_sent_), pending_high_);
}

std::size_t X11Keyboard::unread_events() const {
  std::size_t events = 0;
  for (const auto& [epoch, pending] : pending_) events += pending.events;
  return events;
}

std::optional<X11Keyboard::Stroke> X11Keyboard::stroke_for(KeySym sym,
                                                           std::unique_lock<std::mutex>& lock) {
  if (sym == NoSymbol) return std::nullopt;
  if (auto stroke = existing_stroke(sym)) return stroke;
  return lend(sym, lock);
}

void X11Keyboard::prepare(std::span<const KeyRecord> records, std::unique_lock<std::mutex>& lock) {
  // The keysyms of the key downs, in order, as the loop in `send` will read them.
  const std::vector<KeySym> syms = down_keysyms(records, pending_high_);
  if (std::all_of(syms.begin(), syms.end(),
                  [this](KeySym sym) { return sym == NoSymbol || existing_stroke(sym); })) {
    return;
  }
  // The keysyms to come that no keycode carries, by where they are first typed; the first
  // `required` of them are typed in this call.
  const std::vector<KeySym> coming = coming_keysyms(records);
  std::unordered_map<KeySym, std::size_t> first_use;
  std::vector<KeySym> wanted;
  std::size_t required = 0;
  for (std::size_t at = 0; at < coming.size(); ++at) {
    const KeySym sym = coming[at];
    if (sym == NoSymbol || !first_use.try_emplace(sym, at).second || existing_stroke(sym)) continue;
    wanted.push_back(sym);
    if (at < syms.size()) required = wanted.size();
  }
  const auto next_use = [&first_use](SpareKeys::Sym sym) {
    const auto found = first_use.find(sym);
    return found == first_use.end() ? SpareKeys::kNever : found->second;
  };
  const auto is_settled = [this](std::uint64_t epoch) { return settled(epoch); };
  const std::optional<SpareKeys::Code> held =
      held_ ? std::optional<SpareKeys::Code>(held_->code) : std::nullopt;
  const std::size_t wave = std::min(wanted.size(), std::max(required, spares_->slots() / 2));
  for (;;) {
    read_answers();
    // The keysyms to come, soonest first, each on the slot whose keysym is typed last, as long as
    // that one is typed after it.
    SpareKeys trial = *spares_;
    std::vector<KeyCode> changed;
    for (const KeySym sym : wanted) {
      const auto slot = trial.choose(sym, is_settled, held, syms, next_use);
      if (!slot) break;
      const SpareKeys::Sym carried = trial.at(*slot);
      if (carried != 0 && next_use(carried) <= first_use.at(sym)) break;
      trial.assign(*slot, sym);
      changed.push_back(slot->code);
    }
    // This call's keysyms all placed, and the wave large enough or the program about to run out
    // of key events to read. What is still missing when nothing is left to wait for is lent one
    // by one while typing.
    const bool placed = changed.size() >= required;
    if ((placed && (changed.size() >= wave || unread_events() <= kWaveLowWater)) ||
        pending_.empty()) {
      *spares_ = std::move(trial);
      write_rows(std::move(changed));
      return;
    }
    lock.unlock();
    clock_.sleep_for(std::chrono::milliseconds(1));
    lock.lock();
  }
}

// One request per run of consecutive keycodes.
void X11Keyboard::write_rows(std::vector<KeyCode> codes) {
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  for (std::size_t start = 0; start < codes.size();) {
    std::size_t end = start + 1;
    while (end < codes.size() && codes[end] == codes[end - 1] + 1) ++end;
    std::vector<KeySym> rows;
    for (std::size_t i = start; i < end; ++i) {
      const auto row = spares_->row(codes[i]);
      rows.push_back(row[0]);
      rows.push_back(row[1]);
    }
    XChangeKeyboardMapping(c_.display(), codes[start], 2, rows.data(),
                           static_cast<int>(end - start));
    start = end;
  }
}

std::optional<X11Keyboard::Stroke> X11Keyboard::lend(KeySym sym,
                                                     std::unique_lock<std::mutex>& lock) {
  const auto is_settled = [this](std::uint64_t epoch) { return settled(epoch); };
  const std::optional<SpareKeys::Code> held =
      held_ ? std::optional<SpareKeys::Code>(held_->code) : std::nullopt;
  for (;;) {
    read_answers();
    if (const auto slot = spares_->choose(sym, is_settled, held)) {
      auto syms = spares_->assign(*slot, sym);
      KeySym row[2] = {syms[0], syms[1]};
      XChangeKeyboardMapping(c_.display(), slot->code, 2, row, 1);
      return Stroke{slot->code, slot->level == 1, slot};
    }
    // Every slot waits for its key events to be read: end this epoch, then wait for answers.
    if (epoch_spare_) close_epoch();
    if (pending_.empty()) return std::nullopt;  // no spare keycode at all
    lock.unlock();
    clock_.sleep_for(std::chrono::milliseconds(1));
    lock.lock();
  }
}

void X11Keyboard::press(const Stroke& stroke, bool up) {
  if (stroke.shift && !up) XTestFakeKeyEvent(c_.display(), shift_, True, CurrentTime);
  XTestFakeKeyEvent(c_.display(), stroke.code, up ? False : True, CurrentTime);
  if (stroke.shift && up) XTestFakeKeyEvent(c_.display(), shift_, False, CurrentTime);
  epoch_events_ += stroke.shift ? 2 : 1;
  if (stroke.spare) {
    spares_->used(*stroke.spare, epoch_);
    epoch_spare_ = true;
  }
}

void X11Keyboard::expect(std::span<const KeyRecord> records) {
  std::lock_guard typing(typing_);
  expected_.assign(records.begin(), records.end());
  expected_sent_ = 0;
  expected_focus_known_ = false;
}

std::size_t X11Keyboard::send(std::span<const KeyRecord> records) {
  std::lock_guard typing(typing_);
  if (!expected_.empty() &&
      (records.size() > expected_.size() - expected_sent_ ||
       !std::equal(records.begin(), records.end(), expected_.begin() + expected_sent_))) {
    expected_.clear();  // not the records expected
    expected_sent_ = 0;
    expected_focus_known_ = false;
  }
  std::unique_lock lock(c_.mutex());
  std::size_t accepted = 0;
  prepare(records, lock);
  for (const KeyRecord& record : records) {
    if (record.kind == KeyRecord::Kind::Virtual) {
      const auto stroke = stroke_for(keysym_for(static_cast<VirtualKey>(record.code)), lock);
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
        c = pending_high_ ? 0x10000 + ((*pending_high_ - 0xD800) << 10) + (unit - 0xDC00)
                          : U'\uFFFD';
        pending_high_.reset();
      }
      held_ = stroke_for(keysym_for(c), lock);
      if (!held_) break;
      press(*held_, false);
    } else if (held_) {
      press(*held_, true);
      held_.reset();
    }
    ++accepted;
  }
  if (epoch_spare_) close_epoch();
  // The key events go out now; the next request that waits for an answer follows them.
  XFlush(c_.display());
  expected_sent_ += accepted;
  if (accepted != records.size() || expected_sent_ >= expected_.size()) {
    expected_.clear();
    expected_sent_ = 0;
    expected_focus_known_ = false;
  }
  return accepted;
}

void X11Keyboard::restore_lent() {
  for (const auto code : spares_->assigned_codes()) {
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(c_.display(), code, 2, none, 1);
  }
}

std::size_t X11Keyboard::borrowed_keys() {
  std::lock_guard typing(typing_);
  return spares_->borrowed();
}

std::size_t X11Keyboard::spare_keycodes() {
  std::lock_guard typing(typing_);
  return spares_->size();
}

}  // namespace qm::x11
