// The browser's facilities in the shapes the core modules take.

/** @type {import("../core/settings.js").KeyValueStorage} */
export const pageStorage = {
  // Reaching localStorage itself may throw (storage switched off); callers handle that.
  getItem: (key) => window.localStorage.getItem(key),
  setItem: (key, value) => window.localStorage.setItem(key, value),
};

/** @type {import("../core/flash.js").FlashScheduler} */
export const pageScheduler = {
  nextFrame: (callback) => {
    window.requestAnimationFrame(() => callback());
  },
  setTimer: (callback, ms) => window.setTimeout(callback, ms),
  clearTimer: (timer) => window.clearTimeout(/** @type {number} */ (timer)),
};

/** @type {import("../core/talk/talk_controller.js").TalkTimers} */
export const pageTimers = {
  setTimeout: (callback, ms) => window.setTimeout(callback, ms),
  clearTimeout: (timer) => window.clearTimeout(/** @type {number} */ (timer)),
  setInterval: (callback, ms) => window.setInterval(callback, ms),
  clearInterval: (timer) => window.clearInterval(/** @type {number} */ (timer)),
};

/** The wall clock: the press log stamps its lines with the local time. */
export const pageClock = { now: () => Date.now() };
