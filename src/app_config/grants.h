// Which shell operations of the page channel each window may ask for. The program's own commands
// carry no grants: every window may call them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

enum class ShellOpAccess {
  Granted,
  Refused,  // a shell operation, but not one this window may use
  Unknown,  // no shell operation has that name
};

class CommandGrants {
 public:
  // The program's grants: the default set for every window, plus the operations of "main" and
  // "update".
  static CommandGrants for_program();

  ShellOpAccess check(std::string_view label, std::string_view op) const;

 private:
  std::set<std::string, std::less<>> default_set_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> by_label_;
};

// Every shell operation the page channel knows.
const std::vector<std::string_view>& shell_operations();

std::string refused_operation_text(std::string_view label, std::string_view op);
std::string unknown_operation_text(std::string_view op);

}  // namespace qm
