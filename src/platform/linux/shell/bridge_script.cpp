#include "platform/linux/shell/bridge_script.h"

#include <optional>

#include "common/json.h"

namespace qm::gtk {
namespace {

constexpr std::string_view kReceiveHead = "window.__QUILLOMEAD__.receive(";
constexpr std::string_view kReceiveTail = ");";

// The script for a text that is all printable ASCII, as every byte answer is (its base64 within a
// JSON reply), written straight into one buffer of its final size, with the text in single
// quotes: a JSON text's double quotes need no escape there, so a reply holds none, and the
// script engine takes a literal without escapes from the script's text as it stands, where one
// with escapes is rebuilt a character at a time. Only apostrophes and backslashes are escaped,
// each run between them copied whole. None for any other text.
std::optional<std::string> printable_ascii_delivery(std::string_view text) {
  std::size_t escapes = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e) return std::nullopt;
    escapes += (c == '\'' || c == '\\') ? 1 : 0;
  }
  std::string script;
  script.reserve(kReceiveHead.size() + text.size() + escapes + 2 + kReceiveTail.size());
  script += kReceiveHead;
  script += '\'';
  std::size_t run = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\'' || text[at] == '\\') {
      script.append(text, run, at - run);
      script += '\\';
      run = at;
    }
  }
  script.append(text, run, text.size() - run);
  script += '\'';
  script += kReceiveTail;
  return script;
}

}  // namespace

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
  // Text beyond printable ASCII is written as a JSON string, with the JSON writer's escapes and
  // its replacement of bytes that are not UTF-8.
  if (auto script = printable_ascii_delivery(message_text)) return std::move(*script);
  return std::string(kReceiveHead) + dump_json(Json(message_text)) + std::string(kReceiveTail);
}

}  // namespace qm::gtk
