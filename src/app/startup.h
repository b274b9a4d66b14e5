// The program's spine: the single-instance guard, the configuration built on a start-up thread
// with an 8 MiB stack, then the shell and its run loop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "app_config/app_context.h"
#include "common/result.h"
#include "platform/shell.h"

namespace qm {

inline constexpr std::string_view kSingleInstanceName = "Local\\Vessimoran.Quillomead.OneCopy";
inline constexpr std::chrono::milliseconds kSingleInstanceWait{6000};
inline constexpr std::size_t kStartupThreadStack = 8 * 1024 * 1024;
inline constexpr int kExitGaveWay = 0;
inline constexpr int kExitStartFailed = 101;

using ShellFactory = std::function<Result<std::unique_ptr<ShellApplication>>(AppContext context)>;

struct StartupOptions {
  std::string_view guard_name = kSingleInstanceName;
  std::chrono::milliseconds guard_wait = kSingleInstanceWait;
};

// Writes the program's fatal sentence for a shell that could not be built or started, and answers
// the exit code of a failed start.
int report_start_failure(const Error& reason);

// Returns the exit code of the process.
int run_program(const ShellFactory& build_shell, ShellHooks& hooks, const AssetTable& assets,
                StartupOptions options = {});

}  // namespace qm
