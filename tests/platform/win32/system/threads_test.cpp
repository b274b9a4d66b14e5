/*
 * Checks that a body handed to run_on_thread_with_stack runs on another thread with the requested
 * stack and has finished when the call returns. The locals captured by reference rely on that:
 * they are read right after the call without a lock.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/threads.h"
#include "platform/win32/system/proc_address.h"
#include "platform/win32/system/wide.h"

namespace qm {
namespace {

// Looks the function up at run time, since older Windows versions lack it, and gives nullopt then.
// The text it returns is freed with LocalFree.
std::optional<std::string> thread_description() {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const auto get = win32::proc_address<GetDescription>(GetModuleHandleW(L"kernel32.dll"),
                                                       "GetThreadDescription");
  if (get == nullptr) return std::nullopt;
  PWSTR text = nullptr;
  if (FAILED(get(GetCurrentThread(), &text)) || text == nullptr) return std::nullopt;
  std::string out = win32::from_wide(text);
  LocalFree(text);
  return out;
}

TEST(Win32Threads, TheStartUpThreadHasItsStackAndIsWaitedFor) {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  DWORD thread = 0;
  const Status run = run_on_thread_with_stack(8 * 1024 * 1024, [&] {
    GetCurrentThreadStackLimits(&low, &high);
    thread = GetCurrentThreadId();
    // Use most of the stack: a thread with the default 1 MiB would overflow here.
    volatile char deep[6 * 1024 * 1024];
    // Writing to both ends of the volatile array touches the stack across its 6 MiB.
    deep[0] = 1;
    deep[sizeof(deep) - 1] = 1;
  });
  ASSERT_TRUE(run.ok());
  EXPECT_GE(high - low, 8u * 1024 * 1024);
  EXPECT_NE(thread, GetCurrentThreadId());
  EXPECT_NE(thread, 0u) << "the body ran before the call returned";
}

TEST(Win32Threads, NamesTheCallingThreadWhereWindowsCan) {
  std::optional<std::string> seen;
  ASSERT_TRUE(run_on_thread_with_stack(64 * 1024, [&] {
                name_current_thread("quillomead-startup");
                // Read inside the body, because the description belongs to the thread that is
                // running.
                seen = thread_description();
              }).ok());
  if (!seen) GTEST_SKIP() << "this system has no thread descriptions";
  EXPECT_EQ(*seen, "quillomead-startup");
}

}  // namespace
}  // namespace qm
