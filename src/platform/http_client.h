// HTTP requests with a deadline on the whole exchange, over the system's client library (libcurl
// on Linux, WinHTTP on Windows). Certificates are checked against the system's trust store.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/result.h"

namespace qm {

struct HttpClientSettings {
  // From the start of a request until its body has been read to the end.
  std::chrono::milliseconds total_limit{0};
  // For establishing the connection; nullopt: only the total limit applies.
  std::optional<std::chrono::milliseconds> connect_limit = std::nullopt;
  // The User-Agent header; empty: the client sets none of ours.
  std::string user_agent;
  // False: no proxy at all, the system's proxy settings included. True: the system's own.
  bool use_system_proxy = false;
  bool follow_redirects = false;
};

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;             // an absolute http or https address
  std::string body;            // sent with POST; empty: an empty body
};

struct HttpResponse {
  int status = 0;
  // nullopt when the status came but the body could not be read to its end (a lost connection,
  // the time limit).
  std::optional<std::string> body;
};

// How the body of a streamed request ended, once its status had come.
enum class HttpBodyEnd { complete, stopped, failed };

using HttpStatusSink = std::function<bool(int status)>;
using HttpChunkSink = std::function<bool(std::span<const std::uint8_t> chunk)>;

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // The body handed over piece by piece as it arrives. The final status goes to `on_status`
  // first; false from either sink stops the transfer (HttpBodyEnd::stopped). An Error when no
  // response came: no connection, a protocol or certificate failure, the time limit before the
  // status.
  virtual Result<HttpBodyEnd> stream(const HttpRequest& request, const HttpStatusSink& on_status,
                                     const HttpChunkSink& on_chunk) = 0;
  // The same with the body collected whole.
  virtual Result<HttpResponse> send(const HttpRequest& request) {
    std::string body;
    int status = 0;
    const HttpStatusSink on_status = [&status](int code) {
      status = code;
      return true;
    };
    const HttpChunkSink on_chunk = [&body](std::span<const std::uint8_t> chunk) {
      body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
      return true;
    };
    auto end = stream(request, on_status, on_chunk);
    if (!end) return end.error();
    if (*end != HttpBodyEnd::complete) return HttpResponse{status, std::nullopt};
    return HttpResponse{status, std::move(body)};
  }
};

class HttpClientMaker {
 public:
  virtual ~HttpClientMaker() = default;
  // A new client, or the library's description of why it could not be built.
  virtual Result<std::unique_ptr<HttpClient>> make(const HttpClientSettings& settings) = 0;
};

// Builds no client: a program or a test without the network.
class NoHttpClientMaker final : public HttpClientMaker {
 public:
  Result<std::unique_ptr<HttpClient>> make(const HttpClientSettings&) override {
    return fail("There is no HTTP client in this program.");
  }
};

inline HttpClientMaker& no_http_client_maker() {
  static NoHttpClientMaker maker;
  return maker;
}

// The system's client library: libcurl on Linux, WinHTTP on Windows (defined by the backend).
HttpClientMaker& system_http_client_maker();

}  // namespace qm
