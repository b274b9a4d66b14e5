// The scripted Piper stand-in placed where the program looks for the engine, with a model file
// beside it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_text.h"

namespace qm::test {

#if defined(_WIN32)
inline constexpr const char* kPiperFileName = "piper.exe";
#else
inline constexpr const char* kPiperFileName = "piper";
#endif

class StandInPiper {
 public:
  // Copies the stand-in into `engine_folder` with the built-in model beside it and `script`.
  StandInPiper(const std::filesystem::path& engine_folder, const std::string& script = "")
      : folder_(engine_folder), program_(engine_folder / kPiperFileName) {
    std::filesystem::create_directories(folder_);
    std::filesystem::copy_file(QM_STAND_IN_PIPER, program_,
                               std::filesystem::copy_options::overwrite_existing);
    write_bytes(folder_ / "en_GB-cori-high.onnx", "model");
    set_script(script);
  }

  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& program() const { return program_; }
  std::filesystem::path built_in_model() const { return folder_ / "en_GB-cori-high.onnx"; }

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
  std::filesystem::path path_with(const char* suffix) const {
    auto path = program_;
    path += suffix;
    return path;
  }

  std::filesystem::path folder_;
  std::filesystem::path program_;
};

}  // namespace qm::test
