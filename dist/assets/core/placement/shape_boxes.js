// A drawn box with rounded corners as rectangles for the window's shape: a strip per pixel row
// through each rounded end and one rectangle between them, so the corners outside the curve are
// left out of the window.

/** @typedef {import("./work_area.js").Rectangle} Rectangle */

/**
 * @param {Rectangle} box
 * @param {number} radius the corners' radius in the same pixels (0 or less: square corners)
 * @returns {Rectangle[]}
 */
export function roundedBoxes(box, radius) {
  const r = Math.min(radius, box.width / 2, box.height / 2);
  if (!(r > 0)) return [box];
  /** @type {Rectangle[]} */
  const top = [];
  /** @type {Rectangle[]} */
  const bottom = [];
  const rows = Math.ceil(r);
  for (let i = 0; i < rows; i++) {
    const height = Math.min(1, r - i);
    // The row's middle, measured from the centre of the corners' circle.
    const dy = r - (i + height / 2);
    const inset = r - Math.sqrt(Math.max(0, r * r - dy * dy));
    const width = box.width - 2 * inset;
    top.push({ x: box.x + inset, y: box.y + i, width, height });
    bottom.unshift({ x: box.x + inset, y: box.y + box.height - i - height, width, height });
  }
  const middle = box.height - 2 * r;
  return [
    ...top,
    ...(middle > 0 ? [{ x: box.x, y: box.y + r, width: box.width, height: middle }] : []),
    ...bottom,
  ];
}
