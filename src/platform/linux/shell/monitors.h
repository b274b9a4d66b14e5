// The display's monitors as the program sees them: physical pixels and a scale factor.
#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <vector>

#include "platform/shell.h"

namespace qm::gtk {

std::vector<Monitor> display_monitors(GdkDisplay* display);
// nullopt for a null monitor.
std::optional<Monitor> describe_monitor(GdkDisplay* display, GdkMonitor* monitor);

}  // namespace qm::gtk
