// The process tree of the Windows audio sessions (Core Audio itself is not in Wine; its rules are
// tested with in-memory sessions).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/audio_sessions.h"
#include "platform/win32/system/proc_address.h"

namespace {

// While set, every allocation through operator new fails.
std::atomic<bool> g_refuse_allocations{false};

}  // namespace

void* operator new(std::size_t size) {
  if (g_refuse_allocations.load()) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace qm {
namespace {

class RefusedAllocations {
 public:
  RefusedAllocations() { g_refuse_allocations = true; }
  ~RefusedAllocations() { g_refuse_allocations = false; }
  RefusedAllocations(const RefusedAllocations&) = delete;
  RefusedAllocations& operator=(const RefusedAllocations&) = delete;
};

// The handles this process holds, from the system's handle table (SystemHandleInformation);
// -1 when the system does not tell.
long own_handle_count() {
  struct Entry {
    ULONG process;
    BYTE type;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
  };
  struct Table {
    ULONG count;
    Entry entries[1];
  };
  using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  const auto query =
      win32::proc_address<Query>(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation");
  if (query == nullptr) return -1;
  constexpr ULONG kSystemHandleInformation = 16;
  constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ULONG needed = 0;
    const LONG status =
        query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (status != 0) return -1;
    break;
  }
  const auto* table = reinterpret_cast<const Table*>(buffer.data());
  long count = 0;
  for (ULONG i = 0; i < table->count; ++i) {
    if (table->entries[i].process == GetCurrentProcessId()) ++count;
  }
  return count;
}

TEST(Win32AudioSessions, TheProcessTreeNamesThisProcess) {
  const ProcessParents parents = system_audio_sessions().process_parents();
  EXPECT_TRUE(parents.contains(GetCurrentProcessId()));
}

TEST(Win32AudioSessions, TheProcessListLetsGoOfItsSnapshotWhenAnInsertFails) {
  AudioSessions& sessions = system_audio_sessions();
  const auto list_refused = [&sessions] {
    const RefusedAllocations refused;
    try {
      (void)sessions.process_parents();
    } catch (const std::bad_alloc&) {
      return true;
    }
    return false;
  };
  // A first round sets up for good what the listing and a thrown exception need.
  ASSERT_TRUE(list_refused());
  const long before = own_handle_count();
  ASSERT_GT(before, 0) << "the system's handle table is not readable here";
  for (int round = 0; round < 3; ++round) EXPECT_TRUE(list_refused()) << "round " << round;
  EXPECT_EQ(own_handle_count(), before);
}

}  // namespace
}  // namespace qm
