// Audio sessions held in memory: each with its identifiers, owner and mute switch, and switches
// that make its calls fail.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio_sessions.h"

namespace qm::test {

struct FakeSession {
  std::string instance_id;
  std::string session_id;
  ProcessId process_id = 0;
  bool muted = false;
  bool get_mute_fails = false;
  bool set_mute_fails = false;
  int mute_calls = 0;  // SetMute calls that reached it
};

class FakeAudioSessions final : public AudioSessions {
 public:
  // Adds a live session and answers it for the test to change.
  FakeSession& add(FakeSession session) {
    sessions_.push_back(std::make_shared<FakeSession>(std::move(session)));
    return *sessions_.back();
  }
  // The session is gone (its program ended).
  void remove(const std::string& instance_id) {
    std::erase_if(sessions_, [&](const auto& s) { return s->instance_id == instance_id; });
  }
  FakeSession& session(const std::string& instance_id) {
    for (auto& s : sessions_) {
      if (s->instance_id == instance_id) return *s;
    }
    throw std::out_of_range(instance_id);
  }

  bool listing_fails = false;
  bool listing_throws = false;  // a pass that ends abnormally
  ProcessParents parents;
  int listings = 0;

  std::unique_ptr<AudioPass> begin_pass() override { return std::make_unique<Pass>(*this); }
  ProcessParents process_parents() override { return parents; }

 private:
  class Volume final : public SessionVolume {
   public:
    explicit Volume(std::shared_ptr<FakeSession> session) : session_(std::move(session)) {}
    Result<bool> muted() override {
      if (session_->get_mute_fails) return fail("GetMute failed");
      return session_->muted;
    }
    Status set_muted(bool muted) override {
      ++session_->mute_calls;
      if (session_->set_mute_fails) return fail("SetMute failed");
      session_->muted = muted;
      return {};
    }

   private:
    std::shared_ptr<FakeSession> session_;
  };

  class Pass final : public AudioPass {
   public:
    explicit Pass(FakeAudioSessions& owner) : owner_(owner) {}
    Result<std::vector<AudioSessionEntry>> list_audio_sessions() override {
      ++owner_.listings;
      if (owner_.listing_throws) throw std::runtime_error("broken");
      if (owner_.listing_fails) return fail("no device list");
      std::vector<AudioSessionEntry> entries;
      for (const auto& s : owner_.sessions_) {
        entries.push_back(
            {s->instance_id, s->session_id, std::make_unique<Volume>(s), s->process_id});
      }
      return entries;
    }

   private:
    FakeAudioSessions& owner_;
  };

  std::vector<std::shared_ptr<FakeSession>> sessions_;
};

}  // namespace qm::test
