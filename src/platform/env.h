// Environment variables and the program's own data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

class Env {
 public:
  virtual ~Env() = default;
  // The variable's value as UTF-8; nullopt when it is not set.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
};

// The environment of this process.
const Env& process_env();

// The folder that holds per-user application data ("LOCALAPPDATA" on Windows; on Linux
// LOCALAPPDATA when set, else XDG_DATA_HOME, else ~/.local/share). nullopt when none is named.
std::optional<std::filesystem::path> local_app_data_root(const Env& env);

// "Quillomead" under that folder. Callers create it before writing.
std::optional<std::filesystem::path> quillomead_data_dir(const Env& env);

// The folder that holds per-user roaming application data ("APPDATA" on Windows; on Linux APPDATA
// when set, else XDG_CONFIG_HOME, else ~/.config). nullopt when none is named.
std::optional<std::filesystem::path> roaming_app_data_root(const Env& env);

// The user's own folder: "USERPROFILE" on Windows; on Linux USERPROFILE when set, else HOME. A
// variable that is set but empty gives the empty path. nullopt when none is set.
std::optional<std::filesystem::path> user_profile_dir(const Env& env);

// The folder for temporary files (the companion's debug log lives there).
std::filesystem::path temp_dir(const Env& env);

}  // namespace qm
