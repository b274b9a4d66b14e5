/*
 * Places the update prompt beside the talk bar and describes its window. read_bar_geometry gathers
 * the bar's rectangle, scale and monitor in physical pixels, and prompt_position divides them by
 * the scale and picks a spot under or over the bar. That spot then goes into
 * update_window_definition.
 */
#include "updater/prompt_window.h"

#include <algorithm>

namespace qm::updater {
namespace {

constexpr double kGapBelow = 8;
constexpr double kGapAbove = 40;
constexpr double kPromptHeight = 170;
constexpr double kBottomMargin = 60;
constexpr std::pair<double, double> kFallback{100, 100};

// Both ends are widened to long long before adding, so large coordinates cannot overflow an int.
// Ranges that do not meet give 0 instead of a negative length; two negative lengths would multiply
// to a false positive area.
long long overlap(int start_a, int length_a, int start_b, int length_b) {
  const long long start = std::max<long long>(start_a, start_b);
  const long long end = std::min<long long>(static_cast<long long>(start_a) + length_a,
                                            static_cast<long long>(start_b) + length_b);
  return std::max(0LL, end - start);
}

}  // namespace

std::pair<double, double> prompt_position(const std::optional<BarGeometry>& bar) {
  if (!bar || !bar->outer) return kFallback;
  const double scale = bar->scale.value_or(1.0);
  const double bar_left = bar->outer->x / scale;
  const double bar_top = bar->outer->y / scale;
  const double bar_height = bar->outer->height / scale;
  double monitor_top = 0;
  // With no known monitor, this large bottom edge makes the place below the bar win.
  double monitor_bottom = 100000;
  if (bar->monitor) {
    monitor_top = bar->monitor->y / scale;
    monitor_bottom = monitor_top + bar->monitor->height / scale;
  }
  const double below = bar_top + bar_height + kGapBelow;
  // For a bar at top 900 and height 92 on a monitor 1080 high, below is 1000 and 1000 + 170 + 60
  // exceeds 1080, so the prompt goes to 900 - 170 - 40 = 690.
  if (below + kPromptHeight + kBottomMargin < monitor_bottom) return {bar_left, below};
  return {bar_left, std::max(bar_top - kPromptHeight - kGapAbove, monitor_top)};
}

std::optional<Rect> monitor_of(const Rect& window, const std::vector<Monitor>& monitors) {
  std::optional<Rect> best;
  long long best_area = 0;
  for (const auto& monitor : monitors) {
    const auto& area = monitor.bounds;
    const long long shared = overlap(window.x, window.width, area.x, area.width) *
                             overlap(window.y, window.height, area.y, area.height);
    // On a tie the earlier monitor stays.
    if (shared > best_area) {
      best_area = shared;
      best = area;
    }
  }
  return best;
}

std::optional<BarGeometry> read_bar_geometry(Shell& shell) {
  if (!shell.has_window("main")) return std::nullopt;
  BarGeometry bar;
  bar.scale = shell.scale_factor("main");
  bar.outer = shell.outer_rect("main");
  if (bar.outer) bar.monitor = monitor_of(*bar.outer, shell.monitors());
  return bar;
}

WindowDefinition update_window_definition(std::pair<double, double> position) {
  WindowDefinition window;
  window.label = std::string(kUpdateWindow);
  window.page = "index.html";
  window.title = "Quillomead update";
  window.width = 400;
  window.height = kPromptHeight;
  window.position = position;
  window.resizable = false;
  window.minimizable = false;
  window.maximizable = false;
  window.theme = WindowTheme::Dark;
  window.always_on_top = true;
  window.focused = false;
  window.background_color = "#202329";
  return window;
}

}  // namespace qm::updater
