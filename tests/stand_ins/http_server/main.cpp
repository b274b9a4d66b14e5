// A loopback HTTP/1.1 server that answers from a script, for the tests of the HTTP client and of
// the programs that use it (POSIX sockets, TLS through OpenSSL; runs on Linux).
//
//   qm_stand_in_http_server SCRIPT.json LOG.jsonl [--port N] [--tls CERT.pem KEY.pem]
//
// It listens on 127.0.0.1 (port N, or one the system picks), writes "port P" and a line break to
// its standard output once it accepts connections, and runs until it is ended by a signal. With
// --tls it speaks HTTPS only, presenting the certificate chain of CERT.pem with the key KEY.pem.
// Every request reads SCRIPT.json afresh, so a test may rewrite it between requests:
//   {"routes": [{"method": "POST", "path": "/ra/pause", "response": {...}}]}
// A request that matches no route (method and path, the query left out) is answered 404. A
// response holds (every field optional):
//   "status" (200), "headers" {"Name": "value"}, "body" (text), "body_file" (path of the body,
//   read from disk as it is sent), "body_repeat" (the body sent this many times over), "delay_ms"
//   (a wait before the status), "hang" (true: nothing is ever sent), "close" (true: the
//   connection is closed at once with nothing sent, an answer that never comes without a wait for
//   the client's time limit), "content_length" (the length declared, by default the real one; a
//   larger one gives a truncated body), "split_at" and "split_delay_ms" (a wait after that many
//   body bytes), "trickle_ms" (the body one byte at a time, with this wait between).
// Every answer closes its connection. Each request is logged as one JSON line, before it is
// answered: {"method", "target", "path", "query", "headers" (names lower-cased), "body"}.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

std::string g_script_path;
std::string g_log_path;
std::mutex g_log_mutex;
SSL_CTX* g_tls = nullptr;  // set once before the first connection when serving HTTPS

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

struct SslDeleter {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// One accepted connection, plain or over TLS; closed with the object.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() { ::close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The TLS handshake when serving HTTPS; false when it failed (the client refused us, say).
  bool start() {
    if (g_tls == nullptr) return true;
    ssl_.reset(SSL_new(g_tls));
    return ssl_ && SSL_set_fd(ssl_.get(), fd_) == 1 && SSL_accept(ssl_.get()) == 1;
  }

  // Up to `size` bytes; 0 or less when the client has closed or the connection failed.
  long receive(char* buffer, std::size_t size) {
    if (!ssl_) return ::recv(fd_, buffer, size, 0);
    return SSL_read(ssl_.get(), buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
  }

  bool send_all(std::string_view data) {
    while (!data.empty()) {
      const std::size_t piece = std::min<std::size_t>(data.size(), 1 << 20);
      const long sent = ssl_ ? SSL_write(ssl_.get(), data.data(), static_cast<int>(piece))
                             : ::send(fd_, data.data(), piece, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Waits `ms` milliseconds (forever when negative); false when the client closed first.
  bool wait_unless_closed(int ms) {
    pollfd watch{fd_, POLLIN | POLLRDHUP, 0};
    const int ready = ::poll(&watch, 1, ms);
    if (ready <= 0) return true;
    char byte = 0;
    return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }

  // Ends the answer; lets the client read to the end before the socket goes, so that it sees no
  // reset.
  void finish() {
    if (ssl_) SSL_shutdown(ssl_.get());
    ::shutdown(fd_, SHUT_WR);
    wait_unless_closed(2000);
  }

 private:
  int fd_;
  std::unique_ptr<SSL, SslDeleter> ssl_;
};

std::optional<Request> read_request(Connection& connection) {
  std::string data;
  std::size_t head_end = std::string::npos;
  char chunk[4096];
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    const long got = connection.receive(chunk, sizeof chunk);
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
    const long got = connection.receive(chunk, sizeof chunk);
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

// A body file sent as it is read, in large blocks (installers of hundreds of megabytes).
bool send_file(Connection& connection, const std::string& path, int repeat) {
  std::vector<char> block(1 << 20);
  for (int i = 0; i < repeat; ++i) {
    std::ifstream in(path, std::ios::binary);
    while (in) {
      in.read(block.data(), static_cast<std::streamsize>(block.size()));
      const auto got = static_cast<std::size_t>(in.gcount());
      if (got > 0 && !connection.send_all({block.data(), got})) return false;
    }
  }
  return true;
}

void answer(Connection& connection, const json& response) {
  if (!connection.wait_unless_closed(response.value("delay_ms", 0))) return;
  if (response.value("hang", false)) {
    connection.wait_unless_closed(-1);
    return;
  }
  if (response.value("close", false)) return;
  const int trickle_ms = response.value("trickle_ms", 0);
  const int repeat = response.value("body_repeat", 1);
  // A plain body file is streamed; one that is split or trickled is taken into memory first.
  const bool streamed =
      response.contains("body_file") && trickle_ms == 0 && !response.contains("split_at");
  std::string body;
  long long length = 0;
  if (streamed) {
    std::error_code error;
    const auto size = std::filesystem::file_size(response["body_file"].get<std::string>(), error);
    length = error ? 0 : static_cast<long long>(size) * repeat;
  } else {
    body = response_body(response);
    length = static_cast<long long>(body.size());
  }
  const int status = response.value("status", 200);
  std::string head = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
  const json headers = response.value("headers", json::object());
  for (const auto& [name, value] : headers.items()) {
    head += name + ": " + value.get<std::string>() + "\r\n";
  }
  head += "Content-Length: " + std::to_string(response.value("content_length", length)) +
          "\r\nConnection: close\r\n\r\n";
  if (!connection.send_all(head)) return;
  if (streamed) {
    send_file(connection, response["body_file"].get<std::string>(), repeat);
    return;
  }
  const auto split_at = std::min<std::size_t>(response.value("split_at", body.size()), body.size());
  if (trickle_ms > 0) {
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (i > 0 && !connection.wait_unless_closed(trickle_ms)) return;
      if (!connection.send_all(std::string_view(body).substr(i, 1))) return;
    }
    return;
  }
  if (!connection.send_all(std::string_view(body).substr(0, split_at))) return;
  if (split_at < body.size()) {
    if (!connection.wait_unless_closed(response.value("split_delay_ms", 0))) return;
    connection.send_all(std::string_view(body).substr(split_at));
  }
}

void serve(int fd) {
  Connection connection(fd);
  if (!connection.start()) return;
  if (const auto request = read_request(connection)) {
    log_request(*request);
    answer(connection, find_response(*request));
  }
  connection.finish();
}

// The server side of TLS with the given certificate chain and key; null when they do not load.
SSL_CTX* tls_context(const std::string& certificate, const std::string& key) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context) != 1) {
    ERR_print_errors_fp(stderr);
    SSL_CTX_free(context);
    return nullptr;
  }
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: qm_stand_in_http_server SCRIPT.json LOG.jsonl [--port N] "
                 "[--tls CERT.pem KEY.pem]\n";
    return 2;
  }
  g_script_path = argv[1];
  g_log_path = argv[2];
  int port = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--port" && i + 1 < argc) {
      port = std::stoi(argv[++i]);
    } else if (option == "--tls" && i + 2 < argc) {
      g_tls = tls_context(argv[i + 1], argv[i + 2]);
      if (g_tls == nullptr) {
        std::cerr << "cannot load the certificate or its key\n";
        return 1;
      }
      i += 2;
    } else {
      std::cerr << "unknown option: " << option << '\n';
      return 2;
    }
  }
  // A client that goes away mid-answer must not end the server.
  ::signal(SIGPIPE, SIG_IGN);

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
