// What the real programs run on: this machine's environment, clocks, desktop and processes.
#pragma once

#include "app/app.h"
#include "platform/system_desktop.h"

namespace qm {

// The platform of the product programs over an opened desktop (which must outlive the app).
AppPlatform system_app_platform(SystemDesktop& desktop);

}  // namespace qm
