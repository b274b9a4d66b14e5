// The scripted dictation helper placed where the program looks for the real one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/program_files.h"
#include "support/stand_in_program.h"

namespace qm::test {

// Its log: "launch" with the arguments, "pid N", then every line received, in order.
class StandInHelper : public StandInProgram {
 public:
  // Copies the stand-in into `folder` under the helper's file name, with `script` beside it.
  StandInHelper(const std::filesystem::path& folder, const std::string& script)
      : StandInProgram(QM_STAND_IN_DICTATION_HELPER, folder / program_file_name("WindowsDictation"),
                       script) {}

  // The lines received, without the launch lines.
  std::vector<std::string> received() const {
    std::vector<std::string> out;
    for (const auto& line : log()) {
      if (line.rfind("launch", 0) == 0 || line.rfind("pid ", 0) == 0) continue;
      out.push_back(line);
    }
    return out;
  }
};

}  // namespace qm::test
