// The user folder on Linux: USERPROFILE when set, else HOME. And the folders a test program runs
// with: its own, never the user's.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/linux/system/named_object_paths.h"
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

// The tests' main gives every test program one fresh folder for all the folders the program
// names, so that a test leaves nothing in the shared temporary folder, the default runtime folder
// (where a running bar of the same user keeps its lock and talk events) or the data folders.
TEST(LinuxEnv, TestProgramsRunInFoldersOfTheirOwn) {
  const Env& env = process_env();
  const auto runtime = env.get("XDG_RUNTIME_DIR");
  ASSERT_TRUE(runtime.has_value()) << "no runtime folder of the test program's own";
  const auto own = std::filesystem::path(*runtime).parent_path();
  EXPECT_EQ(own.filename().string().rfind("quillomead-tests-", 0), 0u) << own;
  EXPECT_EQ(std::filesystem::status(*runtime).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  const auto inside = [&own](const std::optional<std::filesystem::path>& path) {
    return path && path->parent_path() == own && std::filesystem::is_directory(*path);
  };
  EXPECT_TRUE(inside(temp_dir(env))) << temp_dir(env).value_or("no temporary folder");
  EXPECT_TRUE(inside(local_app_data_root(env)));
  EXPECT_TRUE(inside(roaming_app_data_root(env)));
  EXPECT_TRUE(inside(user_profile_dir(env)));
  for (const char* name :
       {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    const auto value = env.get(name);
    EXPECT_TRUE(value && inside(std::filesystem::path(*value))) << name;
  }
  EXPECT_TRUE(inside(std::filesystem::temp_directory_path())) << "where TempFolder makes folders";

  const auto guard = named_object_path("Local\\Quillomead.Test.Folders", ".lock");
  ASSERT_TRUE(guard.has_value());
  EXPECT_EQ(std::filesystem::path(*guard).parent_path().parent_path(), *runtime) << *guard;
}

}  // namespace
}  // namespace qm
