// Mini mode and the window's placement over a fake window in virtual time: folding and
// unfolding with the stored places, the placement and its three checks, remembered moves.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { MiniMode } from "../../../dist/assets/core/mini_mode.js";
import { MINI_STATE_KEY } from "../../../dist/assets/core/placement/mini_state.js";
import { FakeScheduler } from "../support/fake_scheduler.js";
import { FakeStorage } from "../support/fake_storage.js";
import { FakeWindow, settle } from "../support/fake_window.js";

/**
 * @param {object} [options]
 * @param {string} [options.stored] the stored mini state
 * @param {FakeWindow | null} [options.window]
 */
function miniMode({ stored, window = new FakeWindow() } = {}) {
  const storage = new FakeStorage(stored === undefined ? {} : { [MINI_STATE_KEY]: stored });
  const scheduler = new FakeScheduler();
  /** @type {string[]} */
  const heard = [];
  const mode = new MiniMode({
    window,
    storage,
    timers: scheduler.asScheduler(),
    onModeChange: (mini) => heard.push(mini ? "folded" : "unfolded"),
    closeSettings: () => heard.push("settings closed"),
    miniMicClick: () => heard.push("mini mic"),
  });
  const stateStored = () => JSON.parse(storage.items.get(MINI_STATE_KEY) ?? "null");
  // The tests that hand in no window never use it.
  return { mode, storage, scheduler, window: /** @type {FakeWindow} */ (window), heard, stateStored };
}

describe("folding and unfolding", () => {
  test("a double click on the bar folds it; the bar's place is kept and the mic's is new", async () => {
    const { mode, scheduler, heard, stateStored, window } = miniMode();
    window.position = { x: 300, y: 200 };
    mode.barTracker.down(0, 0);
    mode.barTracker.up();
    scheduler.advance(100);
    mode.barTracker.down(0, 0);
    mode.barTracker.up();
    await settle();
    assert.equal(mode.isMini(), true);
    assert.deepEqual(heard, ["settings closed", "folded"]);
    assert.deepEqual(stateStored(), { mini: true, barPos: { x: 300, y: 200 }, miniPos: { x: 300, y: 200 } });
  });

  test("folding goes to the microphone's stored place, unfolding stays where the microphone was", async () => {
    const { mode, stateStored, window } = miniMode({
      stored: '{"mini":false,"miniPos":{"x":50,"y":60},"barPos":{"x":10,"y":20}}',
    });
    mode.open();
    window.position = { x: 400, y: 300 };
    await mode.enterMini();
    assert.deepEqual(stateStored(), { mini: true, miniPos: { x: 50, y: 60 }, barPos: { x: 400, y: 300 } });
    assert.deepEqual(window.position, { x: 50, y: 60 });

    window.position = { x: 70, y: 80 };
    await mode.leaveMini();
    assert.deepEqual(stateStored(), { mini: false, miniPos: { x: 70, y: 80 }, barPos: { x: 70, y: 80 } });
    assert.deepEqual(window.callsOf("setPosition").at(-1), [70, 80]);
  });

  test("a minimized window keeps the stored places", async () => {
    const { mode, stateStored, window } = miniMode({
      stored: '{"mini":true,"miniPos":{"x":50,"y":60},"barPos":{"x":10,"y":20}}',
    });
    window.minimized = true;
    await mode.leaveMini();
    assert.deepEqual(stateStored(), { mini: false, miniPos: { x: 50, y: 60 }, barPos: { x: 10, y: 20 } });
    assert.deepEqual(window.callsOf("outerPosition"), []);
  });

  test("on the mini microphone a click talks 300 ms after release, a double click unfolds and talks not", async () => {
    const { mode, scheduler, heard } = miniMode({ stored: '{"mini":true}' });
    mode.micTracker.down(0, 0);
    mode.micTracker.up();
    scheduler.advance(299);
    assert.deepEqual(heard, []);
    scheduler.advance(1);
    assert.deepEqual(heard, ["mini mic"]);

    mode.micTracker.down(0, 0);
    mode.micTracker.up();
    scheduler.advance(150);
    mode.micTracker.down(0, 0);
    mode.micTracker.up();
    await settle();
    scheduler.advance(1000);
    assert.deepEqual(heard, ["mini mic", "unfolded"]);
    assert.equal(mode.isMini(), false);
  });

  test("a drag on either surface starts the window drag; a failed drag is ignored", () => {
    const { mode, window } = miniMode();
    window.failing.add("startDragging");
    mode.barTracker.down(0, 0);
    mode.barTracker.move(4, 0);
    mode.micTracker.down(0, 0);
    mode.micTracker.move(0, -4);
    assert.equal(window.callsOf("startDragging").length, 2);
  });

  test("the reading seam's leaveMini unfolds the bar", async () => {
    const { mode } = miniMode({ stored: '{"mini":true}' });
    const seam = mode.seam();
    assert.equal(seam.isMini(), true);
    seam.leaveMini();
    await settle();
    assert.equal(seam.isMini(), false);
  });

  test("an invalid stored state starts unfolded and is overwritten at the next change", async () => {
    const { mode, stateStored, window } = miniMode({ stored: '{"mini":true,"miniPos":{"x":"10","y":5}}' });
    assert.equal(mode.isMini(), false);
    window.position = { x: 1, y: 2 };
    await mode.enterMini();
    assert.deepEqual(stateStored(), { mini: true, barPos: { x: 1, y: 2 }, miniPos: { x: 1, y: 2 } });
  });

  test("outside the app the mode changes and is stored without any window", async () => {
    const { mode, stateStored, scheduler } = miniMode({ window: null });
    mode.open();
    await mode.enterMini();
    scheduler.advance(10_000);
    assert.deepEqual(stateStored(), { mini: true });
    mode.barTracker.down(0, 0);
    assert.doesNotThrow(() => mode.barTracker.move(10, 10));
  });
});

describe("placement", () => {
  test("the first placement leaves the full bar where the system put it, then checks it at 700, 2000 and 6500 ms", async () => {
    const { mode, scheduler, window } = miniMode({ stored: '{"mini":false,"barPos":{"x":10,"y":20}}' });
    window.position = { x: -50, y: 10 };
    mode.open();
    assert.deepEqual(window.callsOf("setPosition"), []);
    /** @type {number[]} */
    const checks = [];
    for (const at of [699, 700, 1999, 2000, 6499, 6500, 20_000]) {
      scheduler.advance(at - scheduler.now);
      await settle();
      checks.push(window.callsOf("availableMonitors").length);
      window.position = { x: -50, y: 10 };
    }
    assert.deepEqual(checks, [0, 1, 1, 2, 2, 3, 3]);
    assert.deepEqual(window.callsOf("setPosition"), [[0, 10], [0, 10], [0, 10]]);
  });

  test("a run that ended folded starts as the microphone at its stored place", () => {
    const { mode, window } = miniMode({ stored: '{"mini":true,"miniPos":{"x":1500,"y":900},"barPos":{"x":1,"y":2}}' });
    assert.equal(mode.isMini(), true);
    mode.open();
    assert.deepEqual(window.callsOf("setPosition"), [[1500, 900]]);
  });

  test("later placements of the full bar go to its stored place; a mode change cancels the old checks", async () => {
    const { mode, scheduler, window } = miniMode({ stored: '{"mini":true,"miniPos":{"x":5,"y":6}}' });
    mode.open();
    scheduler.advance(500);
    window.position = { x: 30, y: 40 };
    await mode.leaveMini();
    assert.deepEqual(window.callsOf("setPosition"), [[5, 6], [30, 40]]);
    // The checks of the first placement (700, 2000, 6500 from 0) are gone: three from 500 remain.
    scheduler.advance(10_000);
    await settle();
    assert.equal(window.callsOf("availableMonitors").length, 3);
  });

  test("the window goes to its place only once it has the mode's size; a newer placement or the end drops the move", async () => {
    /** @type {((value?: unknown) => void)[]} */
    const sizing = [];
    const sized = () => new Promise((resolve) => sizing.push(resolve));
    const { mode, window } = miniMode({ stored: '{"mini":true,"miniPos":{"x":1200,"y":850},"barPos":{"x":7,"y":8}}' });
    mode.open(sized);
    await settle();
    assert.deepEqual(window.callsOf("setPosition"), [], "nothing moves before the microphone's size is taken");
    sizing[0]();
    await settle();
    assert.deepEqual(window.callsOf("setPosition"), [[1200, 850]]);

    // Unfolded and folded again before the bar's size was taken: only the last place is used.
    window.position = { x: 1136, y: 850 };
    await mode.leaveMini();
    await mode.enterMini();
    sizing[1]();
    sizing[2]();
    await settle();
    assert.deepEqual(window.callsOf("setPosition"), [[1200, 850], [1136, 850]]);

    // A sizing that failed still moves the window; one that ends after the bar went does not.
    const failed = miniMode({ stored: '{"mini":true,"miniPos":{"x":1,"y":2}}' });
    failed.mode.open(() => Promise.reject(new Error("no size")));
    await settle();
    assert.deepEqual(failed.window.callsOf("setPosition"), [[1, 2]]);
    await mode.leaveMini();
    mode.dispose();
    sizing[3]();
    await settle();
    assert.deepEqual(window.callsOf("setPosition"), [[1200, 850], [1136, 850]]);
  });

  test("a check keeps the window on the monitor it overlaps most, across monitors", async () => {
    const window = new FakeWindow({
      position: { x: 1880, y: 500 },
      size: { width: 200, height: 100 },
      workAreas: [
        { x: 0, y: 0, width: 1920, height: 1040 },
        { x: 1920, y: 0, width: 3840, height: 2080 },
      ],
    });
    const { mode } = miniMode({ window });
    assert.deepEqual(await mode.placement.keepOnScreen(), { x: 1920, y: 500 });
    assert.deepEqual(window.position, { x: 1920, y: 500 });
    // Inside already: no move.
    assert.deepEqual(await mode.placement.keepOnScreen(), { x: 1920, y: 500 });
    assert.equal(window.callsOf("setPosition").length, 1);
  });

  test("a check answers none while minimized or when any query fails", async () => {
    for (const failing of ["isMinimized", "outerPosition", "outerSize", "availableMonitors", "setPosition"]) {
      const window = new FakeWindow({ position: { x: -50, y: 10 } });
      window.failing.add(failing);
      const { mode } = miniMode({ window });
      assert.equal(await mode.placement.keepOnScreen(), null, failing);
    }
    const window = new FakeWindow({ position: { x: -50, y: 10 } });
    window.minimized = true;
    const { mode } = miniMode({ window });
    assert.equal(await mode.placement.keepOnScreen(), null);
    assert.deepEqual(window.callsOf("setPosition"), []);
  });
});

describe("remembered moves", () => {
  test("500 ms after the last move the place is checked and stored for the mode shown", async () => {
    const { mode, scheduler, window, stateStored } = miniMode();
    window.position = { x: 100, y: 100 };
    mode.windowMoved();
    scheduler.advance(400);
    window.position = { x: 1850, y: 200 };
    mode.windowMoved();
    scheduler.advance(499);
    await settle();
    assert.equal(stateStored(), null);
    scheduler.advance(1);
    await settle();
    assert.deepEqual(stateStored(), { mini: false, barPos: { x: 1720, y: 200 } });

    await mode.enterMini();
    window.position = { x: 7, y: 8 };
    mode.windowMoved();
    scheduler.advance(500);
    await settle();
    assert.deepEqual(stateStored().miniPos, { x: 7, y: 8 });
    assert.deepEqual(stateStored().barPos, { x: 1720, y: 200 });
  });

  test("a move while minimized stores nothing", async () => {
    const { mode, scheduler, window, stateStored } = miniMode();
    window.minimized = true;
    mode.windowMoved();
    scheduler.advance(500);
    await settle();
    assert.equal(stateStored(), null);
  });

  test("after dispose no timer of placement is left", () => {
    const { mode, scheduler } = miniMode();
    mode.open();
    mode.windowMoved();
    mode.barTracker.down(0, 0);
    mode.barTracker.up();
    mode.dispose();
    assert.equal(scheduler.timers.size, 0);
  });
});
