// The update prompt's window: its settings and its place under or over the talk bar.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "platform/shell.h"

namespace qm::updater {

inline constexpr std::string_view kUpdateWindow = "update";

struct BarGeometry {
  std::optional<double> scale;  // the bar's scale factor, when the shell can tell it
  std::optional<Rect> outer;    // the bar's outer rectangle, physical pixels
  std::optional<Rect> monitor;  // the whole area of the bar's monitor, physical pixels
};

// The prompt's outer top-left corner in logical pixels; none: no talk bar.
std::pair<double, double> prompt_position(const std::optional<BarGeometry>& bar);

// The monitor that holds the largest part of the rectangle; none when it lies on no monitor.
std::optional<Rect> monitor_of(const Rect& window, const std::vector<Monitor>& monitors);

// The talk bar "main" as the shell reports it now.
std::optional<BarGeometry> read_bar_geometry(Shell& shell);

WindowDefinition update_window_definition(std::pair<double, double> position);

}  // namespace qm::updater
