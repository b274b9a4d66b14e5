// The page's one way to turn a failure into a text that can be shown.

export const GENERIC_ERROR_TEXT = "That operation could not be completed.";

/**
 * A text is returned unchanged, an error object gives its message, and anything else gives a
 * general sentence.
 * @param {unknown} failure
 * @returns {string}
 */
export function errorText(failure) {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  if (typeof failure === "object" && failure !== null && "message" in failure) {
    const { message } = /** @type {{message: unknown}} */ (failure);
    if (typeof message === "string") return message;
  }
  return GENERIC_ERROR_TEXT;
}
