/*
 * Checks how variables of the real process environment, and the folders derived from them, reach
 * the program, above all for text outside ASCII and for the difference between empty and unset.
 * Tests change variables through ScopedVariable objects, which undo their changes in reverse
 * order, so an inner scope can override an outer one for a few lines. The last test goes the whole
 * way, from a variable to the bytes of a log file on disk.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "common/clock.h"
#include "focus_typing/press_log.h"
#include "platform/env.h"
#include "platform/win32/wide.h"

namespace qm {
namespace {

// Sets a variable of this process for one test and puts the old value back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    // Windows limits a variable to 32,767 characters, so this buffer holds the longest one with
    // its terminator.
    wchar_t old[32768];
    const DWORD length = GetEnvironmentVariableW(name, old, 32768);
    // The returned length leaves out the terminator. When it is 0, old_ stays without a value and
    // the destructor removes the variable.
    if (length > 0) old_ = std::wstring(old, length);
    // A null value removes the variable, which is how the tests make one unset.
    SetEnvironmentVariableW(name, value);
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

// Deletes whatever an earlier run left under this name before creating the folder, so the name
// must belong to the tests alone.
std::filesystem::path temp_folder_named(const std::wstring& name) {
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  auto folder = std::filesystem::path(temp) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(Win32Env, VariablesArriveAsUtf8) {
  const ScopedVariable set(L"QM_TEST_VALUE", L"\u00dcn\u00efc\u00f8d\u00e9 \u2713");
  EXPECT_EQ(process_env().get("QM_TEST_VALUE"), "Ünïcødé ✓");
  const ScopedVariable empty(L"QM_TEST_EMPTY", L"");
  EXPECT_EQ(process_env().get("QM_TEST_EMPTY"), "") << "set but empty is not unset";
  const ScopedVariable unset(L"QM_TEST_UNSET", nullptr);
  EXPECT_EQ(process_env().get("QM_TEST_UNSET"), std::nullopt);
  // Each of the 5,000 characters takes two bytes in UTF-8, so the expected value is 10,000 bytes
  // long and a short fixed buffer would show.
  const std::wstring long_value(5000, L'\u00e9');
  const ScopedVariable long_one(L"QM_TEST_LONG", long_value.c_str());
  EXPECT_EQ(process_env().get("QM_TEST_LONG"), win32::from_wide(long_value));
}

TEST(Win32Env, TheDataFolderComesFromLocalAppDataOnly) {
  const ScopedVariable data(L"LOCALAPPDATA", L"C:\\Users\\\u00dcser\\AppData\\Local");
  // Present only to be ignored: the result must not change because this variable is set.
  const ScopedVariable other(L"XDG_DATA_HOME", L"C:\\elsewhere");
  EXPECT_EQ(quillomead_data_dir(process_env())->wstring(),
            L"C:\\Users\\\u00dcser\\AppData\\Local\\Quillomead");
  {
    const ScopedVariable unset(L"LOCALAPPDATA", nullptr);
    EXPECT_EQ(local_app_data_root(process_env()), std::nullopt) << "no other variable stands in";
  }
  // An empty value counts as no data folder at all, whereas the user folder in the next test comes
  // back as an empty path.
  const ScopedVariable empty(L"LOCALAPPDATA", L"");
  EXPECT_EQ(quillomead_data_dir(process_env()), std::nullopt);
}

TEST(Win32Env, TheUserFolderIsUserProfileOnly) {
  const ScopedVariable home(L"HOME", L"C:\\home");
  {
    const ScopedVariable profile(L"USERPROFILE", L"C:\\Users\\\u00dcser");
    EXPECT_EQ(user_profile_dir(process_env())->wstring(), L"C:\\Users\\\u00dcser");
  }
  {
    const ScopedVariable empty(L"USERPROFILE", L"");
    EXPECT_EQ(user_profile_dir(process_env()), std::filesystem::path()) << "set but empty";
  }
  const ScopedVariable unset(L"USERPROFILE", nullptr);
  EXPECT_EQ(user_profile_dir(process_env()), std::nullopt) << "HOME does not stand in";
}

TEST(Win32Env, TheTempFolderIsTheSystems) {
  wchar_t expected[MAX_PATH + 1];
  // The length leaves out the terminator but includes the closing backslash, so the comparison
  // covers that too.
  const DWORD length = GetTempPathW(MAX_PATH + 1, expected);
  EXPECT_EQ(temp_dir(process_env()).wstring(), std::wstring(expected, length));
}

TEST(Win32Env, ThePressLogIsWrittenUnderANonAsciiDataFolder) {
  const auto root = temp_folder_named(L"qm-\u00dcn\u00efc\u00f8d\u00e9 \u2713");
  const ScopedVariable data(L"LOCALAPPDATA", root.c_str());
  // Built after the variable is set, so that the log's folder comes from the temporary root.
  PressLog log(process_env(), system_clock());
  log.append("héllo ✓");
  const auto file = root / L"Quillomead" / L"press-log.txt";
  ASSERT_TRUE(std::filesystem::exists(file));
  // Binary mode keeps the CR LF as written; text mode would turn it into a bare newline and the
  // search below would fail.
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(" héllo ✓\r\n"), std::string::npos) << text;
  // Windows does not delete a file that this stream still holds open, so it is closed before the
  // folder is removed.
  in.close();
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace qm
