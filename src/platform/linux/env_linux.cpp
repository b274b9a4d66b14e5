/*
 * Works out the user's data, settings, profile and temporary folders from environment variables
 * read through an Env. The Windows-style variable, where one is consulted, comes before the XDG
 * one or HOME. The paths are only built here: no folder is created or checked for existence.
 */
#include <cstdlib>

#include "common/utf8.h"
#include "platform/env.h"

namespace qm {
namespace {

class ProcessEnv final : public Env {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    // getenv needs a terminated string, which a string_view does not promise, hence the temporary
    // copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
};

// Treats a variable set to nothing as unset; otherwise an empty HOME would give the relative path
// .local/share.
std::optional<std::string> non_empty(const Env& env, std::string_view name) {
  auto value = env.get(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

}  // namespace

const Env& process_env() {
  static const ProcessEnv env;
  return env;
}

std::optional<std::filesystem::path> local_app_data_root(const Env& env) {
  if (auto value = non_empty(env, "LOCALAPPDATA")) return utf8::to_path(*value);
  if (auto value = non_empty(env, "XDG_DATA_HOME")) return utf8::to_path(*value);
  if (auto home = non_empty(env, "HOME")) return utf8::to_path(*home) / ".local" / "share";
  return std::nullopt;
}

std::optional<std::filesystem::path> roaming_app_data_root(const Env& env) {
  if (auto value = non_empty(env, "APPDATA")) return utf8::to_path(*value);
  if (auto value = non_empty(env, "XDG_CONFIG_HOME")) return utf8::to_path(*value);
  if (auto home = non_empty(env, "HOME")) return utf8::to_path(*home) / ".config";
  return std::nullopt;
}

// With only HOME=/home/u set, this gives /home/u/.local/share/Quillomead.
std::optional<std::filesystem::path> quillomead_data_dir(const Env& env) {
  auto root = local_app_data_root(env);
  if (!root) return std::nullopt;
  return *root / "Quillomead";
}

std::optional<std::filesystem::path> user_profile_dir(const Env& env) {
  if (auto value = env.get("USERPROFILE")) return utf8::to_path(*value);
  if (auto home = env.get("HOME")) return utf8::to_path(*home);
  return std::nullopt;
}

std::filesystem::path temp_dir(const Env& env) {
  if (auto value = non_empty(env, "TMPDIR")) return utf8::to_path(*value);
  return "/tmp";
}

}  // namespace qm
