// The boxes under the talk bar: built when a box appears, redrawn while it stays (so a selection
// in the kept words survives a redraw), removed when it goes.

import { KEPT_WORDS_TOOLTIP, LIVE_TOOLTIP, READING_SOURCE_TOOLTIP } from "../core/under_bar_view.js";
import { element, setClasses, setText } from "./dom.js";

/** @typedef {import("../core/under_bar_view.js").BoxView} BoxView */
/** @typedef {"copyKept" | "clearKept" | "dismissMicNote"} BoxActionName */
/** @typedef {Partial<Record<BoxActionName, () => void>>} BoxActions */

/**
 * @param {string} label
 * @param {(() => void) | undefined} action
 * @param {Record<string, string>} [attributes]
 */
function actionButton(label, action, attributes = {}) {
  const button = element("button", { text: label, attributes: { type: "button", ...attributes } });
  button.addEventListener("click", () => action?.());
  return button;
}

/**
 * @param {BoxView["kind"]} kind
 * @param {BoxActions} actions
 * @returns {HTMLElement}
 */
function createBox(kind, actions) {
  switch (kind) {
    case "live":
      return element("div", { attributes: { title: LIVE_TOOLTIP } });
    case "micNote":
      return element("div", { classes: "kept-text", attributes: { role: "alert" } }, [
        element("div", { classes: "kept-note" }),
        element("div", { classes: "kept-actions" }, [actionButton("OK", actions.dismissMicNote)]),
      ]);
    case "kept":
      return element("div", { classes: "kept-text", attributes: { role: "alert" } }, [
        element("div", { classes: "kept-note" }),
        element("div", { classes: "kept-words", attributes: { title: KEPT_WORDS_TOOLTIP } }),
        element("div", { classes: "kept-actions" }, [
          actionButton("Copy", actions.copyKept),
          actionButton("Clear", actions.clearKept, { "aria-label": "Clear the kept words" }),
        ]),
      ]);
    case "source":
      return element("div", {
        classes: "reading-source",
        attributes: { title: READING_SOURCE_TOOLTIP },
      });
  }
}

/**
 * @param {HTMLElement} node
 * @param {string} selector
 * @param {string} text
 */
function setPartText(node, selector, text) {
  const part = node.querySelector(selector);
  if (part) setText(part, text);
}

/**
 * @param {HTMLElement} node
 * @param {BoxView} box
 */
function drawBox(node, box) {
  switch (box.kind) {
    case "live":
      setClasses(node, box.classes);
      setText(node, box.text);
      break;
    case "micNote":
      setPartText(node, ".kept-note", box.note);
      break;
    case "kept":
      setPartText(node, ".kept-note", box.note);
      setPartText(node, ".kept-words", box.words);
      break;
    case "source":
      setText(node, box.text);
      break;
  }
}

/**
 * Keeps the boxes drawn right after `anchor`, in the order of the view.
 * @param {HTMLElement} anchor the element the boxes follow
 * @param {BoxActions} actions
 * @returns {{draw: (boxes: BoxView[]) => void, dispose: () => void}}
 */
export function mountUnderBar(anchor, actions) {
  /** @type {Map<BoxView["kind"], HTMLElement>} */
  const shown = new Map();
  return {
    draw(boxes) {
      const wanted = new Set(boxes.map((box) => box.kind));
      for (const [kind, node] of shown) {
        if (wanted.has(kind)) continue;
        node.remove();
        shown.delete(kind);
      }
      /** @type {Element} */
      let previous = anchor;
      for (const box of boxes) {
        let node = shown.get(box.kind);
        if (!node) {
          node = createBox(box.kind, actions);
          shown.set(box.kind, node);
        }
        drawBox(node, box);
        if (previous.nextElementSibling !== node) previous.after(node);
        previous = node;
      }
    },
    dispose() {
      for (const node of shown.values()) node.remove();
      shown.clear();
    },
  };
}
