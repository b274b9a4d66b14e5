/*
 * Looks for the engine folder and picks a voice model by asking the file system anew on each call;
 * nothing is remembered between calls. piper_engine_dir takes the first complete candidate folder,
 * and piper_model_path relies on such a folder, because it returns the built-in model's path
 * without checking it again. A missing folder or voice ends in an empty optional, a fallback or a
 * sentence.
 */
#include "piper_speech/piper_files.h"

#include <system_error>

#include "common/text.h"
#include "common/utf8.h"
#include "piper_speech/piper_text.h"

namespace qm {
namespace {

// A path that exists once links are followed and is not a folder.
bool is_file_after_links(const std::filesystem::path& path) {
  // With an error_code, a path that cannot be examined counts as no file instead of throwing, so
  // the search goes on to the next candidate.
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::filesystem::path built_in_model(const std::filesystem::path& engine_folder) {
  return engine_folder / utf8::to_path(kBuiltInVoice);
}

}  // namespace

std::vector<std::filesystem::path> piper_dir_candidates(
    const std::optional<std::filesystem::path>& resource_folder) {
  if (!resource_folder) return {};
  return {*resource_folder / "resources" / "piper", *resource_folder / "piper"};
}

std::optional<std::filesystem::path> find_piper_dir(
    std::span<const std::filesystem::path> candidates) {
  for (const auto& candidate : candidates) {
    if (is_file_after_links(candidate / utf8::to_path(kPiperProgram)) &&
        is_file_after_links(built_in_model(candidate))) {
      return candidate;
    }
  }
  return std::nullopt;
}

Result<std::filesystem::path> piper_engine_dir(
    const std::optional<std::filesystem::path>& resource_folder) {
  const auto candidates = piper_dir_candidates(resource_folder);
  if (auto found = find_piper_dir(candidates)) return *found;
  return fail(std::string(kPiperMissingText));
}

std::optional<std::filesystem::path> piper_voices_dir(
    const std::optional<std::filesystem::path>& app_data_folder) {
  if (!app_data_folder) return std::nullopt;
  const auto folder = *app_data_folder / "voices";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // create_directories also returns false for a folder that already exists, so the error code is
  // judged and not the return value.
  if (error || !std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder;
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length 4 keeps the NUL in the set; without it the view would end before the NUL.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::filesystem::path piper_model_path(const std::optional<std::filesystem::path>& app_data_folder,
                                       const std::filesystem::path& engine_folder,
                                       const std::optional<std::string_view>& voice) {
  const std::string_view name = voice ? trim_white_space(*voice) : std::string_view();
  // Returning here means that a request for the built-in voice never creates the voices folder.
  if (name.empty() || name == kBuiltInVoice) return built_in_model(engine_folder);
  const auto voices = piper_voices_dir(app_data_folder);
  // The name is checked before it is joined, since joining an absolute path would replace the
  // voices folder: "../x.onnx" gets the built-in model.
  if (!voices || !is_plain_file_name(name)) return built_in_model(engine_folder);
  const auto model = *voices / utf8::to_path(name);
  if (is_file_after_links(model)) return model;
  return built_in_model(engine_folder);
}

}  // namespace qm
