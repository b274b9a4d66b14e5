// Words that cannot be typed are kept under the bar with their note and copied to the clipboard;
// the Copy and Clear buttons.

import { test } from "node:test";
import assert from "node:assert/strict";

import { FakeReading } from "../support/fake_reading.js";
import { fails, makeTalk, recordingTalk, speak } from "./scripted_host.js";

test("a talk without a window to type into keeps the words", async () => {
  const { talk, host, timers, statuses } = makeTalk({
    answers: {
      capture_typing_target: fails("There is no window to type into."),
      type_into_typing_target: fails("There was no window to type into. Nothing was typed."),
    },
  });
  await talk.open();
  await timers.settle();
  const shown = statuses.length;
  await talk.pressTalk();
  await timers.settle();
  assert.equal(host.commands().includes("return_to_typing_target"), false);
  speak(host, "keep me", true);
  talk.insertNow();
  await timers.advance(300);
  assert.deepEqual(statuses.slice(shown), [
    "Starting the microphone. There is no window to type into, so your words will be kept here…",
    "Listening. There is no window to type into, so your words will be kept here, then I stop (one-shot)",
    "Typing…",
    "There was no window to type into. Your words are kept here, press Copy and paste them yourself.",
    "There was no window to type into. Your words are kept here, and on the clipboard, so Ctrl+V pastes them.",
  ]);
  assert.equal(talk.snapshot().keptWords, "Keep me");
  assert.equal(host.clipboardText, "Keep me");
  assert.equal(
    host.pressLines().at(-1),
    "finish failed, There was no window to type into. Nothing was typed.",
  );
});

test("typing refused: the words are kept, copied and accumulate over talks", async () => {
  const world = await recordingTalk({
    answers: {
      type_into_typing_target: fails(
        "The window you were typing in has closed. Nothing was typed.",
      ),
    },
  });
  const { talk, host, timers } = world;
  const shown = world.statuses.length;
  speak(host, "first words", true);
  talk.insertNow();
  await timers.advance(300);
  const copied =
    'Your words could not be put into "Untitled - Notepad". The window you were typing in has closed. They are kept here, and on the clipboard, so Ctrl+V pastes them.';
  assert.equal(talk.snapshot().keptNote, copied);
  assert.deepEqual(world.statusesFrom(shown), [
    "Typing…",
    'Your words could not be put into "Untitled - Notepad". The window you were typing in has closed. They are kept here, press Copy and paste them yourself.',
    copied,
  ]);
  assert.deepEqual(
    host.calls.filter((call) => call.name === "clipboardWriteText").map((call) => call.args),
    [{ text: "First words" }],
  );

  await talk.pressTalk();
  await timers.settle();
  speak(host, "second words", true);
  talk.insertNow();
  await timers.advance(300);
  assert.equal(talk.snapshot().keptWords, "First words Second words");
  assert.equal(host.clipboardText, "First words Second words");

  await talk.copyKeptWords();
  assert.deepEqual(world.webClipboard, ["First words Second words"]);
  assert.equal(talk.snapshot().statusText, "Copied. Paste your words where you want them.");
  talk.clearKeptWords();
  assert.equal(talk.snapshot().keptWords, "");
  assert.equal(talk.snapshot().keptNote, "");
});

test("a failed clipboard copy leaves the note in its first form; a failed Copy says so", async () => {
  const { talk, host, timers } = await recordingTalk({
    answers: { type_into_typing_target: fails("Nothing was typed.") },
    webClipboardFails: true,
  });
  host.clipboardFails = true;
  speak(host, "lost words", true);
  talk.insertNow();
  await timers.advance(300);
  assert.equal(
    talk.snapshot().keptNote,
    'Your words could not be put into "Untitled - Notepad". They are kept here, press Copy and paste them yourself.',
  );
  await talk.copyKeptWords();
  assert.equal(talk.snapshot().statusText, "Copying failed. Select the words and press Ctrl+C.");
});

test("kept words bring a folded bar back", async () => {
  const reading = new FakeReading({ mini: true });
  const { talk, host, timers } = await recordingTalk({
    reading,
    answers: { type_into_typing_target: fails("Nothing was typed.") },
  });
  speak(host, "words", true);
  talk.insertNow();
  await timers.advance(300);
  assert.equal(reading.mini, false);
});

test("only the first kept words unfold the bar, not later ones; cleared words start again", async () => {
  const reading = new FakeReading({ mini: true });
  const { talk, host, timers } = await recordingTalk({
    reading,
    answers: { type_into_typing_target: fails("Nothing was typed.") },
  });
  const failedTalk = async (/** @type {string} */ words) => {
    await talk.pressTalk();
    await timers.settle();
    speak(host, words, true);
    talk.insertNow();
    await timers.advance(300);
  };
  speak(host, "first", true);
  talk.insertNow();
  await timers.advance(300);
  assert.equal(reading.unfolds, 1);
  // The user folds the bar again while the words are kept: the next failure leaves it folded.
  reading.mini = true;
  await failedTalk("second");
  assert.equal(talk.snapshot().keptWords, "First Second");
  assert.deepEqual([reading.mini, reading.unfolds], [true, 1]);
  talk.clearKeptWords();
  await failedTalk("third");
  assert.equal(talk.snapshot().keptWords, "Third");
  assert.deepEqual([reading.mini, reading.unfolds], [false, 2]);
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
