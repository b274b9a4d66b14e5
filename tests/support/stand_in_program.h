// A scripted stand-in copied to where the program looks for an outside program: it reads its
// script from the file named like it plus ".script" and writes its log to the file named like it
// plus ".log".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_text.h"

namespace qm::test {

class StandInProgram {
 public:
  // Copies `stand_in` to `program` (creating its folder), with `script` beside it.
  StandInProgram(const std::filesystem::path& stand_in, const std::filesystem::path& program,
                 const std::string& script)
      : program_(program) {
    std::filesystem::create_directories(program_.parent_path());
    std::filesystem::copy_file(stand_in, program_,
                               std::filesystem::copy_options::overwrite_existing);
    set_script(script);
  }

  const std::filesystem::path& program() const { return program_; }

  void set_script(const std::string& script) const { write_bytes(path_with(".script"), script); }

  // Every line of the log, in order.
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    const std::string text = read_bytes(path_with(".log"));
    std::size_t start = 0;
    while (start < text.size()) {
      const auto end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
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
