// The rows of the settings panel, one function each, in the panel's order. A row gives its nodes
// and how it is drawn from the bar's state; a row that shows more than the settings (the
// microphones, the voices, the update check) keeps that state itself and fetches it in load().

import { errorText } from "../core/errors.js";
import { loadVoiceModel, saveVoiceModel, voiceLabel, voiceRowOptions } from "../core/reading/voices.js";
import {
  autoStopSecondsFromField,
  paragraphPauseFromField,
  pauseSecondsFromField,
  speechRateFromSlider,
  speechRateLabel,
} from "../core/settings_panel/fields.js";
import { AUTOMATIC_TEXT, micOptions } from "../core/settings_panel/microphones.js";
import { manualUpdateCheck } from "../core/update/update_checks.js";
import { UPDATE_SERVER_HOST } from "../core/update_server.js";
import { element, setAttribute, setText } from "./dom.js";
import { dropDown, hotkeyField, numberRow, rowText, switchRow } from "./settings_controls.js";

/** @typedef {import("../core/settings.js").VoiceSettings} VoiceSettings */
/** @typedef {import("../core/bar_view.js").BarState} BarState */

/**
 * @typedef {object} PanelHost
 * @property {boolean} insideApp
 * @property {(command: string, args?: Record<string, unknown>) => Promise<unknown>} invoke
 */

/**
 * What every row may use: the current settings, a change of one setting, the host, the storage
 * of the voice choice, a redraw of the panel, and whether the panel is still open.
 * @typedef {object} RowContext
 * @property {() => VoiceSettings} settings
 * @property {<K extends keyof VoiceSettings>(key: K, value: VoiceSettings[K]) => void} change
 * @property {PanelHost} host
 * @property {import("../core/settings.js").KeyValueStorage} storage
 * @property {() => void} redraw
 * @property {() => boolean} isOpen
 */

/**
 * @typedef {object} SettingsRow
 * @property {HTMLElement[]} nodes what the row adds to the panel, in order
 * @property {(state: BarState) => void} [draw] shows the state; a row without it never changes
 * @property {() => void} [load] fetches what the row shows beside the settings (on opening)
 * @property {() => void} [dispose] the panel closes
 */

/** @typedef {{[K in keyof VoiceSettings]: VoiceSettings[K] extends boolean ? K : never}[keyof VoiceSettings]} SwitchKey */

export const HOTKEY_TIP =
  "Tip: a function key (F8) or a combo (Ctrl+Shift+Space) avoids clashing with normal typing.";

/**
 * A row whose text labels the controls after it.
 * @param {string} text
 * @param {string | undefined} note
 * @param {HTMLElement[]} controls
 */
function labelRow(text, note, ...controls) {
  return element("label", { classes: "setting-row" }, [...rowText(text, note), ...controls]);
}

/** @param {string} text a heading over the rows after it @returns {SettingsRow} */
export function groupHeading(text) {
  return { nodes: [element("div", { classes: "settings-group", text })] };
}

/** The status line of the bar, at the panel's top. @returns {SettingsRow} */
export function statusRow() {
  const status = element("div", { classes: "settings-status" });
  return {
    nodes: [status],
    draw(state) {
      setText(status, state.statusText);
      setAttribute(status, "title", state.statusText);
    },
  };
}

/**
 * The microphone choice; a refused choice goes back to the one before and says why under the row.
 * @param {RowContext} context
 * @returns {SettingsRow}
 */
export function microphoneRow({ host, redraw, isOpen }) {
  let choice = "";
  /** @type {unknown[]} */
  let devices = [];
  let failureText = "";
  const microphone = dropDown(["microphone-pick"], (value) => void choose(value));
  const hint = element("p", { classes: "settings-hint", attributes: { role: "alert" } });
  const row = labelRow("Microphone", " — used from the next Talk", microphone.select);

  /** @param {string} value */
  async function choose(value) {
    const previous = choice;
    choice = value;
    failureText = "";
    redraw();
    try {
      await host.invoke("set_microphone_choice", { name: value });
    } catch (failure) {
      if (!isOpen()) return;
      choice = previous;
      failureText = errorText(failure);
      redraw();
    }
  }

  return {
    nodes: [row],
    draw() {
      microphone.draw([{ value: "", text: AUTOMATIC_TEXT }, ...micOptions(devices, choice)], choice);
      setText(hint, failureText);
      if (failureText === "") hint.remove();
      else if (!hint.isConnected) row.after(hint);
    },
    load() {
      if (!host.insideApp) return;
      host.invoke("microphone_choice").then(
        (answer) => {
          choice = typeof answer === "string" ? answer : "";
          redraw();
        },
        () => {},
      );
      host.invoke("list_microphones").then(
        (answer) => {
          devices = Array.isArray(answer) ? answer : [];
          redraw();
        },
        (failure) => {
          failureText = errorText(failure);
          redraw();
        },
      );
    },
  };
}

/**
 * The Piper voice, stored beside the settings.
 * @param {RowContext} context
 * @returns {SettingsRow}
 */
export function voiceRow({ host, storage, redraw }) {
  let chosen = loadVoiceModel(storage);
  /** @type {{value: string, text: string}[]} */
  let options = [];
  const voice = dropDown(["voice-pick"], (value) => {
    chosen = value;
    saveVoiceModel(storage, value);
    redraw();
  });
  return {
    nodes: [labelRow("Voice", " — offline Piper", voice.select)],
    draw() {
      voice.draw(options.length > 0 ? options : [{ value: chosen, text: voiceLabel(chosen) }], chosen);
    },
    load() {
      void voiceRowOptions(chosen, host).then((found) => {
        options = found;
        redraw();
      });
    },
  };
}

/**
 * A number setting, stored as its field parses it.
 * @param {RowContext} context
 * @param {"silenceSeconds" | "autoStopSeconds" | "paragraphPauseMs"} key
 * @param {(text: string) => number} parse
 * @param {Omit<Parameters<typeof numberRow>[0], "store">} field
 * @returns {SettingsRow}
 */
function numberSettingRow({ change }, key, parse, field) {
  const number = numberRow({
    ...field,
    store: (text) => {
      const value = parse(text);
      change(key, value);
      return value;
    },
  });
  return { nodes: [number.row], draw: (state) => number.draw(state.settings[key]) };
}

/** @param {RowContext} context @returns {SettingsRow} */
export function pauseRow(context) {
  return numberSettingRow(context, "silenceSeconds", pauseSecondsFromField, {
    text: "Pause before inserting a chunk",
    unit: "seconds",
    range: { min: 1, max: 10, step: 0.5 },
  });
}

/** @param {RowContext} context @returns {SettingsRow} */
export function autoStopRow(context) {
  return numberSettingRow(context, "autoStopSeconds", autoStopSecondsFromField, {
    text: "Auto-stop after silence",
    note: " — 0 = never; dictation stays on until you Stop",
    unit: "seconds",
    range: { min: 0, max: 120, step: 5 },
  });
}

/** @param {RowContext} context @returns {SettingsRow} */
export function paragraphPauseRow(context) {
  return numberSettingRow(context, "paragraphPauseMs", paragraphPauseFromField, {
    text: "Paragraph pause",
    note: " — silence between paragraphs when reading",
    unit: "ms",
    range: { min: 0, max: 2000, step: 50 },
  });
}

/**
 * The reading speed: the label follows the slider, the setting changes when it is let go.
 * @param {RowContext} context
 * @returns {SettingsRow}
 */
export function readingSpeedRow({ settings, change }) {
  const rate = element("input", {
    attributes: { type: "range", min: "0.6", max: "1.6", step: "0.1" },
  });
  const rateText = element("span", { classes: "setting-unit" });
  rate.addEventListener("input", () => {
    setText(rateText, speechRateLabel(speechRateFromSlider(rate.value, settings().speechRate)));
  });
  rate.addEventListener("change", () => {
    change("speechRate", speechRateFromSlider(rate.value, settings().speechRate));
  });
  return {
    nodes: [labelRow("Reading speed", undefined, rate, rateText)],
    draw(state) {
      if (document.activeElement !== rate) rate.value = String(state.settings.speechRate);
      setText(rateText, speechRateLabel(state.settings.speechRate));
    },
  };
}

/**
 * A switch of one setting.
 * @param {RowContext} context
 * @param {SwitchKey} key
 * @param {string} text
 * @param {string} note
 * @returns {SettingsRow}
 */
export function switchSettingRow({ change }, key, text, note) {
  const item = switchRow(text, note, (checked) => change(key, checked));
  return { nodes: [item.row], draw: (state) => item.draw(state.settings[key] === true) };
}

/**
 * The hotkey fields of the panel capture one at a time: a capture that starts ends the others.
 */
export function captureGroup() {
  /** @type {ReturnType<typeof hotkeyField>[]} */
  const fields = [];
  return {
    /** @param {ReturnType<typeof hotkeyField>} field */
    join(field) {
      fields.push(field);
    },
    /** @param {ReturnType<typeof hotkeyField>} field the field whose capture starts */
    started(field) {
      for (const other of fields) if (other !== field) other.stop();
    },
  };
}

/**
 * A hotkey field of one setting.
 * @param {RowContext} context
 * @param {ReturnType<typeof captureGroup>} group
 * @param {"talkHotkey" | "readHotkey"} key
 * @param {string} label
 * @param {string} hint
 * @returns {SettingsRow}
 */
function hotkeySettingRow({ change }, group, key, label, hint) {
  const field = hotkeyField({
    label,
    hint,
    onChange: (value) => change(key, value),
    onCapturing: (on) => {
      if (on) group.started(field);
    },
  });
  group.join(field);
  return {
    nodes: [field.row],
    draw: (state) => field.draw(state.settings[key]),
    dispose: () => field.stop(),
  };
}

/**
 * @param {RowContext} context
 * @param {ReturnType<typeof captureGroup>} group
 * @returns {SettingsRow}
 */
export function talkHotkeyRow(context, group) {
  return hotkeySettingRow(context, group, "talkHotkey", "Talk hotkey", " — start/stop dictation anywhere");
}

/**
 * @param {RowContext} context
 * @param {ReturnType<typeof captureGroup>} group
 * @returns {SettingsRow}
 */
export function readHotkeyRow(context, group) {
  return hotkeySettingRow(context, group, "readHotkey", "Read-aloud hotkey", " — reads the highlighted text");
}

const TALK_MODES = [
  { value: "pushToTalk", text: "Hold to talk (push-to-talk)" },
  { value: "toggle", text: "Press to start / press to stop" },
];

/** @param {RowContext} context @returns {SettingsRow} */
export function talkModeRow({ change }) {
  const talkMode = dropDown([], (value) => change("talkHotkeyMode", value));
  return {
    nodes: [labelRow("Talk key behaviour", undefined, talkMode.select)],
    draw: (state) => talkMode.draw(TALK_MODES, state.settings.talkHotkeyMode),
  };
}

/** @returns {SettingsRow} the tip under the hotkeys */
export function hotkeyTip() {
  return { nodes: [element("p", { classes: "settings-hint", text: HOTKEY_TIP })] };
}

/** @param {RowContext} context @returns {SettingsRow} */
export function checkAutomaticallyRow(context) {
  return switchSettingRow(
    context,
    "checkUpdatesAutomatically",
    "Check for updates automatically",
    ` — asks ${UPDATE_SERVER_HOST} for the latest version number at start; nothing else is sent`,
  );
}

/**
 * "Check For Updates" and its answer beside it.
 * @param {RowContext} context
 * @returns {SettingsRow}
 */
export function updateCheckRow({ host, redraw }) {
  let checking = false;
  let result = "";
  const checkButton = element("button", {
    classes: "hotkey-set update-check",
    attributes: { type: "button" },
  });
  const resultText = element("span", { classes: "update-result" });
  checkButton.addEventListener("click", () => void check());

  async function check() {
    if (checking) return;
    checking = true;
    redraw();
    const text = await manualUpdateCheck(host);
    result = text;
    checking = false;
    redraw();
  }

  return {
    nodes: [element("div", { classes: "setting-row" }, [checkButton, resultText])],
    draw() {
      setText(checkButton, checking ? "Checking…" : "Check For Updates");
      checkButton.disabled = checking;
      setText(resultText, result);
    },
  };
}

/** @param {() => void} onClose @returns {SettingsRow} the Done button */
export function doneButton(onClose) {
  const closeButton = element("button", {
    classes: "settings-close",
    text: "Done",
    attributes: { type: "button" },
  });
  closeButton.addEventListener("click", () => onClose());
  return { nodes: [closeButton] };
}
