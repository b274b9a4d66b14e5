// The stored mini state: what reads back, and what is refused as a whole.

import assert from "node:assert/strict";
import { test } from "node:test";

import { MINI_STATE_KEY, loadMiniState, storeMiniState } from "../../../dist/assets/core/placement/mini_state.js";
import { FakeStorage } from "../support/fake_storage.js";

test("the stored state reads back; anything invalid gives the unfolded bar without places", () => {
  /** @type {[string, string | null, unknown][]} */
  const cases = [
    ["nothing stored", null, { mini: false }],
    ["folded with both places", '{"mini":true,"miniPos":{"x":10,"y":-20},"barPos":{"x":5.5,"y":6}}', { mini: true, miniPos: { x: 10, y: -20 }, barPos: { x: 5.5, y: 6 } }],
    ["unfolded with the bar's place only", '{"mini":false,"barPos":{"x":1,"y":2}}', { mini: false, barPos: { x: 1, y: 2 } }],
    ["other fields are dropped", '{"mini":true,"extra":1,"miniPos":{"x":1,"y":2,"z":3}}', { mini: true, miniPos: { x: 1, y: 2 } }],
    ["a place whose x is text", '{"mini":true,"miniPos":{"x":"10","y":20}}', { mini: false }],
    ["a place that is null", '{"mini":true,"barPos":null}', { mini: false }],
    ["a place without y", '{"mini":true,"barPos":{"x":1}}', { mini: false }],
    ["mini that is not a boolean", '{"mini":"true"}', { mini: false }],
    ["no mini at all", '{"miniPos":{"x":1,"y":2}}', { mini: false }],
    ["not JSON", "{mini:", { mini: false }],
    ["JSON null", "null", { mini: false }],
    ["an array", "[true]", { mini: false }],
  ];
  for (const [name, text, expected] of cases) {
    const storage = new FakeStorage(text === null ? {} : { [MINI_STATE_KEY]: text });
    assert.deepEqual(loadMiniState(storage), expected, name);
  }
  // A place that is not finite cannot come from JSON text, but a number too large for a double
  // becomes Infinity.
  const huge = new FakeStorage({ [MINI_STATE_KEY]: '{"mini":true,"miniPos":{"x":1e999,"y":0}}' });
  assert.deepEqual(loadMiniState(huge), { mini: false });
});

test("storage failures leave the bar working", () => {
  const storage = new FakeStorage({ [MINI_STATE_KEY]: '{"mini":true}' });
  storage.failingReads = "all";
  assert.deepEqual(loadMiniState(storage), { mini: false });
  storage.failingWrites = "all";
  assert.doesNotThrow(() => storeMiniState(storage, { mini: true }));

  const writable = new FakeStorage();
  storeMiniState(writable, { mini: true, miniPos: { x: 3, y: 4 } });
  assert.deepEqual(loadMiniState(writable), { mini: true, miniPos: { x: 3, y: 4 } });
});
