// Keeping a window inside a monitor's work area, and the window's size for its content, over
// tables of monitors and scale factors.

import assert from "node:assert/strict";
import { test } from "node:test";

import {
  clampToWorkArea,
  fitRatio,
  fittedSize,
  scaledBoxes,
  workAreasOf,
} from "../../../dist/assets/core/placement/work_area.js";
import { roundedBoxes } from "../../../dist/assets/core/placement/shape_boxes.js";

const fullHd = { x: 0, y: 0, width: 1920, height: 1040 };
// A second monitor at 4K to the right (physical pixels), taskbar at its bottom.
const right4k = { x: 1920, y: 0, width: 3840, height: 2080 };
// A monitor above the first, starting at a negative y.
const above = { x: 0, y: -1080, width: 1920, height: 1080 };

test("a window is moved into the work area it overlaps most", () => {
  /** @type {[string, {x: number, y: number, width: number, height: number}, typeof fullHd[], {x: number, y: number}][]} */
  const cases = [
    ["left of the screen", { x: -50, y: 10, width: 200, height: 100 }, [fullHd], { x: 0, y: 10 }],
    ["past the bottom right", { x: 1800, y: 1000, width: 200, height: 100 }, [fullHd], { x: 1720, y: 940 }],
    ["inside stays", { x: 300, y: 400, width: 200, height: 100 }, [fullHd], { x: 300, y: 400 }],
    ["wider than the area goes to its left edge", { x: 50, y: 10, width: 2000, height: 100 }, [fullHd], { x: 0, y: 10 }],
    ["higher than the area goes to its top", { x: 50, y: 500, width: 100, height: 1200 }, [fullHd], { x: 50, y: 0 }],
    ["no areas: unchanged", { x: -500, y: -500, width: 200, height: 100 }, [], { x: -500, y: -500 }],
    // 120 px on the first monitor, 80 px on the second: it stays on the first.
    ["across two monitors, more on the left", { x: 1800, y: 500, width: 200, height: 100 }, [fullHd, right4k], { x: 1720, y: 500 }],
    ["across two monitors, more on the right", { x: 1880, y: 500, width: 200, height: 100 }, [fullHd, right4k], { x: 1920, y: 500 }],
    ["the same across two monitors in the other order", { x: 1800, y: 500, width: 200, height: 100 }, [right4k, fullHd], { x: 1720, y: 500 }],
    // Overlapping none: the area nearest to its centre (the 4K one, 40 px away; the first 1240).
    ["on no monitor, nearest by centre", { x: 3000, y: 2150, width: 200, height: 100 }, [fullHd, right4k], { x: 3000, y: 1980 }],
    ["on no monitor, above-left of all", { x: -900, y: -2000, width: 200, height: 100 }, [fullHd, above], { x: 0, y: -1080 }],
    ["mostly on the first monitor", { x: 100, y: -30, width: 200, height: 100 }, [fullHd, above], { x: 100, y: 0 }],
    ["mostly on the monitor above", { x: 100, y: -80, width: 200, height: 100 }, [fullHd, above], { x: 100, y: -100 }],
  ];
  for (const [name, window, areas, expected] of cases) {
    assert.deepEqual(clampToWorkArea(window, areas), expected, name);
  }
});

test("work areas are read from every monitor that reports one", () => {
  const monitor = (/** @type {number} */ x, /** @type {unknown} */ scaleFactor) => ({
    name: "m",
    position: { x, y: 0 },
    size: { width: 1920, height: 1080 },
    workArea: { position: { x, y: 0 }, size: { width: 1920, height: 1040 } },
    scaleFactor,
  });
  assert.deepEqual(workAreasOf([monitor(0, 1), monitor(1920, 0), monitor(3840, null)]), [
    { x: 0, y: 0, width: 1920, height: 1040 },
    { x: 1920, y: 0, width: 1920, height: 1040 },
    { x: 3840, y: 0, width: 1920, height: 1040 },
  ]);
  const broken = { ...monitor(0, 1), workArea: { position: { x: "0", y: 0 }, size: { width: 1, height: 1 } } };
  assert.deepEqual(workAreasOf([broken, null, monitor(10, 2)]), [{ x: 10, y: 0, width: 1920, height: 1040 }]);
  assert.deepEqual(workAreasOf(null), []);
});

test("the window's logical size follows the content over scale factors, failed ones included", () => {
  const content = { width: 480.4, height: 46 };
  /** @type {[string, unknown, unknown, {width: number, height: number}][]} */
  const cases = [
    ["the page and the window agree at 1", 1, 1, { width: 481, height: 46 }],
    ["the page and the window agree at 2", 2, 2, { width: 481, height: 46 }],
    ["the page and the window agree at 1.5", 1.5, 1.5, { width: 481, height: 46 }],
    ["the page at 2 in a window at 1", 2, 1, { width: 961, height: 92 }],
    ["the page at 1 in a window at 2", 1, 2, { width: 241, height: 23 }],
    ["a zero scale factor counts one to one", 2, 0, { width: 481, height: 46 }],
    ["a negative scale factor counts one to one", 2, -1, { width: 481, height: 46 }],
    ["a failed scale factor (none) counts one to one", 2, null, { width: 481, height: 46 }],
    ["a scale factor that is no number counts one to one", 2, "2", { width: 481, height: 46 }],
    ["an infinite scale factor counts one to one", 2, Infinity, { width: 481, height: 46 }],
    ["a zero device pixel ratio counts one to one", 0, 2, { width: 481, height: 46 }],
  ];
  for (const [name, ratio, scale, expected] of cases) {
    const size = fittedSize(content, fitRatio(ratio, scale));
    assert.deepEqual(size, expected, name);
    assert.ok(Number.isFinite(size.width) && size.width > 0, name);
  }
});

test("visible boxes are scaled to whole logical pixels, grown outwards", () => {
  assert.deepEqual(scaledBoxes([{ x: 3, y: 3, width: 474.5, height: 40 }], 1), [
    { x: 3, y: 3, width: 475, height: 40 },
  ]);
  assert.deepEqual(scaledBoxes([{ x: 3.2, y: 47, width: 100, height: 20.1 }], 2), [
    { x: 6, y: 94, width: 201, height: 41 },
  ]);
  assert.deepEqual(scaledBoxes([{ x: 14, y: 14, width: 44, height: 44 }], 0.5), [
    { x: 7, y: 7, width: 22, height: 22 },
  ]);
});

test("rounded boxes leave their corners out of the shape", () => {
  const square = { x: 10, y: 20, width: 44, height: 30 };
  assert.deepEqual(roundedBoxes(square, 0), [square]);
  assert.deepEqual(roundedBoxes(square, Number.NaN), [square]);

  /** @type {[string, {x: number, y: number, width: number, height: number}, number, number][]} */
  const shapes = [
    // name, box, radius, the area the shape should cover
    ["a circle", { x: 14, y: 14, width: 44, height: 44 }, 22, Math.PI * 22 * 22],
    ["a pill (radius beyond half the height)", { x: 3, y: 3, width: 474.5, height: 40.5 }, 999, 474.5 * 40.5 - (4 - Math.PI) * 20.25 * 20.25],
    ["a box with 8 px corners", { x: 3, y: 50, width: 200, height: 60 }, 8, 200 * 60 - (4 - Math.PI) * 64],
  ];
  for (const [name, box, radius, area] of shapes) {
    const strips = roundedBoxes(box, radius);
    const covered = strips.reduce((sum, s) => sum + s.width * s.height, 0);
    assert.ok(Math.abs(covered - area) / area < 0.01, `${name}: ${covered} against ${area}`);
    const r = Math.min(radius, box.width / 2, box.height / 2);
    for (const s of strips) {
      assert.ok(s.x >= box.x - 1e-9 && s.x + s.width <= box.x + box.width + 1e-9, name);
      assert.ok(s.y >= box.y - 1e-9 && s.y + s.height <= box.y + box.height + 1e-9, name);
      // Each strip's corners lie inside the rounded outline (checked at its top-left corner's
      // nearer corner circle).
      for (const [cx, cy] of [[s.x, s.y], [s.x, s.y + s.height]]) {
        const dx = Math.max(0, box.x + r - cx);
        const dy = Math.max(0, box.y + r - cy, cy - (box.y + box.height - r));
        assert.ok(dx * dx + dy * dy <= r * r + 1.5 * r, `${name}: (${cx}, ${cy})`);
      }
    }
  }
});
