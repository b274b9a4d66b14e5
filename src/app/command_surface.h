// The command handler: one table of page commands, matched by exact name, with their arguments
// checked in table order before a body runs, and each command run in its mode.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "platform/shell.h"
#include "runtime/runtime.h"

namespace qm {

enum class CommandMode {
  Sync,  // runs inside the handler on the main thread
  Task,  // runs on the runtime's workers
  Pool,  // runs on a blocking lane of the runtime; an abnormal end answers the row's fixed sentence
};

enum class ArgType { String, Boolean, Number };

struct ArgSpec {
  std::string key;
  ArgType type;
  bool optional = false;  // absent and null both mean "no value"
};

// The checked arguments of one request.
class CommandArgs {
 public:
  explicit CommandArgs(const Json& args) : args_(args) {}
  std::string string(std::string_view key) const;
  bool boolean(std::string_view key) const;
  double number(std::string_view key) const;
  std::optional<std::string> optional_string(std::string_view key) const;

 private:
  const Json& args_;
};

using CommandBody = std::function<Reply(Shell& app, const CommandArgs& args)>;

struct CommandRow {
  std::string name;
  std::vector<ArgSpec> args;
  CommandMode mode = CommandMode::Sync;
  // Pool commands: the sentence answered when the body ends abnormally. Empty: the runtime's own
  // description of the failure.
  std::string pool_failure;
  CommandBody body;
  // Pool commands: the runtime's lane that runs the body.
  BlockingLane lane = BlockingLane::Shared;
};

// The first argument that fails decides the error text; nullopt when all are acceptable.
std::optional<std::string> check_arguments(std::string_view command,
                                           const std::vector<ArgSpec>& specs, const Json& args);

class CommandSurface {
 public:
  CommandSurface(std::vector<CommandRow> table, Runtime& runtime);

  // True when the name is in the table (the request is or will be answered); false otherwise,
  // without answering.
  bool invoke(Shell& app, CommandRequest request) const;

  std::vector<std::string> names() const;

 private:
  const CommandRow* find(std::string_view name) const;

  std::vector<CommandRow> table_;
  Runtime& runtime_;
};

}  // namespace qm
