import { test } from "node:test";
import assert from "node:assert/strict";

import { FakeReading } from "../support/fake_reading.js";
import { deferred, fails, makeTalk, recordingTalk, speak } from "./scripted_host.js";

test("continuous listening types a chunk after every pause and keeps the others muted", async () => {
  const { talk, host, timers, statuses } = await recordingTalk({
    settings: { continuousListening: true },
  });
  assert.equal(
    talk.snapshot().statusText,
    'Listening — pause to insert into "Untitled - Notepad"; keeps going until ■ Stop',
  );
  host.emit("native-speech-level", 20);
  const from = host.calls.length;
  const shown = statuses.length;
  speak(host, "first chunk", true);
  await timers.advance(2500);
  speak(host, "second chunk", true);
  await timers.advance(2500);
  assert.deepEqual(host.commands(from), [
    "recent_claude_texts",
    "type_into_typing_target",
    "recent_claude_texts",
    "type_into_typing_target",
  ]);
  assert.deepEqual(
    host.calls
      .filter((call) => call.name === "type_into_typing_target")
      .map((call) => call.args.text),
    ["First chunk ", "Second chunk "],
  );
  assert.equal(talk.snapshot().talkState, "recording");
  assert.deepEqual(statuses.slice(shown), ["Inserted — keep talking, or press ■ to stop."]);
  assert.equal(talk.typing.lastTyped, "Second chunk ");
  // Without words a continuous talk runs on.
  await timers.advance(30000);
  assert.equal(talk.snapshot().talkState, "recording");
  talk.stopEverything();
  await timers.settle();
  assert.deepEqual(host.commands(from).slice(-3), [
    "stop_native_dictation",
    "set_talk_state",
    "unmute_other_programs",
  ]);
});

test("a chunk that only repeats the voice reader, and a chunk that cannot be typed", async () => {
  const reply =
    "The garden behind the old mill grows lavender and rosemary every summer. Visitors often walk along the river path before the morning market opens downtown.";
  const { talk, host, timers } = await recordingTalk({
    settings: { continuousListening: true },
    answers: { recent_claude_texts: [reply] },
  });
  speak(host, reply, true);
  await timers.advance(2500);
  assert.equal(
    talk.snapshot().statusText,
    "Only the voice reader was heard, so nothing was typed. Keep talking.",
  );
  host.answers.type_into_typing_target = fails("Another window took the focus. Nothing was typed.");
  speak(host, "my own words", true);
  await timers.advance(2500);
  assert.equal(talk.snapshot().keptWords, "My own words");
  assert.equal(talk.snapshot().talkState, "recording");
  assert.equal(
    talk.snapshot().statusText,
    'Your words could not be put into "Untitled - Notepad". Another window took the focus. They are kept here, and on the clipboard, so Ctrl+V pastes them.',
  );
  assert.equal(
    host.pressLines().some((line) => line.startsWith("finish failed")),
    false,
  );
});

test("Insert now with an interim phrase waits for its final result", async () => {
  const { talk, host, timers } = await recordingTalk({ settings: { continuousListening: true } });
  speak(host, "Hello.", true);
  speak(host, "how are", false);
  talk.insertNow();
  assert.equal(talk.snapshot().statusText, "Finishing the last words…");
  await timers.advance(1000);
  assert.equal(host.last("type_into_typing_target"), undefined);
  speak(host, "how are you", true);
  await timers.settle();
  assert.equal(host.last("type_into_typing_target")?.args.text, "Hello. how are you ");
});

test("without the final result the interim text goes in after 3 s and is stripped from what follows", async () => {
  const { talk, host, timers } = await recordingTalk({ settings: { continuousListening: true } });
  speak(host, "hello there", false);
  talk.insertNow();
  await timers.advance(2900);
  talk.insertNow(); // the countdown keeps calling; the wait goes on unchanged
  assert.equal(host.last("type_into_typing_target"), undefined);
  await timers.advance(100);
  assert.equal(host.last("type_into_typing_target")?.args.text, "Hello there ");
  speak(host, "Hello there, how are you", true);
  await timers.advance(2500);
  assert.equal(host.last("type_into_typing_target")?.args.text, "How are you ");
});

test("switching continuous listening off during a talk: the next pause finishes it", async () => {
  const { talk, host, timers, settings } = await recordingTalk({
    settings: { continuousListening: true },
  });
  talk.toggleContinuous();
  assert.equal(settings.continuousListening, false);
  assert.equal(
    talk.snapshot().statusText,
    "Continuous listening OFF — one go: the words go in, then I stop listening.",
  );
  speak(host, "last words", true);
  await timers.advance(3000);
  assert.equal(talk.snapshot().talkState, "idle");
  assert.equal(host.last("type_into_typing_target")?.args.text, "Last words ");
  talk.toggleContinuous();
  assert.equal(settings.continuousListening, true);
  assert.equal(
    talk.snapshot().statusText,
    "Continuous listening ON — after each pause the words go in and I keep listening until ■.",
  );
});

test("words that come while a chunk is typed belong to the next chunk", async () => {
  const typing = deferred();
  const { talk, host, timers } = await recordingTalk({ settings: { continuousListening: true } });
  host.answers.type_into_typing_target = () => typing.promise;
  speak(host, "one", true);
  talk.insertNow();
  await timers.settle();
  speak(host, "two", true);
  talk.insertNow(); // busy: nothing happens
  typing.resolve(null);
  await timers.settle();
  host.answers.type_into_typing_target = null;
  talk.insertNow();
  await timers.settle();
  assert.deepEqual(
    host.calls
      .filter((call) => call.name === "type_into_typing_target")
      .map((call) => call.args.text),
    ["One ", "Two "],
  );
});

test("■ in every state", async () => {
  const cases = ["idle", "starting", "recording", "typing", "response"];
  for (const state of cases) {
    const world = await recordingTalk();
    const { talk, host, timers } = world;
    const start = deferred();
    const typing = deferred();
    if (state === "idle" || state === "response") {
      talk.stopEverything();
      await timers.settle();
      if (state === "response") talk.enterState("response");
    } else if (state === "starting") {
      talk.stopEverything();
      host.answers.start_native_dictation = () => start.promise;
      talk.pressTalk();
    } else if (state === "typing") {
      host.answers.type_into_typing_target = () => typing.promise;
      speak(host, "words in flight", true);
      talk.insertNow();
      await timers.advance(300);
    }
    await timers.settle();
    assert.equal(talk.snapshot().talkState, state);
    const from = host.calls.length;
    talk.stopEverything();
    await timers.settle();
    assert.equal(talk.snapshot().talkState, "idle", state);
    assert.equal(talk.snapshot().statusText, "Stopped. Press Talk when you are ready.", state);
    assert.equal(talk.snapshot().liveText, "", state);
    host.emit("native-speech-level", 30); // the dictation's events are no longer taken
    assert.equal(talk.snapshot().micLevel, 0, state);
    const effects = {
      idle: ["stop_native_dictation"],
      starting: ["stop_native_dictation", "set_talk_state"],
      recording: ["stop_native_dictation", "set_talk_state", "unmute_other_programs"],
      typing: ["stop_native_dictation", "set_talk_state"],
      response: ["stop_native_dictation"],
    };
    assert.deepEqual(host.commands(from), effects[/** @type {keyof typeof effects} */ (state)], state);
    if (state === "starting") {
      // The start answers after the stop: the dictation is stopped again, no recording begins.
      start.resolve(null);
      await timers.settle();
      assert.equal(talk.snapshot().talkState, "idle");
      assert.deepEqual(host.commands(from).slice(-1), ["stop_native_dictation"]);
      assert.equal(host.pressLines().at(-1), "start done, state idle");
    }
    if (state === "typing") {
      // The typing still completes and says so.
      typing.resolve(null);
      await timers.settle();
      assert.equal(
        talk.snapshot().statusText,
        'Typed into "Untitled - Notepad". Press Talk for more.',
      );
      assert.equal(talk.snapshot().talkState, "idle");
    }
  }
});

test("the sibling voice reader is resumed once for every pause it confirmed", async () => {
  const cases = [
    { name: "confirmed in time", answer: true, delay: 0, resumes: 1 },
    { name: "refused", answer: false, delay: 0, resumes: 0 },
    { name: "confirmed after the talk ended", answer: true, delay: 60000, resumes: 1 },
  ];
  for (const { name, answer, delay, resumes } of cases) {
    const pause = deferred();
    const world = await recordingTalk({
      answers: { pause_voice_reader: () => pause.promise, resume_voice_reader: null },
    });
    const { talk, host, timers } = world;
    if (delay === 0) pause.resolve(answer);
    speak(host, "words", true);
    talk.insertNow();
    await timers.advance(1000);
    assert.equal(talk.snapshot().talkState, "idle", name);
    if (delay !== 0) {
      assert.equal(host.commands().includes("resume_voice_reader"), false, name);
      pause.resolve(answer);
      await timers.settle();
    }
    assert.equal(
      host.commands().filter((command) => command === "resume_voice_reader").length,
      resumes,
      name,
    );
    const order = host
      .commands()
      .filter((command) => command === "set_talk_state" || command === "resume_voice_reader");
    if (delay === 0 && resumes === 1)
      assert.deepEqual(order.slice(-2), ["set_talk_state", "resume_voice_reader"], name);
  }
});

test("the reading queue's texts become echo references and the reading stops when Talk is pressed", async () => {
  const reply =
    "The garden behind the old mill grows lavender and rosemary every summer. Visitors often walk along the river path before the morning market opens downtown.";
  const reading = new FakeReading({ queue: [reply] });
  const { talk, host, timers } = makeTalk({ reading });
  await talk.open();
  await timers.settle();
  talk.enterState("response"); // a reply is being read
  await timers.settle();
  await talk.pressTalk();
  await timers.settle();
  assert.equal(talk.snapshot().talkState, "recording");
  assert.equal(host.pressLines()[0], "press starts the mic, state response");
  assert.deepEqual(reading.events, ["stop speech", "empty queue", "clear source"]);
  assert.deepEqual(reading.queue, []);
  speak(host, reply, true);
  talk.insertNow();
  await timers.advance(300);
  assert.equal(
    talk.snapshot().statusText,
    "Only the voice reader was heard, so nothing was typed. Press Talk to try again.",
  );
});

test("a reading that takes over ends the talk without typing", async () => {
  const { talk, host, timers } = await recordingTalk();
  speak(host, "never typed", true);
  const run = talk.readingTakesOver();
  assert.equal(run, talk.currentRun());
  talk.enterState("response");
  await timers.advance(5000);
  assert.equal(host.last("type_into_typing_target"), undefined);
  assert.equal(host.last("stop_native_dictation") !== undefined, true);
  assert.equal(talk.snapshot().talkState, "response");
  speak(host, "dropped", true);
  assert.equal(talk.snapshot().liveText, "never typed");
});
