import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { readingWorld } from "./reading_support.js";

const OLD = "A reply that was on screen before.";
const REPLY = "Here is the new reply. It has two sentences.";

/** A claude_reply_state answer that the test changes between polls. */
function screen(/** @type {string[]} */ recent, busy = false) {
  const state = { recent, busy };
  return { state, answer: () => ({ busy: state.busy, replyCount: state.recent.length, latest: "", recent: state.recent }) };
}

describe("reply reading", () => {
  test("a new reply is read once stable, part by part, then the bar is idle again", async () => {
    const { state, answer } = screen([OLD]);
    const world = await readingWorld({ answers: { claude_reply_state: answer } });
    const { reading, player, timers, talk, statuses, readingViews } = world;
    await timers.advance(1000);
    state.recent = [OLD, REPLY];
    await timers.advance(1000);
    assert.equal(talk.state, "idle");
    assert.deepEqual(player.prefetched, [REPLY]);
    await timers.advance(1000);
    assert.equal(talk.state, "response");
    await timers.advance(30);
    assert.deepEqual(player.texts(), [REPLY]);
    assert.equal(player.spoken[0].gapMs, 0);
    assert.equal(reading.isReading, true);
    assert.ok(statuses.includes("Reading part 1 of 1"));
    player.finish();
    await timers.settle();
    assert.equal(talk.state, "idle");
    assert.equal(talk.snapshot().statusText, "Finished reading — press Talk when ready");
    assert.deepEqual(readingViews, [true, false]);
    // The same screen is not read again.
    await timers.advance(5000);
    assert.equal(player.spoken.length, 1);
  });

  test("a reply that comes while one is read is appended, and the count grows at the next chunk", async () => {
    const long = Array.from({ length: 12 }, (_, i) => `Sentence number ${i} of the long reply is here.`).join(" ");
    const { state, answer } = screen([OLD]);
    const { player, timers, statuses } = await readingWorld({
      answers: { claude_reply_state: answer },
      settings: { paragraphPauseMs: -5 },
    });
    await timers.advance(1000);
    state.recent = [OLD, long];
    await timers.advance(2030);
    const parts = statuses.filter((s) => s.startsWith("Reading part"));
    assert.equal(parts.length, 1);
    const total = Number(/of (\d+)/.exec(parts[0])?.[1]);
    assert.ok(total >= 2);
    assert.equal(player.spoken[0].gapMs, 0, "a negative pause counts as none");
    state.recent = [OLD, long, "A second reply."];
    await timers.advance(2000);
    player.finish();
    await timers.settle();
    assert.equal(statuses[statuses.length - 1], `Reading part 2 of ${total + 1}`);
    assert.ok(player.prefetched.includes("A second reply."));
  });

  test("the typed echo is not read; with automatic reading off ▶ starts the reply", async () => {
    const { state, answer } = screen([OLD]);
    const world = await readingWorld({
      answers: { claude_reply_state: answer },
      settings: { readRepliesAutomatically: false },
    });
    const { reading, player, timers, talk } = world;
    talk.typing.lastTyped = "What is the weather";
    await timers.advance(1000);
    state.recent = [OLD, "What is the weather?!"];
    await timers.advance(3000);
    assert.equal(talk.state, "idle");
    state.recent = [OLD, "What is the weather?!", REPLY];
    await timers.advance(2000);
    assert.equal(talk.state, "response");
    assert.equal(talk.snapshot().statusText, "Reply ready — press ▶ to hear it");
    assert.equal(player.spoken.length, 0);
    reading.togglePlay();
    assert.deepEqual(player.texts(), [REPLY]);
    reading.togglePlay();
    assert.equal(talk.snapshot().statusText, "Reading paused");
    assert.equal(reading.isReading, false);
    reading.togglePlay();
    assert.equal(talk.snapshot().statusText, "Reading continued");
    assert.equal(reading.isReading, true);
    // A failure of the web view's voice stops the reading; ▶ speaks that chunk again.
    player.spoken[0].onStop();
    assert.equal(talk.snapshot().statusText, "Speech stopped. Press ▶ to continue, or Talk.");
    assert.equal(talk.state, "response");
    reading.togglePlay();
    assert.deepEqual(player.texts(), [REPLY, REPLY]);
  });

  test("listen after reading presses Talk 650 ms after the end, unless a stop came first", async () => {
    for (const stopFirst of [false, true]) {
      const { state, answer } = screen([OLD]);
      const { player, timers, talk, host } = await readingWorld({
        answers: { claude_reply_state: answer },
        settings: { listenAfterReading: true },
      });
      await timers.advance(1000);
      state.recent = [OLD, REPLY];
      await timers.advance(2030);
      player.finish();
      await timers.settle();
      assert.equal(talk.snapshot().statusText, "Finished reading — listening again…");
      if (stopFirst) talk.stopEverything();
      await timers.advance(649);
      assert.equal(host.last("capture_typing_target"), undefined);
      await timers.advance(1);
      assert.equal(host.last("capture_typing_target") !== undefined, !stopFirst, `stop first: ${stopFirst}`);
    }
  });

  test("the fifth failure in a row shows once; the program without the command keeps polling", async () => {
    let calls = 0;
    let failing = true;
    const { timers, talk, statuses } = await readingWorld({
      answers: {
        claude_reply_state: () => {
          calls++;
          if (failing) throw "Command claude_reply_state not found";
          return { busy: false, recent: [] };
        },
      },
    });
    const shown = () => statuses.filter((s) => s === "Auto-read: the Claude desktop app isn't open (or can't be read).").length;
    await timers.advance(4000);
    assert.equal(shown(), 0);
    failing = false;
    await timers.advance(1000);
    failing = true;
    await timers.advance(4000);
    assert.equal(shown(), 0);
    await timers.advance(1000);
    assert.equal(shown(), 1);
    assert.equal(talk.snapshot().statusText, "Auto-read: the Claude desktop app isn't open (or can't be read).");
    await timers.advance(3000);
    assert.equal(shown(), 1);
    assert.equal(calls, 13);
  });

  test("no poll while talking, at most one in flight, and none once the setting is off", async () => {
    /** @type {((value: unknown) => void)[]} */
    const held = [];
    const world = await readingWorld({
      answers: { claude_reply_state: () => new Promise((resolve) => held.push(resolve)) },
    });
    const { reading, timers, talk, settings, host } = world;
    const polls = () => host.calls.filter((c) => c.name === "claude_reply_state").length;
    await timers.advance(3000);
    assert.equal(polls(), 1);
    held.shift()?.({ recent: [OLD] });
    await timers.advance(1000);
    assert.equal(polls(), 2);
    // A talk starts (it asks for the reply state itself, once); the poll waits.
    held.shift()?.({ recent: [OLD] });
    talk.pressTalk();
    await timers.settle();
    const atTalk = polls();
    await timers.advance(3000);
    assert.equal(polls(), atTalk);
    talk.stopEverything();
    settings.readClaudeReplies = false;
    reading.settingsChanged();
    await timers.advance(3000);
    assert.equal(polls(), atTalk);
  });

  test("a reply read while a selection is read comes after it; a talk hands the queue to the echo filter", async () => {
    const { state, answer } = screen([OLD]);
    const { reading, player, timers, talk } = await readingWorld({ answers: { claude_reply_state: answer } });
    await timers.advance(1000);
    // A reading that is not a reply is loaded (as reading a selection does).
    talk.enterState("response");
    reading.readingReply = false;
    reading.readQueue = [{ kind: "text", spokenText: "Selected text." }];
    state.recent = [OLD, REPLY];
    await timers.advance(2000);
    assert.equal(player.spoken.length, 0);
    assert.equal(talk.state, "response");
    // The selection's reading ends: the reply is found again and read.
    talk.enterState("idle");
    await timers.advance(2030);
    assert.deepEqual(player.texts(), [REPLY]);
    // Talk: what is queued becomes an echo reference, the queue empties and speech stops.
    const stops = player.stops;
    talk.pressTalk();
    await timers.settle();
    assert.ok(talk.start.readerTexts.includes(REPLY));
    assert.deepEqual(reading.readQueue, []);
    assert.ok(player.stops > stops);
    assert.equal(reading.isReading, false);
  });
});
