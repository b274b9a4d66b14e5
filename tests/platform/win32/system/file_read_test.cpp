// Reading files that another program holds open for writing and deleting, as the chat app holds
// its transcripts.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/backend/file_read.h"

namespace qm {
namespace {

std::filesystem::path fresh_folder(const std::wstring& name) {
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  auto folder = std::filesystem::path(temp) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// A writer's handle with write and delete access that shares everything, as a program that
// appends to a log it may rename or delete.
class Writer {
 public:
  explicit Writer(const std::filesystem::path& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Writer() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  bool write(const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) !=
               FALSE &&
           written == bytes.size();
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(Win32FileRead, ReadsAFileThatAWriterHoldsOpenWithDeleteAccess) {
  const auto folder = fresh_folder(L"qm-file-read-\u00e9");
  const auto path = folder / L"chat \u2713.jsonl";
  Writer writer(path);
  ASSERT_TRUE(writer.valid());
  ASSERT_TRUE(writer.write("first line\nsecond line\n"));

  const auto tail = read_file_tail(path, 12);
  ASSERT_TRUE(tail.ok()) << tail.error().message;
  EXPECT_EQ(tail->length, 23u);
  EXPECT_EQ(tail->bytes, "second line\n");
  const auto whole = read_whole_file(path);
  ASSERT_TRUE(whole.ok()) << whole.error().message;
  EXPECT_EQ(*whole, "first line\nsecond line\n");
}

TEST(Win32FileRead, FoldersAndMissingFilesFailWithTheSystemsText) {
  const auto folder = fresh_folder(L"qm-file-read-folder");
  const auto as_folder = read_whole_file(folder);
  ASSERT_FALSE(as_folder.ok());
  EXPECT_NE(as_folder.error().message.find("(os error 5)"), std::string::npos)
      << as_folder.error().message;
  const auto missing = read_file_tail(folder / L"missing.jsonl", 10);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("(os error 2)"), std::string::npos)
      << missing.error().message;
}

// Only a file on a disk is read: the null device (which reads as an empty file) and a named pipe
// (whose read would wait for its server to write) fail at once.
TEST(Win32FileRead, DevicesAndPipesAreNoFiles) {
  const std::wstring pipe_name =
      L"\\\\.\\pipe\\qm-file-read-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE server = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  for (const std::filesystem::path& path :
       {std::filesystem::path(L"NUL"), std::filesystem::path(pipe_name)}) {
    const auto whole = read_whole_file(path);
    ASSERT_FALSE(whole.ok()) << path;
    EXPECT_NE(whole.error().message.find("(os error 222)"), std::string::npos)
        << whole.error().message;
  }
  CloseHandle(server);
}

TEST(Win32FileRead, APathResolvesToTheFilesFinalName) {
  const auto folder = fresh_folder(L"qm-file-read-resolve");
  std::filesystem::create_directories(folder / L"inner");
  {
    Writer writer(folder / L"inner" / L"file.txt");
    ASSERT_TRUE(writer.valid());
  }
  const auto resolved = resolve_file_path(folder / L"inner" / L"." / L"file.txt");
  ASSERT_TRUE(resolved.ok()) << resolved.error().message;
  EXPECT_EQ(resolved->filename(), L"file.txt");
  EXPECT_EQ(resolved->parent_path(), resolve_file_path(folder / L"inner").value());
  EXPECT_FALSE(resolve_file_path(folder / L"missing.txt").ok());
}

}  // namespace
}  // namespace qm
