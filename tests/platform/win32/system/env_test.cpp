/*
 * Runs the environment lookups against the real process environment, which the tests change
 * through ScopedVariable objects. Values go in as UTF-16 and must come out as UTF-8 or as paths
 * with their non-ASCII letters intact. The last test follows one such path to the end, from
 * LOCALAPPDATA through the data folder to a log file on disk.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "common/clock.h"
#include "platform/env.h"
#include "platform/win32/system/wide.h"
#include "support/scoped_variable.h"
#include "talk_sources/press_log.h"

namespace qm {
namespace {

// Anything left by an earlier run is removed first, so the folder starts empty. The caller removes
// it afterwards.
std::filesystem::path temp_folder_named(const std::wstring& name) {
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  auto folder = std::filesystem::path(temp) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(Win32Env, VariablesArriveAsUtf8) {
  const test::ScopedVariable set(L"QM_TEST_VALUE", L"\u00dcn\u00efc\u00f8d\u00e9 \u2713");
  EXPECT_EQ(process_env().get("QM_TEST_VALUE"), "Ünïcødé ✓");
  const test::ScopedVariable empty(L"QM_TEST_EMPTY", L"");
  EXPECT_EQ(process_env().get("QM_TEST_EMPTY"), "") << "set but empty is not unset";
  const test::ScopedVariable unset(L"QM_TEST_UNSET", nullptr);
  EXPECT_EQ(process_env().get("QM_TEST_UNSET"), std::nullopt);
  // Long enough to outgrow a small fixed buffer; every letter here takes two bytes in UTF-8, so
  // 5000 units become 10000 bytes.
  const std::wstring long_value(5000, L'\u00e9');
  const test::ScopedVariable long_one(L"QM_TEST_LONG", long_value.c_str());
  EXPECT_EQ(process_env().get("QM_TEST_LONG"), win32::from_wide(long_value));
}

TEST(Win32Env, TheDataFolderComesFromLocalAppDataOnly) {
  const test::ScopedVariable data(L"LOCALAPPDATA", L"C:\\Users\\\u00dcser\\AppData\\Local");
  const test::ScopedVariable other(L"XDG_DATA_HOME", L"C:\\elsewhere");
  EXPECT_EQ(quillomead_data_dir(process_env())->wstring(),
            L"C:\\Users\\\u00dcser\\AppData\\Local\\Quillomead");
  {
    const test::ScopedVariable unset(L"LOCALAPPDATA", nullptr);
    EXPECT_EQ(local_app_data_root(process_env()), std::nullopt) << "no other variable stands in";
  }
  const test::ScopedVariable empty(L"LOCALAPPDATA", L"");
  // An empty LOCALAPPDATA counts as no data folder at all, whereas an empty USERPROFILE below
  // still yields a path, an empty one.
  EXPECT_EQ(quillomead_data_dir(process_env()), std::nullopt);
}

TEST(Win32Env, TheUserFolderIsUserProfileOnly) {
  const test::ScopedVariable home(L"HOME", L"C:\\home");
  {
    const test::ScopedVariable profile(L"USERPROFILE", L"C:\\Users\\\u00dcser");
    EXPECT_EQ(user_profile_dir(process_env())->wstring(), L"C:\\Users\\\u00dcser");
  }
  {
    const test::ScopedVariable empty(L"USERPROFILE", L"");
    EXPECT_EQ(user_profile_dir(process_env()), std::filesystem::path()) << "set but empty";
  }
  const test::ScopedVariable unset(L"USERPROFILE", nullptr);
  EXPECT_EQ(user_profile_dir(process_env()), std::nullopt) << "HOME does not stand in";
}

TEST(Win32Env, TheTempFolderIsTheSystems) {
  wchar_t expected[MAX_PATH + 1];
  // GetTempPathW returns the length without the terminating null, which is what the string built
  // from it below needs.
  const DWORD length = GetTempPathW(MAX_PATH + 1, expected);
  const auto temp = temp_dir(process_env());
  ASSERT_TRUE(temp);
  EXPECT_EQ(temp->wstring(), std::wstring(expected, length));
}

TEST(Win32Env, ThePressLogIsWrittenUnderANonAsciiDataFolder) {
  const auto root = temp_folder_named(L"qm-\u00dcn\u00efc\u00f8d\u00e9 \u2713");
  const test::ScopedVariable data(L"LOCALAPPDATA", root.c_str());
  PressLog log(process_env(), system_clock());
  log.append("héllo ✓");
  const auto file = root / L"Quillomead" / L"press-log.txt";
  ASSERT_TRUE(std::filesystem::exists(file));
  // Binary mode keeps the carriage return, which text mode would drop before the line ending is
  // compared.
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(" héllo ✓\r\n"), std::string::npos) << text;
  // Windows would refuse to delete the file while this stream still has it open.
  in.close();
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace qm
