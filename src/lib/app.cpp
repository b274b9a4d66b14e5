/*
 * Builds the program's parts in one place, passes page commands to the command surface, and
 * handles the shell's start-up, window and exit steps.
 */
#include "lib/app.h"

namespace qm {

App::App(AppPlatform platform)
    : platform_(platform),
      press_log_(platform.env, platform.clock),
      focus_state_(platform.clock),
      native_speech_({platform.env, platform.clock, platform.launcher, platform.resource_folder,
                      [this](std::string_view text) { press_log_.append(text); }}),
      commands_(std::make_unique<CommandSurface>(build_command_table(*this), runtime_)) {}

App::~App() {
  // The command bodies hold a reference to this App, so the wait comes first, while every member
  // still exists.
  runtime_.wait_idle();
}

void App::setup(Shell& app) {
  if (!app.has_window("main")) return;
  (void)app.set_always_on_top("main", true);
}

bool App::invoke(Shell& app, CommandRequest request) {
  return commands_->invoke(app, std::move(request));
}

void App::window_event(Shell& app, std::string_view label, WindowEventKind kind) {
  if (kind != WindowEventKind::Destroyed || label != "main") return;
  if (app.has_window("update")) (void)app.close_window("update");
}

void App::exit(Shell& /*app*/) {
  native_speech_.end_at_exit();
}

}  // namespace qm
