// The Invoke pattern's client interface, which the IDL files this build generates its UI
// Automation headers from only name: IUnknown followed by its one method, as Microsoft documents
// IUIAutomationInvokePattern ({FB377FBE-8EA6-46D5-9C73-6499642D3059}).
#pragma once

#include <objbase.h>
#include <windows.h>

namespace qm::win32 {

inline constexpr GUID kIidInvokePattern = {
    0xfb377fbe, 0x8ea6, 0x46d5, {0x9c, 0x73, 0x64, 0x99, 0x64, 0x2d, 0x30, 0x59}};

struct UiaInvokePattern : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};

}  // namespace qm::win32
