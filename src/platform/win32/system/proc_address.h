// Functions looked up at run time, for calls that older Windows versions (and Wine) may lack.
#pragma once

#include <windows.h>

namespace qm::win32 {

template <class Function>
Function proc_address(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  // Through void* so that the compiler accepts the cast between function pointer types.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace qm::win32
