// The silence countdown of a recording talk: its read-out, what moves its deadline, a held talk
// key, the microphone warning and the limits that stop a talk without words.

import { test } from "node:test";
import assert from "node:assert/strict";

import {
  extendDeadline,
  remainingSeconds,
} from "../../../dist/assets/core/talk/silence_countdown.js";
import { makeTalk, recordingTalk, speak, startTime } from "./scripted_host.js";

test("the time left is shown rounded up to a tenth; deadlines never move earlier", () => {
  const cases = [
    [2000, 2],
    [1210, 1.3],
    [1200, 1.2],
    [1, 0.1],
    [0, 0],
    [-500, 0],
  ];
  for (const [left, shown] of cases)
    assert.equal(remainingSeconds(5000 + left, 5000), shown, `${left} ms`);
  assert.equal(extendDeadline(9000, 5000, 2), 9000);
  assert.equal(extendDeadline(6000, 5000, 2), 7000);
});

test("the countdown read-out", async () => {
  const { talk, host, timers, views } = await recordingTalk();
  const shown = () => talk.snapshot().countdownSeconds;
  await timers.advance(1000);
  assert.equal(shown(), 2, "stays full until words come");
  speak(host, "words", true); // right after the tick at 1.0 s
  await timers.advance(300); // the ticks at 1.1, 1.2 and 1.3 s move the deadline on to 3.3 s
  assert.equal(shown(), 2);
  await timers.advance(100);
  assert.equal(shown(), 1.9);
  await timers.advance(700); // 2.1 s: 1.2 s left
  assert.equal(shown(), 1.2);
  await timers.advance(100);
  talk.extendCountdown(); // 1.1 s left
  assert.equal(shown(), 6.1);
  await timers.advance(100);
  assert.equal(shown(), 6);
  assert.equal(talk.snapshot().talkState, "recording");
  await timers.advance(6000);
  assert.equal(shown(), 0);
  assert.equal(host.last("stop_native_dictation")?.at, startTime + 8300);
  assert.ok(views.some((view) => view.countdownSeconds === 0.1));
});

test("holding a talk key keeps the countdown full and no limit applies", async () => {
  const { talk, host, timers } = makeTalk({ settings: { autoStopSeconds: 5 } });
  await talk.open();
  await timers.settle();
  host.emit("copilot-key", "pressed"); // held from here on
  await timers.advance(20000);
  assert.equal(talk.snapshot().talkState, "recording", "no words, no limit");
  speak(host, "words", true);
  await timers.advance(20000);
  assert.equal(talk.snapshot().talkState, "recording");
  assert.equal(talk.snapshot().countdownSeconds, 2);
  host.emit("copilot-key", "released");
  await timers.settle();
  assert.equal(talk.snapshot().talkState, "typing");
});

test("levels and notices while recording; levels never move the deadline", async () => {
  const noSound =
    "No microphone sound is reaching the app. Windows may be using a different microphone.";
  const cases = [
    { levels: [3], shown: 3, seen: false },
    { levels: [4], shown: 4, seen: true },
    { levels: [4, 0], shown: 0, seen: true },
  ];
  for (const { levels, shown, seen } of cases) {
    const { talk, host, timers } = await recordingTalk({ settings: { continuousListening: true } });
    for (const level of levels) host.emit("native-speech-level", level);
    assert.equal(talk.snapshot().micLevel, shown, String(levels));
    await timers.advance(3000);
    assert.equal(talk.snapshot().statusText !== noSound, seen, `sound seen after ${levels}`);
    talk.stopEverything();
  }
  /** @type {(number | undefined)[]} */
  const stoppedAt = [];
  for (const loud of [false, true]) {
    const { host, timers } = await recordingTalk();
    speak(host, "words", true);
    for (let tick = 0; tick < 40; tick++) {
      if (loud) host.emit("native-speech-level", 60);
      await timers.advance(100);
    }
    stoppedAt.push(host.last("stop_native_dictation")?.at);
  }
  assert.equal(stoppedAt[0], startTime + 2300);
  assert.equal(stoppedAt[1], stoppedAt[0], "loud levels leave the deadline alone");
  const { talk, host, timers } = await recordingTalk();
  host.emit("native-speech-notice", "Using the microphone Headset.");
  assert.equal(talk.snapshot().statusText, "Using the microphone Headset.");
  await timers.advance(1);
});

test("no microphone sound after 3 s is said once; sound in time keeps it quiet", async () => {
  for (const level of [null, 12]) {
    const { talk, host, timers } = await recordingTalk({ settings: { continuousListening: true } });
    if (level !== null) host.emit("native-speech-level", level);
    await timers.advance(2900);
    assert.notEqual(
      talk.snapshot().statusText,
      "No microphone sound is reaching the app. Windows may be using a different microphone.",
    );
    await timers.advance(100);
    assert.equal(
      talk.snapshot().statusText ===
        "No microphone sound is reaching the app. Windows may be using a different microphone.",
      level === null,
    );
    talk.stopEverything();
  }
});

test("talks without words stop by themselves", async () => {
  const cases = [
    {
      settings: {},
      after: 10100,
      status: "No words heard — stopped listening. Press Talk when ready.",
    },
    { settings: { continuousListening: true }, after: 60000, status: null },
    {
      settings: { continuousListening: true, autoStopSeconds: 30 },
      after: 30100,
      status: "Stopped after a long silence. Press Talk when ready.",
    },
    {
      settings: { autoStopSeconds: 5 },
      after: 5100,
      status: "Stopped after a long silence. Press Talk when ready.",
    },
  ];
  for (const { settings, after, status } of cases) {
    const { talk, host, timers } = await recordingTalk({ settings });
    await timers.advance(after - 100);
    assert.equal(talk.snapshot().talkState, "recording", JSON.stringify(settings));
    await timers.advance(100);
    if (status === null) {
      assert.equal(talk.snapshot().talkState, "recording");
    } else {
      assert.equal(talk.snapshot().talkState, "idle");
      assert.equal(talk.snapshot().statusText, status);
      assert.equal(host.last("stop_native_dictation")?.at, startTime + after);
    }
  }
});
