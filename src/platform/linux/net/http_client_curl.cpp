// The HTTP client over libcurl: one easy handle per request, with the whole exchange bounded by
// CURLOPT_TIMEOUT_MS and certificates checked against the system's trust store (libcurl's default,
// Debian's ca-certificates), or for tests against one file of authorities.
#include "platform/linux/net/http_client_curl.h"

#include <curl/curl.h>

#include <mutex>
#include <string>

namespace qm {
namespace {

constexpr long kReceiveBuffer = 1024 * 1024;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// curl_global_init once per process, from whichever thread builds the first client.
Result<void> init_curl_once() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (code != CURLE_OK) return fail(curl_easy_strerror(code));
  return {};
}

// One transfer's state, shared with libcurl's callbacks.
struct Transfer {
  CURL* handle = nullptr;
  const HttpStatusSink* on_status = nullptr;
  const HttpChunkSink* on_chunk = nullptr;
  // The status of the last complete header block of a final (not 1xx) response; 0: none yet.
  long status = 0;
  bool status_told = false;
  bool stopped = false;

  // Tells the status once; false when the sink wants no more.
  bool tell_status() {
    if (status_told) return true;
    status_told = true;
    if (!(*on_status)(static_cast<int>(status))) stopped = true;
    return !stopped;
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) transfer.status = code;
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (transfer.status == 0) return CURL_WRITEFUNC_ERROR;  // a body without a status line
  if (!transfer.tell_status()) return CURL_WRITEFUNC_ERROR;
  const std::span<const std::uint8_t> chunk(reinterpret_cast<const std::uint8_t*>(data), length);
  if (length > 0 && !(*transfer.on_chunk)(chunk)) {
    transfer.stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient(HttpClientSettings settings, std::filesystem::path authority_file)
      : settings_(std::move(settings)), authority_file_(std::move(authority_file)) {}

  Result<HttpBodyEnd> stream(const HttpRequest& request, const HttpStatusSink& on_status,
                             const HttpChunkSink& on_chunk) override {
    const Easy easy(curl_easy_init());
    if (!easy) return fail("The HTTP client could not start a request.");
    CURL* handle = easy.get();
    Transfer transfer{.handle = handle, .on_status = &on_status, .on_chunk = &on_chunk};
    char error_text[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // Bodies come in pieces of up to this size (libcurl's default is 16 KiB): a large download
    // then takes fewer reads, and fewer calls of the chunk sink with its per-chunk work (hash,
    // write, progress). 1 MiB measured faster and steadier than 256 KiB on a 200 MB loopback
    // download; the buffer is allocated per request, and only the pages a body fills are used.
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.total_limit.count()));
    if (settings_.connect_limit) {
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(settings_.connect_limit->count()));
    }
    if (!authority_file_.empty()) {
      curl_easy_setopt(handle, CURLOPT_CAINFO, authority_file_.c_str());
      curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
    if (!settings_.user_agent.empty()) {
      curl_easy_setopt(handle, CURLOPT_USERAGENT, settings_.user_agent.c_str());
    }
    if (!settings_.use_system_proxy) {
      // An empty proxy turns off the proxy variables of the environment as well.
      curl_easy_setopt(handle, CURLOPT_PROXY, "");
      curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    }
    if (settings_.follow_redirects) {
      curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
      curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (request.method == "POST") {
      curl_easy_setopt(handle, CURLOPT_POST, 1L);
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.c_str());
    } else if (request.method != "GET") {
      return fail("The HTTP client sends only GET and POST requests.");
    }

    const CURLcode code = curl_easy_perform(handle);
    if (transfer.stopped) return HttpBodyEnd::stopped;
    if (transfer.status == 0) {
      // No whole response head came. The address is left out: it may carry a secret.
      return fail(error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(code));
    }
    if (!transfer.tell_status()) return HttpBodyEnd::stopped;
    return code == CURLE_OK ? HttpBodyEnd::complete : HttpBodyEnd::failed;
  }

 private:
  HttpClientSettings settings_;
  std::filesystem::path authority_file_;  // empty: the system's trust store
};

class CurlHttpClientMaker final : public HttpClientMaker {
 public:
  explicit CurlHttpClientMaker(std::filesystem::path authority_file = {})
      : authority_file_(std::move(authority_file)) {}

  Result<std::unique_ptr<HttpClient>> make(const HttpClientSettings& settings) override {
    if (auto ready = init_curl_once(); !ready) return ready.error();
    return std::unique_ptr<HttpClient>(std::make_unique<CurlHttpClient>(settings, authority_file_));
  }

 private:
  std::filesystem::path authority_file_;
};

}  // namespace

HttpClientMaker& system_http_client_maker() {
  static CurlHttpClientMaker maker;
  return maker;
}

std::unique_ptr<HttpClientMaker> curl_http_client_maker_trusting(
    std::filesystem::path authority_file) {
  return std::make_unique<CurlHttpClientMaker>(std::move(authority_file));
}

}  // namespace qm
