/*
 * Answers page commands from a table. invoke finds the row, and run_body checks the arguments
 * before the body reads them through CommandArgs, either at once or on the runtime, as the row's
 * mode says. A body that throws is answered with an error in every mode, so the page is not left
 * waiting. Queued work keeps a pointer to its row and a reference to the shell, so both must
 * outlive it.
 */
#include "app/command_surface.h"

#include <exception>
#include <memory>

namespace qm {
namespace {

std::string expected_text(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "a string";
    case ArgType::Boolean:
      return "a boolean";
    case ArgType::Number:
      return "a number";
  }
  return "a value";
}

// Nothing is converted: the string "1" is refused where a number is expected.
bool has_type(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::String:
      return value.is_string();
    case ArgType::Boolean:
      return value.is_boolean();
    case ArgType::Number:
      return value.is_number();
  }
  return false;
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

// The body runs only when the check found nothing. CommandArgs merely refers to args, so a body
// must not keep it after returning.
Reply run_body(const CommandRow& row, Shell& app, const Json& args) {
  if (auto error = check_arguments(row.name, row.args, args)) return Reply::error(*error);
  return row.body(app, CommandArgs(args));
}

std::string failure_description(std::string_view command) {
  try {
    // Throws the exception now being handled once more to learn its type. Call this only from a
    // catch block; with no current exception the program would terminate.
    throw;
  } catch (const std::exception& e) {
    return "The task for " + std::string(command) + " failed: " + e.what();
  } catch (...) {
    return "The task for " + std::string(command) + " failed.";
  }
}

}  // namespace

// at() throws for a missing key. The check has already covered the row's required keys, so this
// happens only when a body asks for a key its row does not require.
std::string CommandArgs::string(std::string_view key) const {
  return args_.at(std::string(key)).get<std::string>();
}
bool CommandArgs::boolean(std::string_view key) const {
  return args_.at(std::string(key)).get<bool>();
}
double CommandArgs::number(std::string_view key) const {
  return args_.at(std::string(key)).get<double>();
}
std::optional<std::string> CommandArgs::optional_string(std::string_view key) const {
  const auto found = args_.find(std::string(key));
  if (found == args_.end() || found->is_null()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::string> check_arguments(std::string_view command,
                                           const std::vector<ArgSpec>& specs, const Json& args) {
  // Only listed keys are looked at; extra ones in the request are ignored.
  for (const auto& spec : specs) {
    // Arguments that are not an object count as having no keys, which is fine for a row without
    // required ones.
    const bool present = args.is_object() && args.contains(spec.key);
    // Null counts as absent only for an optional key. For a required one it goes on to the type
    // check and is reported as an invalid type.
    if (!present || (spec.optional && args.at(spec.key).is_null())) {
      if (spec.optional) continue;
      return invalid_args(spec.key, command,
                          "command " + std::string(command) + " missing required key " + spec.key);
    }
    const Json& value = args.at(spec.key);
    if (!has_type(value, spec.type)) {
      return invalid_args(
          spec.key, command,
          "invalid type: " + describe_json_value(value) + ", expected " + expected_text(spec.type));
    }
  }
  return std::nullopt;
}

CommandSurface::CommandSurface(std::vector<CommandRow> table, Runtime& runtime)
    : table_(std::move(table)), runtime_(runtime) {}

// The pointer stays valid as long as the surface, since the table is not changed after
// construction.
const CommandRow* CommandSurface::find(std::string_view name) const {
  for (const auto& row : table_) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

std::vector<std::string> CommandSurface::names() const {
  std::vector<std::string> out;
  for (const auto& row : table_) out.push_back(row.name);
  return out;
}

bool CommandSurface::invoke(Shell& app, CommandRequest request) const {
  const CommandRow* row = find(request.name);
  if (row == nullptr) return false;
  // A copy of its own, so that queued work can answer after this call has returned.
  auto responder = request.responder;
  switch (row->mode) {
    case CommandMode::Sync:
      try {
        responder->respond(run_body(*row, app, request.args));
      } catch (...) {
        responder->respond(Reply::error(failure_description(row->name)));
      }
      break;
    case CommandMode::Task:
      // The arguments are moved into the task because the request ends with this call.
      runtime_.spawn([row, &app, args = std::move(request.args), responder] {
        try {
          responder->respond(run_body(*row, app, args));
        } catch (...) {
          responder->respond(Reply::error(failure_description(row->name)));
        }
      });
      break;
    case CommandMode::Pool:
      runtime_.spawn_blocking(
          [row, &app, args = std::move(request.args), responder] {
            try {
              responder->respond(run_body(*row, app, args));
            } catch (...) {
              // The row's sentence hides the exception text; only an empty one lets that text
              // through.
              responder->respond(Reply::error(
                  row->pool_failure.empty() ? failure_description(row->name) : row->pool_failure));
            }
          },
          row->lane);
      break;
  }
  return true;
}

}  // namespace qm
