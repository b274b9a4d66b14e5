// An in-memory desktop for the keep-on-top keeper: windows with their process, mapped and
// minimised state, one z-order (front first), and a record of every placement. It answers the
// window and process queries too, as the system's desktop does beside the keeper's own.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "keep_on_top/keep_on_top.h"
#include "platform/desktop.h"
#include "platform/process_queries.h"
#include "platform/topmost_window.h"

namespace qm::test {

class FakeTopmostWindows final : public TopmostWindows,
                                 public WindowQueries,
                                 public ProcessQueries {
 public:
  static constexpr std::uint32_t kOwnProcess = 100;

  struct Window {
    std::uint32_t process = kOwnProcess;
    bool visible = true;  // mapped
    bool minimized = false;
    bool topmost = false;
  };

  // The keeper's view of this desktop, with `events` for its thread.
  KeeperDesktop keeper_desktop(TopmostEventsMaker events = nullptr) {
    return {.topmost = this, .windows = this, .processes = this, .events = std::move(events)};
  }

  // Adds a window at the front of the z-order.
  void add_front(WindowHandle id, Window window) {
    windows_[id] = window;
    z_order_.insert(z_order_.begin(), id);
  }
  // Adds a window at the back of the z-order.
  void add_back(WindowHandle id, Window window) {
    windows_[id] = window;
    z_order_.push_back(id);
  }
  void destroy(WindowHandle id) {
    windows_.erase(id);
    z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), id), z_order_.end());
  }
  // Makes window_above(from) answer `to`, whatever the z-order says (a broken z-order).
  void link_above(WindowHandle from, WindowHandle to) { links_[from] = to; }
  Window& window(WindowHandle id) { return windows_.at(id); }

  // Placements are refused while this is set.
  bool refuse_placements = false;
  std::vector<std::string> calls;  // "topmost:<id>", "not-topmost:<id>", "show:<id>"
  int placements(const std::string& kind) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
      return c.rfind(kind + ":", 0) == 0;
    }));
  }

  // --- TopmostWindows ----------------------------------------------------------------------------

  bool is_mapped(WindowHandle id) override { return is_window(id) && windows_[id].visible; }
  bool has_topmost_style(WindowHandle id) override { return is_window(id) && windows_[id].topmost; }
  WindowHandle window_above(WindowHandle id) override {
    if (const auto link = links_.find(id); link != links_.end()) return link->second;
    const auto at = std::find(z_order_.begin(), z_order_.end(), id);
    if (at == z_order_.end() || at == z_order_.begin()) return 0;
    return *(at - 1);
  }
  bool place_topmost(WindowHandle id) override {
    calls.push_back("topmost:" + std::to_string(id));
    if (refuse_placements || !is_window(id)) return false;
    windows_[id].topmost = true;
    z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), id), z_order_.end());
    z_order_.insert(z_order_.begin(), id);
    return true;
  }
  bool place_not_topmost(WindowHandle id) override {
    calls.push_back("not-topmost:" + std::to_string(id));
    if (refuse_placements || !is_window(id)) return false;
    windows_[id].topmost = false;
    return true;
  }
  void show_no_activate(WindowHandle id) override {
    calls.push_back("show:" + std::to_string(id));
    if (is_window(id)) windows_[id].minimized = false;
  }

  // --- WindowQueries -----------------------------------------------------------------------------

  WindowHandle foreground_window() override { return top_window(); }
  ProcessId window_process_id(WindowHandle id) override {
    return is_window(id) ? windows_[id].process : 0;
  }
  std::u16string class_name(WindowHandle) override { return {}; }
  std::u16string title(WindowHandle) override { return {}; }
  bool is_window(WindowHandle id) override { return windows_.count(id) != 0; }
  // As on X11: a minimised window counts as visible, mapped or not.
  bool is_visible(WindowHandle id) override {
    return is_window(id) && (windows_[id].visible || windows_[id].minimized);
  }
  bool is_minimized(WindowHandle id) override { return is_window(id) && windows_[id].minimized; }
  bool is_child(WindowHandle, WindowHandle) override { return false; }
  WindowHandle thread_focus(WindowHandle) override { return 0; }
  bool is_cloaked(WindowHandle) override { return false; }
  bool has_passive_style(WindowHandle id) override { return has_topmost_style(id); }
  WindowHandle top_window() override { return z_order_.empty() ? 0 : z_order_.front(); }
  WindowHandle window_below(WindowHandle id) override {
    const auto at = std::find(z_order_.begin(), z_order_.end(), id);
    if (at == z_order_.end() || std::next(at) == z_order_.end()) return 0;
    return *std::next(at);
  }

  // --- ProcessQueries ----------------------------------------------------------------------------

  ProcessId current_process_id() override { return kOwnProcess; }
  std::optional<std::string> image_path(ProcessId) override { return std::nullopt; }
  Elevation elevation(ProcessId) override { return Elevation::Undetermined; }

 private:
  std::map<WindowHandle, Window> windows_;
  std::vector<WindowHandle> z_order_;
  std::map<WindowHandle, WindowHandle> links_;
};

}  // namespace qm::test
