// The desktop shell on Windows: transparent, undecorated top-level windows that host the page in
// a WebView2 view, over the shell core shared with the other platforms.
#pragma once

#include <memory>

#include "app_config/app_context.h"
#include "common/result.h"
#include "platform/shell.h"

namespace qm::win32 {

// Builds the shell on the calling thread, which becomes the thread of its windows. Fails when COM
// cannot give this thread a single-threaded apartment, when WebView2Loader.dll is not beside the
// program, or when the WebView2 runtime cannot be started.
Result<std::unique_ptr<ShellApplication>> build_win32_shell(AppContext context);

}  // namespace qm::win32
