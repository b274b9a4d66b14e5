/*
 * Checks how a Typist turns text into key records and sends them to the window and text box of the
 * current talk. type_text_into_target tests the target, brings it back, waits for held modifier
 * keys, then sends batches, looking at the focus before each; a failure on the way stops it with a
 * sentence for the user. send_copy_chord shares the modifier wait but needs no target. The fake
 * desktop notes each batch with its time, front window and focus, which the tests compare.
 */
#include "focus_typing/typing.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>

#include "focus_fixture.h"
#include "focus_typing/focus_return.h"

namespace qm::test {
namespace {

// One UTF-16 unit pressed or, with true, released. A typed unit thus makes two records, and a full
// batch of 16 records holds eight units.
KeyRecord down(char16_t unit) {
  return KeyRecord::unicode(unit, false);
}
KeyRecord up(char16_t unit) {
  return KeyRecord::unicode(unit, true);
}
const KeyRecord kEnterDown = KeyRecord::key(VirtualKey::Enter, false);
const KeyRecord kEnterUp = KeyRecord::key(VirtualKey::Enter, true);

class Typing : public FocusFixture {
 protected:
  Typing() {
    // A talk whose capture found the editor and its box; the bar is in front now.
    state.capture_generation = 1;
    state.typing_target_window = editor;
    state.typing_target_control = box;
    // With the bar in front, typing has to bring the editor back first, which costs the 80 ms that
    // many timings below begin with.
    desktop.activate(bar);
  }
  Status type(std::string_view text, bool enter = false) {
    return typist.type_text_into_target(text, enter);
  }
  void expect_failure(const Status& status, std::string_view sentence) {
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, sentence);
  }
  std::vector<std::size_t> batch_sizes() const {
    std::vector<std::size_t> sizes;
    for (const auto& batch : desktop.sent()) sizes.push_back(batch.records.size());
    return sizes;
  }

  Typist typist{context};
};

TEST(KeyRecords, LineBreaksAndControlCharacters) {
  // The carriage return is dropped and the line feed becomes one Enter, so CR LF gives a single
  // break and carriage returns alone give nothing.
  EXPECT_EQ(key_records_for_text("a\r\nb"),
            (std::vector{down(u'a'), up(u'a'), kEnterDown, kEnterUp, down(u'b'), up(u'b')}));
  EXPECT_TRUE(key_records_for_text("\r\r\r").empty());
  // A character above U+FFFF goes out as two surrogates, each pressed and released: four records
  // that have to stay in one batch.
  EXPECT_EQ(key_records_for_text("\U0001F3A4"),
            (std::vector{down(0xD83C), up(0xD83C), down(0xDFA4), up(0xDFA4)}));
  // Tabs are typed; other control characters, C1 ones included, are not.
  EXPECT_EQ(FakeDesktop::text_of(key_records_for_text("a\x01\x1b[0mb\x7f\u0085\u009f\tc\n")),
            "a[0mb\tc\n");
}

TEST(KeyRecords, BatchesNeverSplitASurrogatePair) {
  // Each extra x moves the pairs by two records against the cut at 16. With 7 of them the first
  // pair fills records 14 to 17, so the batch has to stop before it; with 5 the second pair lies
  // there.
  for (std::size_t lead = 0; lead < 12; ++lead) {
    const std::string text = std::string(lead, 'x') + "\U0001F3A4\U0001F600y\U0001F3A4z";
    const auto records = key_records_for_text(text);
    std::size_t start = 0;
    std::string rebuilt;
    while (start < records.size()) {
      const std::size_t end = batch_end(records, start);
      ASSERT_GT(end, start);
      ASSERT_LE(end - start, kRecordsPerBatch);
      const KeyRecord& last = records[end - 1];
      // A high surrogate as the last record would mean that its low half starts the next batch.
      EXPECT_FALSE(last.code >= 0xD800 && last.code <= 0xDBFF) << "lead " << lead;
      rebuilt += FakeDesktop::text_of({records.begin() + static_cast<std::ptrdiff_t>(start),
                                       records.begin() + static_cast<std::ptrdiff_t>(end)});
      start = end;
    }
    EXPECT_EQ(rebuilt, text);
  }
  // Without a pair at the cut, batches are 16 records.
  const auto plain = key_records_for_text("abcdefghi");
  EXPECT_EQ(batch_end(plain, 0), 16u);
  EXPECT_EQ(batch_end(plain, 16), 18u);
}

TEST_F(Typing, TypesIntoTheTargetInBatchesOfSixteenRecords) {
  const auto start = clock.now();
  // Nine UTF-16 units make 18 records, so the text leaves in two batches, at 80 and 84 ms. The
  // pause also follows the last one, which gives 88 ms in all.
  ASSERT_TRUE(type("Grüße, 世界").ok());
  EXPECT_EQ(desktop.typed_text(), "Grüße, 世界");
  EXPECT_EQ(batch_sizes(), (std::vector<std::size_t>{16, 2}));
  for (const auto& batch : desktop.sent()) {
    EXPECT_EQ(batch.front, editor);
    EXPECT_EQ(batch.focus, box);
  }
  // The return (80 ms settle), then 4 ms after each batch.
  EXPECT_EQ(
      std::chrono::duration_cast<std::chrono::milliseconds>(desktop.sent()[1].at - start).count(),
      84);
  EXPECT_EQ(ms_since(start), 88);
}

// The keyboard is told every record of the text before the first batch, so that it can get ready
// for all of them at once (the X11 keyboard lends its spare keycodes in waves).
TEST_F(Typing, TheKeyboardIsToldTheWholeTextBeforeTheFirstBatch) {
  const std::string text = "Grüße aus dem Büro, 世界 and 🎤 at the end";
  ASSERT_TRUE(type(text).ok());
  ASSERT_GT(desktop.sent().size(), 2u);
  ASSERT_EQ(desktop.expected().size(), 1u);
  EXPECT_EQ(desktop.expected()[0].after_batches, 0u);
  EXPECT_EQ(desktop.expected()[0].records, key_records_for_text(text));
  EXPECT_EQ(desktop.all_records(), key_records_for_text(text));
}

// The arranging step is a plain function pointer, so its lambda cannot capture the fixture and
// gets the desktop, the state and both handles as arguments.
struct Refusal {
  const char* what;
  void (*arrange)(FakeDesktop& desktop, FocusState& state, WindowHandle editor, WindowHandle box);
  std::string sentence;
};

class TypingRefusal : public Typing, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TypingRefusal, NothingIsTyped) {
  GetParam().arrange(desktop, state, editor, box);
  expect_failure(type("hello", true), GetParam().sentence);
  EXPECT_TRUE(desktop.sent().empty());
}

const std::string kAdminText =
    "That program runs as administrator, and Windows does not let Quillomead type into it. "
    "Nothing was typed.";
const std::string kClosedText = "The window you were typing in has closed. Nothing was typed.";
const std::string kSwitchedText = "You switched window or box while talking, so nothing was typed.";

// In the order in which they are tested: each case also meets the conditions of the later ones.
INSTANTIATE_TEST_SUITE_P(
    InOrder, TypingRefusal,
    ::testing::Values(
        Refusal{"no target",
                [](FakeDesktop& d, FocusState& s, WindowHandle e, WindowHandle) {
                  // The editor is hidden as well, so the sentence shows that a missing target is
                  // tested before the window's visibility.
                  d.window(e).visible = false;
                  s.typing_target_window = 0;
                },
                "There was no window to type into. Nothing was typed."},
        Refusal{"target hidden",
                [](FakeDesktop& d, FocusState&, WindowHandle e, WindowHandle) {
                  d.set_process(kEditorProcess, {"", Elevation::Elevated});
                  d.window(e).visible = false;
                },
                kClosedText},
        Refusal{"target closed",
                [](FakeDesktop& d, FocusState&, WindowHandle e, WindowHandle) { d.destroy(e); },
                kClosedText},
        Refusal{"target elevated",
                [](FakeDesktop& d, FocusState& s, WindowHandle, WindowHandle) {
                  d.set_process(kEditorProcess, {"", Elevation::Elevated});
                  // Marks a user switch in talk 1, which would give the switched sentence if
                  // elevation were not tested first.
                  s.user_switch_generation = 1;
                },
                kAdminText},
        Refusal{"target elevated, own elevation unknown",
                [](FakeDesktop& d, FocusState&, WindowHandle, WindowHandle) {
                  d.set_process(kEditorProcess, {"", Elevation::Elevated});
                  // An elevated target is refused even when the program cannot tell its own
                  // elevation.
                  d.set_process(kSelf, {"", Elevation::Undetermined});
                },
                kAdminText},
        Refusal{"user switched, target elsewhere",
                [](FakeDesktop& d, FocusState& s, WindowHandle, WindowHandle) {
                  s.user_switch_generation = 1;
                  // A return tried under this policy would fail with the sentence about switching
                  // back, so the switched sentence shows that no return is tried after the user's
                  // own switch.
                  d.set_front_policy(FakeDesktop::FrontPolicy::Never);
                },
                kSwitchedText},
        Refusal{"user switched, box elsewhere",
                [](FakeDesktop& d, FocusState& s, WindowHandle e, WindowHandle) {
                  s.user_switch_generation = 1;
                  // The right window is in front, but the focus is on the window itself instead of
                  // its box, and that counts as elsewhere.
                  d.activate(e);
                  d.focus(e, e);
                },
                kSwitchedText},
        Refusal{"target does not come back",
                [](FakeDesktop& d, FocusState&, WindowHandle, WindowHandle) {
                  d.set_front_policy(FakeDesktop::FrontPolicy::Never);
                },
                "Couldn't switch back to \"Editor\" \u2014 nothing was typed. Click into it and "
                "press Talk again."},
        Refusal{"text box gone",
                [](FakeDesktop& d, FocusState&, WindowHandle, WindowHandle b) { d.destroy(b); },
                std::string(kTextBoxGoneText)}));

TEST_F(Typing, AnUndeterminedTargetIsTypedInto) {
  // Refusal needs a target known to be elevated; an undetermined one is typed into, even if the
  // program's own elevation is undetermined too.
  desktop.set_process(kEditorProcess, {"", Elevation::Undetermined});
  desktop.set_process(kSelf, {"", Elevation::Undetermined});
  EXPECT_TRUE(type("x").ok());
  EXPECT_EQ(desktop.typed_text(), "x");
}

TEST_F(Typing, AnElevatedTargetIsTypedIntoFromAnElevatedProgram) {
  desktop.set_process(kEditorProcess, {"", Elevation::Elevated});
  desktop.set_process(kSelf, {"", Elevation::Elevated});
  EXPECT_TRUE(type("x").ok());
}

TEST_F(Typing, AfterTheUsersOwnSwitchBackToTheTargetNothingIsMoved) {
  // A switch in this talk does not by itself stop the typing: window and box have the focus again,
  // so the words go in without a return.
  state.user_switch_generation = 1;
  desktop.activate(editor);
  EXPECT_TRUE(type("back").ok());
  EXPECT_EQ(desktop.typed_text(), "back");
  EXPECT_EQ(desktop.set_foreground_calls(), 0);
}

TEST_F(Typing, EmptyTextSendsNothingButStillReturnsAndWaits) {
  desktop.hold(InputKey::Control, true);
  // Modifier polls start after the settle, at 80 ms, and come every 30 ms: the one at 290 ms still
  // finds Ctrl down, the one at 320 ms finds it up.
  desktop.at(clock.now() + 300ms, [&] { desktop.hold(InputKey::Control, false); });
  const auto start = clock.now();
  EXPECT_TRUE(type("").ok());
  EXPECT_TRUE(desktop.sent().empty());
  EXPECT_EQ(desktop.front(), editor);
  EXPECT_EQ(ms_since(start), 80 + 240);  // the return's settle, then polls until Ctrl is up
}

TEST_F(Typing, EmptyTextWithEnterSendsOnlyEnter) {
  const auto start = clock.now();
  EXPECT_TRUE(type("", true).ok());
  ASSERT_EQ(desktop.sent().size(), 1u);
  EXPECT_EQ(desktop.sent()[0].records, (std::vector{kEnterDown, kEnterUp}));
  // The 60 ms before Enter pass even without text, and no batch pause follows Enter.
  EXPECT_EQ(ms_since(start), 80 + 60);
}

TEST_F(Typing, OnlyCarriageReturnsSendNothing) {
  EXPECT_TRUE(type("\r\r").ok());
  EXPECT_TRUE(desktop.sent().empty());
}

TEST_F(Typing, ShiftHeldThroughoutDelaysTypingByOneAndAHalfSeconds) {
  // A modifier that stays down delays the typing but does not stop it: the text is then sent with
  // Shift still held.
  desktop.hold(InputKey::Shift, true);
  const auto start = clock.now();
  EXPECT_TRUE(type("a").ok());
  ASSERT_EQ(desktop.sent().size(), 1u);
  // 80 ms settle, then the modifier wait of 1.5 s with polls 30 ms apart.
  EXPECT_EQ(
      std::chrono::duration_cast<std::chrono::milliseconds>(desktop.sent()[0].at - start).count(),
      80 + 1500);
}

TEST_F(Typing, FocusLostBeforeTheFirstBatch) {
  // Alt keeps the call in its modifier wait from 80 to 1580 ms, so the loss at 500 ms lands after
  // the return and before the first batch. The policy makes a second return fail.
  desktop.hold(InputKey::Alt, true);
  desktop.at(clock.now() + 500ms, [&] {
    desktop.activate(other);
    desktop.set_front_policy(FakeDesktop::FrontPolicy::Never);
  });
  expect_failure(type("abc"), "Another window took over just before typing. Nothing was typed.");
  EXPECT_TRUE(desktop.sent().empty());
}

TEST_F(Typing, FocusLostBetweenBatches) {
  desktop.after_send(1, [&] {
    desktop.activate(other);
    desktop.set_front_policy(FakeDesktop::FrontPolicy::Never);
  });
  expect_failure(type("abcdefghijk"),
                 "Another window took over while typing, so the rest was not typed anywhere "
                 "else.");
  EXPECT_EQ(desktop.typed_text(), "abcdefgh");
}

TEST_F(Typing, FocusTakenMidTypingIsBroughtBackBeforeTheNextBatch) {
  // 26 letters are 52 records, so four batches. The first loss takes the whole window away, the
  // second only the box; both are repaired before the next batch.
  desktop.after_send(1, [&] { desktop.activate(other); });
  desktop.after_send(2, [&] { desktop.focus(editor, editor); });
  ASSERT_TRUE(type("abcdefghijklmnopqrstuvwxyz").ok());
  EXPECT_EQ(desktop.typed_text(), "abcdefghijklmnopqrstuvwxyz");
  for (const auto& batch : desktop.sent()) {
    EXPECT_EQ(batch.front, editor);
    EXPECT_EQ(batch.focus, box);
  }
}

TEST_F(Typing, PastTheFocusDeadlineTheTargetIsNotBroughtBack) {
  // The return takes 1.55 s and the modifier wait 1.5 s more; after 3 s the test only looks.
  desktop.set_front_policy(FakeDesktop::FrontPolicy::Never);
  // Seen at the poll at 1470 ms, the window is settled at 1550 ms. With the modifier wait the
  // first batch leaves at 3050 ms, just past the 3 s.
  desktop.at(clock.now() + 1450ms, [&] { desktop.activate(editor); });
  desktop.hold(InputKey::RightWin, true);
  desktop.after_send(1, [&] {
    // A return would work again from here on, so the other window staying in front shows that none
    // was tried.
    desktop.set_front_policy(FakeDesktop::FrontPolicy::Accept);
    desktop.activate(other);
  });
  expect_failure(type("abcdefghijk"),
                 "Another window took over while typing, so the rest was not typed anywhere "
                 "else.");
  EXPECT_EQ(desktop.front(), other);
}

TEST_F(Typing, RecordsTheSystemRefusesStopTheTyping) {
  // The limit counts records over all batches. 16 letters need 32, so the second batch is cut
  // short.
  desktop.set_accept_limit(20);
  expect_failure(type("abcdefghijklmnop"), kTypingBlockedText);
  EXPECT_EQ(desktop.typed_text(), "abcdefghij");  // 16 records, then 4 of the next batch
  EXPECT_EQ(desktop.sent().size(), 2u);
}

TEST_F(Typing, FocusLostBeforeEnter) {
  desktop.after_send(1, [&] {
    desktop.activate(other);
    desktop.set_front_policy(FakeDesktop::FrontPolicy::Never);
  });
  expect_failure(type("abc", true),
                 "Another window took over before Enter. The words were typed but not sent.");
  EXPECT_EQ(desktop.typed_text(), "abc");
}

TEST_F(Typing, AnEnterTheSystemRefuses) {
  // Just enough for the six records of the letters; the Enter after them gets none.
  desktop.set_accept_limit(6);
  expect_failure(type("abc", true), kTypingBlockedText);
  EXPECT_EQ(desktop.typed_text(), "abc");
}

TEST_F(Typing, TextThenEnterAfterSixtyMilliseconds) {
  // The line feed inside the text travels as an Enter within the first batch, while the requested
  // Enter is a batch of its own.
  ASSERT_TRUE(type("ok\nyes", true).ok());
  EXPECT_EQ(desktop.typed_text(), "ok\nyes\n");
  const auto& sent = desktop.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(sent[1].at - sent[0].at).count(),
            4 + 60);
}

TEST_F(Typing, TwoTypingCallsNeverInterleave) {
  // Has to live outside the callback: a future from std::async waits in its destructor, and there
  // that would block the first call on the second, which is itself waiting for the first.
  std::future<Status> second;
  bool second_waited = false;
  // Runs inside the first call, after its first batch, and gives the second call 100 ms of real
  // time, not virtual time, to finish if nothing held it back.
  desktop.after_send(1, [&] {
    second = std::async(std::launch::async, [&] { return type("XYZ"); });
    // The second call must wait for the whole of the first.
    second_waited = second.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
  });
  ASSERT_TRUE(type("abcdefghijklmnopqrstuvwxyz").ok());
  ASSERT_TRUE(second.get().ok());
  EXPECT_TRUE(second_waited);
  EXPECT_EQ(desktop.typed_text(), "abcdefghijklmnopqrstuvwxyzXYZ");
}

TEST_F(Typing, TheCopyChordGoesWhereverTheFocusIs) {
  // Without a target, type_text_into_target would refuse; the chord goes to the window in front.
  state.typing_target_window = 0;
  desktop.activate(other);
  ASSERT_TRUE(typist.send_copy_chord().ok());
  ASSERT_EQ(desktop.sent().size(), 1u);
  EXPECT_EQ(desktop.sent()[0].front, other);
  EXPECT_EQ(desktop.sent()[0].records,
            (std::vector{KeyRecord::key(VirtualKey::Control, false),
                         KeyRecord::key(VirtualKey::C, false), KeyRecord::key(VirtualKey::C, true),
                         KeyRecord::key(VirtualKey::Control, true)}));
  desktop.set_accept_limit(3);
  expect_failure(typist.send_copy_chord(), kTypingBlockedText);
}

TEST_F(Typing, TheCopyChordWaitsForTheModifiersOfTheHotkeyToBeLetGo) {
  // The modifiers are read every 30 ms: a key let go after 200 ms is seen up at 210 ms.
  const struct {
    // With no key held the chord goes out at 0 ms, since there is no return and so no settle
    // pause.
    std::vector<InputKey> held;
    std::optional<std::chrono::milliseconds> let_go;
    long long sent_at_ms;
  } cases[] = {
      {{}, std::nullopt, 0},
      {{InputKey::Control, InputKey::Alt}, 200ms, 210},
      {{InputKey::Shift}, 200ms, 210},
      {{InputKey::LeftWin}, 200ms, 210},
      {{InputKey::RightWin}, 200ms, 210},
      {{InputKey::Alt}, std::nullopt, 1500},
  };
  for (const auto& c : cases) {
    for (const InputKey key : c.held) desktop.hold(key, true);
    const auto start = clock.now();
    if (c.let_go) {
      desktop.at(start + *c.let_go, [this, &c] {
        for (const InputKey key : c.held) desktop.hold(key, false);
      });
    }
    const std::size_t before = desktop.sent().size();
    ASSERT_TRUE(typist.send_copy_chord().ok());
    ASSERT_EQ(desktop.sent().size(), before + 1);
    EXPECT_EQ(
        std::chrono::duration_cast<std::chrono::milliseconds>(desktop.sent().back().at - start)
            .count(),
        c.sent_at_ms)
        << c.held.size() << " held, to be sent at " << c.sent_at_ms;
    // Lets go of keys that had no release time, such as Alt in the last row; a key left down would
    // delay a following row.
    for (const InputKey key : c.held) desktop.hold(key, false);
  }
}

}  // namespace
}  // namespace qm::test
