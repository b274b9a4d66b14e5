// The update window's size for its prompt.

/**
 * The window's inner size in logical pixels for a prompt of the given size in page pixels:
 * each side times the web view's device pixel ratio over the window's scale factor, rounded up.
 * Null when the scale factor is not a positive number, so that no window is sized from it.
 * @param {{width: number, height: number}} prompt
 * @param {number} devicePixelRatio
 * @param {unknown} scaleFactor
 * @returns {{width: number, height: number} | null}
 */
export function promptWindowSize(prompt, devicePixelRatio, scaleFactor) {
  if (typeof scaleFactor !== "number" || !(scaleFactor > 0) || !Number.isFinite(scaleFactor)) {
    return null;
  }
  const ratio = devicePixelRatio / scaleFactor;
  return { width: Math.ceil(prompt.width * ratio), height: Math.ceil(prompt.height * ratio) };
}
