import { test } from "node:test";
import assert from "node:assert/strict";

import { deferred, fails, makeTalk, recordingTalk, speak } from "./scripted_host.js";

test("a typing that outlives ■ and a new talk leaves the new talk alone", async () => {
  for (const outcome of ["typed", "refused"]) {
    const typing = deferred();
    const { talk, host, timers } = await recordingTalk();
    host.answers.type_into_typing_target = () => typing.promise;
    speak(host, "old words", true);
    talk.insertNow();
    await timers.advance(300);
    talk.stopEverything();
    host.answers.type_into_typing_target = null;
    await talk.pressTalk();
    await timers.settle();
    const listening =
      'Listening — pause to insert into "Untitled - Notepad", then I stop (one-shot)';
    assert.equal(talk.snapshot().statusText, listening);
    if (outcome === "typed") typing.resolve(null);
    else typing.reject("The window you were typing in has closed. Nothing was typed.");
    await timers.settle();
    assert.equal(talk.snapshot().talkState, "recording", outcome);
    assert.equal(talk.snapshot().statusText, listening, outcome);
    assert.equal(talk.tickTimer !== null, true, "the new talk's countdown runs");
    if (outcome === "typed") {
      assert.equal(host.pressLines().at(-1), 'finish, typed 2 words into "Untitled - Notepad"');
      assert.equal(talk.snapshot().keptWords, "");
    } else {
      assert.equal(talk.snapshot().keptWords, "Old words");
      assert.equal(host.clipboard, "Old words");
      assert.equal(
        talk.snapshot().keptNote,
        'Your words could not be put into "Untitled - Notepad". The window you were typing in has closed. They are kept here, and on the clipboard, so Ctrl+V pastes them.',
      );
    }
    // The new talk still finishes normally.
    speak(host, "new words", true);
    talk.insertNow();
    await timers.advance(300);
    assert.equal(
      talk.snapshot().statusText,
      'Typed into "Untitled - Notepad". Press Talk for more.',
    );
  }
});

test("a start that fails after a reading began leaves the reading alone", async () => {
  const start = deferred();
  const { talk, host, timers } = makeTalk();
  host.answers.start_native_dictation = () => start.promise;
  await talk.open();
  await timers.settle();
  talk.pressTalk();
  await timers.settle();
  talk.readingTakesOver();
  talk.enterState("response");
  talk.setStatus("Reading part 1 of 2");
  start.reject("The offline Windows speech engine took too long to respond.");
  await timers.settle();
  assert.equal(talk.snapshot().talkState, "response");
  assert.equal(talk.snapshot().statusText, "Reading part 1 of 2");
});

test("a failed step of a finish keeps the words instead of losing them", async () => {
  const cases = [
    {
      name: "the stop of the dictation fails",
      answers: { stop_native_dictation: fails("The program is closing.") },
    },
    {
      name: "the typing fails",
      answers: { type_into_typing_target: fails("The program is closing.") },
    },
  ];
  for (const { name, answers } of cases) {
    const { talk, host, timers } = await recordingTalk({ answers });
    speak(host, "precious words", true);
    talk.insertNow();
    await timers.advance(300);
    assert.equal(talk.snapshot().talkState, "idle", name);
    assert.equal(talk.snapshot().keptWords, "Precious words", name);
    assert.equal(host.pressLines().at(-1), "finish failed, The program is closing.", name);
    assert.equal(
      talk.snapshot().statusText,
      'Your words could not be put into "Untitled - Notepad". The program is closing. They are kept here, and on the clipboard, so Ctrl+V pastes them.',
      name,
    );
  }
  const { talk, host, timers } = await recordingTalk({
    answers: { stop_native_dictation: fails("The program is closing.") },
  });
  talk.insertNow();
  await timers.advance(300);
  assert.equal(
    talk.snapshot().statusText,
    "The program is closing.",
    "no words: the failure is shown",
  );
  assert.equal(talk.snapshot().keptWords, "");
  assert.equal(host.pressLines().at(-1), "finish failed, The program is closing.");
});

test("a held talk key whose release never came does not freeze later countdowns", async () => {
  const cases = ["stop", "press while typing"];
  for (const how of cases) {
    const typing = deferred();
    const { talk, host, timers } = makeTalk();
    await talk.open();
    await timers.settle();
    if (how === "stop") {
      host.emit("copilot-key", "pressed"); // its release is lost
      await timers.settle();
      talk.stopEverything();
    } else {
      await talk.pressTalk();
      await timers.settle();
      host.answers.type_into_typing_target = () => typing.promise;
      speak(host, "words", true);
      talk.insertNow();
      await timers.advance(300);
      host.emit("copilot-key", "pressed"); // ignored while typing; its release is lost
      typing.resolve(null);
      await timers.settle();
      host.answers.type_into_typing_target = null;
    }
    assert.equal(talk.talkKeyHeld, false, how);
    talk.pressTalk();
    await timers.settle();
    speak(host, "later words", true);
    await timers.advance(3000);
    assert.equal(host.last("type_into_typing_target")?.args.text, "Later words ", how);
  }
});

test("event payloads of the wrong type are ignored", async () => {
  const { talk, host, timers } = await recordingTalk({ settings: { talkHotkey: "F9" } });
  speak(host, "kept", false);
  const before = talk.snapshot();
  const events = [
    ["native-speech", { text: 5, isFinal: true }],
    ["native-speech", { text: "no final flag" }],
    ["native-speech", "just text"],
    ["native-speech", null],
    ["native-speech-level", "12"],
    ["native-speech-level", Number.NaN],
    ["native-speech-level", Number.POSITIVE_INFINITY],
    ["native-speech-level", { level: 9 }],
    ["native-speech-notice", 5],
    ["native-speech-error", { message: "x" }],
    ["native-speech-mic-missing", 7],
    ["copilot-key", 1],
    ["copilot-key", "PRESSED"],
    ["shortcut", "F9"],
    ["shortcut", { shortcut: 9, state: "Pressed" }],
    ["shortcut", { shortcut: "F9", state: "pressed" }],
    ["shortcut", null],
  ];
  for (const [event, payload] of events) host.emit(/** @type {string} */ (event), payload);
  await timers.settle();
  assert.deepEqual(talk.snapshot(), before);
  assert.equal(talk.chunkText, "kept");
  assert.equal(talk.nativeActive, true);
});

test("a talk stopped while the fallback recorder starts turns the microphone off again", async () => {
  const { talk, timers, recorder } = makeTalk({ insideApp: false });
  const opened = deferred();
  recorder.start = async (onActivity, onTranscript) => {
    recorder.events.push("start");
    await opened.promise;
    recorder.recording = true;
    recorder.onTranscript = onTranscript;
  };
  await talk.open();
  talk.pressTalk();
  await timers.settle();
  talk.stopEverything();
  opened.resolve(null);
  await timers.settle();
  assert.equal(recorder.recording, false);
  assert.deepEqual(recorder.events, ["cancel", "start", "cancel", "cancel"]);
  assert.equal(talk.snapshot().talkState, "idle");
});
