// The bar's window on the page side: the mini microphone beside the bar, the presses on both
// (click, double click, drag), the window kept fitted to the shown content while the settings
// panel or the mode changes, kept on top as the settings say, and its moves remembered.

import { markCompanionActive } from "../core/companion_marker.js";
import { keepOnTop } from "../core/placement/keep_on_top.js";
import { roundedBoxes } from "../core/placement/shape_boxes.js";
import { WindowFitting } from "../core/placement/window_fitting.js";
import { createMiniMic } from "./mini_mic.js";

/** @typedef {import("../core/bar_view.js").BarState} BarState */
/** @typedef {import("../core/placement/press_tracker.js").PressTracker} PressTracker */
/** @typedef {import("../core/placement/window_fitting.js").ContentLayout} ContentLayout */

/**
 * Presses of the primary button on `surface` go to the tracker, with the pointer captured.
 * @param {HTMLElement} surface
 * @param {() => PressTracker} tracker
 * @param {(target: EventTarget | null) => boolean} takes whether a press on that target counts
 * @returns {() => void} removes the wiring
 */
function wirePresses(surface, tracker, takes) {
  /** @param {PointerEvent} event */
  const down = (event) => {
    if (event.button !== 0 || !takes(event.target)) return;
    try {
      surface.setPointerCapture(event.pointerId);
    } catch {
      // A pointer that is already gone is not captured; the press still counts.
    }
    tracker().down(event.screenX, event.screenY);
  };
  /** @param {PointerEvent} event */
  const move = (event) => tracker().move(event.screenX, event.screenY);
  const up = () => tracker().up();
  const cancel = () => tracker().cancel();
  surface.addEventListener("pointerdown", down);
  surface.addEventListener("pointermove", move);
  surface.addEventListener("pointerup", up);
  surface.addEventListener("pointercancel", cancel);
  return () => {
    surface.removeEventListener("pointerdown", down);
    surface.removeEventListener("pointermove", move);
    surface.removeEventListener("pointerup", up);
    surface.removeEventListener("pointercancel", cancel);
  };
}

/**
 * The shown shell's size and the boxes drawn in it (their rounded corners left out), in page
 * pixels from the window's corner.
 * @param {HTMLElement} shell
 * @returns {ContentLayout | null}
 */
export function layoutOf(shell) {
  if (!shell.isConnected) return null;
  const outer = shell.getBoundingClientRect();
  const boxes = [...shell.children].flatMap((child) => {
    const box = child.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) return [];
    const corner = getComputedStyle(child).borderTopLeftRadius;
    const length = Number.parseFloat(corner) || 0;
    const radius = corner.endsWith("%") ? (length / 100) * Math.min(box.width, box.height) : length;
    return roundedBoxes({ x: box.left, y: box.top, width: box.width, height: box.height }, radius);
  });
  return { width: outer.width, height: outer.height, boxes };
}

/**
 * @param {object} options
 * @param {import("../core/store.js").Store<BarState>} options.store
 * @param {{shell: HTMLElement, floater: HTMLElement}} options.bar
 * @param {import("../core/mini_mode.js").MiniMode} options.miniMode
 * @param {import("../host/bridge.js").Bridge | null} options.bridge null outside the app
 * @param {import("../core/placement/press_tracker.js").PressTimers} options.timers
 * @param {import("../core/settings.js").KeyValueStorage} options.storage
 * @param {() => void} options.miniMicClick
 * @param {() => number} [options.devicePixelRatio]
 */
export function mountBarPlacement({
  store,
  bar,
  miniMode,
  bridge,
  timers,
  storage,
  miniMicClick,
  devicePixelRatio,
}) {
  const mic = createMiniMic(store);
  const shown = () => (store.get().mini ? mic.shell : bar.shell);
  // The mini microphone is shown instead of the bar, in its place.
  const syncShown = () => {
    const [hide, show] = store.get().mini ? [bar.shell, mic.shell] : [mic.shell, bar.shell];
    if (hide.isConnected) hide.replaceWith(show);
  };
  syncShown();

  const unwire = [
    wirePresses(
      bar.floater,
      () => miniMode.barTracker,
      (target) => !(target instanceof Element && target.closest("button")),
    ),
    wirePresses(mic.button, () => miniMode.micTracker, () => true),
  ];
  /** @param {KeyboardEvent} event */
  const onKey = (event) => {
    if ((event.key !== "Enter" && event.key !== " ") || event.repeat) return;
    event.preventDefault();
    miniMicClick();
  };
  mic.button.addEventListener("keydown", onKey);

  const window = bridge?.window ?? null;
  const fitting = window
    ? new WindowFitting({
        window,
        timers,
        measure: () => layoutOf(shown()),
        devicePixelRatio: devicePixelRatio ?? (() => globalThis.devicePixelRatio),
        alwaysOnTop: () => store.get().settings.alwaysOnTop,
      })
    : null;
  const observer =
    fitting && typeof ResizeObserver === "function"
      ? new ResizeObserver(() => void fitting.fit())
      : null;

  const startFitting = () => {
    markCompanionActive(storage);
    if (!fitting) return;
    observer?.disconnect();
    fitting.start();
    observer?.observe(shown());
  };

  let { settingsOpen, mini } = store.get();
  let alwaysOnTop = store.get().settings.alwaysOnTop;
  const invoke = (/** @type {string} */ command, /** @type {Record<string, unknown>} */ args) =>
    bridge ? bridge.invoke(command, args) : Promise.resolve(null);
  if (window) keepOnTop(window, invoke, alwaysOnTop);

  const unsubscribe = store.subscribe((state) => {
    if (state.settings.alwaysOnTop !== alwaysOnTop) {
      alwaysOnTop = state.settings.alwaysOnTop;
      if (window) keepOnTop(window, invoke, alwaysOnTop);
    }
    if (state.settingsOpen === settingsOpen && state.mini === mini) return;
    settingsOpen = state.settingsOpen;
    mini = state.mini;
    syncShown();
    startFitting();
  });

  /** @type {Promise<() => void> | null} */
  const moves = bridge ? bridge.listen("shell:moved", () => miniMode.windowMoved()) : null;

  startFitting();
  // A change of the mode starts a new fitting before the placement asks for this.
  miniMode.open(() => fitting?.sized() ?? Promise.resolve());

  return {
    mic,
    fitting,
    dispose() {
      unsubscribe();
      fitting?.stop();
      observer?.disconnect();
      void moves?.then((remove) => remove());
      for (const remove of unwire) remove();
      mic.button.removeEventListener("keydown", onKey);
      if (mic.shell.isConnected) mic.shell.replaceWith(bar.shell);
      mic.dispose();
    },
  };
}
