// The window kept fitted to the content in virtual time: the set-up steps, their 21 runs, the
// size over scale factors (a zero or failed one included), the visible boxes and keep-on-top.

import assert from "node:assert/strict";
import { test } from "node:test";

import { keepOnTop } from "../../../dist/assets/core/placement/keep_on_top.js";
import { WindowFitting } from "../../../dist/assets/core/placement/window_fitting.js";
import { FakeScheduler } from "../support/fake_scheduler.js";
import { FakeWindow, settle } from "../support/fake_window.js";

/**
 * @param {object} [options]
 * @param {FakeWindow} [options.window]
 * @param {number} [options.ratio] the page's device pixel ratio
 * @param {import("../../../dist/assets/core/placement/window_fitting.js").ContentLayout | null} [options.layout]
 */
function fitting({ window = new FakeWindow(), ratio = 1, layout } = {}) {
  const scheduler = new FakeScheduler();
  const content = {
    layout: layout === undefined ? { width: 480.5, height: 46, boxes: [{ x: 3, y: 3, width: 474.5, height: 40 }] } : layout,
    alwaysOnTop: true,
  };
  const fit = new WindowFitting({
    window,
    timers: scheduler.asScheduler(),
    measure: () => content.layout,
    devicePixelRatio: () => ratio,
    alwaysOnTop: () => content.alwaysOnTop,
  });
  return { fit, scheduler, window, content };
}

test("the window is set up at once and every 300 ms, 21 times in all, then left alone", async () => {
  const { fit, scheduler, window } = fitting();
  fit.start();
  await settle();
  assert.equal(window.callsOf("setDecorations").length, 1);
  scheduler.advance(300 * 19);
  assert.equal(window.callsOf("setDecorations").length, 20);
  scheduler.advance(300);
  scheduler.advance(10_000);
  await settle();
  for (const op of ["unmaximize", "setDecorations", "setShadow", "setResizable", "setAlwaysOnTop",
    "setVisibleOnAllWorkspaces", "setSize"]) {
    assert.equal(window.callsOf(op).length, 21, op);
  }
  assert.deepEqual(window.callsOf("setDecorations")[0], [false]);
  assert.deepEqual(window.callsOf("setShadow")[0], [false]);
  assert.deepEqual(window.callsOf("setResizable")[0], [true]);
  assert.deepEqual(window.callsOf("setVisibleOnAllWorkspaces")[0], [true]);
  assert.deepEqual(window.callsOf("setSize")[0], [481, 46, true]);
  assert.equal(scheduler.timers.size, 0);
});

test("a new start stops the old run; a stop leaves no timer", () => {
  const { fit, scheduler, window } = fitting();
  fit.start();
  scheduler.advance(900);
  fit.start();
  scheduler.advance(20_000);
  assert.equal(window.callsOf("setShadow").length, 4 + 21);
  fit.start();
  fit.stop();
  assert.equal(scheduler.timers.size, 0);
});

test("each step's failure leaves the others running", async () => {
  const window = new FakeWindow();
  for (const op of ["unmaximize", "setDecorations", "setShadow", "setResizable", "scaleFactor", "setSize", "setShape"]) {
    window.failing.add(op);
  }
  const { fit } = fitting({ window });
  fit.apply();
  await settle();
  assert.deepEqual(window.callsOf("setAlwaysOnTop"), [[true]]);
  assert.deepEqual(window.callsOf("setVisibleOnAllWorkspaces"), [[true]]);
  assert.deepEqual(window.callsOf("setSize"), [[481, 46, true]]);
});

test("the size over scale factors: a zero or failed scale factor never makes an unusable size", async () => {
  /** @type {[string, number, unknown, boolean, number[]][]} */
  const cases = [
    ["GDK scale 2 with a page at 2", 2, 2, false, [481, 46, 1]],
    ["scale 1.25 with a page at 1.25", 1.25, 1.25, false, [481, 46, 1]],
    ["a page at 2 in a window at 1", 2, 1, false, [961, 92, 1]],
    ["a scale factor of 0", 2, 0, false, [481, 46, 1]],
    ["a failed scale factor", 2, 2, true, [481, 46, 1]],
  ];
  for (const [name, ratio, scale, fails, [width, height]] of cases) {
    const window = new FakeWindow({ scale });
    if (fails) window.failing.add("scaleFactor");
    const { fit } = fitting({ window, ratio });
    await fit.fit();
    assert.deepEqual(window.callsOf("setSize"), [[width, height, true]], name);
  }
});

test("nothing shown or an empty shell is not fitted", async () => {
  for (const layout of [null, { width: 0, height: 46, boxes: [] }]) {
    const { fit, window } = fitting({ layout });
    await fit.fit();
    assert.deepEqual(window.callsOf("setSize"), []);
    assert.deepEqual(window.callsOf("setShape"), []);
  }
});

test("the visible boxes go to the window when they change, in logical pixels", async () => {
  const { fit, window, content } = fitting({ ratio: 2, window: new FakeWindow({ scale: 1 }) });
  await fit.fit();
  await fit.fit();
  assert.deepEqual(window.callsOf("setShape"), [[[{ x: 6, y: 6, width: 949, height: 80 }]]]);
  content.layout = {
    width: 480.5,
    height: 100,
    boxes: [{ x: 3, y: 3, width: 474.5, height: 40 }, { x: 3, y: 47, width: 200, height: 50 }],
  };
  await fit.fit();
  assert.equal(window.callsOf("setShape").length, 2);
  assert.deepEqual(window.callsOf("setShape")[1][0], [
    { x: 6, y: 6, width: 949, height: 80 },
    { x: 6, y: 94, width: 400, height: 100 },
  ]);
});

test("a refused shape is sent again at the next fitting", async () => {
  const { fit, window } = fitting();
  window.failing.add("setShape");
  await fit.fit();
  window.failing.clear();
  await fit.fit();
  await fit.fit();
  assert.equal(window.callsOf("setShape").length, 2);
});

test("the always-on-top step follows the setting; keep-on-top also tells the native keeper", async () => {
  const { fit, window, content } = fitting();
  content.alwaysOnTop = false;
  fit.apply();
  assert.deepEqual(window.callsOf("setAlwaysOnTop"), [[false]]);

  const other = new FakeWindow();
  other.failing.add("setAlwaysOnTop");
  /** @type {unknown[]} */
  const sent = [];
  keepOnTop(other, (command, args) => {
    sent.push([command, args]);
    return Promise.reject(new Error("no keeper"));
  }, true);
  await settle();
  assert.deepEqual(sent, [["set_keep_on_top", { enabled: true }]]);
  assert.deepEqual(other.callsOf("setAlwaysOnTop"), [[true]]);
});
