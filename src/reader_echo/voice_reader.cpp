#include "reader_echo/voice_reader.h"

#include "common/form_encoding.h"
#include "common/json.h"
#include "reader_echo/voice_reader_link.h"

namespace qm::reader_echo {
namespace {

// The response to one request of the link, or nullopt when none came.
std::optional<HttpResponse> send(const SiblingReaderClient& link, std::string_view method,
                                 std::string_view path) {
  auto response =
      link.client->send({.method = std::string(method),
                         .url = link.base_url + std::string(path) + "?k=" + form_encode(link.key)});
  if (!response) return std::nullopt;  // the client's text stays here: it is no user's sentence
  return std::move(response).value();
}

// Whether the body is one JSON value whose `key` is the boolean true.
bool body_flag(const std::optional<std::string>& body, std::string_view key) {
  if (!body) return false;
  const auto value = parse_json(*body);
  if (!value || !value->is_object()) return false;
  const auto found = value->find(key);
  return found != value->end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

Result<bool> pause_voice_reader(const Env& env, const Files& files, HttpClientMaker& http) {
  const auto link = sibling_reader_client(env, files, http);
  if (!link) return false;
  const auto pause = send(*link, "POST", "/ra/pause");
  if (!pause) return false;
  if (pause->status >= 200 && pause->status <= 299) return body_flag(pause->body, "paused");
  const auto busy = send(*link, "GET", "/ra/busy");
  if (!busy || !body_flag(busy->body, "busy")) return false;
  if (!send(*link, "POST", "/ra/stop")) return fail(std::string(kStopUnansweredText));
  return false;
}

Status resume_voice_reader(const Env& env, const Files& files, HttpClientMaker& http) {
  const auto link = sibling_reader_client(env, files, http);
  if (!link) return {};
  if (!send(*link, "POST", "/ra/resume")) return fail(std::string(kResumeUnansweredText));
  return {};
}

}  // namespace qm::reader_echo
