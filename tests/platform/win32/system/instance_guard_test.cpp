#include "platform/win32/system/instance_guard.h"

#include <gtest/gtest.h>

#include "platform/win32/system/wide.h"
#include "support/win32_child_process.h"

namespace qm::win32 {
namespace {

using test::Win32ChildProcess;

std::filesystem::path helper() {
  return test::own_folder() / L"win32_test_helper.exe";
}

// A name of its own for every test, so that tests never meet each other's guard.
std::wstring guard_name(const char* test) {
  return L"Local\\Quillomead.Test." + to_wide(test) + L"." + std::to_wstring(GetCurrentProcessId());
}

TEST(InstanceGuard, OnlyARunToEndOrAnAbandonedMutexLetsACopyGoOn) {
  struct Case {
    std::uint32_t wait_result;
    InstanceGuardOutcome outcome;
  } const cases[] = {
      {WAIT_OBJECT_0, InstanceGuardOutcome::TookOver},
      {WAIT_ABANDONED, InstanceGuardOutcome::TookOver},
      {WAIT_TIMEOUT, InstanceGuardOutcome::GiveWay},
      {WAIT_FAILED, InstanceGuardOutcome::GiveWay},
      {WAIT_ABANDONED + 1, InstanceGuardOutcome::GiveWay},
      {WAIT_OBJECT_0 + 1, InstanceGuardOutcome::GiveWay},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome_after_wait(c.wait_result), c.outcome) << c.wait_result;
}

TEST(InstanceGuard, TheFirstCopyOwnsItAndTheGuardStaysWithThisProcess) {
  const std::string name = from_wide(guard_name("first"));
  EXPECT_EQ(take_instance_guard(name, std::chrono::milliseconds(0)).outcome,
            InstanceGuardOutcome::First);
  // Asked again, this process already owns the mutex (it is recursive for its owner).
  const auto again = take_instance_guard(name, std::chrono::milliseconds(0));
  EXPECT_EQ(again.outcome, InstanceGuardOutcome::TookOver);
  EXPECT_EQ(again.wait_result, WAIT_OBJECT_0);
}

TEST(InstanceGuard, ASecondCopyGivesWayAfterItsWait) {
  const std::wstring name = guard_name("give-way");
  Win32ChildProcess owner(helper(), {L"hold", name}, {.keep_stdin_open = true});
  ASSERT_TRUE(owner.wait_for_line("held First", 20'000)) << owner.err();
  Win32ChildProcess second(helper(), {L"try", name, L"300"});
  ASSERT_EQ(second.wait_exit(20'000), 0u);
  EXPECT_NE(second.out().find("GiveWay 258"), std::string::npos) << second.out();  // WAIT_TIMEOUT
  EXPECT_FALSE(owner.wait_exit(0)) << "the first copy is not disturbed";
}

// A handle of the test's own keeps the mutex in being, as the second copy's handle does once it
// has opened it: the second then finds it owned or abandoned, whether it reaches its wait before
// or after the owner ends.
struct MutexKept {
  explicit MutexKept(const std::wstring& name)
      : handle(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str())) {}
  ~MutexKept() {
    if (handle != nullptr) CloseHandle(handle);
  }
  MutexKept(const MutexKept&) = delete;
  MutexKept& operator=(const MutexKept&) = delete;
  HANDLE handle;
};

TEST(InstanceGuard, AWaitingCopyTakesOverFromAnOwnerThatEndsWithoutReleasing) {
  const std::wstring name = guard_name("ends");
  Win32ChildProcess owner(helper(), {L"hold", name}, {.keep_stdin_open = true});
  ASSERT_TRUE(owner.wait_for_line("held First", 20'000));
  const MutexKept kept(name);
  ASSERT_NE(kept.handle, nullptr);
  Win32ChildProcess second(helper(), {L"try", name, L"20000"});
  ASSERT_TRUE(second.wait_for_line("ready", 20'000));
  owner.close_stdin();  // the owner ends, its mutex still owned
  ASSERT_EQ(owner.wait_exit(20'000), 0u);
  ASSERT_EQ(second.wait_exit(20'000), 0u);
  EXPECT_NE(second.out().find("TookOver 128"), std::string::npos) << second.out();
}

TEST(InstanceGuard, AWaitingCopyTakesOverFromAKilledOwner) {
  const std::wstring name = guard_name("killed");
  Win32ChildProcess owner(helper(), {L"hold", name}, {.keep_stdin_open = true});
  ASSERT_TRUE(owner.wait_for_line("held First", 20'000));
  const MutexKept kept(name);
  ASSERT_NE(kept.handle, nullptr);
  Win32ChildProcess second(helper(), {L"try", name, L"20000"});
  ASSERT_TRUE(second.wait_for_line("ready", 20'000));
  owner.kill();
  ASSERT_EQ(second.wait_exit(20'000), 0u);
  EXPECT_NE(second.out().find("TookOver 128"), std::string::npos) << second.out();
}

}  // namespace
}  // namespace qm::win32
