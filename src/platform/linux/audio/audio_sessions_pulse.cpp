// Audio sessions on Linux: the playback streams (sink inputs) of the sound server's clients,
// through libpulse (PulseAudio, or PipeWire's PulseAudio server).
//   instance_id: "pulse-" + the server's cookie (8 hex digits) + "-" + the sink input's index. A
//     restarted server has a new cookie, so a stale identifier never names a new stream.
//   session_id: the client's "application.name" and "application.process.binary", joined with
//     "|"; empty when the client has neither.
//   process_id: the client's "application.process.id".
#include <dirent.h>
#include <fcntl.h>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "common/utf8.h"
#include "platform/audio_sessions.h"

namespace qm {
namespace {

using Steady = std::chrono::steady_clock;

// How long one exchange with the server may take.
constexpr std::chrono::milliseconds kReplyLimit{2000};

// One connection to the server with its own main loop, run on the calling thread.
class PulseConnection {
 public:
  PulseConnection() {
    loop_ = pa_mainloop_new();
    if (loop_ == nullptr) return;
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "Quillomead");
    if (context_ == nullptr) return;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    const auto deadline = Steady::now() + kReplyLimit;
    while (true) {
      const auto state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) {
        ready_ = true;
        return;
      }
      if (!PA_CONTEXT_IS_GOOD(state) || !iterate(deadline)) return;
    }
  }
  ~PulseConnection() {
    if (context_ != nullptr) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_ != nullptr) pa_mainloop_free(loop_);
  }
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  bool ready() const { return ready_; }
  pa_context* context() const { return context_; }

  // Runs the loop until the operation is done; false when it failed, the connection broke or the
  // time ran out (the operation is then cancelled).
  bool finish(pa_operation* operation) {
    if (operation == nullptr) return false;
    const auto deadline = Steady::now() + kReplyLimit;
    bool done = true;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) || !iterate(deadline)) {
        pa_operation_cancel(operation);
        done = false;
        break;
      }
    }
    if (pa_operation_get_state(operation) != PA_OPERATION_DONE) done = false;
    pa_operation_unref(operation);
    return done;
  }

 private:
  // One round of the loop, waiting at most until the deadline; false once it has passed.
  bool iterate(Steady::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Steady::now());
    if (left.count() <= 0) return false;
    if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0) return false;
    if (pa_mainloop_poll(loop_) < 0) return false;
    return pa_mainloop_dispatch(loop_) >= 0;
  }

  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool ready_ = false;
};

std::string property(const pa_proplist* properties, const char* key) {
  const char* value = pa_proplist_gets(properties, key);
  if (value == nullptr) return {};
  std::string text = value;
  if (!utf8::is_valid(text)) return {};
  // One line, no leading or trailing blanks: the identifier goes into the muted list file as is.
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  const auto begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

ProcessId process_id_of(const std::string& text) {
  ProcessId id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  return error == std::errc{} && end == text.data() + text.size() ? id : 0;
}

struct ClientFacts {
  std::string session_id;
  ProcessId process_id = 0;
};

ClientFacts client_facts(const pa_proplist* properties) {
  const std::string name = property(properties, PA_PROP_APPLICATION_NAME);
  const std::string binary = property(properties, PA_PROP_APPLICATION_PROCESS_BINARY);
  ClientFacts facts;
  if (!name.empty() || !binary.empty()) facts.session_id = name + "|" + binary;
  facts.process_id = process_id_of(property(properties, PA_PROP_APPLICATION_PROCESS_ID));
  return facts;
}

// A stream's mute switch. Its state is the one the listing saw (a moment ago, in the same pass),
// then the last one set through it: one exchange with the server per switch, none per question.
class PulseVolume final : public SessionVolume {
 public:
  PulseVolume(std::shared_ptr<PulseConnection> connection, std::uint32_t index, bool muted)
      : connection_(std::move(connection)), index_(index), muted_(muted) {}

  Result<bool> muted() override { return muted_; }

  Status set_muted(bool muted) override {
    int success = 0;
    const bool done = connection_->finish(pa_context_set_sink_input_mute(
        connection_->context(), index_, muted ? 1 : 0,
        [](pa_context*, int ok, void* data) { *static_cast<int*>(data) = ok; }, &success));
    if (!done || success == 0) return fail("The sound server did not switch the stream's sound.");
    muted_ = muted;
    return {};
  }

 private:
  std::shared_ptr<PulseConnection> connection_;
  std::uint32_t index_;
  bool muted_;
};

class PulsePass final : public AudioPass {
 public:
  PulsePass() : connection_(std::make_shared<PulseConnection>()) {}

  Result<std::vector<AudioSessionEntry>> list_audio_sessions() override {
    if (!connection_->ready()) return fail("There is no sound server.");
    pa_context* context = connection_->context();
    // The three questions go out together and their answers are awaited in turn.
    std::uint32_t cookie = 0;
    pa_operation* server = pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* data) {
          if (info != nullptr) *static_cast<std::uint32_t*>(data) = info->cookie;
        },
        &cookie);
    std::map<std::uint32_t, ClientFacts> clients;
    pa_operation* client_list = pa_context_get_client_info_list(
        context,
        [](pa_context*, const pa_client_info* info, int eol, void* data) {
          if (eol != 0 || info == nullptr) return;
          (*static_cast<std::map<std::uint32_t, ClientFacts>*>(data))[info->index] =
              client_facts(info->proplist);
        },
        &clients);
    struct Stream {
      std::uint32_t index;
      std::uint32_t client;
      bool muted;
    };
    std::vector<Stream> streams;
    pa_operation* stream_list = pa_context_get_sink_input_info_list(
        context,
        [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
          if (eol != 0 || info == nullptr) return;
          static_cast<std::vector<Stream>*>(data)->push_back(
              {info->index, info->client, info->mute != 0});
        },
        &streams);
    const bool has_server = connection_->finish(server);
    const bool has_clients = connection_->finish(client_list);
    if (!connection_->finish(stream_list) || !has_server || !has_clients) {
      return fail("The sound server did not list its streams.");
    }
    char cookie_text[9];
    std::snprintf(cookie_text, sizeof cookie_text, "%08x", static_cast<unsigned>(cookie));
    std::vector<AudioSessionEntry> entries;
    for (const auto& stream : streams) {
      // Streams of the server's own modules belong to no program.
      const auto client = clients.find(stream.client);
      if (stream.client == PA_INVALID_INDEX || client == clients.end()) continue;
      entries.push_back(
          {.instance_id = "pulse-" + std::string(cookie_text) + "-" + std::to_string(stream.index),
           .session_id = client->second.session_id,
           .volume = std::make_unique<PulseVolume>(connection_, stream.index, stream.muted),
           .process_id = client->second.process_id});
    }
    return entries;
  }

 private:
  std::shared_ptr<PulseConnection> connection_;
};

// The parent of a process from /proc/PID/stat: the fourth field, after the name in parentheses
// (which may hold blanks and parentheses of its own).
std::optional<ProcessId> parent_of(std::string_view stat) {
  const auto name_end = stat.rfind(')');
  if (name_end == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(name_end + 1);  // " S 1234 ..."
  if (rest.size() < 4 || rest[0] != ' ' || rest[2] != ' ') return std::nullopt;
  rest.remove_prefix(3);
  ProcessId parent = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
  if (error != std::errc{} || end == rest.data()) return std::nullopt;
  return parent;
}

// The first bytes of a small /proc file; empty when it cannot be read (the process ended).
std::string_view read_head(const std::string& path, std::span<char> buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t got = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  return got > 0 ? std::string_view(buffer.data(), static_cast<std::size_t>(got))
                 : std::string_view{};
}

class PulseAudioSessions final : public AudioSessions {
 public:
  std::unique_ptr<AudioPass> begin_pass() override { return std::make_unique<PulsePass>(); }

  ProcessParents process_parents() override {
    ProcessParents parents;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return parents;
    while (const dirent* entry = ::readdir(proc)) {
      ProcessId process = 0;
      const std::string_view name = entry->d_name;
      const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), process);
      if (error != std::errc{} || end != name.data() + name.size()) continue;
      // The name is at most 64 bytes, so the parent is well within the first 512.
      std::array<char, 512> buffer;
      const auto stat = read_head("/proc/" + std::string(name) + "/stat", buffer);
      if (const auto parent = parent_of(stat)) parents[process] = *parent;
    }
    ::closedir(proc);
    return parents;
  }
};

}  // namespace

AudioSessions& system_audio_sessions() {
  static PulseAudioSessions sessions;
  return sessions;
}

}  // namespace qm
