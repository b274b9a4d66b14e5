// A driver program as the tests run it: copied into an app folder of a fresh temporary folder
// (where the stand-ins of outside programs are placed beside it), with its own data folders and no
// display, fed request lines on its standard input and read until it ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "common/line_reader.h"
#include "platform/process.h"
#include "support/temp_folder.h"

namespace qm::test {

inline void set_variable(const char* name, const std::string& value) {
#if defined(_WIN32)
  _putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

// The replies by id and the events, in order, of a driver's output lines.
struct DriverAnswers {
  std::map<int, Json> replies;
  std::vector<Json> events;
  std::vector<std::string> not_json;  // lines that are not one JSON value
};

inline DriverAnswers driver_answers(const std::vector<std::string>& lines) {
  DriverAnswers answers;
  for (const auto& line : lines) {
    const auto parsed = parse_json(line);
    if (!parsed) {
      answers.not_json.push_back(line);
      continue;
    }
    if (parsed->contains("id")) answers.replies[(*parsed)["id"].get<int>()] = *parsed;
    if (parsed->contains("event")) answers.events.push_back(*parsed);
  }
  return answers;
}

class DriverProgram {
 public:
  // Copies `built` into app_folder() and points LOCALAPPDATA and APPDATA into the temporary
  // folder ("local" and "roaming").
  explicit DriverProgram(const std::filesystem::path& built) {
    std::filesystem::create_directories(app_folder());
    program_ = app_folder() / built.filename();
    std::filesystem::copy_file(built, program_);
    set_variable("LOCALAPPDATA", (folder_.path() / "local").string());
    set_variable("APPDATA", (folder_.path() / "roaming").string());
#if !defined(_WIN32)
    ::unsetenv("DISPLAY");  // nothing here may press keys on a display that other tests use
#endif
  }
  ~DriverProgram() {
    if (child_) {
      (void)child_->terminate();
      (void)child_->wait();
    }
  }
  DriverProgram(const DriverProgram&) = delete;
  DriverProgram& operator=(const DriverProgram&) = delete;

  const std::filesystem::path& folder() const {
    return folder_.path();
  }
  std::filesystem::path app_folder() const {
    return folder_.path() / "app";
  }

  // Starts the copy (once the stand-ins are in place); false when it did not start.
  bool start(const std::vector<std::string>& arguments = {}) {
    LaunchOptions options;
    options.program = program_;
    options.arguments = arguments;
    auto launched = system_process_launcher().launch(options);
    EXPECT_TRUE(launched.ok()) << (launched.ok() ? "" : launched.error().message);
    if (launched) child_ = std::move(launched).value();
    return child_ != nullptr;
  }

  // Writes one request line to the running driver; false when it could not.
  bool send(const std::string& request) {
    return child_ && child_->write_line(request).ok();
  }

  // Reads output lines until the reply to request `id`, and answers every line read, that reply
  // last; the lines up to the driver's end when no such reply comes.
  std::vector<std::string> read_until_reply(int id) {
    std::vector<std::string> lines;
    LineReader* reader = output_lines();
    if (reader == nullptr) return lines;
    for (;;) {
      auto line = reader->next();
      if (!line.ok() || !line->has_value()) break;
      lines.push_back(std::move(**line));
      const auto parsed = parse_json(lines.back());
      if (parsed && parsed->is_object() && parsed->contains("id") && (*parsed)["id"] == id) break;
    }
    return lines;
  }

  // Writes the requests from a thread of its own, so that the driver is never stuck writing
  // answers that nobody reads, closes its input (the driver then finishes its commands and runs
  // the exit steps), then reads every output line until the driver ends.
  std::vector<std::string> run(const std::vector<std::string>& requests) {
    std::vector<std::string> lines;
    if (!child_) return lines;
    std::thread writer([this, &requests] {
      for (const auto& request : requests) {
        if (!child_->write_line(request)) break;
      }
      child_->close_input();
    });
    LineReader& reader = *output_lines();
    for (;;) {
      auto line = reader.next();
      if (!line.ok() || !line->has_value()) break;
      lines.push_back(std::move(**line));
    }
    writer.join();
    EXPECT_TRUE(child_->wait().ok());
    child_.reset();
    return lines;
  }

 private:
  // The reader of the driver's output, made on first use; null before the driver has started.
  LineReader* output_lines() {
    if (!lines_) {
      if (!child_) return nullptr;
      output_ = child_->take_output();
      lines_ = std::make_unique<LineReader>(*output_, 1 << 16);
    }
    return lines_.get();
  }

  TempFolder folder_;
  std::filesystem::path program_;
  std::unique_ptr<Child> child_;
  std::unique_ptr<ByteSource> output_;
  std::unique_ptr<LineReader> lines_;
};

}  // namespace qm::test
