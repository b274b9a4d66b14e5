// The messages of the page channel (docs/CHANNEL.md): what the page sends, read into requests,
// and what the host sends back, as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "common/json.h"
#include "platform/shell.h"

namespace qm {

// {"t":"invoke","id":N,"cmd":"name","args":{...}}
struct PageInvoke {
  std::uint64_t id = 0;
  std::string command;
  Json args = Json::object();
};

// {"t":"shell","id":N,"op":"name","args":{...}}
struct PageShellOp {
  std::uint64_t id = 0;
  std::string op;
  Json args = Json::object();
};

// A request with an id that cannot be carried out; it is answered with `error`.
struct PageBadRequest {
  std::uint64_t id = 0;
  std::string error;
};

// A message that is dropped unanswered; `reason` is for the log.
struct PageDropped {
  std::string reason;
};

using PageMessage = std::variant<PageInvoke, PageShellOp, PageBadRequest, PageDropped>;

PageMessage parse_page_message(std::string_view text);

// {"t":"reply","id":N,"ok":true,"value":V} | {...,"ok":true,"bytes":"<base64>"} |
// {...,"ok":false,"error":"Sentence."}
std::string reply_message(std::uint64_t id, const Reply& reply);

// {"t":"event","event":"name","payload":P}
std::string event_message(std::string_view event, const Json& payload);

}  // namespace qm
