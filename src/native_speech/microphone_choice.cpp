/*
 * Turns a microphone name into one clean line and keeps it in a file in the data folder. Saving
 * and reading both pass through the same normalising step, so a file edited by hand yields the
 * same form as a saved name.
 */
#include "native_speech/microphone_choice.h"

#include "common/text.h"
#include "common/utf8.h"

namespace qm {
namespace {

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string normalize_microphone_choice(std::string_view text) {
  std::u32string scalars = utf8::decode_lossy(text);
  std::size_t start = 0;
  while (start < scalars.size() && scalars[start] == U'\uFEFF') ++start;
  scalars.erase(0, start);

  // The cut must come before control characters are removed, because the line feed is one of them:
  // "Mic\r\nold" becomes "Mic", not "Micold".
  if (const auto newline = scalars.find(U'\n'); newline != std::u32string::npos) {
    scalars.resize(newline);
  }
  std::erase_if(scalars, is_control);  // also the CR before the line feed
  return std::string(trim_white_space(utf8::encode(scalars)));
}

std::optional<std::filesystem::path> microphone_choice_path(const Env& env) {
  const auto folder = quillomead_data_dir(env);
  if (!folder) return std::nullopt;
  return *folder / "microphone.txt";
}

std::string read_microphone_choice(const Env& env, const Files& files) {
  const auto path = microphone_choice_path(env);
  if (!path) return "";
  const auto contents = files.read_whole(*path);
  // Checked first because normalising decodes lossily and would not refuse broken bytes.
  if (!contents || !utf8::is_valid(*contents)) return "";
  return normalize_microphone_choice(*contents);
}

Status save_microphone_choice(const Env& env, const Files& files, std::string_view name) {
  const auto path = microphone_choice_path(env);
  if (!path) return fail(std::string(kChoiceNotSavedText));
  const std::string normalized = normalize_microphone_choice(name);
  // Counts code points, not bytes: 1,024 two-byte characters take 2,048 bytes and still pass.
  if (utf8::decode_lossy(normalized).size() > kMaxMicrophoneNameLength) {
    return fail(std::string(kChoiceTooLongText));
  }
  std::error_code ignored;
  std::filesystem::create_directories(path->parent_path(), ignored);

  if (const auto written = files.write_whole(*path, normalized); !written) {
    return fail(std::string(kChoiceNotSavedBecauseText) + written.error().message);
  }
  return {};
}

}  // namespace qm
