// A selection or a dropped text loaded into the reading queue: it replaces what was read, ends a
// talk without typing its words, starts by itself and shows its source until a talk or a stop.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { speak } from "../talk/scripted_host.js";
import { readingWorld } from "./reading_support.js";

const OLD = "A reply that was on screen before.";
const REPLY = "Here is the new reply.";

describe("reading a text that is not a reply", () => {
  test("starts by itself 150 ms later with its label, and shows its cleaned text", async () => {
    const { reading, player, timers, talk, statuses } = await readingWorld({
      settings: { readRepliesAutomatically: false },
    });
    reading.readText("\u0000  Read this text aloud.\u0000 ", "Reading your selection");
    assert.equal(talk.state, "response");
    assert.equal(reading.readingSource, "Read this text aloud.");
    await timers.advance(149);
    assert.equal(statuses.at(-1), "Reading your selection");
    assert.deepEqual(player.texts(), []);
    await timers.advance(1);
    assert.deepEqual(player.texts(), ["Read this text aloud."]);
    player.finish();
    await timers.settle();
    assert.equal(talk.state, "idle");
    // The source stays until the next talk, stop or reply.
    assert.equal(reading.readingSource, "Read this text aloud.");
    talk.stopEverything();
    assert.equal(reading.readingSource, "");
  });

  test("a text with nothing to read changes nothing", async () => {
    const { reading, player, timers, talk, statuses } = await readingWorld();
    const run = talk.currentRun();
    const shown = statuses.length;
    for (const text of ["", " \n\t", "\u0000\u0000", "\u0000 \u0000"]) reading.readText(text, "Reading x");
    await timers.advance(1000);
    assert.equal(talk.state, "idle");
    assert.equal(talk.currentRun(), run);
    assert.equal(statuses.length, shown);
    assert.equal(player.stops, 0);
    assert.equal(reading.readingSource, "");
  });

  test("a talk in progress ends without typing, and the text is read", async () => {
    const { reading, player, timers, talk, host } = await readingWorld();
    talk.pressTalk();
    await timers.settle();
    assert.equal(talk.state, "recording");
    speak(host, "words that must not be typed", true);
    const from = host.calls.length;
    reading.readText("Dropped text.", "Reading the text you dropped in");
    await timers.advance(5000);
    assert.ok(host.commands(from).includes("stop_native_dictation"));
    assert.ok(!host.commands().includes("type_into_typing_target"));
    assert.deepEqual(player.texts(), ["Dropped text."]);
    assert.equal(talk.state, "response");
  });

  test("a new text replaces the one being read; the older one's steps do nothing", async () => {
    const { reading, player, timers } = await readingWorld();
    reading.readText("First text.", "Reading a.txt");
    await timers.advance(150);
    const first = player.spoken[0];
    const stops = player.stops;
    reading.readText("Second text.", "Reading b.txt");
    assert.equal(player.stops, stops + 1);
    assert.equal(reading.isReading, false);
    first.onDone();
    await timers.advance(150);
    assert.deepEqual(player.texts(), ["First text.", "Second text."]);
    assert.equal(reading.readingSource, "Second text.");
  });

  test("replies that come during it are not appended, and are read once it ends", async () => {
    const state = { recent: [OLD] };
    const answer = () => ({ busy: false, replyCount: state.recent.length, latest: "", recent: state.recent });
    const { reading, player, timers, talk } = await readingWorld({ answers: { claude_reply_state: answer } });
    await timers.advance(1000);
    // It takes over from a reply that was being read.
    reading.readReply("An earlier reply.");
    await timers.advance(30);
    reading.readText("A long selection.", "Reading your selection");
    await timers.advance(150);
    state.recent = [OLD, REPLY];
    await timers.advance(3000);
    assert.deepEqual(player.texts(), ["An earlier reply.", "A long selection."]);
    assert.equal(reading.readQueue.length, 1);
    player.finish();
    await timers.advance(3030);
    assert.deepEqual(player.texts(), ["An earlier reply.", "A long selection.", REPLY]);
    assert.equal(reading.readingSource, "");
    assert.equal(talk.state, "response");
  });
});
