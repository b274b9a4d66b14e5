// What a settings field stores when its value changes: the typed text read as a number, held to
// the field's range.

/**
 * The number in a field's text, or null when the field is empty or holds no number.
 * @param {string} text
 * @returns {number | null}
 */
export function fieldNumber(text) {
  if (text.trim() === "") return null;
  const number = Number(text);
  return Number.isFinite(number) ? number : null;
}

/**
 * "Pause before inserting a chunk": 1 to 10 seconds; empty, not a number or 0 gives 2.
 * @param {string} text
 */
export function pauseSecondsFromField(text) {
  const number = fieldNumber(text);
  return Math.min(10, Math.max(1, number === null || number === 0 ? 2 : number));
}

/**
 * "Auto-stop after silence": 0 and up (0 = never); empty or not a number gives 0. Larger numbers
 * than the field's maximum are kept as typed.
 * @param {string} text
 */
export function autoStopSecondsFromField(text) {
  return Math.max(0, fieldNumber(text) ?? 0);
}

/**
 * "Paragraph pause": whole milliseconds from 0 to 2000; empty or not a number gives 0.
 * @param {string} text
 */
export function paragraphPauseFromField(text) {
  return Math.min(2000, Math.max(0, Math.round(fieldNumber(text) ?? 0)));
}

/**
 * "Reading speed": the slider's value as a number (the slider reports text), or the rate it had
 * when the text is no number.
 * @param {string} text
 * @param {number} current
 */
export function speechRateFromSlider(text, current) {
  return fieldNumber(text) ?? current;
}

/**
 * The reading speed as the panel shows it beside the slider, such as "1.0×".
 * @param {number} rate
 */
export function speechRateLabel(rate) {
  return `${Number(rate).toFixed(1)}×`;
}

/**
 * The whole record with one key changed, built on the settings as they stand now, so that a
 * change made elsewhere since the panel drew itself is kept.
 * @template {keyof import("../settings.js").VoiceSettings} K
 * @param {import("../settings.js").VoiceSettings} current
 * @param {K} key
 * @param {import("../settings.js").VoiceSettings[K]} value
 * @returns {import("../settings.js").VoiceSettings}
 */
export function withSetting(current, key, value) {
  return { ...current, [key]: value };
}
