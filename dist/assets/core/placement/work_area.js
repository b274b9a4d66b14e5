// Where a window may be: the work areas of the monitors, the nearest one to a window, and the
// window's size in logical pixels for a content size on the page.

/** @typedef {{x: number, y: number, width: number, height: number}} Rectangle */
/** @typedef {import("../../host/window_ops.js").Monitor} Monitor */

/** @param {unknown} value */
const finite = (value) => typeof value === "number" && Number.isFinite(value);

/**
 * The work area of every monitor that reports one (physical pixels).
 * @param {unknown} monitors the shell's list of monitors
 * @returns {Rectangle[]}
 */
export function workAreasOf(monitors) {
  if (!Array.isArray(monitors)) return [];
  /** @type {Rectangle[]} */
  const areas = [];
  for (const monitor of monitors) {
    const area = /** @type {Partial<Monitor> | null} */ (monitor)?.workArea;
    const x = area?.position?.x;
    const y = area?.position?.y;
    const width = area?.size?.width;
    const height = area?.size?.height;
    if (finite(x) && finite(y) && finite(width) && finite(height)) {
      areas.push({
        x: /** @type {number} */ (x),
        y: /** @type {number} */ (y),
        width: /** @type {number} */ (width),
        height: /** @type {number} */ (height),
      });
    }
  }
  return areas;
}

/**
 * @param {Rectangle} a
 * @param {Rectangle} b
 * @returns {number} the area of their intersection, 0 when they do not overlap
 */
function overlapArea(a, b) {
  const width = Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x);
  const height = Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

/**
 * @param {number} px
 * @param {number} py
 * @param {Rectangle} area
 * @returns {number} the distance from the point to the nearest point of the area
 */
function distanceTo(px, py, area) {
  const dx = Math.max(area.x - px, 0, px - (area.x + area.width));
  const dy = Math.max(area.y - py, 0, py - (area.y + area.height));
  return Math.hypot(dx, dy);
}

/**
 * The window's position moved into the work area it overlaps most (ties: the one nearest to its
 * centre); a window wider or higher than that area goes to its left or top edge.
 * @param {Rectangle} window
 * @param {Rectangle[]} areas
 * @returns {{x: number, y: number}}
 */
export function clampToWorkArea(window, areas) {
  if (areas.length === 0) return { x: window.x, y: window.y };
  const centreX = window.x + window.width / 2;
  const centreY = window.y + window.height / 2;
  let best = areas[0];
  let bestOverlap = -1;
  let bestDistance = Infinity;
  for (const area of areas) {
    const overlap = overlapArea(window, area);
    const distance = distanceTo(centreX, centreY, area);
    if (overlap > bestOverlap || (overlap === bestOverlap && distance < bestDistance)) {
      best = area;
      bestOverlap = overlap;
      bestDistance = distance;
    }
  }
  return {
    x: Math.min(Math.max(window.x, best.x), best.x + Math.max(0, best.width - window.width)),
    y: Math.min(Math.max(window.y, best.y), best.y + Math.max(0, best.height - window.height)),
  };
}

/**
 * Logical window pixels per page pixel: the page's device pixel ratio over the window's scale
 * factor. A scale factor (or ratio) that is zero, negative, not a number or missing (its query
 * failed) would size the window to infinity or nothing; the page then counts one to one, which
 * is right wherever the two agree.
 * @param {unknown} devicePixelRatio
 * @param {unknown} scaleFactor
 */
export function fitRatio(devicePixelRatio, scaleFactor) {
  const usable = (/** @type {unknown} */ value) => finite(value) && /** @type {number} */ (value) > 0;
  if (!usable(devicePixelRatio) || !usable(scaleFactor)) return 1;
  return /** @type {number} */ (devicePixelRatio) / /** @type {number} */ (scaleFactor);
}

/**
 * The window's inner size in logical pixels for content of that size on the page.
 * @param {{width: number, height: number}} content page pixels
 * @param {number} ratio
 * @returns {{width: number, height: number}}
 */
export function fittedSize(content, ratio) {
  return {
    width: Math.max(1, Math.ceil(content.width * ratio)),
    height: Math.max(1, Math.ceil(content.height * ratio)),
  };
}

/**
 * Page boxes in logical window pixels, grown outwards to whole pixels.
 * @param {Rectangle[]} boxes
 * @param {number} ratio
 * @returns {Rectangle[]}
 */
export function scaledBoxes(boxes, ratio) {
  return boxes.map((box) => {
    const x = Math.floor(box.x * ratio);
    const y = Math.floor(box.y * ratio);
    return {
      x,
      y,
      width: Math.ceil((box.x + box.width) * ratio) - x,
      height: Math.ceil((box.y + box.height) * ratio) - y,
    };
  });
}
