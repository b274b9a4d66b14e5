import assert from "node:assert/strict";
import { test } from "node:test";

import { FLASH_MS, createStatusFlash } from "../../../dist/assets/core/flash.js";
import { FakeScheduler } from "../support/fake_scheduler.js";

function setUp() {
  const scheduler = new FakeScheduler();
  const state = { status: "", flashing: false, flashingChanges: /** @type {boolean[]} */ ([]) };
  const flash = createStatusFlash({
    setStatus: (text) => (state.status = text),
    setFlashing: (flashing) => {
      state.flashing = flashing;
      state.flashingChanges.push(flashing);
    },
    scheduler: scheduler.asScheduler(),
  });
  return { scheduler, state, flash };
}

test("a flash sets the status, restarts the ring on the next frame and ends it 900 ms later", () => {
  const { scheduler, state, flash } = setUp();
  assert.equal(FLASH_MS, 900);
  flash.flashStatus("Still typing the last words.");
  assert.equal(state.status, "Still typing the last words.");
  assert.equal(state.flashing, false, "taken away first so the animation starts over");
  scheduler.runFrame();
  assert.equal(state.flashing, true);
  scheduler.advance(899);
  assert.equal(state.flashing, true);
  scheduler.advance(1);
  assert.equal(state.flashing, false);
});

test("a new flash restarts the 900 ms and the older frame does nothing", () => {
  const { scheduler, state, flash } = setUp();
  flash.flashStatus("first");
  scheduler.runFrame();
  scheduler.advance(500);
  flash.flashStatus("second");
  assert.equal(state.flashing, false);
  scheduler.runFrame();
  assert.equal(state.flashing, true);
  scheduler.advance(899);
  assert.equal(state.flashing, true, "the first flash's end no longer applies");
  scheduler.advance(1);
  assert.equal(state.flashing, false);
  assert.equal(state.status, "second");
});

test("two flashes within one frame show the ring once", () => {
  const { scheduler, state, flash } = setUp();
  flash.flashStatus("one");
  flash.flashStatus("two");
  state.flashingChanges.length = 0;
  scheduler.runFrame();
  assert.deepEqual(state.flashingChanges, [true]);
});

test("cancel ends a flash at once and drops its pending frame and timer", () => {
  const { scheduler, state, flash } = setUp();
  flash.flashStatus("text");
  flash.cancel();
  scheduler.runFrame();
  assert.equal(state.flashing, false);
  assert.equal(scheduler.timers.size, 0);
});

test("a flash without a text leaves the status alone", () => {
  const { scheduler, state, flash } = setUp();
  state.status = "Still typing the last words.";
  flash.flash();
  scheduler.runFrame();
  assert.equal(state.flashing, true);
  assert.equal(state.status, "Still typing the last words.");
  scheduler.advance(900);
  assert.equal(state.flashing, false);
});
