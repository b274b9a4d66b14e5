// Runs quillomead-driver on some request lines and collects its replies by request id.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/line_reader.h"
#include "platform/process.h"
#include "support/driver_program.h"

#if !defined(_WIN32)
#include <chrono>

#include "support/child_process.h"
#endif

namespace qm::test {

// The driver's reply to each request, by id; the driver runs in this process's environment and
// ends once its input is closed and every command has answered. A failure is a test failure.
inline std::map<int, Json> driver_replies(const std::filesystem::path& driver,
                                          const std::vector<std::string>& requests) {
  std::map<int, Json> replies;
  LaunchOptions options;
  options.program = driver;
  auto launched = system_process_launcher().launch(options);
  EXPECT_TRUE(launched.ok()) << launched.error().message;
  if (!launched) return replies;
  auto child = std::move(launched).value();
  for (const auto& request : requests) EXPECT_TRUE(child->write_line(request).ok());
  child->close_input();
  auto output = child->take_output();
  LineReader lines(*output, 65536);
  for (;;) {
    auto line = lines.next();
    EXPECT_TRUE(line.ok());
    if (!line.ok() || !line->has_value()) break;
    const auto parsed = parse_json(**line);
    EXPECT_TRUE(parsed.has_value()) << **line;
    if (parsed && parsed->contains("id")) replies[(*parsed)["id"].get<int>()] = *parsed;
  }
  EXPECT_TRUE(child->wait().ok());
  return replies;
}

#if !defined(_WIN32)
// Sends `request`, whose id is `id`, to a running driver and answers the driver's reply to it as
// its line, or "<no answer>" when none comes within `limit`; shell and event lines are passed
// over.
inline std::string driver_reply(ChildProcess& driver, int id, const std::string& request,
                                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  driver.write_line(request);
  const std::string reply_start = R"({"id":)" + std::to_string(id) + ",";
  while (const auto line = driver.read_line(limit)) {
    if (line->starts_with(reply_start)) return *line;
  }
  return "<no answer>";
}
#endif

}  // namespace qm::test
