import assert from "node:assert/strict";
import { test } from "node:test";

import { promptWindowSize } from "../../../dist/assets/core/update/prompt_fit.js";

test("the window's size is the prompt's times the pixel ratio over the scale factor, rounded up", () => {
  const prompt = { width: 380, height: 101.2 };
  assert.deepEqual(promptWindowSize(prompt, 1, 1), { width: 380, height: 102 });
  assert.deepEqual(promptWindowSize(prompt, 2, 2), { width: 380, height: 102 });
  // The page zoomed to 125 % on a screen at 100 %.
  assert.deepEqual(promptWindowSize(prompt, 1.25, 1), { width: 475, height: 127 });
});

test("a scale factor that is no positive number sizes nothing", () => {
  for (const scale of [0, -1, Number.NaN, Number.POSITIVE_INFINITY, null, "2"]) {
    assert.equal(promptWindowSize({ width: 380, height: 100 }, 2, scale), null, String(scale));
  }
});
