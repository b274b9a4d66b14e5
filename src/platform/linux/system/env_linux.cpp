/*
 * Serves environment variables and the temporary folder through one shared, stateless object.
 */
#include <cstdlib>

#include "platform/env.h"

namespace qm {
namespace {

class ProcessEnv final : public Env {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    // The copy adds the closing null that getenv needs and a string_view may lack. A variable set
    // to nothing gives an empty string, not nullopt.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  std::optional<std::filesystem::path> temp_dir() const override {
    if (auto value = env_detail::non_empty_path(*this, "TMPDIR")) return *value;
    return std::filesystem::path("/tmp");
  }
};

}  // namespace

const Env& process_env() {
  static const ProcessEnv env;
  return env;
}

}  // namespace qm
