import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  ReplyTracker,
  collapseSpaces,
  hasWordCharacter,
  isTypedEcho,
  normalizeForEcho,
} from "../../../dist/assets/core/reading/reply_tracker.js";

/**
 * Feeds the polls in order and gives what each one returned.
 * @param {ReplyTracker} tracker
 * @param {({busy?: boolean, recent?: unknown})[]} polls
 */
const run = (tracker, polls) => polls.map((poll) => tracker.next(poll));
/** @param {string[]} recent @param {boolean} [busy] */
const poll = (recent, busy = false) => ({ busy, recent });

const OLD = "An older reply that was on screen when tracking started.";
const FIRST = "Here is the first part of a long answer about the garden.";

describe("reply tracker", () => {
  test("what is on screen at the first poll is never read; a new reply needs 2 equal polls, 3 while busy", () => {
    const tracker = new ReplyTracker();
    assert.deepEqual(
      run(tracker, [poll([OLD]), poll([OLD, "New  reply\nhere."]), poll([OLD, "New reply here."])]),
      [[], [], ["New reply here."]],
    );
    const busy = new ReplyTracker();
    assert.deepEqual(
      run(busy, [poll([OLD]), poll([OLD, "Next."], true), poll([OLD, "Next."], true), poll([OLD, "Next."], true)]),
      [[], [], [], ["Next."]],
    );
    // Read once: the same screen again gives nothing.
    assert.deepEqual(run(tracker, [poll([OLD, "New reply here."]), poll([OLD, "New reply here."])]), [[], []]);
  });

  test("a streaming reply is read once it stops changing; what it gains later is read on its own", () => {
    const tracker = new ReplyTracker();
    const grown = `${FIRST} And here is more, added later.`;
    assert.deepEqual(
      run(tracker, [
        poll([OLD]),
        poll([OLD, "Here is"], true),
        poll([OLD, "Here is the first"], true),
        poll([OLD, FIRST], true),
        poll([OLD, FIRST], true),
        poll([OLD, FIRST]),
        poll([OLD, grown]),
        poll([OLD, grown]),
        poll([OLD, `${grown} ...`]),
        poll([OLD, `${grown} ...`]),
      ]),
      [[], [], [], [], [], [FIRST], [], ["And here is more, added later."], [], []],
    );
  });

  test("a rewritten reply resumes at the first sentence after the point of difference", () => {
    const read = "The answer starts the same way. Then it says one thing. And ends here.";
    const rewritten = "The answer starts the same way. Then it says another thing. And a new ending.";
    const tracker = new ReplyTracker();
    tracker.markRead(read);
    assert.equal(tracker.unreadPart(rewritten), "And a new ending.");
    assert.equal(tracker.unreadPart("The answer starts the same way. Then it says nothing"), "");
    // Fewer than 20 shared characters: a different text.
    assert.equal(tracker.unreadPart("The answer is new. Fully."), "The answer is new. Fully.");
    // Shared 20 or more but far shorter than the read text: not a rewrite of it.
    const long = new ReplyTracker();
    long.markRead(`${"x".repeat(20)}${"y".repeat(100)}`);
    assert.equal(long.unreadPart(`${"x".repeat(20)}z. More.`), `${"x".repeat(20)}z. More.`);
    // A prefix without letters or digits after it reads nothing.
    assert.equal(tracker.unreadPart(`${read} :-)`), "");
  });

  test("a conversation of unknown texts is taken as read, and its first reply's gain is read", () => {
    const tracker = new ReplyTracker();
    const first = "A reply in another conversation that grows.";
    assert.deepEqual(
      run(tracker, [
        poll([OLD]),
        poll(["Other conversation text."]),
        poll(["Other conversation text."]),
        poll([]),
        poll([first]),
        poll([first]),
        poll([`${first} More words.`]),
        poll([`${first} More words.`]),
      ]),
      [[], [], [], [], [], [], [], ["More words."]],
    );
  });

  test("two replies settling in one poll come out together; unread ones are reported again", () => {
    const tracker = new ReplyTracker();
    assert.deepEqual(
      run(tracker, [poll([OLD]), poll([OLD, "One.", "Two."]), poll([OLD, "One.", "Two."])]),
      [[], [], ["One.", "Two."]],
    );
    tracker.unread("One.");
    tracker.unread("Two.");
    assert.deepEqual(run(tracker, [poll([OLD, "One.", "Two."]), poll([OLD, "One.", "Two."])]), [
      [],
      ["One.", "Two."],
    ]);
    // An unread tail takes its whole reply out of the read texts.
    const grown = new ReplyTracker();
    run(grown, [poll([OLD]), poll([OLD, FIRST]), poll([OLD, FIRST]), poll([OLD, `${FIRST} Tail.`])]);
    assert.deepEqual(grown.next(poll([OLD, `${FIRST} Tail.`])), ["Tail."]);
    grown.unread("Tail.");
    assert.equal(grown.seen.has(`${FIRST} Tail.`), false);
    assert.equal(grown.spokenFor.has("Tail."), false);
  });

  test("pending, empty polls and reset", () => {
    const tracker = new ReplyTracker();
    run(tracker, [poll([OLD]), poll([OLD, "A.", "B."])]);
    assert.deepEqual(tracker.pending(), ["A.", "B."]);
    // No texts: nothing changes, so the next equal poll still settles it.
    assert.deepEqual(run(tracker, [{ recent: null }, {}, poll([OLD, "A.", "B."])]), [[], [], ["A.", "B."]]);
    assert.deepEqual(tracker.pending(), []);
    tracker.reset();
    assert.equal(tracker.primed, false);
    assert.equal(tracker.seen.size, 0);
    assert.deepEqual(run(tracker, [poll([OLD, "A."]), poll([OLD, "A."])]), [[], []]);
  });

  test("text helpers and the typed echo", () => {
    assert.equal(collapseSpaces(" a \n\t b\u00A0 "), "a b");
    assert.equal(normalizeForEcho("Hello, World!  It's 5"), "hello world it s 5");
    assert.equal(hasWordCharacter("— … !"), false);
    assert.equal(hasWordCharacter("é"), true);
    const cases = [
      ["...", "", true],
      ["Hello there!", "hello there", true],
      ["Hello there, ok", "hello there", true],
      ["Hello there, okay", "hello there", false],
      ["Hello", "", false],
      ["Something else", "hello", false],
      ["Hello", "!!", false],
    ];
    for (const [reply, typed, expected] of cases) {
      assert.equal(isTypedEcho(/** @type {string} */ (reply), /** @type {string} */ (typed)), expected, `${reply} / ${typed}`);
    }
  });
});
