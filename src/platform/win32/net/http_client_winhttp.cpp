// The HTTP client over WinHTTP, in its synchronous mode. WinHTTP bounds each phase of a request
// only, so before each call the phase time-outs are set to the time left until the deadline of
// the whole exchange, and a watchdog thread closes the request handle at that deadline, which
// ends the call in progress on Windows. Certificates are checked against the system's trust
// store.
#include <windows.h>
// windows.h first
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backend/system_error.h"
#include "platform/http_client.h"
#include "platform/win32/system/unique_handle.h"
#include "platform/win32/system/wide.h"

namespace qm {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct InternetTraits {
  using Value = HINTERNET;
  static Value none() noexcept { return nullptr; }
  static bool owns(Value value) noexcept { return value != nullptr; }
  static bool close(Value value) noexcept { return WinHttpCloseHandle(value) != FALSE; }
};
using Internet = win32::UniqueHandle<InternetTraits>;

// The system's text for a WinHTTP error (its messages live in winhttp.dll).
std::string describe_winhttp_error(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) message = L"WinHTTP error";
  return with_os_error_code(win32::from_wide(message), static_cast<int>(code));
}

// Closes the request handle at the deadline, but only while a WinHTTP call on it is under way
// (which that close ends); between calls the request itself sees that its time is up and starts
// no further call. The close runs without the lock, since it may wait for the call to return.
class Watchdog {
 public:
  Watchdog(Internet request, std::chrono::milliseconds limit) : request_(std::move(request)) {
    if (limit.count() <= 0) return;  // no limit
    deadline_ = SteadyClock::now() + limit;
    thread_ = std::thread([this, deadline = *deadline_] {
      bool close = false;
      {
        std::unique_lock lock(mutex_);
        if (changed_.wait_until(lock, deadline, [this] { return finished_; })) return;
        expired_ = true;
        close = in_call_;
        closed_ = close;
      }
      if (close) WinHttpCloseHandle(request_.get());
    });
  }
  ~Watchdog() {
    {
      const std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (closed_) (void)request_.release();  // closed by the thread; otherwise closed here
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Runs one WinHTTP call on the request; false when it failed or the time was up.
  template <class Call>
  bool call(Call&& winhttp_call) {
    {
      const std::lock_guard lock(mutex_);
      if (expired_) return false;
      in_call_ = true;
    }
    bound_phases();
    const BOOL ok = winhttp_call(request_.get());
    const DWORD error = GetLastError();
    const std::lock_guard lock(mutex_);
    in_call_ = false;
    error_ = ok ? 0 : error;
    return ok && !expired_;
  }

  bool expired() {
    const std::lock_guard lock(mutex_);
    return expired_;
  }
  DWORD error() {
    const std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  // No phase may wait beyond the deadline (where closing the handle does not end a call).
  void bound_phases() {
    if (!deadline_) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - SteadyClock::now());
    DWORD ms = static_cast<DWORD>(std::clamp<long long>(left.count(), 1, 0x7FFFFFFF));
    for (const DWORD option : {WINHTTP_OPTION_SEND_TIMEOUT, WINHTTP_OPTION_RECEIVE_TIMEOUT,
                               WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT}) {
      WinHttpSetOption(request_.get(), option, &ms, sizeof ms);
    }
  }

  std::optional<SteadyClock::time_point> deadline_;
  Internet request_;  // closed by the thread at the deadline, or with the watchdog
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
  bool expired_ = false;
  bool in_call_ = false;
  bool closed_ = false;  // by the watchdog's thread
  DWORD error_ = 0;
  std::thread thread_;
};

// One address split into its parts.
struct Address {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // path and query
  bool secure = false;
};

std::optional<Address> split_url(const std::string& url) {
  const std::wstring wide = win32::to_wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    return std::nullopt;
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return std::nullopt;
  }
  Address address;
  address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  address.port = parts.nPort;
  address.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  address.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (address.path.empty()) address.path = L"/";
  address.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return address;
}

int limit_ms(std::chrono::milliseconds limit) {
  if (limit.count() <= 0) return 0;  // WinHTTP: no limit
  return static_cast<int>(std::min<long long>(limit.count(), 0x7FFFFFFF));
}

class WinHttpClient final : public HttpClient {
 public:
  WinHttpClient(Internet session, HttpClientSettings settings)
      : session_(std::move(session)), settings_(std::move(settings)) {}

  Result<HttpBodyEnd> stream(const HttpRequest& request, const HttpStatusSink& on_status,
                             const HttpChunkSink& on_chunk) override {
    if (request.method != "GET" && request.method != "POST") {
      return fail("The HTTP client sends only GET and POST requests.");
    }
    const auto address = split_url(request.url);
    if (!address) return fail("The address is not an http or https address.");
    const Internet connection(
        WinHttpConnect(session_.get(), address->host.c_str(), address->port, 0));
    if (!connection) return fail(describe_winhttp_error(GetLastError()));
    const std::wstring method = win32::to_wide(request.method);
    Internet opened(WinHttpOpenRequest(connection.get(), method.c_str(), address->path.c_str(),
                                       nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                       address->secure ? WINHTTP_FLAG_SECURE : 0));
    if (!opened) return fail(describe_winhttp_error(GetLastError()));
    const HINTERNET handle = opened.get();
    Watchdog watchdog(std::move(opened), settings_.total_limit);

    const int total = limit_ms(settings_.total_limit);
    const int connect = settings_.connect_limit ? limit_ms(*settings_.connect_limit) : total;
    WinHttpSetTimeouts(handle, total, connect, total, total);
    if (!settings_.follow_redirects) {
      DWORD feature = WINHTTP_DISABLE_REDIRECTS;
      WinHttpSetOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature);
    }

    const auto failure = [&watchdog]() -> Error {
      if (watchdog.expired()) return fail("The request took longer than its time limit.");
      return fail(describe_winhttp_error(watchdog.error()));
    };
    const DWORD body_size = static_cast<DWORD>(request.body.size());
    if (!watchdog.call([&](HINTERNET h) {
          return WinHttpSendRequest(
              h, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
              body_size > 0 ? const_cast<char*>(request.body.data()) : nullptr, body_size,
              body_size, 0);
        }) ||
        !watchdog.call([](HINTERNET h) { return WinHttpReceiveResponse(h, nullptr); })) {
      return failure();
    }
    DWORD status = 0;
    DWORD status_size = sizeof status;
    if (!watchdog.call([&](HINTERNET h) {
          return WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                     WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                                     WINHTTP_NO_HEADER_INDEX);
        })) {
      return failure();
    }
    // The declared length, when there is one, tells a body cut short from a whole one.
    std::optional<std::uint64_t> declared;
    wchar_t length_text[32] = {};
    DWORD length_size = sizeof length_text;
    if (watchdog.call([&](HINTERNET h) {
          return WinHttpQueryHeaders(h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                                     length_text, &length_size, WINHTTP_NO_HEADER_INDEX);
        })) {
      declared = std::wcstoull(length_text, nullptr, 10);
    }

    if (!on_status(static_cast<int>(status))) return HttpBodyEnd::stopped;
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::uint64_t received = 0;
    for (;;) {
      // What has arrived, read at once: a read of more may wait for the rest of the body.
      DWORD available = 0;
      if (!watchdog.call([&](HINTERNET h) { return WinHttpQueryDataAvailable(h, &available); })) {
        return HttpBodyEnd::failed;
      }
      DWORD read = 0;
      const DWORD wanted =
          std::min<DWORD>(std::max<DWORD>(available, 1), static_cast<DWORD>(buffer.size()));
      if (!watchdog.call(
              [&](HINTERNET h) { return WinHttpReadData(h, buffer.data(), wanted, &read); })) {
        return HttpBodyEnd::failed;
      }
      if (read == 0) break;
      received += read;
      if (!on_chunk(std::span<const std::uint8_t>(buffer.data(), read))) {
        return HttpBodyEnd::stopped;
      }
    }
    if (declared && received != *declared) return HttpBodyEnd::failed;
    return HttpBodyEnd::complete;
  }

 private:
  Internet session_;
  HttpClientSettings settings_;
};

class WinHttpClientMaker final : public HttpClientMaker {
 public:
  Result<std::unique_ptr<HttpClient>> make(const HttpClientSettings& settings) override {
    const std::wstring agent = win32::to_wide(settings.user_agent);
    const wchar_t* agent_text = agent.empty() ? nullptr : agent.c_str();
    HINTERNET session = nullptr;
    if (settings.use_system_proxy) {
      session = WinHttpOpen(agent_text, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
      // Before Windows 8.1 there is no automatic proxy: the system's WinHTTP setting then.
      if (session == nullptr) {
        session = WinHttpOpen(agent_text, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
      }
    } else {
      session = WinHttpOpen(agent_text, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (session == nullptr) return fail(describe_winhttp_error(GetLastError()));
    Internet owned(session);
    if (settings.follow_redirects) {
      DWORD most = 10;
      WinHttpSetOption(session, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &most, sizeof most);
    }
    return std::unique_ptr<HttpClient>(std::make_unique<WinHttpClient>(std::move(owned), settings));
  }
};

}  // namespace

HttpClientMaker& system_http_client_maker() {
  static WinHttpClientMaker maker;
  return maker;
}

}  // namespace qm
