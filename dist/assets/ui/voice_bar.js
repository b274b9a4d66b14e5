// The talk bar (VoiceBar) and the boxes under it: built once, then redrawn from its state on
// every change.

import { barView } from "../core/bar_view.js";
import { underBarView } from "../core/under_bar_view.js";
import { element, setAttribute, setClasses, setText } from "./dom.js";
import { mountUnderBar } from "./under_bar.js";

/** @typedef {import("../core/bar_view.js").BarState} BarState */
/** @typedef {import("../core/bar_view.js").CellView} CellView */
/** @typedef {import("../core/bar_view.js").ButtonName} ButtonName */
/** @typedef {import("./under_bar.js").BoxActionName} BoxActionName */
/** @typedef {Partial<Record<ButtonName | BoxActionName, () => void>>} BarActions */

/** @returns {HTMLElement[]} the two shapes of the drawn microphone */
function microphoneShapes() {
  return [
    element("span", { classes: "mic-capsule", attributes: { "aria-hidden": "true" } }),
    element("span", { classes: "mic-stand", attributes: { "aria-hidden": "true" } }),
  ];
}

/**
 * @param {CellView} cell
 * @param {BarActions} actions
 * @returns {HTMLElement}
 */
function createCell(cell, actions) {
  switch (cell.kind) {
    case "button": {
      const button = element(
        "button",
        { attributes: { type: "button" } },
        cell.name === "talk" ? microphoneShapes() : [],
      );
      const name = cell.name;
      button.addEventListener("click", () => actions[name]?.());
      return button;
    }
    case "level":
      return element(
        "div",
        { attributes: { role: "img" } },
        Array.from({ length: 7 }, () => element("span")),
      );
    case "countdown":
      return element("div");
  }
}

/**
 * @param {HTMLElement} node
 * @param {CellView} cell
 */
function drawCell(node, cell) {
  setClasses(node, cell.classes);
  switch (cell.kind) {
    case "button": {
      const button = /** @type {HTMLButtonElement} */ (node);
      setAttribute(button, "aria-label", cell.label);
      setAttribute(button, "title", cell.title);
      setAttribute(button, "aria-pressed", cell.pressed === null ? null : String(cell.pressed));
      if (cell.name !== "talk") setText(button, cell.glyph);
      button.disabled = !cell.enabled;
      break;
    }
    case "level": {
      setAttribute(node, "aria-label", cell.label);
      const bars = /** @type {HTMLElement[]} */ ([...node.children]);
      bars.forEach((bar, i) => {
        const height = cell.heights ? `${cell.heights[i]}px` : "";
        if (bar.style.height !== height) bar.style.height = height;
      });
      break;
    }
    case "countdown":
      setText(node, cell.text);
      break;
  }
}

/**
 * Renders the bar into the parent and keeps it drawn from the store.
 * @param {HTMLElement} parent
 * @param {import("../core/store.js").Store<BarState>} store
 * @param {BarActions} actions a control without an action does nothing when pressed
 */
export function mountVoiceBar(parent, store, actions) {
  const first = barView(store.get());
  const cells = first.cells.map((cell) => createCell(cell, actions));
  const floater = element(
    "main",
    {},
    [element("h1", { classes: "sr-only", text: "Quillomead" }), ...cells],
  );
  const shell = element("div", {}, [floater]);
  const boxes = mountUnderBar(floater, actions);

  /** @param {BarState} state */
  const draw = (state) => {
    const view = barView(state);
    setClasses(shell, view.shellClasses);
    setClasses(floater, view.floaterClasses);
    setAttribute(floater, "title", view.floaterTitle);
    view.cells.forEach((cell, i) => drawCell(cells[i], cell));
    boxes.draw(underBarView(state));
  };
  draw(store.get());
  parent.append(shell);
  const unsubscribe = store.subscribe(draw);

  return {
    shell,
    floater,
    dispose() {
      unsubscribe();
      boxes.dispose();
      shell.remove();
    },
  };
}
