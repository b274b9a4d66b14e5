/*
 * Turns lines of JSON into command calls and writes answers, events and shell notices back as
 * lines. run_driver reads one request at a time and hands it to the hooks with a responder that
 * remembers its id, so the answer may come later and from another thread. All output meets at one
 * mutex in run_driver, which keeps lines whole. Pending tasks are waited for before the exit hook
 * runs and before the function returns, because the responders write through objects that live in
 * its frame.
 */
#include "driver/driver.h"

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>

#include "common/base64.h"
#include "driver/headless_shell.h"

namespace qm {
namespace {

std::string reply_line(const Json& id, const Reply& reply) {
  if (const auto* bytes = std::get_if<Reply::Bytes>(&reply.body)) {
    // Encoded straight into the line, which is the only copy the bytes get here.
    const std::string head = R"({"id":)" + dump_json(id) + R"(,"ok":true,"value":{"bytes":")";
    const std::string tail = R"("}})";
    std::string line;
    // Base64 makes four characters of every started group of three bytes, so 4 bytes need (4 + 2)
    // / 3 * 4 = 8. Reserving the full length spares a large line from being copied as it grows.
    line.reserve(head.size() + (bytes->data.size() + 2) / 3 * 4 + tail.size());
    line += head;
    base64_append(line, bytes->data);
    line += tail;
    return line;
  }
  Json line = Json::object();
  line["id"] = id;
  if (const auto* error = std::get_if<Error>(&reply.body)) {
    line["ok"] = false;
    line["error"] = error->message;
  } else {
    line["ok"] = true;
    line["value"] = std::get<Json>(reply.body);
  }
  return dump_json(line);
}

class LineResponder final : public Responder {
 public:
  LineResponder(Json id, std::function<void(const std::string&)> write)
      : id_(std::move(id)), write_(std::move(write)) {}
  void respond(Reply reply) override {
    // The exchange lets exactly one caller through, even when two threads answer at once; later
    // answers are dropped.
    if (answered_.exchange(true)) return;
    std::string line;
    {
      // Raw bytes are let go as soon as their line is made.
      const Reply taken = std::move(reply);
      line = reply_line(id_, taken);
    }
    write_(line);
  }

 private:
  Json id_;
  std::function<void(const std::string&)> write_;
  std::atomic<bool> answered_{false};
};

}  // namespace

int run_driver(std::istream& in, const std::function<void(const std::string&)>& write_line,
               ShellHooks& hooks, const std::function<void()>& wait_for_tasks) {
  std::mutex output;
  const auto write_text = [&write_line, &output](const std::string& text) {
    std::lock_guard lock(output);
    write_line(text);
  };
  // The JSON is turned into text before write_text takes the lock, so a large value does not hold
  // up other threads.
  const auto write = [&write_text](const Json& line) { write_text(dump_json(line)); };
  HeadlessShell shell(write);
  hooks.setup(shell);

  std::string text;
  // The exit test comes first, so no further line is read once a command has asked for the end.
  while (!shell.exit_requested() && std::getline(in, text)) {
    // getline removes only the LF, so input with CRLF endings still carries a CR.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    auto request = parse_json(text);
    // Each test guards the one after it. A refused line still gets an answer, with its id if it
    // was an object that had one and null otherwise, and reading goes on.
    if (!request || !request->is_object() || !request->contains("cmd") ||
        !(*request)["cmd"].is_string()) {
      write(
          Json{{"id", request && request->is_object() && request->contains("id") ? (*request)["id"]
                                                                                 : Json(nullptr)},
               {"ok", false},
               {"error", "The request is not a JSON object with a command name."}});
      continue;
    }
    const Json id = request->contains("id") ? (*request)["id"] : Json(nullptr);
    CommandRequest command;
    command.name = (*request)["cmd"].get<std::string>();
    // Only args is moved out of the request; cmd is read again below if the command is not found.
    command.args = request->contains("args") ? std::move((*request)["args"]) : Json::object();
    command.responder = std::make_shared<LineResponder>(id, write_text);
    command.window_label = "main";
    // The command is moved into invoke, so a reference of our own is needed to answer when invoke
    // returns false.
    auto responder = command.responder;
    if (!hooks.invoke(shell, std::move(command))) {
      responder->respond(
          Reply::error(command_not_found_text((*request)["cmd"].get<std::string>())));
    }
  }
  wait_for_tasks();
  hooks.exit(shell);
  return shell.exit_requested().value_or(0);
}

int run_driver_on_standard_streams(ShellHooks& hooks, const std::function<void()>& wait_for_tasks) {
  // This has to come before any input or output on the standard streams to have a defined effect.
  std::ios::sync_with_stdio(false);
  // Standard output is written only under the driver's output lock: reading a request must not
  // flush it on the way, as a tied standard input would.
  std::cin.tie(nullptr);
  return run_driver(
      std::cin,
      [](const std::string& line) {
        std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
        std::cout.put('\n');
        std::cout.flush();
      },
      hooks, wait_for_tasks);
}

}  // namespace qm
