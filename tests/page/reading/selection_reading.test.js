// Reading the highlighted selection on a fake clock: the marker on the clipboard, the copy key,
// the wait for the copy, the user's clipboard text put back, and what the bar shows.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { GENERIC_ERROR_TEXT, errorText } from "../../../dist/assets/core/errors.js";
import { SelectionReading, selectionMarker } from "../../../dist/assets/core/reading/selection_reading.js";
import { FakeTimers, startTime } from "../talk/scripted_host.js";

const NOTHING = "Nothing selected — highlight some text, then press Read (or drag it onto the bar).";

/**
 * The shell's clipboard and the program in front: the copy key puts `selection` on the
 * clipboard `copyDelay` ms later (nothing when it is null).
 * @param {object} [options]
 * @param {string | null} [options.text] the clipboard's text at the start; null for no text
 * @param {string | null} [options.selection]
 * @param {number} [options.copyDelay]
 */
function desktop({ text = "the user's text", selection = null, copyDelay = 100 } = {}) {
  const timers = new FakeTimers(startTime);
  const world = {
    timers,
    /** @type {string | null} */
    text,
    /** @type {string[]} every text written, in order */
    writes: [],
    reads: 0,
    failReads: false,
    /** @type {(text: string) => boolean} which writes fail */
    failWrite: (/** @type {string} */ _text) => false,
    copyKeys: 0,
    /** @type {string[]} */
    events: [],
  };
  const clipboard = {
    readText: async () => {
      world.reads++;
      if (world.failReads) throw new Error("The clipboard is busy.");
      return world.text;
    },
    writeText: async (/** @type {string} */ written) => {
      if (world.failWrite(written)) throw new Error("The clipboard is busy.");
      world.writes.push(written);
      world.text = written;
    },
  };
  const reading = new SelectionReading({
    clipboard: async () => clipboard,
    invoke: async (command) => {
      world.events.push(command);
      if (command !== "send_copy_hotkey") throw new Error(`unexpected ${command}`);
      world.copyKeys++;
      if (selection !== null) timers.api().setTimeout(() => (world.text = selection), copyDelay);
    },
    clock: { now: () => timers.now() },
    timers: timers.api(),
    random: () => 0.123456789,
    readText: (text, label) => world.events.push(`read ${label}: ${text}`),
    setStatus: (status) => world.events.push(`status ${status}`),
    errorText,
  });
  return { world, reading, clipboard };
}

const marker = selectionMarker(startTime, 0.123456789);

describe("reading the selection", () => {
  test("the marker: NULs around QM-, the time and base-36 digits of a random fraction", () => {
    assert.match(marker, /^\u0000QM-1736154000000-[0-9a-z]{8,14}\u0000$/);
    assert.equal(marker, `\u0000QM-${startTime}-${(0.123456789).toString(36).slice(2)}\u0000`);
    assert.notEqual(selectionMarker(startTime, 0.5), selectionMarker(startTime, 0.25));
  });

  test("the copied selection is read and the user's text is put back", async () => {
    const { world, reading } = desktop({ selection: "Highlighted words.", copyDelay: 130 });
    const done = reading.read();
    await world.timers.advance(2000);
    await done;
    assert.deepEqual(world.writes, [marker, "the user's text"]);
    assert.deepEqual(world.events, ["send_copy_hotkey", "read Reading your selection: Highlighted words."]);
    // One read to save the text, then one every 60 ms until the copy shows at 180 ms.
    assert.equal(world.reads, 1 + 3);
    assert.equal(world.text, "the user's text");
  });

  test("with nothing copied within 900 ms the bar says so and the clipboard is as it was", async () => {
    /** @type {[string, Parameters<typeof desktop>[0], string][]} */
    const table = [
      ["no copy at all", {}, "the user's text"],
      ["a blank copy", { selection: " \n\t" }, "the user's text"],
      ["the copy comes too late", { selection: "late", copyDelay: 950 }, "the user's text"],
      ["a clipboard without text is left with the empty text", { text: null }, ""],
    ];
    for (const [what, options, after] of table) {
      const { world, reading } = desktop(options);
      const done = reading.read();
      await world.timers.advance(899);
      assert.deepEqual(world.events, ["send_copy_hotkey"], what);
      await world.timers.advance(1);
      await done;
      assert.deepEqual(world.events, ["send_copy_hotkey", `status ${NOTHING}`], what);
      assert.equal(world.reads, 1 + 15, what);
      assert.equal(world.text, after, what);
    }
  });

  test("failed reads count as the marker; a failed first read saves the empty text", async () => {
    const { world, reading } = desktop({ selection: "Copied.", copyDelay: 300 });
    world.failReads = true;
    const done = reading.read();
    await world.timers.advance(400);
    assert.deepEqual(world.events, ["send_copy_hotkey"]);
    world.failReads = false;
    await world.timers.advance(100);
    await done;
    assert.deepEqual(world.events, ["send_copy_hotkey", "read Reading your selection: Copied."]);
    assert.deepEqual(world.writes, [marker, ""]);
  });

  test("failures of the copy key and of putting the text back are ignored", async () => {
    const { world, reading } = desktop({ selection: "Still read." });
    world.failWrite = (text) => text === "the user's text";
    const done = reading.read();
    await world.timers.advance(1000);
    await done;
    assert.deepEqual(world.events, ["send_copy_hotkey", "read Reading your selection: Still read."]);

    let held = "saved";
    const refused = new SelectionReading({
      clipboard: async () => ({
        readText: async () => held,
        writeText: async (text) => {
          held = text;
        },
      }),
      invoke: () => Promise.reject(new Error("No window to copy from.")),
      clock: { now: () => world.timers.now() },
      timers: world.timers.api(),
      readText: () => assert.fail("nothing was copied"),
      setStatus: (status) => world.events.push(`status ${status}`),
      errorText,
    });
    const ended = refused.read();
    await world.timers.advance(1000);
    await ended;
    assert.equal(world.events.at(-1), `status ${NOTHING}`);
    assert.equal(held, "saved");
  });

  test("a clipboard that cannot be had shows the failure's text", async () => {
    const timers = new FakeTimers(startTime);
    /** @type {string[]} */
    const statuses = [];
    for (const failure of [new Error("The clipboard is not available."), 42]) {
      const reading = new SelectionReading({
        clipboard: () => Promise.reject(failure),
        invoke: async () => null,
        clock: { now: () => timers.now() },
        timers: timers.api(),
        readText: () => assert.fail("nothing to read"),
        setStatus: (status) => statuses.push(status),
        errorText,
      });
      await reading.read();
    }
    assert.deepEqual(statuses, ["The clipboard is not available.", GENERIC_ERROR_TEXT]);
  });

  test("when the marker cannot be written, nothing is copied and the old text is not read", async () => {
    const { world, reading } = desktop({ selection: "never copied" });
    world.failWrite = (text) => text === marker;
    const done = reading.read();
    await world.timers.advance(1000);
    await done;
    assert.deepEqual(world.events, [`status ${NOTHING}`]);
    assert.equal(world.copyKeys, 0);
    assert.equal(world.text, "the user's text");
  });

  test("a second Read while one runs is ignored; the user's text is not lost or read", async () => {
    const { world, reading } = desktop();
    const first = reading.read();
    await world.timers.advance(300);
    const second = reading.read();
    await world.timers.advance(1000);
    await Promise.all([first, second]);
    assert.deepEqual(world.events, ["send_copy_hotkey", `status ${NOTHING}`]);
    assert.deepEqual(world.writes, [marker, "the user's text"]);
    assert.equal(world.text, "the user's text");
    // Once it has ended, Read works again.
    const third = reading.read();
    await world.timers.advance(1000);
    await third;
    assert.equal(world.copyKeys, 2);
  });
});
