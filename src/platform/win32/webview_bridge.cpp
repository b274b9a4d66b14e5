/*
 * Turns the text of the page channel into typed requests, and replies and events back into text.
 * Input from the page goes through parse_page_message, which yields either a request or a reason
 * to drop it; answers leave through reply_message under the same id, while events carry no id.
 * bridge_script builds the page's end of the channel from the window's label and kAppOrigin, the
 * same constant that is_app_origin_uri compares with. The functions keep no state between calls,
 * except for the grants table of shell_operation_refusal.
 */
#include "platform/win32/page_channel.h"

#include <algorithm>
#include <array>

#include "app_config/grants.h"
#include "common/base64.h"

namespace qm {

std::variant<PageRequest, DroppedMessage> parse_page_message(std::string_view text) {
  const auto message = parse_json(text);
  if (!message) return DroppedMessage{"the message is not JSON"};
  if (!message->is_object()) return DroppedMessage{"the message is not a JSON object"};
  const auto id = message->find("id");
  // The id is what ties a reply to its request, so 0, -3, 1.5 and "7" are all refused here.
  if (id == message->end() || !id->is_number_integer() || id->get<std::int64_t>() <= 0) {
    return DroppedMessage{"the message has no positive integer id"};
  }
  const auto kind = message->find("t");
  if (kind == message->end() || !kind->is_string()) {
    return DroppedMessage{"the message has no kind"};
  }
  PageRequest request;
  request.id = id->get<std::int64_t>();
  std::string name_key;
  if (*kind == "invoke") {
    request.kind = PageRequest::Kind::Invoke;
    name_key = "cmd";
  } else if (*kind == "shell") {
    request.kind = PageRequest::Kind::Shell;
    name_key = "op";
  } else {
    return DroppedMessage{"the message kind is unknown"};
  }
  const auto name = message->find(name_key);
  if (name == message->end() || !name->is_string()) {
    return DroppedMessage{"the message names no " + name_key};
  }
  request.name = name->get<std::string>();
  // Missing or null args leave the empty object that PageRequest starts with. Other JSON types,
  // such as an array, are passed on as they are.
  if (const auto args = message->find("args"); args != message->end() && !args->is_null()) {
    request.args = *args;
  }
  return request;
}

bool is_app_origin_uri(std::string_view uri) {
  // The second substr cannot throw, since the match proves that uri is at least as long as the
  // origin. With a port appended, rest is ":8080" and the answer is false; with "/a.js" it is
  // true.
  if (uri.substr(0, kAppOrigin.size()) != kAppOrigin) return false;
  const std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/';
}

std::string reply_message(std::int64_t id, const Reply& reply) {
  Json message = Json::object();
  message["t"] = "reply";
  message["id"] = id;
  if (const auto* error = std::get_if<Error>(&reply.body)) {
    message["ok"] = false;
    message["error"] = error->message;
  } else if (const auto* bytes = std::get_if<Reply::Bytes>(&reply.body)) {
    message["ok"] = true;
    message["bytes"] = base64_encode(bytes->data);
  } else {
    message["ok"] = true;
    message["value"] = std::get<Json>(reply.body);
  }
  return dump_json(message);
}

std::string event_message(std::string_view event, const Json& payload) {
  Json message = Json::object();
  message["t"] = "event";
  message["event"] = event;
  message["payload"] = payload;
  return dump_json(message);
}

std::string bridge_script(std::string_view label) {
  // JSON quoting makes each text a whole JavaScript string literal, so a quote in a label cannot
  // end it early.
  const std::string quoted_label = dump_json(Json(std::string(label)));
  const std::string quoted_origin = dump_json(Json(std::string(kAppOrigin)));
  // Frames and documents of other origins get no bridge. Until the page sets receive to a
  // function, messages from the host are discarded, not queued.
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

std::optional<std::string> shell_operation_refusal(std::string_view label,
                                                   std::string_view operation) {
  // Built on the first call and then shared by later ones.
  static const CommandGrants grants = CommandGrants::for_program();
  switch (grants.check(label, operation)) {
    case ShellOpAccess::Granted:
      return std::nullopt;
    case ShellOpAccess::Refused:
      return refused_operation_text(label, operation);
    case ShellOpAccess::Unknown:
      break;
  }
  return unknown_operation_text(operation);
}

}  // namespace qm
