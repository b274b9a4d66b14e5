/*
 * Turns GDK's monitors, measured in logical pixels, into Monitor records in physical pixels. Both
 * public functions go through describe, which needs the monitor's place in the display's list for
 * its fallback name.
 */
#include "platform/linux/shell/monitors.h"

#include <string>

namespace qm::gtk {
namespace {

Rect physical(const GdkRectangle& logical, int scale) {
  // A 1280x720 monitor at logical x 1280 with scale 2 becomes 2560x1440 at x 2560.
  return {logical.x * scale, logical.y * scale, logical.width * scale, logical.height * scale};
}

Monitor describe(GdkMonitor* monitor, int index) {
  GdkRectangle geometry{};
  GdkRectangle work_area{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return Monitor{
      .name = model != nullptr && *model ? model : "Monitor " + std::to_string(index + 1),
      .bounds = physical(geometry, scale),
      .work_area = physical(work_area, scale),
      .scale_factor = static_cast<double>(scale),
  };
}

}  // namespace

std::vector<Monitor> display_monitors(GdkDisplay* display) {
  std::vector<Monitor> out;
  if (display == nullptr) return out;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
      out.push_back(describe(monitor, i));
    }
  }
  return out;
}

std::optional<Monitor> describe_monitor(GdkDisplay* display, GdkMonitor* monitor) {
  if (display == nullptr || monitor == nullptr) return std::nullopt;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) return describe(monitor, i);
  }
  // A monitor that is not in the list is still described, and counts as index 0: without a model
  // its name is "Monitor 1".
  return describe(monitor, 0);
}

}  // namespace qm::gtk
