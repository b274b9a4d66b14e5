// Answers that come after the talk moved on: a late typing, a late start of the dictation or of
// the web view's recorder must not undo what a stop, a new talk or a reading did meanwhile.

import { test } from "node:test";
import assert from "node:assert/strict";

import { deferred, makeTalk, recordingTalk, speak, typedByTheCountdown } from "./scripted_host.js";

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
    if (outcome === "typed") {
      assert.equal(host.pressLines().at(-1), 'finish, typed 2 words into "Untitled - Notepad"');
      assert.equal(talk.snapshot().keptWords, "");
    } else {
      assert.equal(talk.snapshot().keptWords, "Old words");
      assert.equal(host.clipboardText, "Old words");
      assert.equal(
        talk.snapshot().keptNote,
        'Your words could not be put into "Untitled - Notepad". The window you were typing in has closed. They are kept here, and on the clipboard, so Ctrl+V pastes them.',
      );
    }
    // The new talk's countdown runs and finishes it normally.
    assert.equal(await typedByTheCountdown({ talk, host, timers }, "new words"), "New words ");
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
