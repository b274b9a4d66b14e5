/*
 * Builds the program's subsystems over one platform description and passes the shell's hooks on to
 * them. The constructor puts a null object in place of each absent service, lets later members use
 * earlier ones (the press log, the focus context), and builds the command table last. After that,
 * setup starts the background work, invoke hands requests to the command surface, and exit ends
 * helpers and restores sound. Command bodies hold references to these subsystems, so the
 * destructor waits for them first.
 */
#include "app/app.h"

namespace qm {
namespace {

// Gives the three subsystems that start child processes a reference in either case, so none has to
// test for null.
ProcessLauncher& launcher_or_none(const AppPlatform& platform) {
  return platform.launcher ? *platform.launcher : no_process_launcher();
}

}  // namespace

// Members are built in the order app.h declares them, so each may use only those above it there.
// The callbacks that capture env refer to the Env object itself, not to this parameter, and stay
// valid afterwards. Chat takes its own window and process queries first, then the desktop's, then
// the empty desktop.
App::App(AppPlatform platform)
    : platform_(platform),
      press_log_(platform.env, platform.clock),
      focus_typing_(
          platform.desktop, platform.clock,
          [this](std::string_view text) { press_log_.append(text); }, platform.threads,
          platform.name_thread),
      talk_sources_(focus_typing_.context(), platform.desktop.talk_signals,
                    platform.desktop.copilot_hook, platform.env, platform.threads,
                    platform.name_thread),
      keep_on_top_({.topmost = platform.topmost_windows,
                    .windows = platform.desktop.windows,
                    .processes = platform.desktop.processes,
                    .events = platform.topmost_events},
                   platform.threads, platform.name_thread),
      native_speech_({.env = platform.env,
                      .clock = platform.clock,
                      .launcher = launcher_or_none(platform),
                      .resource_folder = platform.resource_folder,
                      .press_log = [this](std::string_view text) { press_log_.append(text); },
                      .files = platform.files}),
      piper_speech_(
          {.launcher = launcher_or_none(platform),
           .clock = platform.clock,
           .temp_folder =
               [&env = platform.env] { return temp_dir(env).value_or(std::filesystem::path()); },
           .process_id = platform.process_id}),
      no_desktop_(platform.process_id),
      chat_{platform.chat.accessibility ? *platform.chat.accessibility : no_accessibility_,
            platform.chat.windows      ? *platform.chat.windows
            : platform.desktop.windows ? *platform.desktop.windows
                                       : no_desktop_,
            platform.chat.processes      ? *platform.chat.processes
            : platform.desktop.processes ? *platform.desktop.processes
                                         : no_desktop_,
            platform.chat.clipboard ? *platform.chat.clipboard : no_accessibility_,
            platform.clock,
            platform.env,
            platform.files,
            [this] { return focus_typing_.typing_target_window(); }},
      mute_others_(platform.audio ? *platform.audio : no_audio_sessions(), platform.env,
                   platform.files, platform.process_id),
      updater_(
          {.env = platform.env,
           .clock = platform.clock,
           .http = platform.http ? *platform.http : no_http_client_maker(),
           .launcher = launcher_or_none(platform),
           .temp_folder = [&env = platform.env] { return temp_dir(env); },
           .executable_path = [find = platform.executable_path]() -> Result<std::filesystem::path> {
             // Calling an empty std::function would throw, so an unknown path becomes an ordinary
             // error instead.
             if (!find) return fail("The program's own path is not known.");
             return find();
           },
           .system_folder = [find =
                                 platform.system_folder]() { return find ? find() : std::nullopt; },
           .process_id = static_cast<unsigned long long>(platform.process_id),
           .files = platform.files,
           .sha256 = platform.sha256,
           .name_thread = platform.name_thread}),
      commands_(std::make_unique<CommandSurface>(build_command_table(*this), runtime_)) {}

App::~App() {
  // commands_ is declared after runtime_ and so is destroyed first, while running tasks still
  // point at its rows. Without this wait a task could read a freed row.
  runtime_.wait_idle();
}

// Worked out on each call and not kept, so a request uses the folders as the environment gives
// them then.
PiperFolders App::piper_folders() const {
  return {platform_.resource_folder, piper_app_data_folder(roaming_app_data_root(platform_.env))};
}

void App::setup(Shell& app) {
  focus_typing_.start_foreground_tracker();
  talk_sources_.publish_not_talking();    // talk-state.json says "not talking", whatever was left
  mute_others_.restore_muted_programs();  // what an earlier run left muted
  // Started after the reset above, so the reset cannot overwrite a state that the signals report.
  talk_sources_.start_talk_signals(app);
  // Set the talk bar always on top and keep it there.
  if (!app.has_window("main")) return;
  (void)app.set_always_on_top("main", true);
  // Without a handle the keeper is not started, and the bar has only the single request made
  // above.
  const auto handle = app.native_window_handle("main");
  if (handle.ok()) keep_on_top_.start_topmost_keeper(handle.value());
}

bool App::invoke(Shell& app, CommandRequest request) {
  return commands_->invoke(app, std::move(request));
}

// Closes the update prompt together with the talk bar, so the prompt does not outlive it. Other
// windows and other events are ignored.
void App::window_event(Shell& app, std::string_view label, WindowEventKind kind) {
  if (kind != WindowEventKind::Destroyed || label != "main") return;
  if (app.has_window("update")) (void)app.close_window("update");
}

void App::exit(Shell& /*app*/) {
  updater_.end_at_exit();
  native_speech_.end_at_exit();
  (void)mute_others_.run_restore_pass();  // other programs get their sound back
  talk_sources_.stop();
}

}  // namespace qm
