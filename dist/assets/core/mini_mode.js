// Mini mode: the bar folds into a small round microphone on a double click and unfolds on a
// double click of the microphone, when words were kept or when a microphone note appears. The
// mode and the places of the bar and the microphone are stored at every change; the window is
// placed for each mode. Presses on the bar and on the microphone are told apart by one press
// tracker each.

import { PressTracker } from "./placement/press_tracker.js";
import { loadMiniState, storeMiniState } from "./placement/mini_state.js";
import { WindowPlacement } from "./placement/window_placement.js";

/** @typedef {import("./placement/mini_state.js").MiniState} MiniState */
/** @typedef {import("./placement/mini_state.js").Position} Position */
/** @typedef {import("./placement/press_tracker.js").PressTimers} PressTimers */
/** @typedef {import("./placement/window_placement.js").PlacementWindow} PlacementWindow */

/**
 * @typedef {PlacementWindow & {startDragging: () => Promise<unknown>}} MiniModeWindow
 */

const ignore = () => {};

export class MiniMode {
  /**
   * @param {object} options
   * @param {MiniModeWindow | null} options.window null outside the app
   * @param {import("./settings.js").KeyValueStorage} options.storage
   * @param {PressTimers} options.timers
   * @param {(mini: boolean) => void} options.onModeChange the mode shown changed
   * @param {() => void} options.closeSettings
   * @param {() => void} options.miniMicClick a click of the mini microphone
   */
  constructor({ window, storage, timers, onModeChange, closeSettings, miniMicClick }) {
    this.window = window;
    this.storage = storage;
    this.onModeChange = onModeChange;
    this.closeSettings = closeSettings;
    this.state = loadMiniState(storage);
    this.mini = this.state.mini;
    this.placement = new WindowPlacement({
      window,
      timers,
      mode: {
        isMini: () => this.mini,
        miniState: () => this.state,
        updateMiniState: (patch) => this.updateMiniState(patch),
      },
    });
    const drag = () => this.startWindowDrag();
    this.barTracker = new PressTracker(timers, () => ({
      onClick: ignore,
      onDoubleClick: () => void this.enterMini(),
      onDrag: drag,
    }));
    this.micTracker = new PressTracker(timers, () => ({
      onClick: miniMicClick,
      onDoubleClick: () => void this.leaveMini(),
      onDrag: drag,
    }));
  }

  isMini() {
    return this.mini;
  }

  /** Lays the patch over the state and stores the result. @param {Partial<MiniState>} patch */
  updateMiniState(patch) {
    /** @type {MiniState} */
    const next = { ...this.state };
    for (const [key, value] of Object.entries(patch)) {
      if (value !== undefined) Object.assign(next, { [key]: value });
    }
    this.state = next;
    storeMiniState(this.storage, next);
  }

  /**
   * The bar is created: the window goes where the mode shown was last put, now and at every
   * change of the mode, each time once it has that mode's size.
   * @param {() => Promise<unknown>} [sized] settles once the window has the size of the mode
   *   shown; without it the window is moved at once
   */
  open(sized) {
    if (sized) this.placement.moveOnceSized(sized);
    this.placeForMode();
  }

  /** Folds the bar; the bar's place is kept for when it unfolds. */
  async enterMini() {
    if (this.mini) return;
    const position = await this.placement.windowPosition();
    if (this.mini) return;
    this.updateMiniState({
      mini: true,
      barPos: position ?? this.state.barPos,
      miniPos: this.state.miniPos ?? position ?? undefined,
    });
    this.closeSettings();
    this.setMini(true);
  }

  /** Unfolds the bar where the microphone was; the check of its place pulls it on screen. */
  async leaveMini() {
    if (!this.mini) return;
    const position = await this.placement.windowPosition();
    if (!this.mini) return;
    this.updateMiniState({
      mini: false,
      miniPos: position ?? this.state.miniPos,
      barPos: position ?? this.state.barPos,
    });
    this.setMini(false);
  }

  /** @param {boolean} mini */
  setMini(mini) {
    this.mini = mini;
    this.onModeChange(mini);
    this.placeForMode();
  }

  placeForMode() {
    this.barTracker.cancel();
    this.micTracker.cancel();
    this.placement.placeForMode();
  }

  /** The system moves the window with the mouse until the button is released. */
  startWindowDrag() {
    this.window?.startDragging().catch(ignore);
  }

  /** The window's moved event. */
  windowMoved() {
    this.placement.windowMoved();
  }

  /** The members of the talk flow's reading seam that mini mode fills. */
  seam() {
    return { isMini: () => this.isMini(), leaveMini: () => void this.leaveMini() };
  }

  dispose() {
    this.barTracker.cancel();
    this.micTracker.cancel();
    this.placement.dispose();
  }
}
