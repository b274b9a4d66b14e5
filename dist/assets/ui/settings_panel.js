// SettingsPanel: the settings under the bar. Every change takes effect at once and is stored,
// built on the settings as they stand at that moment. The rows (settings_rows.js) are drawn from
// the bar's state; their own state (microphones, voices, the update check) lives as long as the
// panel is open.

import { withSetting } from "../core/settings_panel/fields.js";
import { element } from "./dom.js";
import * as rows from "./settings_rows.js";

/** @typedef {import("../core/settings.js").VoiceSettings} VoiceSettings */
/** @typedef {import("./settings_rows.js").PanelHost} PanelHost */
/** @typedef {import("./settings_rows.js").RowContext} RowContext */
/** @typedef {import("./settings_rows.js").SettingsRow} SettingsRow */

/**
 * The panel's rows in order.
 * @param {RowContext} context
 * @param {() => void} onClose
 * @returns {SettingsRow[]}
 */
function panelRows(context, onClose) {
  const hotkeys = rows.captureGroup();
  return [
    rows.statusRow(),
    rows.microphoneRow(context),
    rows.voiceRow(context),
    rows.pauseRow(context),
    rows.autoStopRow(context),
    rows.readingSpeedRow(context),
    rows.paragraphPauseRow(context),
    rows.switchSettingRow(context, "alwaysOnTop", "Always on top", " — stay above every window, incl. games"),
    rows.groupHeading("Global hotkeys — work from any app"),
    rows.talkHotkeyRow(context, hotkeys),
    rows.talkModeRow(context),
    rows.readHotkeyRow(context, hotkeys),
    rows.hotkeyTip(),
    rows.switchSettingRow(
      context,
      "continuousListening",
      "Continuous listening",
      " - same as the ∞/1 button on the bar",
    ),
    rows.switchSettingRow(
      context,
      "showTextUnderBar",
      "Show words under the bar",
      " - live words / text being read; makes the bar taller while shown",
    ),
    rows.switchSettingRow(
      context,
      "pressEnterAfterTyping",
      "Press Enter after typing",
      " — sends the message in chat apps",
    ),
    rows.switchSettingRow(
      context,
      "readClaudeReplies",
      "Read new Claude replies aloud",
      " — Claude desktop app incl. Dispatch; only new replies, while the bar is idle",
    ),
    rows.switchSettingRow(
      context,
      "listenAfterReading",
      "Listen again after reading a reply",
      " — keep off if you use speakers",
    ),
    rows.groupHeading("Updates"),
    rows.checkAutomaticallyRow(context),
    rows.updateCheckRow(context),
    rows.doneButton(onClose),
  ];
}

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
  /** @type {RowContext} */
  const context = {
    settings,
    change: (key, value) => onChange(withSetting(settings(), key, value)),
    host,
    storage,
    redraw: () => draw(),
    isOpen: () => open,
  };
  const panelRowList = panelRows(context, onClose);
  const root = element(
    "section",
    { classes: "settings-panel", attributes: { "aria-label": "Settings" } },
    panelRowList.flatMap((row) => row.nodes),
  );

  function draw() {
    if (!open) return;
    const state = store.get();
    for (const row of panelRowList) row.draw?.(state);
  }

  parent.append(root);
  draw();
  for (const row of panelRowList) row.load?.();
  const unsubscribe = store.subscribe(() => draw());
  return {
    panel: root,
    dispose() {
      open = false;
      unsubscribe();
      for (const row of panelRowList) row.dispose?.();
      root.remove();
    },
  };
}
