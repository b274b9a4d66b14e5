// The local neural voices the page knows by name, the stored voice choice, and the stored
// pronunciations: word replacements applied to every chunk before it is spoken.

/** @typedef {import("../settings.js").KeyValueStorage} KeyValueStorage */

/**
 * @typedef {object} Voice
 * @property {string} file the voice model's file name
 * @property {string} name
 * @property {string} accent
 */

/** @typedef {{say: string, as: string}} Pronunciation */

export const VOICE_MODEL_KEY = "vmg-voice-model";
export const PRONUNCIATIONS_KEY = "vmg-pronunciations";

/** @type {readonly Voice[]} the first one is the default and comes with the program */
export const voiceCatalog = Object.freeze([
  { file: "en_GB-cori-high.onnx", name: "Cori", accent: "British" },
  { file: "en_GB-alba-medium.onnx", name: "Alba", accent: "Scottish" },
  { file: "en_GB-northern_english_male-medium.onnx", name: "Northern", accent: "Northern English" },
  { file: "en_GB-alan-medium.onnx", name: "Alan", accent: "British" },
  { file: "en_US-lessac-high.onnx", name: "Lessac", accent: "American" },
  { file: "en_US-ryan-high.onnx", name: "Ryan", accent: "American" },
]);

/**
 * @param {string} file
 * @returns {Voice | undefined}
 */
export function findVoice(file) {
  return voiceCatalog.find((voice) => voice.file === file);
}

/**
 * "Cori (British)" for a catalogue file; any other file name without a final ".onnx".
 * @param {string} file
 */
export function voiceLabel(file) {
  const voice = findVoice(file);
  return voice ? `${voice.name} (${voice.accent})` : file.replace(/\.onnx$/, "");
}

/**
 * The stored voice choice, or the default voice when there is none or storage fails.
 * @param {KeyValueStorage} storage
 */
export function loadVoiceModel(storage) {
  try {
    const stored = storage.getItem(VOICE_MODEL_KEY);
    if (typeof stored === "string" && stored !== "") return stored;
  } catch {
    // The default voice.
  }
  return voiceCatalog[0].file;
}

/**
 * @param {KeyValueStorage} storage
 * @param {string} file
 */
export function saveVoiceModel(storage, file) {
  try {
    storage.setItem(VOICE_MODEL_KEY, file);
  } catch {
    // The choice holds for this page only.
  }
}

/** @param {unknown} value */
const holdsText = (value) => typeof value === "string" && value.trim() !== "";

/**
 * The stored pronunciations whose `say` and `as` both hold text; none when the stored value is
 * missing, unreadable, not JSON or not an array.
 * @param {KeyValueStorage} storage
 * @returns {Pronunciation[]}
 */
export function loadPronunciations(storage) {
  try {
    const parsed = JSON.parse(storage.getItem(PRONUNCIATIONS_KEY) ?? "[]");
    if (!Array.isArray(parsed)) return [];
    return parsed.filter(
      (entry) => typeof entry === "object" && entry !== null && holdsText(entry.say) && holdsText(entry.as),
    );
  } catch {
    return [];
  }
}

/**
 * A pattern text that matches the text literally.
 * @param {string} text
 */
export function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/**
 * The text with every pronunciation applied, the longest `say` first, each as a whole word in
 * any case. The replacement is taken literally ("$&" stays "$&").
 * @param {string} text
 * @param {readonly Pronunciation[]} pronunciations
 */
export function applyPronunciations(text, pronunciations) {
  if (pronunciations.length === 0) return text;
  const ordered = [...pronunciations].sort((a, b) => b.say.length - a.say.length);
  let result = text;
  for (const entry of ordered) {
    const pattern = new RegExp(`\\b${escapeRegExp(entry.say.trim())}\\b`, "gi");
    const replacement = entry.as.trim();
    result = result.replace(pattern, () => replacement);
  }
  return result;
}

/**
 * @typedef {object} VoiceOption
 * @property {string} value the voice model's file name
 * @property {string} text what the Voice row shows for it
 */

/**
 * The Voice row's options when the settings panel opens: the current voice alone, replaced by
 * the program's list of installed voices when it answers one (a refusal, such as a program
 * without that command, keeps the current voice); the six catalogue voices when the list is
 * empty.
 * @param {string} current loadVoiceModel at the panel's opening
 * @param {{insideApp: boolean, invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>}} host
 * @returns {Promise<VoiceOption[]>}
 */
export async function voiceRowOptions(current, host) {
  /** @type {string[]} */
  let files = [current];
  if (host.insideApp) {
    try {
      const answer = await host.invoke("installed_piper_voices");
      if (Array.isArray(answer)) files = answer.filter((file) => typeof file === "string");
    } catch {
      // The row keeps the current voice.
    }
  }
  const shown = files.length > 0 ? files : voiceCatalog.map((voice) => voice.file);
  return shown.map((file) => ({ value: file, text: voiceLabel(file) }));
}
