// Whether the bar is folded into the mini microphone and where the bar and the microphone were
// last put, kept in local storage across runs.

export const MINI_STATE_KEY = "quillomead-mini-state";

/** @typedef {{x: number, y: number}} Position a window's outer top-left corner, physical pixels */
/**
 * @typedef {object} MiniState
 * @property {boolean} mini the bar is folded into the mini microphone
 * @property {Position} [miniPos] the mini microphone's last window position
 * @property {Position} [barPos] the full bar's last window position
 */

/** @param {unknown} value @returns {value is Position} */
export function isPosition(value) {
  if (typeof value !== "object" || value === null) return false;
  const { x, y } = /** @type {Record<string, unknown>} */ (value);
  return typeof x === "number" && Number.isFinite(x) && typeof y === "number" && Number.isFinite(y);
}

/**
 * The stored state; anything unreadable or invalid gives {mini: false} without positions.
 * @param {{getItem: (key: string) => string | null}} storage
 * @returns {MiniState}
 */
export function loadMiniState(storage) {
  try {
    const text = storage.getItem(MINI_STATE_KEY);
    if (text === null) return { mini: false };
    const stored = JSON.parse(text);
    if (typeof stored !== "object" || stored === null || typeof stored.mini !== "boolean") {
      return { mini: false };
    }
    /** @type {MiniState} */
    const state = { mini: stored.mini };
    for (const key of /** @type {const} */ (["miniPos", "barPos"])) {
      if (!(key in stored)) continue;
      if (!isPosition(stored[key])) return { mini: false };
      state[key] = { x: stored[key].x, y: stored[key].y };
    }
    return state;
  } catch {
    return { mini: false };
  }
}

/**
 * Stores the state; a failure is ignored (the state then lives for this run only).
 * @param {{setItem: (key: string, value: string) => void}} storage
 * @param {MiniState} state
 */
export function storeMiniState(storage, state) {
  try {
    storage.setItem(MINI_STATE_KEY, JSON.stringify(state));
  } catch {
    // The bar keeps working with the state in memory.
  }
}
