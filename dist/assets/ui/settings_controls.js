// The settings panel's kinds of rows, each built once and redrawn from the current settings.

import { captureStep, hotkeyButtonText } from "../core/settings_panel/hotkey_capture.js";
import { element, setText } from "./dom.js";

/**
 * A row's text with its note in the caption font, such as "Microphone — used from the next Talk".
 * @param {string} text
 * @param {string} [note]
 * @returns {HTMLElement[]}
 */
export function rowText(text, note) {
  const nodes = [element("span", { classes: "setting-text", text })];
  if (note) nodes.push(element("span", { classes: "setting-note", text: note }));
  return nodes;
}

/**
 * A check box followed by its text and note; a change reports the new state.
 * @param {string} text
 * @param {string} note
 * @param {(checked: boolean) => void} onChange
 */
export function switchRow(text, note, onChange) {
  const input = element("input", { attributes: { type: "checkbox" } });
  input.addEventListener("change", () => onChange(input.checked));
  const row = element("label", { classes: "setting-row" }, [input, ...rowText(text, note)]);
  return {
    row,
    /** @param {boolean} checked */
    draw(checked) {
      if (input.checked !== checked) input.checked = checked;
    },
  };
}

/**
 * A number field between its text and its unit. The value is stored when the field's value is
 * committed (Enter, leaving the field, the arrows), not at every key press, and the field then
 * shows what was stored.
 * @param {object} options
 * @param {string} options.text
 * @param {string} [options.note]
 * @param {string} options.unit
 * @param {{min: number, max: number, step: number}} options.range
 * @param {(text: string) => number} options.store stores the value of the text; gives what it stored
 */
export function numberRow({ text, note, unit, range, store }) {
  const input = element("input", {
    attributes: {
      type: "number",
      min: String(range.min),
      max: String(range.max),
      step: String(range.step),
    },
  });
  /** @type {number | null} */
  let shown = null;
  /** @param {number} value */
  const show = (value) => {
    shown = value;
    input.value = String(value);
  };
  input.addEventListener("change", () => show(store(input.value)));
  const row = element("label", { classes: "setting-row" }, [
    ...rowText(text, note),
    input,
    element("span", { classes: "setting-unit", text: unit }),
  ]);
  return {
    row,
    input,
    /** @param {number} value the stored value; a field being edited is left alone until then */
    draw(value) {
      if (!Object.is(shown, value)) show(value);
    },
  };
}

/**
 * A drop-down; its options are replaced when they change.
 * @param {string[]} classes
 * @param {(value: string) => void} onChange
 */
export function dropDown(classes, onChange) {
  const select = element("select", { classes });
  select.addEventListener("change", () => onChange(select.value));
  let drawnOptions = "";
  return {
    select,
    /**
     * @param {readonly {value: string, text: string}[]} options
     * @param {string} value
     */
    draw(options, value) {
      const key = JSON.stringify(options);
      if (key !== drawnOptions) {
        drawnOptions = key;
        select.replaceChildren(
          ...options.map((option) => {
            const node = element("option", { text: option.text });
            node.value = option.value;
            return node;
          }),
        );
      }
      if (select.value !== value) select.value = value;
    },
  };
}

/**
 * HotkeyField: the text and hint, a button that captures a key combination, and a clear button
 * while a value is set. While capturing, every key press in the page is taken before any other
 * handler and not passed on.
 * @param {object} options
 * @param {string} options.label
 * @param {string} options.hint
 * @param {(value: string) => void} options.onChange
 * @param {(capturing: boolean) => void} options.onCapturing tells the panel when a capture
 *   starts or ends
 */
export function hotkeyField({ label, hint, onChange, onCapturing }) {
  const setButton = element("button", { classes: "hotkey-set", attributes: { type: "button" } });
  const clearButton = element("button", {
    classes: "hotkey-clear",
    text: "✕",
    attributes: { type: "button", title: "Clear", "aria-label": "Clear" },
  });
  const row = element("div", { classes: "setting-row" }, [...rowText(label, hint), setButton]);
  let value = "";
  let capturing = false;

  /** @param {KeyboardEvent} event */
  const onKey = (event) => {
    event.preventDefault();
    event.stopImmediatePropagation();
    const step = captureStep(event);
    if (step.kind === "ignore") return;
    setCapturing(false);
    if (step.kind === "set") onChange(step.value);
  };
  /** @param {Event} event a key release during a capture goes nowhere either */
  const swallow = (event) => {
    event.preventDefault();
    event.stopImmediatePropagation();
  };

  /** @param {boolean} on */
  function setCapturing(on) {
    if (capturing === on) return;
    capturing = on;
    if (on) {
      window.addEventListener("keydown", onKey, true);
      window.addEventListener("keyup", swallow, true);
    } else {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("keyup", swallow, true);
    }
    onCapturing(on);
    draw(value);
  }

  /** @param {string} next */
  function draw(next) {
    value = next;
    setText(setButton, hotkeyButtonText(value, capturing));
    const showClear = value !== "" && !capturing;
    if (showClear && !clearButton.isConnected) row.append(clearButton);
    if (!showClear) clearButton.remove();
  }

  setButton.addEventListener("click", () => setCapturing(!capturing));
  clearButton.addEventListener("click", () => onChange(""));
  draw("");
  return {
    row,
    draw,
    /** Ends a capture without change. */
    stop: () => setCapturing(false),
  };
}
