// The microphone drop-down's options: the listed devices, and the saved choice matched to one of
// them even when one side holds the name numbered or cut short.

/**
 * @typedef {object} MicOption
 * @property {string} value what set_microphone_choice receives
 * @property {string} text what the drop-down shows
 */

/** The text of the option that lets the dictation helper choose. */
export const AUTOMATIC_TEXT = "Automatic";

/**
 * Trimmed and lower-cased, with a number marker such as "(2- " turned into "(".
 * @param {string} name
 */
export function normalizeMicName(name) {
  return name.trim().replace(/\(\d+- /, "(").toLowerCase();
}

/**
 * Whether a listed device and a saved choice name the same microphone; a name that one side
 * holds cut short still matches.
 * @param {string} listed
 * @param {string} saved
 */
export function sameMicName(listed, saved) {
  const listedNorm = normalizeMicName(listed);
  const savedNorm = normalizeMicName(saved);
  if (listedNorm === savedNorm) return true;
  if (listed.length >= 31 && listedNorm.length < listed.trim().length && savedNorm.startsWith(listedNorm)) {
    return true;
  }
  return saved.length >= 30 && savedNorm.length < saved.trim().length && listedNorm.startsWith(savedNorm);
}

/**
 * The options after "Automatic": every distinct listed name in order, then the saved choice shown
 * as the device it matches, or added at the end when none does. A name that is empty (or only
 * spaces) is not listed: its value would stand beside "Automatic" as a second automatic choice.
 * @param {readonly unknown[]} devices
 * @param {string} saved
 * @returns {MicOption[]}
 */
export function micOptions(devices, saved) {
  /** @type {string[]} */
  const names = [];
  for (const name of devices) {
    if (typeof name === "string" && name.trim() !== "" && !names.includes(name)) names.push(name);
  }
  const options = names.map((name) => ({ value: name, text: name }));
  if (saved === "" || names.includes(saved)) return options;
  const savedNorm = normalizeMicName(saved);
  let at = names.findIndex((name) => normalizeMicName(name) === savedNorm);
  if (at < 0) at = names.findIndex((name) => sameMicName(name, saved));
  if (at >= 0) {
    options[at] = { value: saved, text: names[at] };
    return options;
  }
  options.push({ value: saved, text: names.length > 0 ? `${saved} (not plugged in)` : saved });
  return options;
}
