// Characters per second typed into real X windows of another program (GTK text boxes), with the
// count of characters lost: dictation-like texts of 1, 100 and 2,000 characters into an ordinary
// window, and a text of 2,000 characters with over 300 kinds of characters beyond ASCII into the
// ordinary window and into a slow reader (a window that sleeps on every key event, like a busy
// editor). Beside ours: the rate at which each window takes the text as key events made inside
// its own program, one character per turn of its main loop (no keyboard map, no display and no
// pause in between: an upper bound for any typist), and the keyboard calls, keyboard-map changes
// and ping answers our typing took. The same text with under 30 kinds beyond ASCII in the same
// places shows the ordinary window's limit when the keyboard map seldom changes. xdotool types the
// same text into the same windows for reference. Last, the keyboard alone types the text of many
// kinds into the ordinary window with 16, 64 and 256 key records per call (typist "ours:N"), and
// the text of few kinds in one call ("ours:all": what the window takes from real key events that
// come as fast as the display can send them).
// Each text of ours is typed several times beside the window's own rate; the medians give the
// ratio to the lesser of the window's own rate and the pacing limit (the rate that the pause after
// every batch alone allows), whose goal is 80 %, printed as one line per text:
// "BENCH <name> <per cent> % >=80 met|not-met".
//   typing_bench [rounds [text]]   (DISPLAY must name a display; scripts/bench starts Xvfb)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/utf8.h"
#include "focus_typing/focus_typing.h"
#include "focus_typing/typing.h"
#include "platform/no_desktop.h"
#include "platform/system_desktop.h"
#include "support/fake_env.h"
#include "support/temp_folder.h"
#include "text_window.h"

// Last: Xlib's macros would rename the names above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The slow reader sleeps this long on every key event (a press and a release per character).
constexpr std::chrono::microseconds kReaderDelay{1000};
constexpr int kXdotoolDelayMs = 1;

// Dictation-like text: words, punctuation and a few letters beyond ASCII.
std::string sample_text(std::size_t characters) {
  const std::u32string pattern =
      U"Grüße aus dem Büro, the quick brown fox jumps over the lazy dog. Ça va? Æble, 世界. ";
  std::u32string text;
  while (text.size() < characters) text += pattern;
  text.resize(characters);
  if (!text.empty() && text.back() == U' ') text.back() = U'x';  // keep the end visible
  return qm::utf8::encode(text);
}

// 2,000 characters of words in which Latin letters with accents, Greek, Cyrillic, CJK and a few
// characters beyond the Basic Multilingual Plane stand between ASCII letters: every one of the
// 330 kinds beyond ASCII occurs, most of them more than once, in an order that keeps changing.
std::string many_kinds_text() {
  std::vector<char32_t> kinds;
  for (char32_t c = 0xC0; c <= 0xFF; ++c) {
    if (c != 0xD7 && c != 0xF7) kinds.push_back(c);
  }
  for (char32_t c = 0x391; c <= 0x3A9; ++c) {
    if (c != 0x3A2) kinds.push_back(c);
  }
  for (char32_t c = 0x3B1; c <= 0x3C9; ++c) kinds.push_back(c);
  for (char32_t c = 0x410; c <= 0x44F; ++c) kinds.push_back(c);
  for (char32_t i = 0; i < 130; ++i) kinds.push_back(0x4E00 + i * 53);
  for (char32_t i = 0; i < 8; ++i) kinds.push_back(0x1F600 + i);
  const std::u32string ascii = U"abcdefghijklmnopqrstuvwxyzetaoinshrdlucmfwyETAOIN.,";
  std::u32string text;
  unsigned seed = 12345;
  const auto next = [&seed](unsigned bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  std::size_t first_pass = 0;
  while (text.size() < 2000) {
    const unsigned length = 2 + next(6);
    for (unsigned i = 0; i < length && text.size() < 1999; ++i) {
      if (next(100) < 40) {
        text += first_pass < kinds.size() ? kinds[first_pass++] : kinds[next(kinds.size())];
      } else {
        text += ascii[next(ascii.size())];
      }
    }
    text += U' ';
  }
  text.resize(2000);
  text.back() = U'x';
  return qm::utf8::encode(text);
}

// The text of many kinds with each run of 11 kinds (in the order they first occur) written as the
// first of them: the same scripts in the same places, under 30 kinds, so the keyboard map seldom
// changes. How fast the window takes such text through key events is its own limit for it.
std::string few_kinds_text(const std::string& many) {
  std::u32string text = qm::utf8::decode_lossy(many);
  std::vector<char32_t> kinds;
  for (char32_t& c : text) {
    if (c <= 0x7F) continue;
    auto at = std::find(kinds.begin(), kinds.end(), c);
    if (at == kinds.end()) at = kinds.insert(at, c);
    c = kinds[static_cast<std::size_t>(at - kinds.begin()) / 11 * 11];
  }
  return qm::utf8::encode(text);
}

// Small letters and blanks only: keys of the keyboard map without Shift, two key events each.
std::string letters_text() {
  std::string text;
  for (std::size_t i = 0; text.size() < 2000; ++i) text += i % 6 == 5 ? ' ' : 'a' + i % 26;
  text.back() = 'x';
  return text;
}

std::size_t scalars(const std::string& text) {
  return qm::utf8::decode_lossy(text).size();
}

std::size_t distinct_beyond_ascii(const std::string& text) {
  std::set<char32_t> kinds;
  for (const char32_t c : qm::utf8::decode_lossy(text)) {
    if (c > 0x7F) kinds.insert(c);
  }
  return kinds.size();
}

// How many characters of `expected` are missing or wrong in `got`: those outside their longest
// common subsequence.
std::size_t lost(const std::string& expected, const std::string& got) {
  const auto want = qm::utf8::decode_lossy(expected);
  const auto have = qm::utf8::decode_lossy(got);
  std::vector<std::size_t> row(have.size() + 1, 0), previous(have.size() + 1, 0);
  for (std::size_t i = 1; i <= want.size(); ++i) {
    std::swap(row, previous);
    for (std::size_t j = 1; j <= have.size(); ++j) {
      row[j] = want[i - 1] == have[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], row[j - 1]);
    }
  }
  return want.size() - row[have.size()];
}

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

int run_program(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Counts the keyboard calls of a typing.
class CountingKeyboard final : public qm::Keyboard {
 public:
  explicit CountingKeyboard(qm::Keyboard& keyboard) : keyboard_(keyboard) {}
  std::size_t send(std::span<const qm::KeyRecord> records) override {
    ++calls_;
    return keyboard_.send(records);
  }
  void expect(std::span<const qm::KeyRecord> records) override { keyboard_.expect(records); }
  std::size_t take() { return std::exchange(calls_, 0); }

 private:
  qm::Keyboard& keyboard_;
  std::size_t calls_ = 0;
};

// What the display shows every client: changes of the keyboard map, and answers to pings (sent
// to the root window).
class DisplayCounts {
 public:
  DisplayCounts() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    ping_ = XInternAtom(display_, "_NET_WM_PING", False);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(display_, &opcode, &xkb_event_, &error_base, &major, &minor)) {
      XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
    }
    XSync(display_, False);
  }
  ~DisplayCounts() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  DisplayCounts(const DisplayCounts&) = delete;
  DisplayCounts& operator=(const DisplayCounts&) = delete;

  // The keyboard-map changes and ping answers since the last call.
  std::pair<std::size_t, std::size_t> take() {
    std::size_t changes = 0;
    std::size_t answers = 0;
    if (display_ == nullptr) return {0, 0};
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == xkb_event_ &&
          reinterpret_cast<const XkbAnyEvent&>(event).xkb_type == XkbMapNotify) {
        ++changes;
      }
      if (event.type == ClientMessage && event.xclient.message_type == protocols_ &&
          static_cast<Atom>(event.xclient.data.l[0]) == ping_) {
        ++answers;
      }
    }
    return {changes, answers};
  }

 private:
  Display* display_;
  Atom protocols_ = None;
  Atom ping_ = None;
  int xkb_event_ = -1;
};

class Bench {
 public:
  explicit Bench(const qm::DesktopServices& services) : services_(services) {
    env_.set("LOCALAPPDATA", folder_.str());
  }

  // Brings the window to the front with the keyboard focus in it, and checks that it is so: a
  // window manager may keep another program in front.
  bool focus(qm::test::TextWindow& window) {
    const auto in_front = [&] {
      for (int i = 0; i < 150; ++i) {
        const qm::WindowHandle focus = services_.windows->thread_focus(window.window());
        if (services_.windows->foreground_window() == window.window() &&
            (focus == window.window() || services_.windows->is_child(window.window(), focus))) {
          return true;
        }
        std::this_thread::sleep_for(20ms);
      }
      return false;
    };
    services_.actions->set_foreground(window.window());
    if (in_front()) return true;
    window.focus();  // the window takes the focus itself
    services_.actions->set_foreground(window.window());
    return in_front();
  }

  // Types with the program's typing; nullopt when the window could not be made the target.
  std::optional<std::pair<double, double>> type(qm::test::TextWindow& window,
                                                const std::string& title, const std::string& text,
                                                std::string& shown) {
    qm::FocusTyping subsystem(services_, qm::system_clock(), [](std::string_view) {});
    window.clear();
    if (!focus(window)) return std::nullopt;
    const auto target = subsystem.capture_typing_target();
    if (!target || target->title != title) return std::nullopt;
    subsystem.mark_talk_released();
    const auto start = std::chrono::steady_clock::now();
    const auto typed = subsystem.type_into_typing_target(text, false);
    const double sending = seconds_since(start);
    if (!typed) {
      std::fprintf(stderr, "typing_bench: %s\n", typed.error().message.c_str());
      return std::nullopt;
    }
    const double shown_at = wait_shown(window, text, start, shown);
    return std::pair{sending, shown_at};
  }

  // Types with the keyboard alone, `per_call` key records per call (the typing above sends
  // kRecordsPerBatch per call and checks the focus between calls).
  std::optional<std::pair<double, double>> type_with_keyboard(qm::test::TextWindow& window,
                                                              const std::string& text,
                                                              std::size_t per_call,
                                                              std::string& shown) {
    window.clear();
    if (!focus(window)) return std::nullopt;
    const auto records = qm::key_records_for_text(text);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t sent = 0; sent < records.size();) {
      const std::size_t count = std::min(per_call, records.size() - sent);
      if (services_.keyboard->send({records.data() + sent, count}) != count) return std::nullopt;
      sent += count;
    }
    const double sending = seconds_since(start);
    const double shown_at = wait_shown(window, text, start, shown);
    return std::pair{sending, shown_at};
  }

  std::optional<std::pair<double, double>> type_with_xdotool(const std::string& xdotool,
                                                             qm::test::TextWindow& window,
                                                             const std::string& text,
                                                             std::string& shown) {
    window.clear();
    if (!focus(window)) return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    if (run_program({xdotool, "type", "--delay", std::to_string(kXdotoolDelayMs), "--", text}) !=
        0) {
      return std::nullopt;
    }
    const double sending = seconds_since(start);
    const double shown_at = wait_shown(window, text, start, shown);
    return std::pair{sending, shown_at};
  }

 private:
  static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Until the window holds as many characters as the text (or its text has not changed for 2 s):
  // the seconds from `start` to the window's last change, and its text in `shown`.
  static double wait_shown(qm::test::TextWindow& window, const std::string& text,
                           std::chrono::steady_clock::time_point start, std::string& shown) {
    const auto reached = window.await_characters(scalars(text));
    shown = window.text();
    if (!reached) return seconds_since(start);
    return std::chrono::duration<double>(reached->first - start).count();
  }

  const qm::DesktopServices& services_;
  qm::test::TempFolder folder_;
  qm::test::FakeEnv env_;
};

// Seconds until the typing is done: the call has returned (after the typing's last pause) and the
// window holds the whole text.
double done_after(const std::pair<double, double>& times) {
  return std::max(times.first, times.second);
}

void print_row(const char* typist, const char* window, const char* text_name,
               const std::string& text, const std::pair<double, double>& times, std::size_t missing,
               const std::string& more = {}) {
  std::printf("%-8s %-12s %-11s %6zu %9zu %9.3f %9.3f %9.0f %6zu%s\n", typist, window, text_name,
              scalars(text), distinct_beyond_ascii(text), times.first, times.second,
              static_cast<double>(scalars(text)) / done_after(times), missing, more.c_str());
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// How many keyboard calls the typing makes for the text.
std::size_t batches_for(const std::string& text) {
  const auto records = qm::key_records_for_text(text);
  std::size_t batches = 0;
  for (std::size_t sent = 0; sent < records.size(); sent = qm::batch_end(records, sent)) ++batches;
  return batches;
}

// The typing's own pauses alone for the text, one after every batch, as this machine sleeps them.
double paused_seconds(std::size_t batches) {
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < batches; ++i) qm::system_clock().sleep_for(qm::kBatchPause);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// typing_bench [rounds [text]]: each text is typed `rounds` times (3 unless given), each time
// beside the window's own rate for it; the figures are the medians. With a text's name, only that
// text is typed (of every length, into every window that takes it), without the reference runs.
int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string only = argc > 2 ? argv[2] : "";
  ::setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  auto desktop = qm::open_system_desktop();
  const auto services = desktop->services();
  if (dynamic_cast<qm::NoDesktop*>(services.windows) != nullptr) {
    std::fprintf(stderr, "typing_bench: no usable X display\n");
    return 1;
  }
  const std::string ordinary_title = "Typing bench";
  const std::string slow_title = "Typing bench (slow reader)";
  qm::test::TextWindow ordinary(ordinary_title);
  qm::test::TextWindow slow(slow_title, kReaderDelay);
  if (!ordinary.ok() || !slow.ok()) {
    std::fprintf(stderr, "typing_bench: the text windows did not start\n");
    return 1;
  }
  CountingKeyboard keyboard(*services.keyboard);
  qm::DesktopServices counted = services;
  counted.keyboard = &keyboard;
  DisplayCounts display_counts;
  Bench bench(counted);
  const std::string many = many_kinds_text();

  int failures = 0;
  // Sent: the typing call (or xdotool) returned; shown: the window holds the whole text; chars/s
  // counts until both. own/s: the window's own rate for the text as key events (0: it did not take
  // the text whole); pacing/s: the most that the typing's pauses allow (4 ms after every batch of
  // 16 key records), paused/s: the same pauses as this machine sleeps them; ratio: chars/s against
  // the lesser of own/s and pacing/s; calls: keyboard calls; maps:
  // keyboard-map changes every client is told of (one per keyboard device of the server for every
  // write); pongs: ping answers (of the last round).
  std::printf("%d rounds per text, medians\n", rounds);
  std::printf("%-8s %-12s %-11s %6s %9s %9s %9s %9s %6s %8s %8s %8s %6s %6s %6s %6s\n", "typist",
              "window", "text", "chars", "non-ASCII", "sent (s)", "shown (s)", "chars/s", "lost",
              "own/s", "pacing/s", "paused/s", "ratio", "calls", "maps", "pongs");
  struct Case {
    qm::test::TextWindow* window;
    const char* window_name;
    const std::string* title;
    const char* text_name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {&ordinary, "ordinary", &ordinary_title, "dictation", sample_text(1)},
      {&ordinary, "ordinary", &ordinary_title, "dictation", sample_text(100)},
      {&ordinary, "ordinary", &ordinary_title, "dictation", sample_text(2000)},
      {&ordinary, "ordinary", &ordinary_title, "many-kinds", many},
      {&ordinary, "ordinary", &ordinary_title, "few-kinds", few_kinds_text(many)},
      {&slow, "slow reader", &slow_title, "letters", letters_text()},
      {&slow, "slow reader", &slow_title, "many-kinds", many},
  };
  std::vector<std::string> bench_lines;
  double reader_measured = 0;
  double slow_rate = 0;
  for (const Case& c : cases) {
    if (!only.empty() && only != c.text_name) continue;
    const double chars = static_cast<double>(scalars(c.text));
    const std::size_t batches = batches_for(c.text);
    const double pacing = chars / (static_cast<double>(batches) *
                                   std::chrono::duration<double>(qm::kBatchPause).count());
    std::vector<double> sent, shown_after, rates, owns, paused;
    std::size_t missing = 0;
    std::size_t calls = 0;
    std::size_t changes = 0;
    std::size_t answers = 0;
    for (int round = 0; round < rounds; ++round) {
      std::string shown;
      (void)keyboard.take();
      (void)display_counts.take();
      const auto times = bench.type(*c.window, *c.title, c.text, shown);
      calls = keyboard.take();
      std::tie(changes, answers) = display_counts.take();
      if (!times) {
        std::fprintf(stderr,
                     "typing_bench: the bench's own window (%s) could not be given the focus\n",
                     c.title->c_str());
        return 1;
      }
      missing = std::max(missing, lost(c.text, shown));
      sent.push_back(times->first);
      shown_after.push_back(times->second);
      rates.push_back(chars / done_after(*times));
      c.window->clear();
      const auto own = c.window->feed(c.text);
      const bool whole = c.window->text() == c.text;
      owns.push_back(own && whole && *own > 0 ? chars / *own : 0.0);
      paused.push_back(chars / paused_seconds(batches));
    }
    if (missing != 0) ++failures;
    const double rate = median(rates);
    const double own_rate = median(owns);
    const double ratio = rate / (own_rate > 0 ? std::min(own_rate, pacing) : pacing);
    if (c.window == &slow)
      (std::string(c.text_name) == "letters" ? reader_measured : slow_rate) = rate;
    char more[160];
    std::snprintf(more, sizeof more, " %8.0f %8.0f %8.0f %5.0f%% %6zu %6zu %6zu", own_rate, pacing,
                  median(paused), 100 * ratio, calls, changes, answers);
    print_row("ours", c.window_name, c.text_name, c.text, {median(sent), median(shown_after)},
              missing, more);
    // BENCH <name> <value> <unit> <goal> <met>: the ratio, in per cent, with its goal of 80 %.
    std::string name = std::string("typing_") + c.window_name + "_" + c.text_name + "_" +
                       std::to_string(scalars(c.text));
    std::replace(name.begin(), name.end(), ' ', '_');
    std::replace(name.begin(), name.end(), '-', '_');
    const bool met = ratio >= 0.8 && missing == 0;
    char line[200];
    std::snprintf(line, sizeof line, "BENCH %s %.0f %% >=80 %s", name.c_str(), 100 * ratio,
                  met ? "met" : "not-met");
    bench_lines.push_back(line);
  }
  if (!only.empty()) {
    for (const std::string& line : bench_lines) std::printf("%s\n", line.c_str());
    return failures == 0 ? 0 : 1;
  }
  // The same text into the ordinary window in larger keyboard calls: how the number of calls
  // (each a round of keyboard-map changes the window reloads) bounds the rate. Last, the text of
  // few kinds (it fits the spare keycodes: no map changes after the first) in one call, as fast as
  // the display takes it: the most the window takes from real key events.
  const std::string few = few_kinds_text(many);
  struct Run {
    const char* text_name;
    const std::string* text;
    std::size_t per_call;  // 0: all in one call
  };
  for (const Run& run :
       {Run{"many-kinds", &many, qm::kRecordsPerBatch}, Run{"many-kinds", &many, 64},
        Run{"many-kinds", &many, 256}, Run{"few-kinds", &few, 0}}) {
    const std::size_t records = qm::key_records_for_text(*run.text).size();
    const std::size_t per_call = run.per_call != 0 ? run.per_call : records;
    std::string shown;
    (void)keyboard.take();
    (void)display_counts.take();
    const auto times = bench.type_with_keyboard(ordinary, *run.text, per_call, shown);
    if (!times) {
      std::printf("keyboard %zu records per call could not type\n", per_call);
      continue;
    }
    const std::size_t missing = lost(*run.text, shown);
    if (missing != 0) ++failures;
    const std::size_t calls = keyboard.take();
    const auto [changes, answers] = display_counts.take();
    char typist[16];
    char more[96];
    if (run.per_call != 0) {
      std::snprintf(typist, sizeof typist, "ours:%zu", per_call);
    } else {
      std::snprintf(typist, sizeof typist, "ours:all");
    }
    std::snprintf(more, sizeof more, " %8s %8s %8s %6s %6zu %6zu %6zu", "", "", "", "", calls,
                  changes, answers);
    print_row(typist, "ordinary", run.text_name, *run.text, *times, missing, more);
  }
  if (const auto xdotool = find_program("xdotool")) {
    // Our keyboard gives its keycodes back: xdotool types a character the map lacks through a
    // keycode with no keysym at all, and stops when there is none.
    desktop.reset();
    const auto reference_desktop = qm::open_system_desktop();
    const auto reference_services = reference_desktop->services();
    Bench reference(reference_services);
    for (const Case& c : {cases[3], cases[6]}) {
      std::string shown;
      const auto times = reference.type_with_xdotool(*xdotool, *c.window, c.text, shown);
      if (!times) {
        std::printf("xdotool  %-12s could not type\n", c.window_name);
        continue;
      }
      print_row("xdotool", c.window_name, c.text_name, c.text, *times, lost(c.text, shown));
    }
    std::printf("xdotool typed with --delay %d\n", kXdotoolDelayMs);
  } else {
    std::printf("xdotool is not installed: no reference figures\n");
  }
  // Two key events per character, each taking the reader its delay at least.
  const double reader_limit = 1e6 / (2.0 * static_cast<double>(kReaderDelay.count()));
  std::printf(
      "slow reader: %.0f us per key event, its own limit %.0f chars/s (%.0f measured with small "
      "letters), ours on the many-kinds text %.0f chars/s\n",
      static_cast<double>(kReaderDelay.count()), reader_limit, reader_measured, slow_rate);
  std::printf(
      "goals: 0 lost in every case of ours; on every text, ours at least 80 %% of the lesser of "
      "the window's own rate and the pacing limit\n");
  for (const std::string& line : bench_lines) std::printf("%s\n", line.c_str());
  return failures == 0 ? 0 : 1;
}
