import { test } from "node:test";
import assert from "node:assert/strict";

import { FakeReading } from "../support/fake_reading.js";
import { fails, makeTalk, recordingTalk, speak } from "./scripted_host.js";

test("a dictation error ends the talk without bumping the run or calling the native side", async () => {
  const { talk, host, timers, recorder } = await recordingTalk();
  const run = talk.currentRun();
  const from = host.calls.length;
  host.emit("native-speech-error", "The offline Windows speech engine stopped.");
  await timers.settle();
  assert.equal(talk.snapshot().talkState, "idle");
  assert.equal(
    talk.snapshot().statusText,
    "The offline Windows speech engine stopped. Press Talk to try again.",
  );
  assert.equal(talk.currentRun(), run);
  assert.deepEqual(host.commands(from), ["set_talk_state", "unmute_other_programs"]);
  assert.equal(recorder.events.at(-1), "cancel");
  // After it, dictation events are dropped.
  speak(host, "late", true);
  host.emit("native-speech-level", 30);
  host.emit("native-speech-notice", "late notice");
  host.emit("native-speech-error", "second error");
  assert.equal(talk.snapshot().liveText, "");
  assert.equal(talk.snapshot().micLevel, 0);
  assert.equal(
    talk.snapshot().statusText,
    "The offline Windows speech engine stopped. Press Talk to try again.",
  );
});

test("dictation events before a talk are dropped", async () => {
  const world = makeTalk();
  await world.talk.open();
  speak(world.host, "stray", true);
  world.host.emit("native-speech-level", 40);
  world.host.emit("native-speech-error", "stray error");
  await world.timers.settle();
  assert.equal(world.talk.snapshot().liveText, "");
  assert.equal(world.talk.snapshot().micLevel, 0);
  assert.equal(world.talk.snapshot().statusText, "Ready — click into a text box, then press Talk");
});

test("the microphone note: shown, flashed, cleared, and it unfolds the bar once no talk runs", async () => {
  const reading = new FakeReading({ mini: true });
  const { talk, host, timers, flashes } = await recordingTalk({ reading });
  const note = "The microphone Headset is not connected. Using the default microphone.";
  host.emit("native-speech-mic-missing", note);
  assert.equal(talk.snapshot().micNote, note);
  assert.equal(talk.snapshot().statusText, note);
  assert.equal(flashes(), 1);
  assert.equal(reading.unfolds, 0, "not during the talk");
  talk.stopEverything();
  assert.equal(reading.unfolds, 1, "once the talk ends");
  reading.mini = true;
  talk.enterState("response");
  talk.enterState("idle");
  assert.equal(reading.unfolds, 1, "once per note");
  host.emit("native-speech-mic-missing", note);
  assert.equal(reading.unfolds, 2, "a new note unfolds again");
  host.emit("native-speech-mic-missing", "");
  assert.equal(talk.snapshot().micNote, "");
  assert.equal(flashes(), 2, "an empty note does not flash");
  host.emit("native-speech-mic-missing", note);
  talk.dismissMicNote();
  assert.equal(talk.snapshot().micNote, "");
  await timers.settle();
});

test("the bar going away: not talking, others unmuted, listeners gone, the reader resumed", async () => {
  const { talk, host, timers } = await recordingTalk({
    answers: { pause_voice_reader: true, resume_voice_reader: null },
  });
  const from = host.calls.length;
  talk.dispose();
  await timers.settle();
  assert.deepEqual(host.commands(from), [
    "set_talk_state",
    "unmute_other_programs",
    "resume_voice_reader",
  ]);
  for (const handlers of host.handlers.values()) assert.equal(handlers.size, 0);
  await timers.advance(20000);
  assert.deepEqual(host.commands(from), [
    "set_talk_state",
    "unmute_other_programs",
    "resume_voice_reader",
  ]);
});

test("a listener whose registration completes after the bar went away is removed at once", async () => {
  const { talk, host } = makeTalk();
  /** @type {(() => void)[]} */
  const releases = [];
  let removed = 0;
  host.listen = (event, handler) =>
    new Promise((resolve) =>
      releases.push(() =>
        resolve(
          /** @type {any} */ (
            () => {
              removed++;
            }
          ),
        ),
      ),
    );
  talk.open();
  talk.dispose();
  for (const release of releases) release();
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(removed, releases.length);
  assert.ok(removed > 0);
});

test("outside the program a talk records with the web view's own recognition and keeps the words", async () => {
  const { talk, host, timers, recorder, webClipboard } = makeTalk({
    insideApp: false,
    answers: {
      type_into_typing_target: fails("Dictation needs the installed Windows application."),
    },
  });
  await talk.open();
  assert.equal(talk.snapshot().talkReady, false);
  await talk.pressTalk();
  await timers.settle();
  assert.equal(talk.snapshot().talkState, "recording");
  assert.equal(
    talk.snapshot().statusText,
    "Listening. There is no window to type into, so your words will be kept here, then I stop (one-shot)",
  );
  recorder.onTranscript?.("words from the browser");
  recorder.transcription = "words from the browser";
  await timers.advance(300);
  // Sound after words pushes the deadline on: the ticks within 400 ms of the sound move it to
  // 2.6 s (words alone would have ended the talk at 2.3 s).
  recorder.onActivity?.();
  await timers.advance(2100);
  assert.equal(talk.snapshot().talkState, "recording");
  assert.equal(talk.snapshot().countdownSeconds, 0.2);
  await timers.advance(300);
  assert.equal(talk.snapshot().talkState, "idle");
  assert.equal(talk.snapshot().keptWords, "Words from the browser");
  assert.deepEqual(webClipboard, ["Words from the browser"]);
  assert.deepEqual(
    host.calls.map((call) => call.name),
    ["type_into_typing_target"],
  );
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
  // The talk goes on with its words: the dictation still runs and the chunk is unchanged.
  talk.insertNow();
  await timers.advance(300);
  assert.notEqual(host.last("stop_native_dictation"), undefined);
  assert.equal(host.last("type_into_typing_target")?.args.text, "Kept ");
});
