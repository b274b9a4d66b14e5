// The user folder on Linux: USERPROFILE when set, else HOME.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "support/fake_env.h"

namespace qm {
namespace {

TEST(LinuxEnv, TheUserFolderIsUserProfileThenHome) {
  struct Case {
    std::optional<std::string> user_profile;
    std::optional<std::string> home;
    std::optional<std::filesystem::path> expected;
  };
  const std::vector<Case> cases = {
      {"/users/u", "/home/u", "/users/u"},
      {std::nullopt, "/home/u", "/home/u"},
      {"", "/home/u", ""},  // set but empty is still set
      {std::nullopt, "", ""},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    test::FakeEnv env;
    if (c.user_profile) env.set("USERPROFILE", *c.user_profile);
    if (c.home) env.set("HOME", *c.home);
    EXPECT_EQ(user_profile_dir(env), c.expected)
        << c.user_profile.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

}  // namespace
}  // namespace qm
