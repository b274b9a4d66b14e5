// The rules of the page's system-wide hotkeys, the same under every shell: which window holds
// which hotkey, one holder per key combination, a window's hotkeys let go together, one press and
// one release reported per hold, and the sentences of every refusal. A backend adds only the
// system's grab of a combination and the sight of its key going down and up.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "page_host/hotkey_text.h"
#include "page_host/shell_ops.h"

namespace qm {

// Why the system would not grab a combination.
enum class HotkeyRefusal {
  TakenElsewhere,  // another program holds it
  KeyMissing,      // the keyboard has no such key
  Failed,          // any other refusal of the desktop
};

class HotkeyRegistry {
 public:
  // Hears each press and release: the window that registered the hotkey, the hotkey's text as the
  // page gave it, and whether it went down or up.
  using Listener =
      std::function<void(std::uint64_t window_id, const std::string& text, bool pressed)>;

  explicit HotkeyRegistry(Listener listener) : listener_(std::move(listener)) {}
  // The grabs are the backend's: it lets go of them with clear() before it goes.
  virtual ~HotkeyRegistry() = default;
  HotkeyRegistry(const HotkeyRegistry&) = delete;
  HotkeyRegistry& operator=(const HotkeyRegistry&) = delete;

  // Carries out one hotkey operation of the window `window_id`; `text` is empty for
  // UnregisterAll.
  Reply apply(HotkeyOp op, std::uint64_t window_id, const std::string& text);

  // Fails with a sentence when the text is no key combination, when it (or the same combination
  // under another text) is already registered, or when the system refuses the combination.
  Status register_hotkey(std::uint64_t window_id, const std::string& text);
  // Unknown texts are ignored.
  void unregister(const std::string& text);
  // Lets go of the hotkeys of one window only.
  void unregister_all(std::uint64_t window_id);
  // Lets go of every hotkey.
  void clear();
  bool is_registered(const std::string& text) const;

 protected:
  // A registered hotkey as the backend knows it: a number of its own, never used twice.
  using Id = int;

  // Grabs the combination for the whole desktop under `id`; nullopt when it is held.
  virtual std::optional<HotkeyRefusal> grab(Id id, const Hotkey& hotkey) = 0;
  // Lets go of the grab of `id`.
  virtual void ungrab(Id id) = 0;

  // The hotkey `id` went down: reported unless it is held already (the key's repeat). Answers
  // whether it was reported.
  bool press(Id id);
  // The hotkey `id` went up: reported when it was held.
  void release(Id id);
  bool is_held(Id id) const;
  // The hotkeys that are down, in the order of their registration.
  std::vector<Id> held() const;

 private:
  struct Entry {
    Id id = 0;
    std::uint64_t window_id = 0;
    std::string text;
    Hotkey hotkey;
    bool held = false;
  };

  const Entry* find(Id id) const;
  Entry* find(Id id);
  void drop(std::vector<Entry>::iterator entry);

  Listener listener_;
  std::vector<Entry> entries_;
  Id next_id_ = 1;
};

}  // namespace qm
