// A loopback HTTP/1.1 server that answers from a script, for the tests of the HTTP client and of
// the programs that use it (POSIX sockets; runs on Linux).
//
//   qm_stand_in_http_server SCRIPT.json LOG.jsonl [--port N]
//
// It listens on 127.0.0.1 (port N, or one the system picks), writes "port P" and a line break to
// its standard output once it accepts connections, and runs until it is ended by a signal.
// Every request reads SCRIPT.json afresh, so a test may rewrite it between requests:
//   {"routes": [{"method": "POST", "path": "/ra/pause", "response": {...}}]}
// A request that matches no route (method and path, the query left out) is answered 404. A
// response holds (every field optional):
//   "status" (200), "headers" {"Name": "value"}, "body" (text), "body_file" (path of the body),
//   "body_repeat" (the body sent this many times over), "delay_ms" (a wait before the status),
//   "hang" (true: nothing is ever sent), "content_length" (the length declared, by default the
//   real one; a larger one gives a truncated body), "split_at" and "split_delay_ms" (a wait after
//   that many body bytes), "trickle_ms" (the body one byte at a time, with this wait between).
// Every answer closes its connection. Each request is logged as one JSON line, before it is
// answered: {"method", "target", "path", "query", "headers" (names lower-cased), "body"}.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

using nlohmann::json;

std::string g_script_path;
std::string g_log_path;
std::mutex g_log_mutex;

struct Request {
  std::string method;
  std::string target;
  std::string path;
  std::string query;
  json headers = json::object();
  std::string body;
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Waits `ms` milliseconds (forever when negative); false when the client closed first.
bool wait_unless_closed(int fd, int ms) {
  pollfd watch{fd, POLLIN | POLLRDHUP, 0};
  const int ready = ::poll(&watch, 1, ms);
  if (ready <= 0) return true;
  char byte = 0;
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::optional<Request> read_request(int fd) {
  std::string data;
  std::size_t head_end = std::string::npos;
  char chunk[4096];
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0 || data.size() > (1 << 20)) return std::nullopt;
    data.append(chunk, static_cast<std::size_t>(got));
  }
  Request request;
  std::istringstream head(data.substr(0, head_end));
  std::string line;
  std::getline(head, line);
  std::istringstream request_line(line);
  request_line >> request.method >> request.target;
  const std::size_t question = request.target.find('?');
  request.path = request.target.substr(0, question);
  if (question != std::string::npos) request.query = request.target.substr(question + 1);
  std::size_t content_length = 0;
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = lower(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    request.headers[name] = value;
    if (name == "content-length") content_length = std::stoul(value);
  }
  request.body = data.substr(head_end + 4);
  while (request.body.size() < content_length) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return std::nullopt;
    request.body.append(chunk, static_cast<std::size_t>(got));
  }
  return request;
}

void log_request(const Request& request) {
  const json entry = {{"method", request.method},   {"target", request.target},
                      {"path", request.path},       {"query", request.query},
                      {"headers", request.headers}, {"body", request.body}};
  const std::lock_guard lock(g_log_mutex);
  std::ofstream log(g_log_path, std::ios::app | std::ios::binary);
  log << entry.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
}

json find_response(const Request& request) {
  std::ifstream in(g_script_path, std::ios::binary);
  const json script = json::parse(in, nullptr, false);
  if (script.is_discarded()) return json{{"status", 500}, {"body", "the script is not JSON"}};
  for (const auto& route : script.value("routes", json::array())) {
    if (route.value("method", "") == request.method && route.value("path", "") == request.path) {
      return route.value("response", json::object());
    }
  }
  return json{{"status", 404}};
}

std::string response_body(const json& response) {
  std::string body = response.value("body", "");
  if (response.contains("body_file")) {
    std::ifstream in(response["body_file"].get<std::string>(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    body = text.str();
  }
  std::string whole;
  const int repeat = response.value("body_repeat", 1);
  for (int i = 0; i < repeat; ++i) whole += body;
  return whole;
}

void answer(int fd, const json& response) {
  if (!wait_unless_closed(fd, response.value("delay_ms", 0))) return;
  if (response.value("hang", false)) {
    wait_unless_closed(fd, -1);
    return;
  }
  const std::string body = response_body(response);
  const int status = response.value("status", 200);
  std::string head = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
  const json headers = response.value("headers", json::object());
  for (const auto& [name, value] : headers.items()) {
    head += name + ": " + value.get<std::string>() + "\r\n";
  }
  head += "Content-Length: " +
          std::to_string(response.value("content_length", static_cast<long long>(body.size()))) +
          "\r\nConnection: close\r\n\r\n";
  if (!send_all(fd, head)) return;
  const auto split_at = std::min<std::size_t>(response.value("split_at", body.size()), body.size());
  const int trickle_ms = response.value("trickle_ms", 0);
  if (trickle_ms > 0) {
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (i > 0 && !wait_unless_closed(fd, trickle_ms)) return;
      if (!send_all(fd, std::string_view(body).substr(i, 1))) return;
    }
    return;
  }
  if (!send_all(fd, std::string_view(body).substr(0, split_at))) return;
  if (split_at < body.size()) {
    if (!wait_unless_closed(fd, response.value("split_delay_ms", 0))) return;
    send_all(fd, std::string_view(body).substr(split_at));
  }
}

void serve(int fd) {
  if (const auto request = read_request(fd)) {
    log_request(*request);
    answer(fd, find_response(*request));
  }
  ::shutdown(fd, SHUT_WR);
  // Let the client read to the end before the socket goes, so that it sees no reset.
  wait_unless_closed(fd, 2000);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: qm_stand_in_http_server SCRIPT.json LOG.jsonl [--port N]\n";
    return 2;
  }
  g_script_path = argv[1];
  g_log_path = argv[2];
  int port = 0;
  if (argc >= 5 && std::string(argv[3]) == "--port") port = std::stoi(argv[4]);

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0) {
    std::cerr << "cannot listen: " << std::strerror(errno) << '\n';
    return 1;
  }
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::cout << "port " << ntohs(address.sin_port) << std::endl;
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::thread(serve, fd).detach();
  }
}
