// The desktop of an X11 display: top-level windows are the windows a window manager manages (or,
// with none running, the children of the root window); the window in front is _NET_ACTIVE_WINDOW
// where a window manager sets it, otherwise the top-level window that holds the input focus.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/desktop.h"
#include "platform/keyboard.h"
#include "platform/linux/desktop/desktop_watch.h"
#include "platform/linux/desktop/x11_connection.h"

namespace qm::x11 {

class X11Desktop final : public WindowQueries, public WindowActions, public KeyStates {
 public:
  explicit X11Desktop(Connection& connection) : c_(connection) {}

  WindowHandle foreground_window() override;
  ProcessId window_process_id(WindowHandle window) override;
  std::u16string class_name(WindowHandle window) override;
  std::u16string title(WindowHandle window) override;
  bool is_window(WindowHandle window) override;
  bool is_visible(WindowHandle window) override;
  bool is_minimized(WindowHandle window) override;
  bool is_child(WindowHandle parent, WindowHandle window) override;
  WindowHandle thread_focus(WindowHandle window) override;
  bool is_cloaked(WindowHandle window) override;
  bool has_passive_style(WindowHandle window) override;
  WindowHandle top_window() override;
  WindowHandle window_below(WindowHandle window) override;
  // From the events of a connection of its own (DesktopWatch), opened at the first call; the
  // windows of every walk are watched from then on.
  std::optional<std::uint64_t> change_count() override;
  // The tracker's beat: the facts kept in memory are answered without a round trip (see Beat).
  WindowQueries& for_periodic_beat() override { return beat_; }

  bool set_foreground(WindowHandle window) override;
  void force_foreground(WindowHandle window) override;
  void restore(WindowHandle window) override;
  void focus_control(WindowHandle window, WindowHandle control) override;

  bool is_down(InputKey key) override;
  bool any_down(std::span<const InputKey> keys) override;

 private:
  bool window_manager_active();
  ::Window toplevel_of(::Window window);
  ::Window client_below(::Window frame, int depth);
  bool has_wm_state(::Window window);
  long wm_state(::Window window);
  bool has_net_state(::Window window, const char* state);
  bool activate(::Window window);
  std::vector<::Window> stacking();  // bottom to top
  ::Window front_now();
  DesktopWatch* watch();
  // How fresh an answer from memory is: `now` holds every change the server made before the
  // question (one round trip on the watch connection); `arrived` every change whose event has
  // reached this process, a moment behind, which only a periodic beat may take.
  enum class Freshness { now, arrived };
  // Forgets the facts kept below when the watch's count has moved since they were read.
  void drop_kept_facts_if_changed(Freshness freshness);
  WindowHandle foreground(Freshness freshness);
  ProcessId process_of(WindowHandle window, Freshness freshness);
  std::u16string class_of(WindowHandle window, Freshness freshness);
  bool exists(WindowHandle window, Freshness freshness);
  bool minimized(WindowHandle window, Freshness freshness);
  std::optional<std::uint64_t> count(Freshness freshness);

  // The same queries for a periodic beat: what memory holds is answered as it arrived.
  class Beat final : public WindowQueries {
   public:
    explicit Beat(X11Desktop& desktop) : d_(desktop) {}
    WindowHandle foreground_window() override { return d_.foreground(Freshness::arrived); }
    ProcessId window_process_id(WindowHandle w) override {
      return d_.process_of(w, Freshness::arrived);
    }
    std::u16string class_name(WindowHandle w) override {
      return d_.class_of(w, Freshness::arrived);
    }
    std::u16string title(WindowHandle w) override { return d_.title(w); }
    bool is_window(WindowHandle w) override { return d_.exists(w, Freshness::arrived); }
    bool is_visible(WindowHandle w) override { return d_.is_visible(w); }
    bool is_minimized(WindowHandle w) override { return d_.minimized(w, Freshness::arrived); }
    bool is_child(WindowHandle p, WindowHandle w) override { return d_.is_child(p, w); }
    WindowHandle thread_focus(WindowHandle w) override { return d_.thread_focus(w); }
    bool is_cloaked(WindowHandle w) override { return d_.is_cloaked(w); }
    bool has_passive_style(WindowHandle w) override { return d_.has_passive_style(w); }
    WindowHandle top_window() override { return d_.top_window(); }
    WindowHandle window_below(WindowHandle w) override { return d_.window_below(w); }
    std::optional<std::uint64_t> change_count() override { return d_.count(Freshness::arrived); }

   private:
    X11Desktop& d_;
  };

  Connection& c_;
  std::vector<::Window> stacking_cache_;
  std::unique_ptr<DesktopWatch> watch_;
  bool watch_opened_ = false;
  // Facts read while the watch's count stood at kept_at_, of windows it watches: a later change
  // of theirs moves the count, so they hold until then and are answered without asking the server.
  struct KeptFacts {
    std::optional<std::u16string> class_name;
    std::optional<ProcessId> process;
    bool exists = false;  // seen to exist (its end moves the count)
    std::optional<bool> minimized;
  };
  // The kept facts of a watched window, made when missing; nullptr for a window not watched.
  KeptFacts* kept_facts_of(::Window window);
  // The fact `member` of the window as memory holds it after the check of the kept facts; null
  // when memory does not hold it. Asked for `now`, a fact memory lacks is read from the server,
  // whose answer is as fresh as the check's round trip: the check then takes only the changes
  // that have arrived. The fact read is kept under that count, and a change made before the read
  // whose event comes later moves the count past it: the next check forgets it (and reads it once
  // more), never keeps it stale.
  template <typename Fact>
  const Fact* kept_fact(::Window window, Fact KeptFacts::*member, Freshness freshness) {
    const auto held = [&]() -> const Fact* {
      const auto kept = kept_.find(window);
      if (kept == kept_.end() || !static_cast<bool>(kept->second.*member)) return nullptr;
      return &(kept->second.*member);
    };
    drop_kept_facts_if_changed(held() != nullptr ? freshness : Freshness::arrived);
    return held();
  }
  std::unordered_map<::Window, KeptFacts> kept_;
  std::optional<::Window> kept_front_;
  std::uint64_t kept_at_ = 0;
  std::chrono::steady_clock::time_point wm_checked_{};
  bool wm_active_ = false;
  // The top-level window of the last focus window, found then.
  static constexpr std::chrono::milliseconds kTopKept{1000};
  ::Window focus_of_top_ = None;
  ::Window top_of_focus_ = None;
  std::chrono::steady_clock::time_point top_found_{};
  Beat beat_{*this};
};

}  // namespace qm::x11
