// How this system names a program's file: "<name>.exe" on Windows, "<name>" elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace qm {

#if defined(_WIN32)
inline constexpr std::string_view kProgramFileSuffix = ".exe";
#else
inline constexpr std::string_view kProgramFileSuffix = "";
#endif

inline std::string program_file_name(std::string_view name) {
  return std::string(name) + std::string(kProgramFileSuffix);
}

}  // namespace qm
