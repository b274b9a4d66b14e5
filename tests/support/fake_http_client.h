// HTTP without the network: scripted answers by address, and a record of every client built and
// every request sent.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http_client.h"

namespace qm::test {

struct ScriptedAnswer {
  std::optional<std::string> failure;  // no response at all, with this text
  int status = 200;
  std::vector<std::string> chunks;  // the body, piece by piece
  // The body's end after the chunks: complete, or a lost connection.
  bool body_fails = false;
  // Runs before each chunk is handed over (to pass time on a fake clock, for example).
  std::function<void(std::size_t chunk_index)> before_chunk;
};

class FakeHttpClientMaker final : public HttpClientMaker {
 public:
  void answer(std::string url, ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_[std::move(url)] = std::make_shared<const ScriptedAnswer>(std::move(answer));
  }
  void refuse_clients(std::string text) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(text);
  }

  Result<std::unique_ptr<HttpClient>> make(const HttpClientSettings& settings) override {
    std::lock_guard lock(mutex_);
    if (refusal_) return fail(*refusal_);
    settings_.push_back(settings);
    return std::unique_ptr<HttpClient>(std::make_unique<Client>(*this));
  }

  std::vector<HttpClientSettings> settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
  }
  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  class Client final : public HttpClient {
   public:
    explicit Client(FakeHttpClientMaker& maker) : maker_(maker) {}

    Result<HttpResponse> send(const HttpRequest& request) override {
      const auto taken = maker_.take(request);
      const auto& answer = *taken;
      if (answer.failure) return fail(*answer.failure);
      if (answer.body_fails) return HttpResponse{answer.status, std::nullopt};
      std::string body;
      for (const auto& chunk : answer.chunks) body += chunk;
      return HttpResponse{answer.status, body};
    }

    Result<HttpBodyEnd> stream(const HttpRequest& request, const HttpStatusSink& on_status,
                               const HttpChunkSink& on_chunk) override {
      const auto taken = maker_.take(request);
      const auto& answer = *taken;
      if (answer.failure) return fail(*answer.failure);
      if (!on_status(answer.status)) return HttpBodyEnd::stopped;
      for (std::size_t i = 0; i < answer.chunks.size(); ++i) {
        if (answer.before_chunk) answer.before_chunk(i);
        const auto& chunk = answer.chunks[i];
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
        if (!on_chunk({bytes, chunk.size()})) return HttpBodyEnd::stopped;
      }
      return answer.body_fails ? HttpBodyEnd::failed : HttpBodyEnd::complete;
    }

   private:
    FakeHttpClientMaker& maker_;
  };

  // The answer for the request's address (shared, not copied: it may be large); an address
  // without one is not reachable.
  std::shared_ptr<const ScriptedAnswer> take(const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    const auto found = answers_.find(request.url);
    if (found == answers_.end()) return unreachable_;
    return found->second;
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const ScriptedAnswer>> answers_;
  const std::shared_ptr<const ScriptedAnswer> unreachable_ = [] {
    auto answer = std::make_shared<ScriptedAnswer>();
    answer->failure = "Could not connect.";
    return answer;
  }();
  std::optional<std::string> refusal_;
  std::vector<HttpClientSettings> settings_;
  std::vector<HttpRequest> requests_;
};

}  // namespace qm::test
