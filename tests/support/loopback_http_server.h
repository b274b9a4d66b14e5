// The scripted loopback HTTP server (tests/stand_ins/http_server) as a test sees it: its script,
// its port and the requests it has logged. On Linux each instance starts its own server, plain
// HTTP or HTTPS with a certificate of a TestAuthority. The
// Windows test programs run under Wine, where scripts/test.d/wine.sh has started the servers for
// them and named each one's folder (QM_<NAME>_FOLDER) and port (QM_<NAME>_PORT): plain HTTP, and
// HTTPS with a certificate of an authority that the Wine prefix trusts or of one that it does not
// know. Each instance starts its server's script and log afresh.
#pragma once

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include "support/child_process.h"
#include "support/test_authority.h"
#endif
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace qm::test {

class LoopbackHttpServer {
 public:
#if defined(_WIN32)
  enum class Kind {
    http,
    https_trusted,           // its certificate's authority is in the prefix's Root store
    https_unknown_authority  // signed by an authority that no store holds
  };
  // Attaches to that server of the test run, with no routes (every request answered 404).
  explicit LoopbackHttpServer(Kind kind = Kind::http) {
    const std::string name = kind == Kind::http            ? "QM_HTTP_SERVER"
                             : kind == Kind::https_trusted ? "QM_HTTPS_SERVER"
                                                           : "QM_UNKNOWN_HTTPS_SERVER";
    const char* folder = std::getenv((name + "_FOLDER").c_str());
    const char* port = std::getenv((name + "_PORT").c_str());
    if (folder == nullptr || port == nullptr) {
      ADD_FAILURE() << "no loopback server " << name << ": run under scripts/test.d/wine.sh";
      return;
    }
    if (kind != Kind::http) {
      // Wine checks a certificate's host against its DNS names only, never its IP addresses.
      scheme_ = "https";
      host_ = "localhost";
    }
    folder_ = folder;
    port_ = std::atoi(port);
    set_routes(nlohmann::json::array());
    write_bytes(log_path(), "");
  }
#else
  // Starts the server with no routes (every request answered 404).
  LoopbackHttpServer() : LoopbackHttpServer(std::vector<std::string>{}) {}
  // The same over HTTPS, with the server certificate that `authority` signed.
  explicit LoopbackHttpServer(const TestAuthority& authority)
      : LoopbackHttpServer(std::vector<std::string>{"--tls", authority.certificate_file().string(),
                                                    authority.key_file().string()}) {
    scheme_ = "https";
  }
#endif

  int port() const {
    return port_;
  }
  std::string base_url() const {
    return scheme_ + "://" + host_ + ":" + std::to_string(port_);
  }

  // Replaces the script: [{"method", "path", "response": {...}}, ...].
  void set_routes(const nlohmann::json& routes) {
    routes_ = routes;
    const nlohmann::json script = {{"routes", routes}};
    write_bytes(script_path(), script.dump());
  }
  // Adds one route.
  void answer(const std::string& method, const std::string& path, const nlohmann::json& response) {
    routes_.push_back({{"method", method}, {"path", path}, {"response", response}});
    set_routes(routes_);
  }

  // The requests logged so far, oldest first; a line the server is still writing is not one yet.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> entries;
    const std::string log = read_bytes(log_path());
    std::size_t start = 0;
    for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
      if (end > start) entries.push_back(nlohmann::json::parse(log.substr(start, end - start)));
    }
    return entries;
  }

 private:
#if !defined(_WIN32)
  explicit LoopbackHttpServer(const std::vector<std::string>& options)
      : folder_(owned_.path()), server_(server_command(options), {.error_folder = owned_.path()}) {
    set_routes(nlohmann::json::array());
    write_bytes(log_path(), "");
    const auto line = server_.read_line(std::chrono::seconds(10));
    if (line && line->starts_with("port ")) port_ = std::stoi(line->substr(5));
    EXPECT_NE(port_, 0) << "the loopback server did not start: " << server_.error_output();
  }
  std::vector<std::string> server_command(const std::vector<std::string>& options) const {
    std::vector<std::string> command = {QM_STAND_IN_HTTP_SERVER, script_path().string(),
                                        log_path().string()};
    command.insert(command.end(), options.begin(), options.end());
    return command;
  }
#endif
  std::filesystem::path script_path() const {
    return folder_ / "script.json";
  }
  std::filesystem::path log_path() const {
    return folder_ / "requests.jsonl";
  }

#if !defined(_WIN32)
  TempFolder owned_;
#endif
  std::filesystem::path folder_;
#if !defined(_WIN32)
  ChildProcess server_;
#endif
  nlohmann::json routes_ = nlohmann::json::array();
  int port_ = 0;
  std::string scheme_ = "http";
  std::string host_ = "127.0.0.1";
};

// A port on the loopback address where nothing listens.
inline int closed_loopback_port() {
#if defined(_WIN32)
  return 1;  // the port that wine.sh's machine leaves closed (tcpmux, never served here)
#else
  // Bound once without listening, then closed.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
#endif
}

}  // namespace qm::test
