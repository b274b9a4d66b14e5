import { test } from "node:test";
import assert from "node:assert/strict";

import { appendKeptWords, keptTextMessage } from "../../../dist/assets/core/talk/kept_words.js";

test("kept words accumulate with single blanks", () => {
  assert.equal(appendKeptWords("", "first words "), "first words");
  assert.equal(appendKeptWords("first words", "second words "), "first words second words");
  assert.equal(appendKeptWords("first words", "   "), "first words");
});

test("the note says why the words are kept and whether they are on the clipboard", () => {
  const notepad = "Untitled - Notepad";
  /** @type {[string | null, string, boolean, string][]} */
  const cases = [
    [
      notepad,
      "The window you were typing in has closed. Nothing was typed.",
      false,
      'Your words could not be put into "Untitled - Notepad". The window you were typing in has closed. They are kept here, press Copy and paste them yourself.',
    ],
    [
      notepad,
      "The window you were typing in has closed. Nothing was typed.",
      true,
      'Your words could not be put into "Untitled - Notepad". The window you were typing in has closed. They are kept here, and on the clipboard, so Ctrl+V pastes them.',
    ],
    [
      null,
      "There was no window to type into. Nothing was typed.",
      false,
      "There was no window to type into. Your words are kept here, press Copy and paste them yourself.",
    ],
    [
      null,
      "",
      false,
      "Your words could not be put into the window. They are kept here, press Copy and paste them yourself.",
    ],
    [
      notepad,
      "Another window took over before Enter. The words were typed but not sent.",
      false,
      'Your words could not be put into "Untitled - Notepad". Another window took over before Enter. The words were typed but not sent. They are kept here, press Copy and paste them yourself.',
    ],
    [
      notepad,
      "nothing was typed",
      false,
      'Your words could not be put into "Untitled - Notepad". They are kept here, press Copy and paste them yourself.',
    ],
    [
      null,
      "  NOTHING WAS TYPED .  ",
      true,
      "Your words could not be put into the window. They are kept here, and on the clipboard, so Ctrl+V pastes them.",
    ],
  ];
  for (const [title, reason, copied, note] of cases) {
    assert.equal(keptTextMessage(title, reason, copied), note, reason);
  }
});
