// The machine-readable line every benchmark prints per figure, which scripts/bench gathers into
// its closing table: "BENCH name value unit goal met", with "-" for a figure without a goal.

/**
 * @param {string} name one word
 * @param {number} value
 * @param {string} unit one word
 * @param {string} [goal] one word, such as "<0.2" or ">=90"
 * @param {boolean} [met]
 */
export function benchLine(name, value, unit, goal, met) {
  const shown = Number.isInteger(value) ? String(value) : value.toFixed(3);
  const verdict = goal === undefined ? "-" : met ? "met" : "not-met";
  return `BENCH ${name} ${shown} ${unit} ${goal ?? "-"} ${verdict}`;
}
