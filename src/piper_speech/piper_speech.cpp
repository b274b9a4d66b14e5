/*
 * Checks a speech request and gathers what PiperSpeech needs for it. The engine folder must be
 * found before the model is chosen, since the built-in model lies in it. A missing engine ends the
 * request with its error, while an unknown voice does not.
 */
#include "piper_speech/piper_speech.h"

#include "common/text.h"
#include "common/utf8.h"
#include "piper_speech/piper_files.h"
#include "piper_speech/piper_text.h"

namespace qm {

std::optional<std::filesystem::path> piper_app_data_folder(
    const std::optional<std::filesystem::path>& roaming_root) {
  // Without a root there is no voices folder, and piper_model_path then settles on the built-in
  // model.
  if (!roaming_root) return std::nullopt;
  return *roaming_root / utf8::to_path(kApplicationIdentifier);
}

Result<std::vector<std::uint8_t>> synthesize_piper_speech(PiperSpeech& speech,
                                                          const PiperFolders& folders,
                                                          std::string_view text, double rate,
                                                          const std::optional<std::string>& voice) {
  if (trim_white_space(text).empty()) return fail(std::string(kNoTextText));
  auto engine_folder = piper_engine_dir(folders.resource_folder);
  if (!engine_folder) return engine_folder.error();
  std::optional<std::string_view> voice_name;
  if (voice) voice_name = *voice;
  const auto model = piper_model_path(folders.app_data_folder, *engine_folder, voice_name);
  return speech.speak(*engine_folder, model, text, rate);
}

}  // namespace qm
