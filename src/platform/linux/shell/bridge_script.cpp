#include "platform/linux/shell/bridge_script.h"

#include "common/json.h"

namespace qm::gtk {

std::string bridge_script(std::string_view label) {
  const std::string label_literal = dump_json(Json(label));
  const std::string handler_literal = dump_json(Json(kMessageHandlerName));
  return "(function () {\n"
         "  \"use strict\";\n"
         "  if (window.__QUILLOMEAD__) return;\n"
         "  var handler = window.webkit.messageHandlers[" +
         handler_literal +
         "];\n"
         "  var bridge = { receive: null };\n"
         "  Object.defineProperty(bridge, \"label\", { value: " +
         label_literal +
         ", enumerable: true });\n"
         "  Object.defineProperty(bridge, \"post\", {\n"
         "    value: function (text) { handler.postMessage(String(text)); },\n"
         "    enumerable: true,\n"
         "  });\n"
         "  Object.defineProperty(window, \"__QUILLOMEAD__\", { value: bridge, enumerable: false "
         "});\n"
         "})();\n";
}

std::string delivery_script(std::string_view message_text) {
  // One plain call with a string literal: the script engine takes such a script on a fast path,
  // while anything more (a wrapper function, even optional chaining) costs a full compile per
  // message. While the page has set no receive function the call fails: the message is dropped.
  return "window.__QUILLOMEAD__.receive(" + dump_json(Json(message_text)) + ");";
}

}  // namespace qm::gtk
