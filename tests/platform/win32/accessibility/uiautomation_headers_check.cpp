// Compiles only when the generated UI Automation headers declare the interfaces the chat-app
// automation needs; nothing runs. (Wine's IDL files of Debian 12 do not declare the Invoke
// pattern; that one interface has to be declared by hand.)
#include <windows.h>
// After windows.h: the generated header needs its types.
#include <uiautomationclient.h>

#include <type_traits>

static_assert(std::is_base_of_v<IUnknown, IUIAutomation>);
static_assert(std::is_base_of_v<IUnknown, IUIAutomationElement>);
static_assert(std::is_base_of_v<IUnknown, IUIAutomationTreeWalker>);
static_assert(std::is_base_of_v<IUnknown, IUIAutomationValuePattern>);
static_assert(UIA_NamePropertyId == 30005);
