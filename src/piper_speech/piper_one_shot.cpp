#include "piper_speech/piper_one_shot.h"

#include <memory>

#include "common/text.h"
#include "common/utf8.h"
#include "piper_speech/piper_error_output.h"
#include "piper_speech/piper_files.h"
#include "piper_speech/piper_text.h"
#include "piper_speech/piper_wav_file.h"

namespace qm {
namespace {

LaunchOptions piper_options(const std::filesystem::path& engine_folder,
                            std::vector<std::string> arguments) {
  LaunchOptions options;
  options.program = engine_folder / utf8::to_path(kPiperProgram);
  options.arguments = std::move(arguments);
  options.working_folder = engine_folder;
  return options;
}

}  // namespace

LaunchOptions piper_one_shot_options(const std::filesystem::path& engine_folder,
                                     const std::filesystem::path& model,
                                     const std::filesystem::path& wav_path,
                                     const std::string& length_scale) {
  auto options =
      piper_options(engine_folder, {"--model", utf8::path_text(model), "--output_file",
                                    utf8::path_text(wav_path), "--length_scale", length_scale});
  options.input = StreamMode::Pipe;
  options.output = StreamMode::Null;
  options.error = StreamMode::Pipe;
  // The run is waited for without a time limit, and so is the writing of its text: Piper reads it
  // only once its voice is loaded and may write much to its error output first, and how soon
  // that is done depends on the machine's load, not on whether the run works.
  options.write_limit = std::nullopt;
  return options;
}

LaunchOptions piper_server_options(const std::filesystem::path& engine_folder,
                                   const std::filesystem::path& model,
                                   const std::filesystem::path& temp_folder,
                                   const std::string& length_scale) {
  auto options = piper_options(
      engine_folder, {"--model", utf8::path_text(model), "--json-input", "--output_dir",
                      utf8::path_text(temp_folder), "--length_scale", length_scale, "--quiet"});
  options.input = StreamMode::Pipe;
  options.output = StreamMode::Pipe;
  options.error = StreamMode::Null;
  return options;
}

Result<std::vector<std::uint8_t>> piper_one_shot(ProcessLauncher& launcher,
                                                 const std::filesystem::path& engine_folder,
                                                 const std::filesystem::path& model,
                                                 const std::string& length_scale,
                                                 std::string_view text,
                                                 const std::filesystem::path& wav_path) {
  auto launched =
      launcher.launch(piper_one_shot_options(engine_folder, model, wav_path, length_scale));
  if (!launched) return fail(std::string(kCouldNotStartText) + launched.error().message);
  auto child = std::move(launched).value();

  ErrorOutputCollector errors(child->take_error());
  if (!child->has_input() || !child->write_line(trim_white_space(text))) {
    return fail(std::string(kCouldNotReceiveText));
  }
  child->close_input();
  if (!child->wait()) return fail(std::string(kStoppedUnexpectedlyText));
  // Not the end of the error output: a process that Piper left behind may hold it open.
  const std::string error_output = errors.finish_after_end();
  const auto code = child->exit_code();
  if (!code) return fail(std::string(kStoppedUnexpectedlyText));

  if (*code != 0) {
    remove_quietly(wav_path);
    return fail(std::string(kCouldNotCreateText) +
                std::string(trim_white_space(utf8::encode(utf8::decode_lossy(error_output)))));
  }
  auto bytes = take_file(wav_path);
  // An empty or non-RIFF file is no audio the page can play: it fails like an unreadable one.
  if (!bytes || !starts_riff(*bytes)) return fail(std::string(kNoReadableAudioText));
  return std::move(*bytes);
}

}  // namespace qm
