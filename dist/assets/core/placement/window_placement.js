// Where the bar's window is and where it goes: its position, the check that keeps it inside a
// monitor's work area, its placement for the mode shown (with later checks while the system
// settles the window), and remembering where the user moved it. The window goes to its place
// only once it has the size of the mode shown: moved there at its old size, a bar as wide as a
// monitor could be pushed by the window manager, or pulled by a check, onto another monitor.

import { clampToWorkArea, workAreasOf } from "./work_area.js";

/** @typedef {import("./mini_state.js").Position} Position */
/** @typedef {import("./mini_state.js").MiniState} MiniState */
/** @typedef {import("./press_tracker.js").PressTimers} PressTimers */

/**
 * The window operations placement uses (physical pixels).
 * @typedef {object} PlacementWindow
 * @property {() => Promise<boolean>} isMinimized
 * @property {() => Promise<Position>} outerPosition
 * @property {() => Promise<{width: number, height: number}>} outerSize
 * @property {() => Promise<unknown>} availableMonitors
 * @property {(x: number, y: number) => Promise<unknown>} setPosition
 */

/**
 * What placement reads of and writes to the mode.
 * @typedef {object} PlacementMode
 * @property {() => boolean} isMini
 * @property {() => MiniState} miniState
 * @property {(patch: Partial<MiniState>) => void} updateMiniState
 */

/** Checks after a placement, while the system may still move or resize the new window. */
export const PLACEMENT_CHECKS_MS = Object.freeze([700, 2000, 6500]);
/** The wait after the window's last move before its place is checked and stored. */
export const MOVE_SETTLE_MS = 500;

const ignore = () => {};

export class WindowPlacement {
  /**
   * @param {object} options
   * @param {PlacementWindow | null} options.window null outside the app
   * @param {PressTimers} options.timers
   * @param {PlacementMode} options.mode
   */
  constructor({ window, timers, mode }) {
    this.window = window;
    this.timers = timers;
    this.mode = mode;
    this.firstPlacement = true;
    /** @type {unknown[]} */
    this.checks = [];
    /** @type {unknown} */
    this.moveTimer = null;
    this.disposed = false;
    /**
     * Settles once the window has the size of the mode shown; none moves the window at once.
     * @type {(() => Promise<unknown>) | null}
     */
    this.sized = null;
    /** Counts the placements; a move waiting for the size is dropped when a newer one came. */
    this.placements = 0;
  }

  /**
   * The window's outer position; none outside the app, while minimized or on any failure.
   * @returns {Promise<Position | null>}
   */
  async windowPosition() {
    const { window } = this;
    if (!window) return null;
    try {
      if (await window.isMinimized()) return null;
      return await window.outerPosition();
    } catch {
      return null;
    }
  }

  /**
   * Moves the window into the work area it overlaps most when it is not inside it.
   * @returns {Promise<Position | null>} the window's position after the check; none outside the
   *   app, while minimized or on any failure
   */
  async keepOnScreen() {
    const { window } = this;
    if (!window) return null;
    try {
      if (await window.isMinimized()) return null;
      const [position, size, monitors] = await Promise.all([
        window.outerPosition(),
        window.outerSize(),
        window.availableMonitors(),
      ]);
      const rectangle = { x: position.x, y: position.y, width: size.width, height: size.height };
      const place = clampToWorkArea(rectangle, workAreasOf(monitors));
      if (place.x !== position.x || place.y !== position.y) {
        await window.setPosition(place.x, place.y);
      }
      return place;
    } catch {
      return null;
    }
  }

  /**
   * From now on the window goes to its place only once `sized` settles.
   * @param {() => Promise<unknown>} sized settles once the window has the size of the mode shown
   */
  moveOnceSized(sized) {
    this.sized = sized;
  }

  /**
   * Puts the window where the mode shown was last put (the full bar stays where the system
   * opened it the first time) once it has that mode's size, then checks it three times while the
   * system settles it.
   */
  placeForMode() {
    this.cancelChecks();
    const { window } = this;
    if (!window || this.disposed) return;
    const first = this.firstPlacement;
    this.firstPlacement = false;
    const placement = ++this.placements;
    const state = this.mode.miniState();
    const target = this.mode.isMini() ? state.miniPos : first ? undefined : state.barPos;
    if (target) {
      const move = () => {
        if (this.disposed || placement !== this.placements) return;
        window.setPosition(target.x, target.y).catch(ignore);
      };
      if (this.sized) void this.sized().catch(ignore).then(move);
      else move();
    }
    this.checks = PLACEMENT_CHECKS_MS.map((ms) =>
      this.timers.setTimer(() => void this.keepOnScreen(), ms),
    );
  }

  /** The window moved: 500 ms after the last move its place is checked and stored. */
  windowMoved() {
    if (!this.window || this.disposed) return;
    if (this.moveTimer !== null) this.timers.clearTimer(this.moveTimer);
    this.moveTimer = this.timers.setTimer(() => {
      this.moveTimer = null;
      void this.storeSettledPlace();
    }, MOVE_SETTLE_MS);
  }

  async storeSettledPlace() {
    const place = await this.keepOnScreen();
    if (!place || this.disposed) return;
    this.mode.updateMiniState(this.mode.isMini() ? { miniPos: place } : { barPos: place });
  }

  cancelChecks() {
    for (const check of this.checks) this.timers.clearTimer(check);
    this.checks = [];
  }

  dispose() {
    this.disposed = true;
    this.cancelChecks();
    if (this.moveTimer !== null) this.timers.clearTimer(this.moveTimer);
    this.moveTimer = null;
  }
}
