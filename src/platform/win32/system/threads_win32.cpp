#include <windows.h>

#include <memory>

#include "platform/threads.h"
#include "platform/win32/system/proc_address.h"
#include "platform/win32/system/unique_handle.h"
#include "platform/win32/system/wide.h"

namespace qm {
namespace {

DWORD WINAPI thread_entry(LPVOID arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return 0;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> body) {
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  // The size reserves the address space; pages are committed as the stack grows.
  const win32::KernelHandle thread(CreateThread(nullptr, stack_bytes, thread_entry, owned.get(),
                                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return fail("The start-up thread could not be started.");
  owned.release();  // the thread owns it now
  WaitForSingleObject(thread.get(), INFINITE);
  return {};
}

void name_current_thread(const std::string& name) {
  // SetThreadDescription exists from Windows 10 1607 on; older systems keep unnamed threads.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = win32::proc_address<SetDescription>(
      GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription");
  if (set_description != nullptr) set_description(GetCurrentThread(), win32::to_wide(name).c_str());
}

}  // namespace qm
