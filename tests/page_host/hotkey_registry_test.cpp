// The hotkey rules every shell shares, over a system whose grabs the test decides: the sentences,
// one holder per combination, the windows' own hotkeys, and one press and release per hold.
#include "page_host/hotkey_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

// One report to the listener. The defaulted comparison covers all three fields, so whole histories
// can be compared, order included.
struct Heard {
  std::uint64_t window_id;
  std::string text;
  bool pressed;
  friend bool operator==(const Heard&, const Heard&) = default;
};

// Lets a failed comparison print a report readably, for example "7 ctrl+shift+space down".
std::ostream& operator<<(std::ostream& out, const Heard& heard) {
  return out << heard.window_id << " " << heard.text << (heard.pressed ? " down" : " up");
}

// ASSERT_TRUE needs a function that returns void, so a bad text is recorded as a failure here and
// the caller goes on with a default Hotkey.
Hotkey hotkey(std::string_view text) {
  const auto parsed = parse_hotkey_text(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Hotkey{});
}

// A system that grabs every combination it is not told to refuse; the test presses its keys.
class TestHotkeys final : public HotkeyRegistry {
 public:
  // The lambda captures this before heard and on_report are constructed, which works because it
  // runs only on a press or release, once the object is complete. The report is stored before
  // on_report runs, so a listener that changes the registry cannot lose it.
  TestHotkeys()
      : HotkeyRegistry([this](std::uint64_t window_id, const std::string& text, bool pressed) {
          heard.push_back({window_id, text, pressed});
          if (on_report) on_report();
        }) {}
  // Clearing has to happen in this destructor: it lets go through ungrab, and by the time the base
  // destructor runs, that override and grabs_ no longer exist.
  ~TestHotkeys() override { clear(); }

  // The key of the combination goes down or up.
  bool down(std::string_view text) { return press(id_of(text)); }
  void up(std::string_view text) { release(id_of(text)); }
  bool is_down(std::string_view text) const { return is_held(id_of(text)); }
  std::vector<Id> down_ids() const { return held(); }
  // Looks up by parsed combination and not by text, so "Ctrl+Shift+Space" finds a hotkey
  // registered as "ctrl+shift+space". The answer is -1 when nothing matches, and a press or
  // release of -1 must then have no effect.
  Id id_of(std::string_view text) const {
    const Hotkey wanted = hotkey(text);
    for (const auto& [id, grabbed] : grabs_) {
      if (grabbed == wanted) return id;
    }
    return -1;
  }
  // The combinations the system holds for the program.
  std::vector<Hotkey> grabbed() const {
    std::vector<Hotkey> hotkeys;
    for (const auto& [id, grabbed] : grabs_) hotkeys.push_back(grabbed);
    return hotkeys;
  }

  std::vector<std::pair<Hotkey, HotkeyRefusal>> refusals;
  std::vector<Heard> heard;
  // Optional hook run after each report; tests use it to call back into the registry in the middle
  // of a press.
  std::function<void()> on_report;

 private:
  // An empty result means the grab succeeded. A refused combination is not added to grabs_, so the
  // registry must not ungrab it later.
  std::optional<HotkeyRefusal> grab(Id id, const Hotkey& wanted) override {
    for (const auto& [refused, refusal] : refusals) {
      if (refused == wanted) return refusal;
    }
    EXPECT_EQ(id_of_grab(id), grabs_.end()) << "an id used twice";
    grabs_.emplace_back(id, wanted);
    return std::nullopt;
  }
  void ungrab(Id id) override {
    const auto found = id_of_grab(id);
    // Returns before erase, which must not be given the end iterator.
    ASSERT_NE(found, grabs_.end()) << "let go of a combination that is not held";
    grabs_.erase(found);
  }
  std::vector<std::pair<Id, Hotkey>>::iterator id_of_grab(Id id) {
    return std::ranges::find_if(grabs_, [id](const auto& grab) { return grab.first == id; });
  }

  std::vector<std::pair<Id, Hotkey>> grabs_;
};

// Folds success and failure into one string, so a single comparison checks both the outcome and
// the sentence.
std::string refusal(TestHotkeys& hotkeys, std::uint64_t window_id, const std::string& text) {
  const Status registered = hotkeys.register_hotkey(window_id, text);
  return registered.ok() ? "(registered)" : registered.error().message;
}

// Window 1 takes one combination first, and window 2 then runs into each kind of refusal: a
// duplicate, a text that does not parse, and the three reasons the system can give. The sentence
// quotes the text as it was passed in, not a normalised form.
TEST(HotkeyRegistry, EveryRefusalHasItsSentenceAndLeavesNothingBehind) {
  TestHotkeys hotkeys;
  hotkeys.refusals = {{hotkey("Alt+F10"), HotkeyRefusal::TakenElsewhere},
                      {hotkey("F13"), HotkeyRefusal::KeyMissing},
                      {hotkey("Super+L"), HotkeyRefusal::Failed}};
  ASSERT_EQ(refusal(hotkeys, 1, "CommandOrControl+Shift+Space"), "(registered)");
  const struct {
    const char* text;
    const char* sentence;
  } cases[] = {
      {"CommandOrControl+Shift+Space",
       "The shortcut \"CommandOrControl+Shift+Space\" is already registered."},
      // The same keys under another text.
      {"Shift+Ctrl+Space", "The shortcut \"Shift+Ctrl+Space\" is already registered."},
      {"Ctrl+Nonsense", "The shortcut \"Ctrl+Nonsense\" is not a key combination."},
      {"Ctrl+Shift", "The shortcut \"Ctrl+Shift\" is not a key combination."},
      {"", "The shortcut \"\" is not a key combination."},
      {"Alt+F10", "The shortcut \"Alt+F10\" is already in use by another program."},
      {"F13", "The shortcut \"F13\" names a key that this keyboard does not have."},
      {"Super+L", "The shortcut \"Super+L\" could not be registered with the desktop."},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(hotkeys, 2, c.text), c.sentence) << c.text;
  // is_registered goes by text. "Shift+Ctrl+Space" is therefore not registered, although its keys
  // are held under "CommandOrControl+Shift+Space".
  for (const char* text : {"Shift+Ctrl+Space", "Alt+F10", "F13", "Super+L"}) {
    EXPECT_FALSE(hotkeys.is_registered(text)) << text;
  }
  // Looks at the system's side as well: no refused attempt may leave a grab behind or disturb the
  // one already held.
  EXPECT_EQ(hotkeys.grabbed(), std::vector<Hotkey>{hotkey("CommandOrControl+Shift+Space")});

  // A combination the system let go of can be registered.
  hotkeys.refusals.clear();
  EXPECT_EQ(refusal(hotkeys, 2, "Alt+F10"), "(registered)");
  EXPECT_TRUE(hotkeys.is_registered("Alt+F10"));
}

// Window 1 holds F6 and Alt+F6, window 2 holds Shift+F6. Each step checks both the registry's
// answer and the grabs left in the system, since the two must stay in step.
TEST(HotkeyRegistry, EachWindowLetsGoOfItsOwnHotkeysOnly) {
  TestHotkeys hotkeys;
  // The first element names std::pair so that the list has a type; the plain braces after it
  // convert to the same one.
  for (const auto& [window_id, text] : {std::pair{1, "F6"}, {1, "Alt+F6"}, {2, "Shift+F6"}}) {
    ASSERT_EQ(refusal(hotkeys, window_id, text), "(registered)") << text;
  }
  // Letting go of an unknown text is silently accepted and must not reach ungrab, which would fail
  // the test.
  hotkeys.unregister("Never registered");
  hotkeys.unregister("F6");
  EXPECT_FALSE(hotkeys.is_registered("F6"));
  EXPECT_EQ(hotkeys.grabbed(), (std::vector<Hotkey>{hotkey("Alt+F6"), hotkey("Shift+F6")}));

  // Window 3 holds nothing, so this must change nothing; the next call takes only Alt+F6, the one
  // hotkey window 1 has left.
  hotkeys.unregister_all(3);
  hotkeys.unregister_all(1);
  EXPECT_FALSE(hotkeys.is_registered("Alt+F6"));
  EXPECT_TRUE(hotkeys.is_registered("Shift+F6"));
  EXPECT_EQ(hotkeys.grabbed(), std::vector<Hotkey>{hotkey("Shift+F6")});
  // A text is registered by whichever window holds it, and let go by any.
  EXPECT_EQ(refusal(hotkeys, 1, "Shift+F6"), "The shortcut \"Shift+F6\" is already registered.");
  hotkeys.unregister("Shift+F6");
  EXPECT_TRUE(hotkeys.grabbed().empty());

  ASSERT_EQ(refusal(hotkeys, 1, "F6"), "(registered)");
  ASSERT_EQ(refusal(hotkeys, 2, "F7"), "(registered)");
  // Unlike unregister_all, this takes the hotkeys of both windows.
  hotkeys.clear();
  EXPECT_FALSE(hotkeys.is_registered("F6"));
  EXPECT_FALSE(hotkeys.is_registered("F7"));
  EXPECT_TRUE(hotkeys.grabbed().empty());
}

// down returns true only when the key was not already held, which is how a keyboard's repeats are
// kept from the listener. The hotkey is registered in lower case and pressed under another
// spelling, and the report must carry the registered spelling.
TEST(HotkeyRegistry, OnePressAndOneReleaseArePerHoldWithTheTextAsRegistered) {
  TestHotkeys hotkeys;
  ASSERT_EQ(refusal(hotkeys, 7, "ctrl+shift+space"), "(registered)");
  ASSERT_EQ(refusal(hotkeys, 8, "F8"), "(registered)");

  hotkeys.up("F8");  // never went down
  EXPECT_TRUE(hotkeys.down("Ctrl+Shift+Space"));
  EXPECT_FALSE(hotkeys.down("Ctrl+Shift+Space")) << "the key's repeat";
  EXPECT_TRUE(hotkeys.down("F8"));
  EXPECT_TRUE(hotkeys.is_down("F8"));
  EXPECT_EQ(hotkeys.down_ids(),
            (std::vector{hotkeys.id_of("Ctrl+Shift+Space"), hotkeys.id_of("F8")}));
  hotkeys.up("Ctrl+Shift+Space");
  hotkeys.up("Ctrl+Shift+Space");
  EXPECT_FALSE(hotkeys.is_down("Ctrl+Shift+Space"));
  EXPECT_EQ(hotkeys.down_ids(), std::vector{hotkeys.id_of("F8")});
  // Seven key events up to here leave three reports: the early release of F8, the repeat and the
  // second release are all silent. F8 is still down at this point.
  EXPECT_EQ(hotkeys.heard,
            (std::vector<Heard>{
                {7, "ctrl+shift+space", true}, {8, "F8", true}, {7, "ctrl+shift+space", false}}));

  // A hotkey let go of while held is not reported again, nor a key of no hotkey.
  hotkeys.unregister("F8");
  // id_of now finds no grab and gives -1, so the press is refused and the release ignored. The
  // count stays at three: F8 never gets a release report, although it was down when it was let go.
  EXPECT_FALSE(hotkeys.down("F8"));
  hotkeys.up("F8");
  EXPECT_EQ(hotkeys.heard.size(), 3u);
}

// The listener runs inside the press and removes the very hotkey being reported, along with F9.
// The press must still return true and report once, so the registry cannot depend on that hotkey's
// record surviving the call to the listener.
TEST(HotkeyRegistry, AListenerMayChangeTheHotkeysWhileHearingOne) {
  TestHotkeys hotkeys;
  ASSERT_EQ(refusal(hotkeys, 1, "F8"), "(registered)");
  ASSERT_EQ(refusal(hotkeys, 1, "F9"), "(registered)");
  hotkeys.on_report = [&hotkeys] { hotkeys.unregister_all(1); };
  EXPECT_TRUE(hotkeys.down("F8"));
  EXPECT_EQ(hotkeys.heard, (std::vector<Heard>{{1, "F8", true}}));
  EXPECT_TRUE(hotkeys.grabbed().empty());
}

// Register, Unregister and UnregisterAll answer null on success, IsRegistered answers true or
// false, and a refusal arrives as an error with the same sentence as register_hotkey gives.
TEST(HotkeyRegistry, ThePageOperationsAnswerAsTheChannelExpects) {
  TestHotkeys hotkeys;
  // Turns either kind of reply into one Json value, so an error message can be compared like any
  // other answer.
  const auto body = [](const Reply& reply) {
    return reply.ok() ? std::get<Json>(reply.body) : Json(std::get<Error>(reply.body).message);
  };
  EXPECT_EQ(body(hotkeys.apply(HotkeyOp::IsRegistered, 1, "F9")), false);
  EXPECT_EQ(body(hotkeys.apply(HotkeyOp::Register, 1, "F9")), nullptr);
  EXPECT_EQ(body(hotkeys.apply(HotkeyOp::IsRegistered, 2, "F9")), true);
  const Reply again = hotkeys.apply(HotkeyOp::Register, 2, "F9");
  EXPECT_FALSE(again.ok());
  EXPECT_EQ(body(again), "The shortcut \"F9\" is already registered.");
  EXPECT_EQ(body(hotkeys.apply(HotkeyOp::UnregisterAll, 2, "")), nullptr);
  EXPECT_EQ(body(hotkeys.apply(HotkeyOp::IsRegistered, 1, "F9")), true) << "window 1's own";
  // Window 2 can let go of window 1's hotkey by its text, whereas its UnregisterAll just above
  // could not.
  EXPECT_EQ(body(hotkeys.apply(HotkeyOp::Unregister, 2, "F9")), nullptr);
  EXPECT_EQ(body(hotkeys.apply(HotkeyOp::IsRegistered, 1, "F9")), false);
  EXPECT_EQ(body(hotkeys.apply(HotkeyOp::Unregister, 1, "F9")), nullptr) << "unknown: no error";
}

}  // namespace
}  // namespace qm
