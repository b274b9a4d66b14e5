// The process's environment: its variables and the folders this system names from them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/utf8.h"

namespace qm {

class Env {
 public:
  virtual ~Env() = default;
  // The variable's value as UTF-8; nullopt when it is not set.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
  // The folder for temporary files (the companion's debug log lives there): the system's own on
  // Windows, none when the system reports none; on Linux TMPDIR when set and not empty, else
  // /tmp.
  virtual std::optional<std::filesystem::path> temp_dir() const = 0;
};

// The environment of this process (one per system, in its backend).
const Env& process_env();

namespace env_detail {

inline std::optional<std::filesystem::path> non_empty_path(const Env& env, std::string_view name) {
  auto value = env.get(name);
  if (!value || value->empty()) return std::nullopt;
  return utf8::to_path(*value);
}

// `name` when set and not empty; elsewhere than on Windows also `xdg_name`, then HOME's `below`.
inline std::optional<std::filesystem::path> data_root(const Env& env, std::string_view name,
                                                      [[maybe_unused]] std::string_view xdg_name,
                                                      [[maybe_unused]] std::string_view below) {
  if (auto value = non_empty_path(env, name)) return value;
#if !defined(_WIN32)
  if (auto value = non_empty_path(env, xdg_name)) return value;
  if (auto home = non_empty_path(env, "HOME")) return *home / utf8::to_path(below);
#endif
  return std::nullopt;
}

}  // namespace env_detail

// The folder that holds per-user application data ("LOCALAPPDATA" on Windows; on Linux
// LOCALAPPDATA when set, else XDG_DATA_HOME, else ~/.local/share). nullopt when none is named.
inline std::optional<std::filesystem::path> local_app_data_root(const Env& env) {
  return env_detail::data_root(env, "LOCALAPPDATA", "XDG_DATA_HOME", ".local/share");
}

// "Quillomead" under that folder. Callers create it before writing.
inline std::optional<std::filesystem::path> quillomead_data_dir(const Env& env) {
  auto root = local_app_data_root(env);
  if (!root) return std::nullopt;
  return *root / "Quillomead";
}

// The folder that holds per-user roaming application data ("APPDATA" on Windows; on Linux APPDATA
// when set, else XDG_CONFIG_HOME, else ~/.config). nullopt when none is named.
inline std::optional<std::filesystem::path> roaming_app_data_root(const Env& env) {
  return env_detail::data_root(env, "APPDATA", "XDG_CONFIG_HOME", ".config");
}

// The user's own folder: "USERPROFILE" on Windows; on Linux USERPROFILE when set, else HOME. A
// variable that is set but empty gives the empty path. nullopt when none is set.
inline std::optional<std::filesystem::path> user_profile_dir(const Env& env) {
  if (auto value = env.get("USERPROFILE")) return utf8::to_path(*value);
#if !defined(_WIN32)
  if (auto home = env.get("HOME")) return utf8::to_path(*home);
#endif
  return std::nullopt;
}

// The folder for temporary files; none when the system reports none.
inline std::optional<std::filesystem::path> temp_dir(const Env& env) {
  return env.temp_dir();
}

}  // namespace qm
