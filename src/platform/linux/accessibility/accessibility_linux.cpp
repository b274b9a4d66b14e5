// Linux has no accessibility tree of the chat apps, which run only on Windows: the automation
// finds no chat-app windows here.
#include "platform/accessibility.h"
#include "platform/no_accessibility.h"

namespace qm {
namespace {

NoAccessibility& no_accessibility() {
  static NoAccessibility none;
  return none;
}

}  // namespace

Accessibility& system_accessibility() {
  return no_accessibility();
}

ClipboardText& system_clipboard_text() {
  return no_accessibility();
}

}  // namespace qm
