// The talk bar's settings record: stored as JSON in local storage under a key named after the
// bar's reader, loaded over the defaults, corrected once by two one-time resets, saved whole.

/**
 * @typedef {object} VoiceSettings
 * @property {number} silenceSeconds
 * @property {number} addSeconds
 * @property {number} speechRate
 * @property {boolean} readRepliesAutomatically
 * @property {boolean} listenAfterReading
 * @property {boolean} skipContentBoxes
 * @property {boolean} includeStoryContext
 * @property {string} target
 * @property {boolean} pressEnterAfterTyping
 * @property {boolean} readClaudeReplies
 * @property {boolean} alwaysOnTop
 * @property {string} talkHotkey
 * @property {string} talkHotkeyMode "pushToTalk" or "toggle"
 * @property {string} readHotkey
 * @property {number} autoStopSeconds
 * @property {boolean} continuousListening
 * @property {boolean} showTextUnderBar
 * @property {number} paragraphPauseMs
 * @property {boolean} checkUpdatesAutomatically
 * @property {string} skippedUpdateVersion
 */

/**
 * The part of the web view's local storage that the page uses. Either call may throw.
 * @typedef {object} KeyValueStorage
 * @property {(key: string) => string | null} getItem
 * @property {(key: string, value: string) => void} setItem
 */

/** @type {Readonly<VoiceSettings>} */
export const defaultSettings = Object.freeze({
  silenceSeconds: 2,
  addSeconds: 5,
  speechRate: 1,
  readRepliesAutomatically: true,
  listenAfterReading: false,
  skipContentBoxes: true,
  includeStoryContext: false,
  target: "antigravity",
  pressEnterAfterTyping: false,
  readClaudeReplies: false,
  alwaysOnTop: true,
  talkHotkey: "",
  talkHotkeyMode: "pushToTalk",
  readHotkey: "",
  autoStopSeconds: 0,
  continuousListening: false,
  showTextUnderBar: false,
  paragraphPauseMs: 350,
  checkUpdatesAutomatically: true,
  skippedUpdateVersion: "",
});

export const SETTINGS_KEY_PREFIX = "vessimoran-voice-settings-v2:";
export const ALWAYS_ON_TOP_RESET_MARKER = "quillomead-always-on-top-reset-1.1.10";
export const ONE_SHOT_RESET_MARKER = "quillomead-one-shot-reset-1.2.3";
const DONE = "done";

/**
 * @param {string | null | undefined} readerName
 * @returns {string}
 */
export function settingsKey(readerName) {
  return SETTINGS_KEY_PREFIX + (readerName ? readerName : "local");
}

const DECIMAL_NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/**
 * A stored value whose type differs from its default's is converted where nothing is lost by it
 * (a numeric text for a number, "true"/"false" for a switch, a number for a text) and otherwise
 * replaced by the default. A value of the right type is kept as stored.
 * @param {unknown} fallback the default, which gives the setting's type
 * @param {unknown} stored
 * @returns {unknown}
 */
export function mendStoredValue(fallback, stored) {
  if (typeof stored === typeof fallback && stored !== null) return stored;
  switch (typeof fallback) {
    case "number":
      if (typeof stored === "string" && DECIMAL_NUMBER.test(stored.trim())) {
        const number = Number(stored.trim());
        if (Number.isFinite(number)) return number;
      }
      return fallback;
    case "boolean":
      if (stored === "true") return true;
      if (stored === "false") return false;
      return fallback;
    case "string":
      if (typeof stored === "number" && Number.isFinite(stored)) return String(stored);
      return fallback;
    default:
      return fallback;
  }
}

/**
 * The defaults with every stored key laid over them, each known one through mendStoredValue;
 * keys the record does not know stay as stored, so that they are written back unchanged.
 * @param {Record<string, unknown>} stored
 * @returns {VoiceSettings}
 */
function layOverDefaults(stored) {
  /** @type {Record<string, unknown>} */
  const defaults = defaultSettings;
  const entries = Object.entries(defaults);
  for (const [key, value] of Object.entries(stored)) {
    if (Object.hasOwn(defaults, key)) {
      const at = entries.findIndex(([known]) => known === key);
      entries[at] = [key, mendStoredValue(defaults[key], value)];
    } else {
      entries.push([key, value]);
    }
  }
  // fromEntries defines own properties, so a stored "__proto__" key stays a plain key.
  return /** @type {VoiceSettings} */ (Object.fromEntries(entries));
}

/**
 * @param {KeyValueStorage} storage
 * @param {string} key
 * @returns {VoiceSettings}
 */
function readStoredSettings(storage, key) {
  try {
    const parsed = JSON.parse(storage.getItem(key) ?? "{}");
    if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) {
      return { ...defaultSettings };
    }
    return layOverDefaults(parsed);
  } catch {
    return { ...defaultSettings };
  }
}

/**
 * Loads the record for a reader and runs the two one-time resets; a storage failure during the
 * resets gives the loaded record without them.
 * @param {string | null | undefined} readerName
 * @param {KeyValueStorage} storage
 * @returns {VoiceSettings}
 */
export function loadSettings(readerName, storage) {
  const key = settingsKey(readerName);
  const loaded = readStoredSettings(storage, key);
  try {
    const record = { ...loaded };
    let changed = false;
    if (storage.getItem(ALWAYS_ON_TOP_RESET_MARKER) !== DONE && record.alwaysOnTop !== true) {
      record.alwaysOnTop = true;
      changed = true;
    }
    if (storage.getItem(ONE_SHOT_RESET_MARKER) !== DONE && record.continuousListening !== false) {
      record.continuousListening = false;
      changed = true;
    }
    if (changed) storage.setItem(key, JSON.stringify(record));
    storage.setItem(ALWAYS_ON_TOP_RESET_MARKER, DONE);
    storage.setItem(ONE_SHOT_RESET_MARKER, DONE);
    return record;
  } catch {
    return loaded;
  }
}

/**
 * Stores the whole record. A failed save leaves the change in effect for the running page only.
 * @param {string | null | undefined} readerName
 * @param {VoiceSettings} settings
 * @param {KeyValueStorage} storage
 * @returns {boolean} whether the record was stored
 */
export function saveSettings(readerName, settings, storage) {
  try {
    storage.setItem(settingsKey(readerName), JSON.stringify(settings));
    return true;
  } catch {
    return false;
  }
}
