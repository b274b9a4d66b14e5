import assert from "node:assert/strict";
import { test } from "node:test";

import { GENERIC_ERROR_TEXT, errorText } from "../../../dist/assets/core/errors.js";

test("errorText turns any failure into a text", () => {
  /** @type {[string, unknown, string][]} */
  const cases = [
    ["a text, unchanged", "No update is waiting.", "No update is waiting."],
    ["an empty text, unchanged", "", ""],
    ["an error object, its message", new Error("The window was closed."), "The window was closed."],
    ["a type error, its message", new TypeError("Bad input."), "Bad input."],
    ["an object carrying a message", { message: "Sentence from elsewhere." }, "Sentence from elsewhere."],
    ["a number", 42, GENERIC_ERROR_TEXT],
    ["an empty object", {}, GENERIC_ERROR_TEXT],
    ["an object whose message is no text", { message: 7 }, GENERIC_ERROR_TEXT],
    ["null", null, GENERIC_ERROR_TEXT],
    ["undefined", undefined, GENERIC_ERROR_TEXT],
    ["an array", ["text"], GENERIC_ERROR_TEXT],
  ];
  for (const [what, failure, expected] of cases) {
    assert.equal(errorText(failure), expected, what);
  }
  assert.equal(GENERIC_ERROR_TEXT, "That operation could not be completed.");
});
