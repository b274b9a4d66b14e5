// The audio sessions of the active output devices, each with its mute switch, and the parent of
// every running process: what the mute and restore passes work from.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/desktop.h"

namespace qm {

// The mute switch of one session.
class SessionVolume {
 public:
  virtual ~SessionVolume() = default;
  virtual Result<bool> muted() = 0;
  virtual Status set_muted(bool muted) = 0;
};

// One live session.
struct AudioSessionEntry {
  // Names this one session of this one process; never empty.
  std::string instance_id;
  // Stays the same for a program from one of its runs to the next; empty when there is none.
  std::string session_id;
  std::unique_ptr<SessionVolume> volume;
  ProcessId process_id = 0;  // 0 when it cannot be had
};

// A process id and its parent's id, for every running process.
using ProcessParents = std::map<ProcessId, ProcessId>;

// The calling thread's use of the audio system for one pass (on Windows COM initialised for the
// multithreaded apartment, on Linux a connection to the sound server). It ends when dropped; the
// entries it listed must be dropped first.
class AudioPass {
 public:
  virtual ~AudioPass() = default;
  // The sessions of every active output device in the system's order; an error when the device
  // list itself cannot be had.
  virtual Result<std::vector<AudioSessionEntry>> list_audio_sessions() = 0;
};

class AudioSessions {
 public:
  virtual ~AudioSessions() = default;
  virtual std::unique_ptr<AudioPass> begin_pass() = 0;
  // Empty when no process snapshot can be taken.
  virtual ProcessParents process_parents() = 0;
};

// The system's sessions (Core Audio on Windows, the sound server's streams on Linux).
AudioSessions& system_audio_sessions();

// No audio system: every listing fails.
class NoAudioSessions final : public AudioSessions {
 public:
  std::unique_ptr<AudioPass> begin_pass() override {
    struct NoPass final : AudioPass {
      Result<std::vector<AudioSessionEntry>> list_audio_sessions() override {
        return fail("There is no audio system in this program.");
      }
    };
    return std::make_unique<NoPass>();
  }
  ProcessParents process_parents() override { return {}; }
};

inline AudioSessions& no_audio_sessions() {
  static NoAudioSessions sessions;
  return sessions;
}

}  // namespace qm
