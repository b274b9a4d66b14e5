// The update check's answers as the page reads them.

/**
 * @typedef {object} UpdateCheckResult
 * @property {string} kind "available", "uptodate", "skipped" or "error"
 * @property {string} current the running version
 * @property {string | null} version
 * @property {string | null} notes
 */

export const CHECK_FAILED_TEXT = "Couldn't check — are you online?";

/**
 * @param {unknown} value
 * @returns {Record<string, unknown>}
 */
function fields(value) {
  return typeof value === "object" && value !== null ? /** @type {Record<string, unknown>} */ (value) : {};
}

/**
 * The result line of the panel's manual check.
 * @param {unknown} answer an UpdateCheckResult
 */
export function updateResultText(answer) {
  const { kind, current, version } = fields(answer);
  if (kind === "uptodate") return `You're up to date (v${String(current ?? "")})`;
  if (kind === "available") return `Update available: Quillomead ${String(version ?? "")}`;
  return CHECK_FAILED_TEXT;
}

/**
 * Whether an automatic check's answer opens the update window: a version is available and it is
 * not the one the user skipped.
 * @param {unknown} answer
 * @param {string} skippedVersion
 */
export function updateWorthPrompting(answer, skippedVersion) {
  const { kind, version } = fields(answer);
  return kind === "available" && version !== skippedVersion;
}

/**
 * An answer of update_pending as the prompt keeps it: a record with a version, or null.
 * @param {unknown} answer
 * @returns {UpdateCheckResult | null}
 */
export function pendingUpdateOf(answer) {
  const record = fields(answer);
  if (typeof record.version !== "string") return null;
  return {
    kind: String(record.kind ?? "available"),
    current: String(record.current ?? ""),
    version: record.version,
    notes: typeof record.notes === "string" ? record.notes : null,
  };
}
