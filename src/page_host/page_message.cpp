/*
 * Reads the page's JSON text into typed requests and writes replies and events back as JSON text,
 * without any state. Reading checks the nesting, the syntax, the id and the kind in that order. A
 * request of a known kind that lacks its name can be answered under its id; the other failures
 * drop the message.
 */
#include "page_host/page_message.h"

#include "common/base64.h"

namespace qm {
namespace {

// The largest integer a page's number holds exactly.
constexpr std::uint64_t kMaxPageId = (std::uint64_t{1} << 53) - 1;

// Accepts whole numbers from 1 to 2^53 - 1. Zero, negative numbers, fractions and strings give
// nullopt.
std::optional<std::uint64_t> read_id(const Json& message) {
  const auto found = message.find("id");
  if (found == message.end()) return std::nullopt;
  // Tested first because is_number_integer() is true for unsigned numbers as well, and a large one
  // would not fit the signed type.
  if (found->is_number_unsigned()) {
    const auto id = found->get<std::uint64_t>();
    if (id >= 1 && id <= kMaxPageId) return id;
  } else if (found->is_number_integer()) {
    const auto id = found->get<std::int64_t>();
    if (id >= 1 && static_cast<std::uint64_t>(id) <= kMaxPageId) {
      return static_cast<std::uint64_t>(id);
    }
  }
  return std::nullopt;
}

// Absent and null arguments both become an empty object. Any other value, even a string or an
// array, is passed on as it is.
Json read_args(const Json& message) {
  const auto found = message.find("args");
  if (found == message.end() || found->is_null()) return Json::object();
  return *found;
}

std::optional<std::string> read_name(const Json& message, const char* key) {
  const auto found = message.find(key);
  if (found == message.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

PageMessage parse_page_message(std::string_view text) {
  // Comes before parsing, so that text nested too deeply never reaches the parser.
  if (!json_nesting_within(text)) return PageDropped{"the message is nested too deeply"};
  const auto parsed = parse_json(text);
  if (!parsed) return PageDropped{"the message is not JSON"};
  if (!parsed->is_object()) return PageDropped{"the message is not a JSON object"};
  const auto id = read_id(*parsed);
  if (!id) return PageDropped{"the message has no positive integer id"};
  const auto kind = parsed->find("t");
  if (kind == parsed->end() || !kind->is_string()) {
    return PageDropped{"the message has no kind"};
  }
  if (*kind == "invoke") {
    auto command = read_name(*parsed, "cmd");
    if (!command) return PageBadRequest{*id, "The request names no command."};
    return PageInvoke{*id, std::move(*command), read_args(*parsed)};
  }
  if (*kind == "shell") {
    auto op = read_name(*parsed, "op");
    if (!op) return PageBadRequest{*id, "The request names no shell operation."};
    return PageShellOp{*id, std::move(*op), read_args(*parsed)};
  }
  return PageDropped{"the message has the unknown kind " + dump_json(*kind)};
}

std::string reply_message(std::uint64_t id, const Reply& reply) {
  if (const auto* bytes = std::get_if<Reply::Bytes>(&reply.body)) {
    // Encoded straight into the message, which is the only copy the bytes get here.
    const std::string head =
        R"({"t":"reply","id":)" + std::to_string(id) + R"(,"ok":true,"bytes":")";
    const std::string tail = R"("})";
    std::string message;
    // Base64 writes 4 characters for every 3 bytes begun: 4 bytes need (4 + 2) / 3 * 4 = 8. The
    // division must come first.
    message.reserve(head.size() + (bytes->data.size() + 2) / 3 * 4 + tail.size());
    message += head;
    // The base64 alphabet holds nothing that JSON must escape, so the text can go between the
    // quotes as it is.
    base64_append(message, bytes->data);
    message += tail;
    return message;
  }
  Json message = Json::object();
  message["t"] = "reply";
  message["id"] = id;
  if (const auto* value = std::get_if<Json>(&reply.body)) {
    message["ok"] = true;
    message["value"] = *value;
  } else {
    message["ok"] = false;
    // Bytes and JSON values are dealt with above; std::get throws if the body holds anything but
    // an Error here.
    message["error"] = std::get<Error>(reply.body).message;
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

}  // namespace qm
