// An environment of our own making.
#pragma once

#include <map>
#include <string>

#include "platform/env.h"

namespace qm::test {

class FakeEnv final : public Env {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    const auto found = values_.find(std::string(name));
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }
  void set(std::string name, std::string value) { values_[std::move(name)] = std::move(value); }
  void unset(const std::string& name) { values_.erase(name); }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace qm::test
