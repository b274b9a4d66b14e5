// Keeps the bar's window fitted to its content: undecorated, without shadow, resizable, sized to
// the shown shell element, on top as the settings say and on every workspace. The window is set
// up at once and then every 300 ms for about 6 s (the system may undo a step while it settles a
// new window); a change of the content's size fits it again at once. Where the window needs its
// shape (a desktop without a compositor), the visible boxes go with each new fitting.

import { fitRatio, fittedSize, scaledBoxes } from "./work_area.js";

/** @typedef {import("./press_tracker.js").PressTimers} PressTimers */
/** @typedef {import("./work_area.js").Rectangle} Rectangle */

/**
 * @typedef {object} FittingWindow
 * @property {() => Promise<number>} scaleFactor
 * @property {(width: number, height: number, logical: boolean) => Promise<unknown>} setSize
 * @property {() => Promise<unknown>} unmaximize
 * @property {(value: boolean) => Promise<unknown>} setDecorations
 * @property {(value: boolean) => Promise<unknown>} setShadow
 * @property {(value: boolean) => Promise<unknown>} setResizable
 * @property {(value: boolean) => Promise<unknown>} setAlwaysOnTop
 * @property {(value: boolean) => Promise<unknown>} setVisibleOnAllWorkspaces
 * @property {(boxes: Rectangle[]) => Promise<unknown>} setShape
 */

/**
 * The shown content as the page lays it out (page pixels).
 * @typedef {object} ContentLayout
 * @property {number} width the shell element's width
 * @property {number} height the shell element's height
 * @property {Rectangle[]} boxes what is drawn of it, relative to the window's top-left corner
 *   (the shape goes to the window in logical pixels)
 */

export const FIT_INTERVAL_MS = 300;
/** Runs of the interval after the first application (21 applications in all). */
export const FIT_RUNS = 20;

const ignore = () => {};

/** @param {Rectangle[]} a @param {Rectangle[]} b */
function sameBoxes(a, b) {
  return (
    a.length === b.length &&
    a.every(
      (box, i) =>
        box.x === b[i].x && box.y === b[i].y && box.width === b[i].width && box.height === b[i].height,
    )
  );
}

export class WindowFitting {
  /**
   * @param {object} options
   * @param {FittingWindow} options.window
   * @param {PressTimers} options.timers
   * @param {() => ContentLayout | null} options.measure null when nothing is shown
   * @param {() => number} options.devicePixelRatio the web view's
   * @param {() => boolean} options.alwaysOnTop the current setting
   */
  constructor({ window, timers, measure, devicePixelRatio, alwaysOnTop }) {
    this.window = window;
    this.timers = timers;
    this.measure = measure;
    this.devicePixelRatio = devicePixelRatio;
    this.alwaysOnTop = alwaysOnTop;
    /** @type {unknown} */
    this.timer = null;
    this.runs = 0;
    /** @type {Rectangle[] | null} the boxes sent last */
    this.shape = null;
    /** @type {Promise<void>} the latest fitting, settled once the shell has taken its size */
    this.fitting = Promise.resolve();
  }

  /** Applies the window's set-up now and then every 300 ms, 20 times. */
  start() {
    this.stop();
    this.runs = 0;
    this.apply();
    this.schedule();
  }

  schedule() {
    this.timer = this.timers.setTimer(() => {
      this.timer = null;
      this.runs++;
      this.apply();
      if (this.runs < FIT_RUNS) this.schedule();
    }, FIT_INTERVAL_MS);
  }

  stop() {
    if (this.timer !== null) this.timers.clearTimer(this.timer);
    this.timer = null;
  }

  /** Each step is tried whatever became of the others. */
  apply() {
    const { window } = this;
    window.unmaximize().catch(ignore);
    window.setDecorations(false).catch(ignore);
    window.setShadow(false).catch(ignore);
    window.setResizable(true).catch(ignore);
    this.fitting = this.fit();
    window.setAlwaysOnTop(this.alwaysOnTop()).catch(ignore);
    window.setVisibleOnAllWorkspaces(true).catch(ignore);
  }

  /**
   * Settles once the shell has taken the size of the content shown (or failed to), and its
   * visible boxes.
   * @returns {Promise<void>}
   */
  sized() {
    return this.fitting;
  }

  /** Sizes the window to the content, and sends its visible boxes when they changed. */
  async fit() {
    const layout = this.measure();
    if (!layout || layout.width <= 0 || layout.height <= 0) return;
    /** @type {unknown} */
    let scale = null;
    try {
      scale = await this.window.scaleFactor();
    } catch {
      // A failed query counts as no scale factor.
    }
    const ratio = fitRatio(this.devicePixelRatio(), scale);
    const size = fittedSize(layout, ratio);
    await this.window.setSize(size.width, size.height, true).catch(ignore);
    const boxes = scaledBoxes(layout.boxes, ratio);
    if (this.shape !== null && sameBoxes(this.shape, boxes)) return;
    this.shape = boxes;
    await this.window.setShape(boxes).catch(() => {
      this.shape = null;
    });
  }
}
