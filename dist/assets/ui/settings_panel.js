// SettingsPanel: the settings under the bar. Every change takes effect at once and is stored,
// built on the settings as they stand at that moment. The panel's own state (microphones, voices,
// the update check) lives as long as the panel is open.

import { errorText } from "../core/errors.js";
import { loadVoiceModel, saveVoiceModel, voiceLabel, voiceRowOptions } from "../core/reading/voices.js";
import {
  autoStopSecondsFromField,
  paragraphPauseFromField,
  pauseSecondsFromField,
  speechRateFromSlider,
  speechRateLabel,
  withSetting,
} from "../core/settings_panel/fields.js";
import { AUTOMATIC_TEXT, micOptions } from "../core/settings_panel/microphones.js";
import { manualUpdateCheck } from "../core/update/update_checks.js";
import { UPDATE_SERVER_HOST } from "../core/update_server.js";
import { element, setAttribute, setText } from "./dom.js";
import { dropDown, hotkeyField, numberRow, rowText, switchRow } from "./settings_controls.js";

/** @typedef {import("../core/settings.js").VoiceSettings} VoiceSettings */

/**
 * @typedef {object} PanelHost
 * @property {boolean} insideApp
 * @property {(command: string, args?: Record<string, unknown>) => Promise<unknown>} invoke
 */

/** @typedef {{[K in keyof VoiceSettings]: VoiceSettings[K] extends boolean ? K : never}[keyof VoiceSettings]} SwitchKey */

/** @type {readonly [SwitchKey, string, string][]} the switches after the hotkeys */
const LATER_SWITCHES = [
  ["continuousListening", "Continuous listening", " - same as the ∞/1 button on the bar"],
  [
    "showTextUnderBar",
    "Show words under the bar",
    " - live words / text being read; makes the bar taller while shown",
  ],
  ["pressEnterAfterTyping", "Press Enter after typing", " — sends the message in chat apps"],
  [
    "readClaudeReplies",
    "Read new Claude replies aloud",
    " — Claude desktop app incl. Dispatch; only new replies, while the bar is idle",
  ],
  ["listenAfterReading", "Listen again after reading a reply", " — keep off if you use speakers"],
];

/**
 * A row whose text labels the controls after it.
 * @param {string} text
 * @param {string | undefined} note
 * @param {HTMLElement[]} controls
 */
function labelRow(text, note, ...controls) {
  return element("label", { classes: "setting-row" }, [...rowText(text, note), ...controls]);
}

export const HOTKEY_TIP =
  "Tip: a function key (F8) or a combo (Ctrl+Shift+Space) avoids clashing with normal typing.";

/**
 * @param {HTMLElement} parent the panel is appended at its end
 * @param {object} options
 * @param {import("../core/store.js").Store<import("../core/bar_view.js").BarState>} options.store
 *   the bar's state: the settings and the status text
 * @param {(next: VoiceSettings) => void} options.onChange applySettings
 * @param {() => void} options.onClose
 * @param {PanelHost} options.host
 * @param {import("../core/settings.js").KeyValueStorage} options.storage holds the voice choice
 */
export function mountSettingsPanel(parent, { store, onChange, onClose, host, storage }) {
  let open = true;
  const settings = () => store.get().settings;
  /**
   * @template {keyof VoiceSettings} K
   * @param {K} key
   * @param {VoiceSettings[K]} value
   */
  const change = (key, value) => onChange(withSetting(settings(), key, value));

  const panel = {
    micChoice: "",
    /** @type {unknown[]} */
    devices: [],
    micError: "",
    voice: loadVoiceModel(storage),
    /** @type {{value: string, text: string}[]} */
    voiceOptions: [],
    updateResult: "",
    checking: false,
  };

  const status = element("div", { classes: "settings-status" });

  const microphone = dropDown(["microphone-pick"], (value) => void chooseMicrophone(value));
  const micHint = element("p", { classes: "settings-hint", attributes: { role: "alert" } });
  const micRow = labelRow("Microphone", " — used from the next Talk", microphone.select);

  const voice = dropDown(["voice-pick"], (value) => {
    panel.voice = value;
    saveVoiceModel(storage, value);
    draw();
  });
  const voiceRow = labelRow("Voice", " — offline Piper", voice.select);

  /**
   * @param {keyof VoiceSettings} key
   * @param {(text: string) => number} parse
   */
  const storer = (key, parse) => (/** @type {string} */ text) => {
    const value = parse(text);
    change(key, value);
    return value;
  };
  const pause = numberRow({
    text: "Pause before inserting a chunk",
    unit: "seconds",
    range: { min: 1, max: 10, step: 0.5 },
    store: storer("silenceSeconds", pauseSecondsFromField),
  });
  const autoStop = numberRow({
    text: "Auto-stop after silence",
    note: " — 0 = never; dictation stays on until you Stop",
    unit: "seconds",
    range: { min: 0, max: 120, step: 5 },
    store: storer("autoStopSeconds", autoStopSecondsFromField),
  });
  const paragraphPause = numberRow({
    text: "Paragraph pause",
    note: " — silence between paragraphs when reading",
    unit: "ms",
    range: { min: 0, max: 2000, step: 50 },
    store: storer("paragraphPauseMs", paragraphPauseFromField),
  });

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
  const rateRow = labelRow("Reading speed", undefined, rate, rateText);

  /** @param {SwitchKey} key @param {string} text @param {string} note */
  const settingSwitch = (key, text, note) => ({
    key,
    ...switchRow(text, note, (checked) => change(key, checked)),
  });
  const alwaysOnTop = settingSwitch(
    "alwaysOnTop",
    "Always on top",
    " — stay above every window, incl. games",
  );
  const laterSwitches = LATER_SWITCHES.map(([key, text, note]) => settingSwitch(key, text, note));
  const checkAutomatically = settingSwitch(
    "checkUpdatesAutomatically",
    "Check for updates automatically",
    ` — asks ${UPDATE_SERVER_HOST} for the latest version number at start; nothing else is sent`,
  );
  const switches = [alwaysOnTop, ...laterSwitches, checkAutomatically];

  /** @type {ReturnType<typeof hotkeyField>[]} */
  const hotkeyFields = [];
  /**
   * @param {"talkHotkey" | "readHotkey"} key
   * @param {string} label
   * @param {string} hint
   */
  const settingHotkey = (key, label, hint) => {
    const field = hotkeyField({
      label,
      hint,
      onChange: (value) => change(key, value),
      // One field captures at a time.
      onCapturing: (on) => {
        if (on) for (const other of hotkeyFields) if (other !== field) other.stop();
      },
    });
    hotkeyFields.push(field);
    return { key, field };
  };
  const talkHotkey = settingHotkey("talkHotkey", "Talk hotkey", " — start/stop dictation anywhere");
  const readHotkey = settingHotkey(
    "readHotkey",
    "Read-aloud hotkey",
    " — reads the highlighted text",
  );
  const talkMode = dropDown([], (value) => change("talkHotkeyMode", value));
  const talkModeRow = labelRow("Talk key behaviour", undefined, talkMode.select);
  const talkModeOptions = [
    { value: "pushToTalk", text: "Hold to talk (push-to-talk)" },
    { value: "toggle", text: "Press to start / press to stop" },
  ];

  const checkButton = element("button", {
    classes: "hotkey-set update-check",
    attributes: { type: "button" },
  });
  const updateResult = element("span", { classes: "update-result" });
  checkButton.addEventListener("click", () => void checkForUpdates());
  const closeButton = element("button", {
    classes: "settings-close",
    text: "Done",
    attributes: { type: "button" },
  });
  closeButton.addEventListener("click", () => onClose());

  const root = element("section", { classes: "settings-panel", attributes: { "aria-label": "Settings" } }, [
    status,
    micRow,
    voiceRow,
    pause.row,
    autoStop.row,
    rateRow,
    paragraphPause.row,
    alwaysOnTop.row,
    element("div", { classes: "settings-group", text: "Global hotkeys — work from any app" }),
    talkHotkey.field.row,
    talkModeRow,
    readHotkey.field.row,
    element("p", { classes: "settings-hint", text: HOTKEY_TIP }),
    ...laterSwitches.map((item) => item.row),
    element("div", { classes: "settings-group", text: "Updates" }),
    checkAutomatically.row,
    element("div", { classes: "setting-row" }, [checkButton, updateResult]),
    closeButton,
  ]);

  function draw() {
    if (!open) return;
    const state = store.get();
    const current = state.settings;
    setText(status, state.statusText);
    setAttribute(status, "title", state.statusText);
    microphone.draw(
      [{ value: "", text: AUTOMATIC_TEXT }, ...micOptions(panel.devices, panel.micChoice)],
      panel.micChoice,
    );
    setText(micHint, panel.micError);
    if (panel.micError === "") micHint.remove();
    else if (!micHint.isConnected) micRow.after(micHint);
    const voices =
      panel.voiceOptions.length > 0
        ? panel.voiceOptions
        : [{ value: panel.voice, text: voiceLabel(panel.voice) }];
    voice.draw(voices, panel.voice);
    pause.draw(current.silenceSeconds);
    autoStop.draw(current.autoStopSeconds);
    paragraphPause.draw(current.paragraphPauseMs);
    if (document.activeElement !== rate) rate.value = String(current.speechRate);
    setText(rateText, speechRateLabel(current.speechRate));
    for (const item of switches) item.draw(current[item.key] === true);
    talkHotkey.field.draw(current.talkHotkey);
    readHotkey.field.draw(current.readHotkey);
    talkMode.draw(talkModeOptions, current.talkHotkeyMode);
    setText(checkButton, panel.checking ? "Checking…" : "Check For Updates");
    checkButton.disabled = panel.checking;
    setText(updateResult, panel.updateResult);
  }

  /** @param {string} value */
  async function chooseMicrophone(value) {
    const previous = panel.micChoice;
    panel.micChoice = value;
    panel.micError = "";
    draw();
    try {
      await host.invoke("set_microphone_choice", { name: value });
    } catch (failure) {
      if (!open) return;
      panel.micChoice = previous;
      panel.micError = errorText(failure);
      draw();
    }
  }

  async function checkForUpdates() {
    if (panel.checking) return;
    panel.checking = true;
    draw();
    const text = await manualUpdateCheck(host);
    panel.updateResult = text;
    panel.checking = false;
    draw();
  }

  /** Fetches what the panel shows beside the settings; an answer after closing is dropped. */
  function load() {
    if (host.insideApp) {
      host.invoke("microphone_choice").then(
        (choice) => {
          panel.micChoice = typeof choice === "string" ? choice : "";
          draw();
        },
        () => {},
      );
      host.invoke("list_microphones").then(
        (devices) => {
          panel.devices = Array.isArray(devices) ? devices : [];
          draw();
        },
        (failure) => {
          panel.micError = errorText(failure);
          draw();
        },
      );
    }
    void voiceRowOptions(panel.voice, host).then((options) => {
      panel.voiceOptions = options;
      draw();
    });
  }

  parent.append(root);
  draw();
  load();
  const unsubscribe = store.subscribe(() => draw());
  return {
    panel: root,
    dispose() {
      open = false;
      unsubscribe();
      for (const field of hotkeyFields) field.stop();
      root.remove();
    },
  };
}
