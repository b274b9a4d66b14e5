// The page <-> host message channel (docs/CHANNEL.md) as text: what the page sends, what the
// host answers, and the start-up script that gives the page its bridge object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/json.h"
#include "platform/shell.h"

namespace qm {

// The one origin from which the shell serves the page and accepts its messages.
inline constexpr std::string_view kAppOrigin = "https://quillomead.localhost";

struct PageRequest {
  enum class Kind { Invoke, Shell };
  Kind kind = Kind::Invoke;
  std::int64_t id = 0;
  std::string name;  // the command, or the shell operation
  Json args = Json::object();
};

// Why a page message was dropped (for the log).
struct DroppedMessage {
  std::string reason;
};

std::variant<PageRequest, DroppedMessage> parse_page_message(std::string_view text);

// True when `uri` is a document of the app origin (and not, say,
// https://quillomead.localhost.evil).
bool is_app_origin_uri(std::string_view uri);

// {"t":"reply","id":N,"ok":true,"value":V} | {..."ok":true,"bytes":"<base64>"} |
// {..."ok":false,"error":"Sentence."}
std::string reply_message(std::int64_t id, const Reply& reply);

// {"t":"event","event":"name","payload":P}
std::string event_message(std::string_view event, const Json& payload);

// The script that runs before any page script and defines window.__QUILLOMEAD__ for the window
// `label`, over WebView2's window.chrome.webview.
std::string bridge_script(std::string_view label);

// The error for a shell operation that the window `label` may not ask for: an unknown operation,
// or one its grants leave out. nullopt when the operation may go ahead.
std::optional<std::string> shell_operation_refusal(std::string_view label,
                                                   std::string_view operation);


}  // namespace qm
