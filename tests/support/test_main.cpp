// The tests' main: every test program runs in a fresh folder of its own, so nothing a test writes
// lands in the user's folders (the runtime folder a running bar of the same user uses for its lock
// and talk events, the shared temporary folder, the data folders), and nothing of it stays behind.
// The folder is made in the temporary folder the program was started with, the variables that
// name the program's folders point into it, and it is removed with everything in it at the end.
// Programs the tests start inherit the variables; a test program started by another one (a death
// test's child) makes its folder inside its parent's, which the parent removes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace {

void set_variable(const char* name, const std::filesystem::path& value) {
#if defined(_WIN32)
  _wputenv_s(std::filesystem::path(name).wstring().c_str(), value.wstring().c_str());
#else
  ::setenv(name, value.string().c_str(), 1);
#endif
}

class OwnFolders {
 public:
  OwnFolders() : root_(fresh_folder()) {
    const auto folder = [this](const char* name) {
      const auto path = root_ / name;
      std::filesystem::create_directory(path);
      return path;
    };
#if defined(_WIN32)
    const auto temp = folder("temp");
    set_variable("TMP", temp);
    set_variable("TEMP", temp);
    set_variable("LOCALAPPDATA", folder("local"));
    set_variable("APPDATA", folder("roaming"));
    set_variable("USERPROFILE", folder("user"));
#else
    set_variable("TMPDIR", folder("tmp"));
    // The runtime folder is private to its user, as the system's is.
    const auto runtime = folder("run");
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    set_variable("XDG_RUNTIME_DIR", runtime);
    set_variable("LOCALAPPDATA", folder("local"));
    set_variable("APPDATA", folder("roaming"));
    set_variable("XDG_DATA_HOME", folder("data"));
    set_variable("XDG_CONFIG_HOME", folder("config"));
    set_variable("XDG_CACHE_HOME", folder("cache"));
    set_variable("XDG_STATE_HOME", folder("state"));
    set_variable("USERPROFILE", folder("user"));
#endif
  }
  ~OwnFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  OwnFolders(const OwnFolders&) = delete;
  OwnFolders& operator=(const OwnFolders&) = delete;

 private:
  static std::filesystem::path fresh_folder() {
    const auto parent = std::filesystem::temp_directory_path();
    std::random_device random;
    for (;;) {
      auto path = parent / ("quillomead-tests-" + std::to_string(random()));
      if (std::filesystem::create_directory(path)) {
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
      }
    }
  }

  std::filesystem::path root_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const OwnFolders folders;
  return RUN_ALL_TESTS();
}
