import { test } from "node:test";
import assert from "node:assert/strict";

import { deferred, fails, makeTalk, recordingTalk, speak, startTime } from "./scripted_host.js";

/** An answer that comes ms later on the fake clock. */
/**
 * @param {import("./scripted_host.js").FakeTimers} timers
 * @param {number} ms
 * @param {any} [value]
 */
function later(timers, ms, value = null) {
  return () => new Promise((resolve) => timers.add(() => resolve(value), ms));
}

test("the bar opens: not talking, then the engine is ready", async () => {
  const { talk, host, timers, statuses } = makeTalk();
  assert.equal(talk.snapshot().statusText, "Starting the speech engine…");
  await talk.open();
  await timers.settle();
  assert.deepEqual(host.trace(), [
    'set_talk_state {"talking":false}',
    "prepare_native_dictation",
    "shortcutUnregisterAll",
    "shortcutUnregisterAll",
  ]);
  assert.deepEqual(statuses, ["Ready — click into a text box, then press Talk"]);
  assert.equal(talk.snapshot().talkReady, true);
});

test("engine readiness cases", async () => {
  const cases = [
    {
      insideApp: false,
      answers: {},
      status: "Dictation needs the installed Windows application.",
      ready: false,
    },
    {
      insideApp: true,
      answers: {
        prepare_native_dictation: fails(
          "The free offline Windows speech engine is missing from this installation.",
        ),
      },
      status:
        "Speech engine failed to start: The free offline Windows speech engine is missing from this installation.",
      ready: false,
    },
  ];
  for (const { insideApp, answers, status, ready } of cases) {
    const { talk, host, timers } = makeTalk({ insideApp, answers });
    await talk.open();
    await timers.settle();
    assert.equal(talk.snapshot().statusText, status);
    assert.equal(talk.snapshot().engineReady, ready);
    assert.equal(talk.snapshot().talkReady, ready);
    if (!insideApp) assert.deepEqual(host.calls, []);
  }
});

test("a button talk: every native call in order, the countdown ends it and the words are typed", async () => {
  const world = makeTalk();
  const { talk, host, timers, statuses } = world;
  host.answers.start_native_dictation = later(timers, 300);
  host.answers.type_into_typing_target = later(timers, 40);
  await talk.open();
  await timers.settle();
  const from = host.calls.length;
  const shown = statuses.length;

  talk.pressTalk();
  await timers.advance(300);
  assert.equal(talk.snapshot().talkState, "recording");
  await timers.advance(200); // 9:00:00.500
  speak(host, "hello from", false);
  await timers.advance(300);
  speak(host, "hello from the talk bar", true); // 9:00:00.800
  await timers.settle();
  assert.equal(talk.snapshot().liveText, "hello from the talk bar");
  assert.equal(talk.snapshot().countdownSeconds, 2);
  await timers.advance(2700);

  assert.deepEqual(host.trace(from), [
    "press_log: 09:00:00.000 press starts the mic, state idle",
    "pause_voice_reader",
    "claude_reply_state",
    "capture_typing_target",
    "show_bar_without_focus",
    "return_to_typing_target",
    "start_native_dictation",
    'set_talk_state {"talking":true}',
    "press_log: 09:00:00.300 start done, state recording",
    "mute_other_programs",
    "mark_talk_released",
    "stop_native_dictation",
    "unmute_other_programs",
    "recent_claude_texts",
    'type_into_typing_target {"text":"Hello from the talk bar ","pressEnter":false}',
    'press_log: 09:00:03.390 finish, typed 5 words into "Untitled - Notepad"',
    'set_talk_state {"talking":false}',
  ]);
  // The countdown reached 0 2.3 s after the last words: the ticks within 400 ms after them moved
  // the deadline on (the last at 1.1 s), then 250 ms pass between the stop and the typing.
  assert.equal(host.last("stop_native_dictation")?.at, startTime + 3100);
  assert.equal(host.last("type_into_typing_target")?.at, startTime + 3350);
  assert.deepEqual(statuses.slice(shown), [
    'Starting the microphone for "Untitled - Notepad"…',
    'Listening — pause to insert into "Untitled - Notepad", then I stop (one-shot)',
    "Typing…",
    'Typed into "Untitled - Notepad". Press Talk for more.',
  ]);
  assert.equal(talk.snapshot().talkState, "idle");
  assert.equal(talk.typing.lastTyped, "Hello from the talk bar ");
});

test("Insert now in one-shot mode finishes at once", async () => {
  const { talk, host, timers } = await recordingTalk();
  speak(host, "quick words", true);
  await timers.advance(100);
  const from = host.calls.length;
  talk.insertNow();
  await timers.advance(300);
  assert.deepEqual(host.commands(from), [
    "mark_talk_released",
    "stop_native_dictation",
    "unmute_other_programs",
    "recent_claude_texts",
    "type_into_typing_target",
    "set_talk_state",
  ]);
  assert.equal(host.last("type_into_typing_target")?.args.text, "Quick words ");
});

test("words that arrive in the 250 ms after the stop still go in", async () => {
  const { talk, host, timers } = await recordingTalk();
  speak(host, "first part", false);
  talk.finishTalk();
  await timers.advance(100);
  speak(host, "first part and the rest", true);
  await timers.advance(200);
  speak(host, "too late", true);
  await timers.advance(100);
  assert.equal(host.last("type_into_typing_target")?.args.text, "First part and the rest ");
});

test("how a finish ends", async () => {
  const reply =
    "The garden behind the old mill grows lavender and rosemary every summer. Visitors often walk along the river path before the morning market opens downtown.";
  const cases = [
    {
      name: "blank words",
      words: "   ",
      answers: {},
      settings: {},
      status: "No words heard — nothing was typed. Press Talk to try again.",
      log: "finish, no words heard",
    },
    {
      name: "only the voice reader",
      words: reply,
      answers: {
        claude_reply_state: { busy: false, replyCount: 1, latest: reply, recent: [reply] },
      },
      settings: {},
      status: "Only the voice reader was heard, so nothing was typed. Press Talk to try again.",
      log: "finish, only the voice reader was heard",
    },
    {
      name: "only the transcripts",
      words: reply,
      answers: { recent_claude_texts: ["Older text.", reply] },
      settings: {},
      status: "Only the voice reader was heard, so nothing was typed. Press Talk to try again.",
      log: "finish, only the voice reader was heard",
    },
    {
      name: "typed into Claude with reply reading on",
      words: "ask claude",
      answers: { capture_typing_target: { title: "Claude", isClaude: true } },
      settings: { readClaudeReplies: true },
      status: "Typed - I'll read Claude's reply when it comes.",
      log: 'finish, typed 2 words into "Claude"',
    },
    {
      name: "typed into Claude with reply reading off",
      words: "ask claude",
      answers: { capture_typing_target: { title: "Claude", isClaude: true } },
      settings: {},
      status: 'Typed into "Claude". Press Talk for more.',
      log: 'finish, typed 2 words into "Claude"',
    },
    {
      name: "Enter after typing",
      words: "send this",
      answers: {},
      settings: { pressEnterAfterTyping: true },
      status: 'Typed into "Untitled - Notepad". Press Talk for more.',
      log: 'finish, typed 2 words into "Untitled - Notepad"',
    },
  ];
  for (const { name, words, answers, settings, status, log } of cases) {
    const { talk, host, timers } = await recordingTalk({ answers, settings });
    speak(host, words, true);
    talk.insertNow();
    await timers.advance(300);
    assert.equal(talk.snapshot().statusText, status, name);
    assert.equal(talk.snapshot().talkState, "idle", name);
    assert.equal(host.pressLines().at(-1), log, name);
    const typed = host.last("type_into_typing_target");
    if (log.startsWith("finish, typed"))
      assert.equal(typed?.args.pressEnter, settings.pressEnterAfterTyping === true, name);
    else assert.equal(typed, undefined, name);
  }
});

test("the transcript texts are waited for at most 800 ms", async () => {
  const reply =
    "The garden behind the old mill grows lavender and rosemary every summer. Visitors often walk along the river path before the morning market opens downtown.";
  for (const [delay, typed] of [
    [790, false],
    [810, true],
  ]) {
    const { talk, host, timers } = await recordingTalk();
    host.answers.recent_claude_texts = later(timers, /** @type {number} */ (delay), [reply]);
    speak(host, reply, true);
    talk.insertNow();
    await timers.advance(250 + 1000);
    assert.equal(Boolean(host.last("type_into_typing_target")), typed, `answer after ${delay} ms`);
  }
});

test("a second press while a talk starts, records or types is ignored and logged", async () => {
  const { talk, host, timers, flashes } = makeTalk();
  const start = deferred();
  const typing = deferred();
  host.answers.start_native_dictation = () => start.promise;
  host.answers.type_into_typing_target = () => typing.promise;
  await talk.open();
  await timers.settle();
  talk.pressTalk();
  talk.pressTalk(); // the first press is still capturing the target
  await timers.settle();
  talk.pressTalk(); // starting
  start.resolve(null);
  await timers.settle();
  talk.pressTalk(); // recording
  speak(host, "words", true);
  talk.finishTalk();
  await timers.advance(300);
  assert.equal(talk.snapshot().talkState, "typing");
  talk.pressTalk(); // typing
  assert.equal(
    talk.snapshot().statusText,
    "Still typing the last words, so Talk did not start. Press Talk again in a moment.",
  );
  assert.equal(flashes(), 1);
  typing.resolve(null);
  await timers.settle();
  assert.deepEqual(host.pressLines(), [
    "press starts the mic, state idle",
    "press ignored, state idle, starting already true",
    "press ignored, state starting, starting already true",
    "start done, state recording",
    "press ignored, state recording, starting already false",
    "press ignored, state typing, starting already false",
    'finish, typed 1 words into "Untitled - Notepad"',
  ]);
});

test("start failures", async () => {
  const cases = [
    {
      name: "the dictation does not start",
      insideApp: true,
      answers: {
        start_native_dictation: fails(
          "The offline Windows speech engine took too long to respond.",
        ),
      },
      recorderFailure: null,
      status:
        "The offline Windows speech engine took too long to respond. The offline speech engine did not start, so nothing was recorded. Press Talk to try again.",
    },
    {
      name: "the fallback recorder gets no microphone",
      insideApp: false,
      answers: {},
      recorderFailure: new Error("Permission denied"),
      status: "Permission denied Microphone access is required.",
    },
  ];
  for (const { name, insideApp, answers, recorderFailure, status } of cases) {
    const { talk, host, timers, recorder } = makeTalk({ insideApp, answers });
    recorder.startFailure = recorderFailure;
    await talk.open();
    await timers.settle();
    await talk.pressTalk();
    await timers.settle();
    assert.equal(talk.snapshot().talkState, "idle", name);
    assert.equal(talk.snapshot().statusText, status, name);
    host.emit("native-speech-level", 30); // no dictation runs whose events would be taken
    assert.equal(talk.snapshot().micLevel, 0, name);
    if (insideApp) {
      assert.deepEqual(host.commands().slice(-2), ["set_talk_state", "set_talk_state"], name);
      assert.deepEqual(host.pressLines().at(-1), "start done, state idle", name);
    } else {
      assert.deepEqual(host.calls, [], name);
    }
  }
});
