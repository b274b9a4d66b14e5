// Presses told apart as click, double click and drag, in virtual time.

import assert from "node:assert/strict";
import { test } from "node:test";

import { PressTracker } from "../../../dist/assets/core/placement/press_tracker.js";
import { FakeScheduler } from "../support/fake_scheduler.js";

function tracked() {
  const scheduler = new FakeScheduler();
  /** @type {string[]} */
  const heard = [];
  const tracker = new PressTracker(scheduler.asScheduler(), () => ({
    onClick: () => heard.push(`click@${scheduler.now}`),
    onDoubleClick: () => heard.push(`double@${scheduler.now}`),
    onDrag: () => heard.push(`drag@${scheduler.now}`),
  }));
  return { scheduler, tracker, heard };
}

/**
 * Each step: "down x y", "move x y", "up", "cancel" or "wait ms".
 * @param {string[]} steps
 */
function run(steps) {
  const { scheduler, tracker, heard } = tracked();
  for (const step of steps) {
    const [what, a, b] = step.split(" ");
    if (what === "down") tracker.down(Number(a), Number(b));
    else if (what === "move") tracker.move(Number(a), Number(b));
    else if (what === "up") tracker.up();
    else if (what === "cancel") tracker.cancel();
    else scheduler.advance(Number(a));
  }
  scheduler.advance(10_000);
  return heard;
}

test("presses become clicks, double clicks and drags", () => {
  /** @type {[string, string[], string[]][]} */
  const cases = [
    ["a click takes effect 300 ms after its release", ["wait 50", "down 10 10", "up"], ["click@350"]],
    ["a move of 3 px is still a click", ["down 10 10", "move 13 10", "up"], ["click@300"]],
    ["a diagonal under 4 px is still a click", ["down 0 0", "move 2 2", "up"], ["click@300"]],
    ["a move of 4 px is a drag and no click", ["down 10 10", "move 10 14", "up"], ["drag@0"]],
    ["a drag is reported once per press", ["down 0 0", "move 5 0", "move 50 0", "up"], ["drag@0"]],
    [
      "a second press within 300 ms makes a double click at its release",
      ["down 0 0", "up", "wait 200", "down 0 0", "wait 80", "up"],
      ["double@280"],
    ],
    [
      "a second press after the click fired is a click of its own",
      ["down 0 0", "up", "wait 301", "down 0 0", "up"],
      ["click@300", "click@601"],
    ],
    [
      "a second press that drags is neither click nor double click",
      ["down 0 0", "up", "wait 100", "down 0 0", "move 0 9", "up"],
      ["drag@100"],
    ],
    ["a cancelled press does nothing", ["down 0 0", "cancel", "up"], []],
    ["a cancel drops a pending click", ["down 0 0", "up", "wait 100", "cancel"], []],
    ["moves and releases without a press do nothing", ["move 50 50", "up"], []],
    [
      "three quick presses: a double click, then a click",
      ["down 0 0", "up", "wait 100", "down 0 0", "up", "wait 100", "down 0 0", "up"],
      ["double@100", "click@500"],
    ],
  ];
  for (const [name, steps, expected] of cases) {
    assert.deepEqual(run(steps), expected, name);
  }
});

test("the callbacks are read at each press, so they reach the current handlers", () => {
  const scheduler = new FakeScheduler();
  let handler = "first";
  /** @type {string[]} */
  const heard = [];
  const tracker = new PressTracker(scheduler.asScheduler(), () => {
    const mine = handler;
    return { onClick: () => heard.push(mine), onDoubleClick() {}, onDrag() {} };
  });
  tracker.down(0, 0);
  tracker.up();
  handler = "second";
  scheduler.advance(300);
  assert.deepEqual(heard, ["second"]);
});
