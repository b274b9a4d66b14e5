// Audio sessions on Windows: Core Audio's sessions of the active render endpoints, and the
// process tree from a Toolhelp snapshot.
#include <audiopolicy.h>
#include <mmdeviceapi.h>
#include <objbase.h>
#include <windows.h>
// After <windows.h>.
#include <tlhelp32.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/audio_sessions.h"
#include "platform/win32/system/com.h"
#include "platform/win32/system/unique_handle.h"

namespace qm {
namespace {

using win32::ComRef;

// The identifier as UTF-8, or nullopt when the call fails or the string is not valid UTF-16.
std::optional<std::string> session_string(HRESULT result, LPWSTR text) {
  // The string is freed on this path as well, so a call that fails and still hands out text leaks
  // nothing.
  if (FAILED(result) || text == nullptr) {
    if (text != nullptr) CoTaskMemFree(text);
    return std::nullopt;
  }
  const std::wstring_view units(text);
  bool valid = true;
  // Checks that surrogates come in pairs, high then low. The units D83D DE00 pass; D83D followed
  // by 0041, or DE00 alone, make the string invalid and end the loop.
  for (std::size_t i = 0; i < units.size() && valid; ++i) {
    const auto unit = static_cast<std::uint16_t>(units[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const bool paired = i + 1 < units.size() &&
                          static_cast<std::uint16_t>(units[i + 1]) >= 0xDC00 &&
                          static_cast<std::uint16_t>(units[i + 1]) <= 0xDFFF;
      valid = paired;
      // Steps over the low half just checked; otherwise the next turn would take it for a lone low
      // surrogate and refuse a good pair.
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      valid = false;
    }
  }
  // Runs before the validity test so that the text is handed over on both paths. `units` views the
  // same memory and must not be read after this.
  std::string out = win32::take_co_string(text);
  if (!valid) return std::nullopt;
  return out;
}

// Keeps one session's volume interface alive after the listing that found it. This is a COM
// reference, so it has to be released while COM is still initialised for the pass.
class CoreAudioVolume final : public SessionVolume {
 public:
  explicit CoreAudioVolume(ComRef<ISimpleAudioVolume> volume) : volume_(std::move(volume)) {}

  Result<bool> muted() override {
    BOOL value = FALSE;
    const HRESULT result = volume_->GetMute(&value);
    if (FAILED(result)) return fail("GetMute failed: " + win32::hresult_text(result));
    return value != FALSE;
  }
  Status set_muted(bool muted) override {
    // The null event context means that the change notification carries no GUID by which listeners
    // could tell who made it.
    const HRESULT result = volume_->SetMute(muted ? TRUE : FALSE, nullptr);
    if (FAILED(result)) return fail("SetMute failed: " + win32::hresult_text(result));
    return {};
  }

 private:
  ComRef<ISimpleAudioVolume> volume_;
};

// Asks a COM object for its interface T. A null object and a refused query both give an empty
// reference, so callers have one thing to test.
template <class T>
ComRef<T> query(IUnknown* object) {
  ComRef<T> out;
  if (object != nullptr &&
      FAILED(object->QueryInterface(__uuidof(T), reinterpret_cast<void**>(out.put())))) {
    out.reset();
  }
  return out;
}

// Appends the device's usable sessions to `entries`. A failure here ends only this device or skips
// only this session, so one bad device does not cost the caller the others.
void list_device_sessions(IMMDevice* device, std::vector<AudioSessionEntry>& entries) {
  ComRef<IAudioSessionManager2> manager;
  if (FAILED(device->Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr,
                              reinterpret_cast<void**>(manager.put()))) ||
      !manager) {
    return;
  }
  ComRef<IAudioSessionEnumerator> sessions;
  if (FAILED(manager->GetSessionEnumerator(sessions.put())) || !sessions) return;
  int count = 0;
  if (FAILED(sessions->GetCount(&count))) return;
  for (int index = 0; index < count; ++index) {
    ComRef<IAudioSessionControl> control;
    if (FAILED(sessions->GetSession(index, control.put())) || !control) continue;
    AudioSessionState state = AudioSessionStateExpired;
    // Active and inactive sessions both stay in the list; only expired ones, and those whose state
    // cannot be read, are left out.
    if (FAILED(control->GetState(&state)) || state == AudioSessionStateExpired) continue;
    auto control2 = query<IAudioSessionControl2>(control.get());
    if (!control2) continue;
    auto volume = query<ISimpleAudioVolume>(control.get());
    if (!volume) continue;
    // An unreadable process id does not drop the session: it is listed with process 0.
    DWORD process = 0;
    if (FAILED(control2->GetProcessId(&process))) process = 0;
    LPWSTR instance_text = nullptr;
    const HRESULT instance_result = control2->GetSessionInstanceIdentifier(&instance_text);
    const auto instance_id = session_string(instance_result, instance_text);
    // The instance identifier is required, unlike the session identifier below, which becomes an
    // empty string when it cannot be read.
    if (!instance_id || instance_id->empty()) continue;
    LPWSTR session_text = nullptr;
    const HRESULT session_result = control2->GetSessionIdentifier(&session_text);
    entries.push_back({.instance_id = *instance_id,
                       .session_id = session_string(session_result, session_text).value_or(""),
                       .volume = std::make_unique<CoreAudioVolume>(std::move(volume)),
                       .process_id = static_cast<ProcessId>(process)});
  }
}

// COM for the multithreaded apartment on the pass's thread, undone at its end when it was done.
class CoreAudioPass final : public AudioPass {
 public:
  CoreAudioPass() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // S_FALSE means COM was already initialised on this thread in the same mode, and it still has
    // to be balanced by a CoUninitialize. A failure such as RPC_E_CHANGED_MODE must not be
    // balanced, or the pass would undo somebody else's initialisation.
    initialised_ = result == S_OK || result == S_FALSE;
  }
  ~CoreAudioPass() override {
    if (initialised_) CoUninitialize();
  }
  // A copy would call CoUninitialize a second time for one initialisation.
  CoreAudioPass(const CoreAudioPass&) = delete;
  CoreAudioPass& operator=(const CoreAudioPass&) = delete;

  // Goes from the device enumerator to the active render endpoints to the sessions of each.
  // Failing to get the endpoint list fails the whole call, while a single endpoint that cannot be
  // opened is skipped. The references taken here are released on return, before the destructor
  // uninitialises COM.
  Result<std::vector<AudioSessionEntry>> list_audio_sessions() override {
    ComRef<IMMDeviceEnumerator> enumerator;
    HRESULT result =
        CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                         __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(enumerator.put()));
    if (FAILED(result) || !enumerator) {
      return fail("No device enumerator: " + win32::hresult_text(result));
    }
    ComRef<IMMDeviceCollection> devices;
    result = enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, devices.put());
    if (FAILED(result) || !devices) return fail("No device list: " + win32::hresult_text(result));
    UINT count = 0;
    result = devices->GetCount(&count);
    if (FAILED(result)) return fail("No device count: " + win32::hresult_text(result));
    std::vector<AudioSessionEntry> entries;
    for (UINT index = 0; index < count; ++index) {
      ComRef<IMMDevice> device;
      if (FAILED(devices->Item(index, device.put())) || !device) continue;
      list_device_sessions(device.get(), entries);
    }
    return entries;
  }

 private:
  bool initialised_ = false;
};

// A pass initialises COM for the thread that calls begin_pass(), so it has to be used and
// destroyed on that same thread.
class CoreAudioSessions final : public AudioSessions {
 public:
  std::unique_ptr<AudioPass> begin_pass() override { return std::make_unique<CoreAudioPass>(); }

  // Maps each process id to its parent's id, and is empty when no snapshot can be taken. A parent
  // may have exited already, so its id can be absent as a key or belong to a newer process.
  ProcessParents process_parents() override {
    ProcessParents parents;
    // Let go of however the listing ends, also when an insert throws.
    const win32::KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return parents;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more != FALSE;
         more = Process32NextW(snapshot.get(), &entry)) {
      parents[entry.th32ProcessID] = entry.th32ParentProcessID;
    }
    return parents;
  }
};

}  // namespace

// The object is made on the first call, and later calls share it.
AudioSessions& system_audio_sessions() {
  static CoreAudioSessions sessions;
  return sessions;
}

}  // namespace qm
