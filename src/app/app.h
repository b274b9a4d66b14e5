// The program's hooks with the shell: the setup steps, the command handler, the window-event hook
// and the exit steps, over the subsystems they reach.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "app/command_surface.h"
#include "chat_automation/chat_context.h"
#include "common/clock.h"
#include "focus_typing/focus_typing.h"
#include "keep_on_top/keep_on_top.h"
#include "mute_others/mute_others.h"
#include "native_speech/native_speech.h"
#include "piper_speech/piper_speech.h"
#include "platform/audio_sessions.h"
#include "platform/desktop.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/no_accessibility.h"
#include "platform/no_desktop.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "platform/shell.h"
#include "platform/topmost_window.h"
#include "runtime/runtime.h"
#include "talk_sources/press_log.h"
#include "talk_sources/talk_sources.h"
#include "updater/updater.h"

namespace qm {

// What the program runs on: the real system in the product, fakes in tests. A service is absent
// in one way: its pointer (or function) is left null, and the program puts the service's null
// object in its place (a desktop with no windows, no accessibility tree, no audio sessions, no
// child processes, no network). Only the environment, the clock, the files and the digests are
// always given.
struct AppPlatform {
  const Env& env;
  Clock& clock;
  // What the keep-on-top keeper needs beside the desktop's window and process queries, and the
  // events of its thread; without them the keeper never finds the bar.
  TopmostWindows* topmost_windows = nullptr;
  TopmostEventsMaker topmost_events = nullptr;
  DesktopServices desktop{};          // parts left null: a desktop with no windows
  ThreadStarter* threads = nullptr;   // null: real background threads
  ThreadNamer name_thread = nullptr;  // names the real background threads; null: unnamed
  // Starts the helper programs (dictation helper, Piper, the install script); null: none starts.
  ProcessLauncher* launcher = nullptr;
  // Builds the HTTP clients of the commands that reach the network; null: no network.
  HttpClientMaker* http = nullptr;
  // The folder that holds the program's files (the folder of its executable).
  std::optional<std::filesystem::path> resource_folder = std::nullopt;
  // This process's id (in the names of temporary files).
  ProcessId process_id = 0;
  // The chat apps' accessibility tree and the clipboard it copies through.
  chat::ChatServices chat{};
  // The audio sessions that muting other programs works on; null: none.
  AudioSessions* audio = nullptr;
  // This program's executable (null: not known), and the system folder that holds Windows
  // PowerShell (null or none: no PowerShell).
  std::function<Result<std::filesystem::path>()> executable_path = nullptr;
  std::function<std::optional<std::filesystem::path>()> system_folder = nullptr;
  // The file reads, writes and appends of the subsystems, and the system's texts for errors.
  const Files& files;
  // The digests that check a downloaded update.
  const Sha256Maker& sha256;
};

class App final : public ShellHooks {
 public:
  explicit App(AppPlatform platform);
  ~App() override;

  void setup(Shell& app) override;
  bool invoke(Shell& app, CommandRequest request) override;
  void window_event(Shell& app, std::string_view label, WindowEventKind kind) override;
  void exit(Shell& app) override;

  // Waits until every command task started so far has answered.
  void wait_for_tasks() { runtime_.wait_idle(); }

  const Env& env() const { return platform_.env; }
  const Files& files() const { return platform_.files; }
  Clock& clock() { return platform_.clock; }
  HttpClientMaker& http() { return platform_.http ? *platform_.http : no_http_client_maker(); }
  PressLog& press_log() { return press_log_; }
  KeepOnTop& keep_on_top() { return keep_on_top_; }
  FocusState& focus_state() { return focus_typing_.state(); }
  FocusTyping& focus_typing() { return focus_typing_; }
  TalkSources& talk_sources() { return talk_sources_; }
  NativeSpeech& native_speech() { return native_speech_; }
  PiperSpeech& piper_speech() { return piper_speech_; }
  // Where the local voice's engine and voices are, as they are now.
  PiperFolders piper_folders() const;
  chat::ChatSystem& chat() { return chat_; }
  MuteOthers& mute_others() { return mute_others_; }
  updater::Updater& updater() { return updater_; }
  const CommandSurface& commands() const { return *commands_; }

 private:
  AppPlatform platform_;
  PressLog press_log_;
  FocusTyping focus_typing_;
  TalkSources talk_sources_;
  KeepOnTop keep_on_top_;
  NativeSpeech native_speech_;
  PiperSpeech piper_speech_;
  NoAccessibility no_accessibility_;
  NoDesktop no_desktop_;
  chat::ChatSystem chat_;
  MuteOthers mute_others_;
  updater::Updater updater_;
  Runtime runtime_;  // last of the services it may call, first to stop
  std::unique_ptr<CommandSurface> commands_;
};

// The command table, in the program's order.
std::vector<CommandRow> build_command_table(App& app);

}  // namespace qm
