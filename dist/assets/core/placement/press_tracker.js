// Tells a pointer press apart as a click, a double click or a drag. A click takes effect
// `doubleClickMs` after its release; a second press that begins while that wait runs turns the
// pair into a double click, decided at its release (the first click is then never delivered).

/**
 * @typedef {object} PressTimers
 * @property {(callback: () => void, ms: number) => unknown} setTimer
 * @property {(timer: unknown) => void} clearTimer
 */

/**
 * @typedef {object} PressCallbacks
 * @property {() => void} onClick
 * @property {() => void} onDoubleClick
 * @property {() => void} onDrag
 */

export const DOUBLE_CLICK_MS = 300;
export const DRAG_PX = 4;

export class PressTracker {
  /**
   * @param {PressTimers} timers
   * @param {() => PressCallbacks} callbacks read at each call, so they reach the current handlers
   * @param {{doubleClickMs?: number, dragPx?: number}} [options]
   */
  constructor(timers, callbacks, { doubleClickMs = DOUBLE_CLICK_MS, dragPx = DRAG_PX } = {}) {
    this.timers = timers;
    this.callbacks = callbacks;
    this.doubleClickMs = doubleClickMs;
    this.dragPx = dragPx;
    this.pressed = false;
    this.dragging = false;
    this.secondPress = false;
    this.startX = 0;
    this.startY = 0;
    /** @type {unknown} */
    this.clickTimer = null;
  }

  /** @param {number} x @param {number} y screen coordinates */
  down(x, y) {
    this.pressed = true;
    this.startX = x;
    this.startY = y;
    this.dragging = false;
    this.secondPress = this.clickTimer !== null;
  }

  /** @param {number} x @param {number} y */
  move(x, y) {
    if (!this.pressed || this.dragging) return;
    if (Math.hypot(x - this.startX, y - this.startY) < this.dragPx) return;
    this.dragging = true;
    this.secondPress = false;
    this.cancelClick();
    this.callbacks().onDrag();
  }

  up() {
    if (!this.pressed) return;
    this.pressed = false;
    if (this.dragging) return;
    if (this.secondPress) {
      this.secondPress = false;
      this.cancelClick();
      this.callbacks().onDoubleClick();
      return;
    }
    this.cancelClick();
    this.clickTimer = this.timers.setTimer(() => {
      this.clickTimer = null;
      this.callbacks().onClick();
    }, this.doubleClickMs);
  }

  cancel() {
    this.pressed = false;
    this.dragging = false;
    this.secondPress = false;
    this.cancelClick();
  }

  cancelClick() {
    if (this.clickTimer !== null) this.timers.clearTimer(this.clickTimer);
    this.clickTimer = null;
  }
}
