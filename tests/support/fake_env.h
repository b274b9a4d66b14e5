// An environment of our own making.
#pragma once

#include <map>
#include <string>

#include "common/utf8.h"
#include "platform/env.h"

namespace qm::test {

class FakeEnv final : public Env {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    const auto found = values_.find(std::string(name));
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }
  // TMPDIR when set and not empty, else the C++ library's temporary folder; none after
  // report_no_temp_dir().
  std::optional<std::filesystem::path> temp_dir() const override {
    if (no_temp_dir_) return std::nullopt;
    if (auto value = get("TMPDIR"); value && !value->empty()) return utf8::to_path(*value);
    return std::filesystem::temp_directory_path();
  }
  void report_no_temp_dir() { no_temp_dir_ = true; }
  void set(std::string name, std::string value) { values_[std::move(name)] = std::move(value); }
  void unset(const std::string& name) { values_.erase(name); }

 private:
  std::map<std::string, std::string> values_;
  bool no_temp_dir_ = false;
};

}  // namespace qm::test
