// The scripted Piper stand-in placed where the program looks for the engine, with a model file
// beside it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/program_files.h"
#include "support/file_text.h"
#include "support/stand_in_program.h"

namespace qm::test {

class StandInPiper : public StandInProgram {
 public:
  // Copies the stand-in into `engine_folder` with the built-in model beside it and `script`.
  StandInPiper(const std::filesystem::path& engine_folder, const std::string& script = "")
      : StandInProgram(QM_STAND_IN_PIPER, engine_folder / program_file_name("piper"), script),
        folder_(engine_folder) {
    write_bytes(built_in_model(), "model");
  }

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path built_in_model() const { return folder_ / "en_GB-cori-high.onnx"; }

  // The log lines that begin with `word` and a blank, without them.
  std::vector<std::string> logged(const std::string& word) const {
    std::vector<std::string> found;
    for (const auto& line : log()) {
      if (line.rfind(word + " ", 0) == 0) found.push_back(line.substr(word.size() + 1));
    }
    return found;
  }

  // The launches of the server and of the one-shot run, each as its argument list.
  std::vector<std::string> server_launches() const { return launches_with("[--json-input]"); }
  std::vector<std::string> one_shot_launches() const { return launches_with("[--output_file]"); }

 private:
  std::vector<std::string> launches_with(const std::string& mark) const {
    std::vector<std::string> found;
    for (const auto& line : logged("launch")) {
      if (line.find(mark) != std::string::npos) found.push_back(line);
    }
    return found;
  }

  std::filesystem::path folder_;
};

}  // namespace qm::test
