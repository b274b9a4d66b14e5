// A driver program run one command at a time, as the update prompt's page would: each call waits
// for its answer, so an install follows the check that made its update pending.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/line_reader.h"
#include "platform/process.h"

namespace qm::test {

inline Json ok_answer(const Json& value) {
  return Json{{"ok", true}, {"value", value}};
}
inline Json error_answer(const std::string& text) {
  return Json{{"ok", false}, {"error", text}};
}

class UpdateSession {
 public:
  // Starts `program` with `arguments`, the variables of `environment` set and no display.
  UpdateSession(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment) {
    LaunchOptions options;
    options.program = "/usr/bin/env";
    options.arguments = {"-u", "DISPLAY"};
    for (const auto& [name, value] : environment) options.arguments.push_back(name + "=" + value);
    options.arguments.push_back(program.string());
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    auto launched = system_process_launcher().launch(options);
    EXPECT_TRUE(launched.ok());
    if (!launched) return;
    child_ = std::move(launched).value();
    output_ = child_->take_output();
    lines_ = std::make_unique<LineReader>(*output_, 1 << 16);
  }
  ~UpdateSession() {
    if (child_) {
      (void)child_->terminate();
      (void)child_->wait();
    }
  }
  UpdateSession(const UpdateSession&) = delete;
  UpdateSession& operator=(const UpdateSession&) = delete;

  // Sends one command and reads up to its answer, which is returned without its id; the lines
  // before it are kept in `seen`.
  Json call(const std::string& command, const Json& args = Json::object()) {
    if (!child_) return Json("not started");
    const int id = ++last_id_;
    EXPECT_TRUE(child_->write_line(dump_json(Json{{"id", id}, {"cmd", command}, {"args", args}})));
    for (;;) {
      auto line = lines_->next();
      if (!line || !line->has_value()) return Json("no answer");
      auto parsed = parse_json(**line);
      if (!parsed) return Json("not JSON: " + **line);
      if (parsed->contains("id") && (*parsed)["id"] == id) {
        parsed->erase("id");
        return *parsed;
      }
      seen.push_back(*parsed);
    }
  }

  // Closes its input and reads to its end; its exit code.
  int finish() {
    if (!child_) return -1;
    child_->close_input();
    for (;;) {
      auto line = lines_->next();
      if (!line || !line->has_value()) break;
      if (auto parsed = parse_json(**line)) seen.push_back(*parsed);
    }
    EXPECT_TRUE(child_->wait().ok());
    const int code = child_->exit_code().value_or(-1);
    child_.reset();
    return code;
  }

  // The payloads of the events of that name seen so far.
  std::vector<Json> events(const std::string& name) const {
    std::vector<Json> payloads;
    for (const auto& line : seen) {
      if (line.value("event", "") == name) payloads.push_back(line["payload"]);
    }
    return payloads;
  }

  std::vector<Json> seen;

 private:
  std::unique_ptr<Child> child_;
  std::unique_ptr<ByteSource> output_;
  std::unique_ptr<LineReader> lines_;
  int last_id_ = 0;
};

}  // namespace qm::test
