// The scripted dictation helper placed where the program looks for the real one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_text.h"

namespace qm::test {

#if defined(_WIN32)
inline constexpr const char* kHelperFileName = "WindowsDictation.exe";
#else
inline constexpr const char* kHelperFileName = "WindowsDictation";
#endif

class StandInHelper {
 public:
  // Copies the stand-in into `folder` under the helper's file name, with `script` beside it.
  StandInHelper(const std::filesystem::path& folder, const std::string& script)
      : program_(folder / kHelperFileName) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(QM_STAND_IN_DICTATION_HELPER, program_,
                               std::filesystem::copy_options::overwrite_existing);
    set_script(script);
  }

  const std::filesystem::path& program() const { return program_; }

  void set_script(const std::string& script) const { write_bytes(path_with(".script"), script); }

  // The log: "launch" with the arguments, "pid N", then every line received, in order.
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    std::string text = read_bytes(path_with(".log"));
    std::size_t start = 0;
    while (start < text.size()) {
      const auto end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }

  // The lines received, without the launch lines.
  std::vector<std::string> received() const {
    auto lines = log();
    std::vector<std::string> out;
    for (const auto& line : lines) {
      if (line.rfind("launch", 0) == 0 || line.rfind("pid ", 0) == 0) continue;
      out.push_back(line);
    }
    return out;
  }

 private:
  std::filesystem::path path_with(const char* suffix) const {
    auto path = program_;
    path += suffix;
    return path;
  }

  std::filesystem::path program_;
};

}  // namespace qm::test
