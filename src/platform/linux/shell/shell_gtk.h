// The Linux desktop shell: GTK 3 windows with WebKitGTK web views showing the embedded page,
// joined to the program by the page channel.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "app_config/app_context.h"
#include "common/result.h"
#include "platform/env.h"
#include "platform/shell.h"

namespace qm::gtk {

struct GtkShellOptions {
  // Where the web view keeps the page's storage; none keeps nothing beyond the run.
  std::optional<std::filesystem::path> data_dir;
};

// The web view's storage in the program's data folder, when there is one.
GtkShellOptions gtk_shell_options(const Env& env);

// Builds the shell on the calling thread, which becomes the main thread. Fails when no display
// can be opened. The application handle that the hooks receive stays valid for the life of the
// process: command tasks may still hold it after the run loop has ended.
Result<std::unique_ptr<ShellApplication>> build_gtk_shell(AppContext context,
                                                          GtkShellOptions options);

}  // namespace qm::gtk
