#include "driver/driver.h"

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>

#include "common/base64.h"
#include "driver/headless_shell.h"

namespace qm {
namespace {

Json reply_line(const Json& id, const Reply& reply) {
  Json line = Json::object();
  line["id"] = id;
  if (const auto* error = std::get_if<Error>(&reply.body)) {
    line["ok"] = false;
    line["error"] = error->message;
  } else if (const auto* bytes = std::get_if<Reply::Bytes>(&reply.body)) {
    line["ok"] = true;
    line["value"] = Json{{"bytes", base64_encode(bytes->data)}};
  } else {
    line["ok"] = true;
    line["value"] = std::get<Json>(reply.body);
  }
  return line;
}

class LineResponder final : public Responder {
 public:
  LineResponder(Json id, std::function<void(const Json&)> write)
      : id_(std::move(id)), write_(std::move(write)) {}
  void respond(Reply reply) override {
    if (answered_.exchange(true)) return;
    write_(reply_line(id_, reply));
  }

 private:
  Json id_;
  std::function<void(const Json&)> write_;
  std::atomic<bool> answered_{false};
};

}  // namespace

int run_driver(std::istream& in, const std::function<void(const std::string&)>& write_line,
               ShellHooks& hooks, const std::function<void()>& wait_for_tasks) {
  std::mutex output;
  const auto write = [&write_line, &output](const Json& line) {
    const std::string text = dump_json(line);
    std::lock_guard lock(output);
    write_line(text);
  };
  HeadlessShell shell(write);
  hooks.setup(shell);

  std::string text;
  while (!shell.exit_requested() && std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    auto request = parse_json(text);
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
    command.args = request->contains("args") ? std::move((*request)["args"]) : Json::object();
    command.responder = std::make_shared<LineResponder>(id, write);
    command.window_label = "main";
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
  std::ios::sync_with_stdio(false);
  // Standard output is written only under the driver's output lock: reading a request must not
  // flush it on the way, as a tied standard input would.
  std::cin.tie(nullptr);
  return run_driver(
      std::cin,
      [](const std::string& line) {
        const std::string whole = line + '\n';
        std::cout.write(whole.data(), static_cast<std::streamsize>(whole.size()));
        std::cout.flush();
      },
      hooks, wait_for_tasks);
}

}  // namespace qm
