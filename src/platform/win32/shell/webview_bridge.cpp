/*
 * Decides whether a URI belongs to the app origin and builds the script that gives the page its
 * bridge. The script makes its own origin check in the page and also stops in frames, so the
 * bridge exists only in the top window of the app origin.
 */
#include "platform/win32/shell/webview_bridge.h"

#include "common/json.h"

namespace qm {

bool is_app_origin_uri(std::string_view uri) {
  if (uri.substr(0, kAppOrigin.size()) != kAppOrigin) return false;
  const std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/';
}

std::string bridge_script(std::string_view label) {
  // Dumped as JSON so that quotes or backslashes in the label stay inside the script's string
  // literal.
  const std::string quoted_label = dump_json(Json(std::string(label)));
  const std::string quoted_origin = dump_json(Json(std::string(kAppOrigin)));
  return "(() => {\n"
         "  const channel = window.chrome && window.chrome.webview;\n"
         "  if (!channel || window.top !== window || location.origin !== " +
         quoted_origin +
         ") return;\n"
         "  const bridge = {\n"
         "    label: " +
         quoted_label +
         ",\n"
         "    post(text) { channel.postMessage(String(text)); },\n"
         "    receive: null,\n"
         "  };\n"
         "  channel.addEventListener('message', (event) => {\n"
         "    if (typeof bridge.receive !== 'function') return;\n"
         "    bridge.receive(typeof event.data === 'string' ? event.data : "
         "JSON.stringify(event.data));\n"
         "  });\n"
         "  Object.defineProperty(window, '__QUILLOMEAD__', {value: bridge, enumerable: false,\n"
         "                                                  configurable: false, writable: "
         "false});\n"
         "})();\n";
}

}  // namespace qm
