import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  buildSpeechChunks,
  chunksForReading,
  ensureSentenceEnd,
  findCutPoint,
  segmentForReading,
  splitContentBoxes,
  splitLongParagraph,
  splitParagraphs,
  stripBullet,
} from "../../../dist/assets/core/reading/speech_chunks.js";

/** @typedef {import("../../../dist/assets/core/reading/speech_chunks.js").SpeechChunk} SpeechChunk */

/** @type {SpeechChunk} */
const SKIPPED = { kind: "skipped", spokenText: "Content box skipped." };
/** @param {string} spokenText @returns {SpeechChunk} */
const text = (spokenText) => ({ kind: "text", spokenText });
/** @param {string} input @param {boolean} [skip] */
const spoken = (input, skip = true) => chunksForReading(input, skip).map((c) => c.spokenText);

const REPORT =
  "The build finished without errors. Two warnings remain in the parser module, both about " +
  "stale imports; they are harmless but noisy. Next, the tests ran: 212 passed, 3 were " +
  "skipped, and none failed. If you want, I can remove the stale imports now, update the " +
  "changelog, and open a pull request for review.";

describe("reading chunks", () => {
  test("the worked examples", () => {
    assert.equal(REPORT.length, 304);
    const report = spoken(REPORT);
    assert.equal(report.length, 2);
    assert.equal(report[0], "The build finished without errors. Two warnings remain in the parser module,");
    assert.equal(report[0].length, 76);
    assert.equal(report[1].length, 227);
    assert.equal(`${report[0]} ${report[1]}`, REPORT);

    const table = [
      ["Hello", ["Hello."]],
      ["Hello there\n\n- First item\n\nSecond item!", ["Hello there. First item. Second item!"]],
      ["Intro\n\n```js\nconst a = 1;\n```\nAfter", ["Intro.", "Content box skipped.", "After."]],
      ["", []],
      [" \n\t\u2028\uFEFF ", []],
      // The appended full stop counts: flows of 140 and 141 characters without a space.
      [`${"x".repeat(139)}.`, [`${"x".repeat(139)}.`]],
      [`${"x".repeat(140)}.`, ["x".repeat(100), `${"x".repeat(40)}.`]],
      ["• item", ["item."]],
      ["-5 degrees", ["-5 degrees."]],
      ["*bold* words", ["*bold* words."]],
      ["## Heading", ["## Heading."]],
      ["Is it done?\"", ["Is it done?\""]],
      ["A\n```\none\n```\n```\ntwo\n```\nB", ["A.", "Content box skipped.", "Content box skipped.", "B."]],
      ["A\n```js\nnever closed", ["A ```js never closed."]],
      ["A\n```", ["A ```."]],
      ["A\n```js ``` x\ncode ``` tail", ["A.", "Content box skipped.", "tail."]],
    ];
    for (const [input, expected] of table) {
      assert.deepEqual(spoken(/** @type {string} */ (input)), expected, JSON.stringify(input));
    }
  });

  test("with skip off a fence is read as text, backticks included", () => {
    assert.deepEqual(spoken("Intro\n\n```js\nx = 1\n```", false), ["Intro. ```js x = 1 ```."]);
    assert.deepEqual(splitContentBoxes("a\n\n```\nb\n```", false), [text("a"), text("```\nb\n```".replace(/\n/g, " "))]);
  });

  test("a text chunk after a content box continues the sizes", () => {
    const words = (/** @type {number} */ n) => Array.from({ length: n }, (_, i) => `w${i % 10}`).join(" ");
    const chunks = buildSpeechChunks([text(words(20)), SKIPPED, text(words(120))]);
    // 60 characters first, then the box, then a flow of 360 cut by the second size (200).
    assert.deepEqual(chunks.map((c) => c.kind), ["text", "skipped", "text", "text"]);
    assert.ok(chunks[2].spokenText.length > 101 && chunks[2].spokenText.length <= 201);
  });

  test("cut points", () => {
    const filler = "abcdefghij ".repeat(20); // a space ends at every 11th character
    const cases = [
      ["short", 100, 5],
      // A sentence end before the floor (45) is ignored; the last space before 101 is used.
      [`${"a".repeat(30)}. ${filler}`, 100, 98],
      // A clause end inside the window wins over later commas and spaces.
      [`${"a".repeat(60)}; ${"b".repeat(10)}, ${"c".repeat(80)}`, 100, 62],
      // No whitespace in the first 101 characters: a hard cut at size.
      [`${"x".repeat(101)} tail and more text here`, 100, 100],
      // A space right after position 100 still counts (window of size + 1).
      [`${"x".repeat(100)} ${"y".repeat(50)}`, 100, 101],
    ];
    for (const [input, size, cut] of cases) {
      assert.equal(findCutPoint(/** @type {string} */ (input), /** @type {number} */ (size)), cut, String(input));
    }
  });

  test("a flow of 141 characters with spaces is cut at the last break between 45 and 101", () => {
    const flow = `${"word ".repeat(27)}abcdefghijklmn.`; // 135 + 15 = 150
    const first = buildSpeechChunks([text(flow.slice(0, 141))]);
    assert.equal(first.length, 2);
    assert.equal(first[0].spokenText, "word ".repeat(20).trim());
  });

  test("paragraphs, sentences and markers", () => {
    assert.deepEqual(splitParagraphs("a\r\nb\r\n \r\n\tc\n\n\n\nd\re"), ["a b", "c", "d\re"]);
    const dots = `...${"A sentence here. ".repeat(19)}`; // over 320 characters
    assert.ok(dots.length > 320);
    assert.ok(splitLongParagraph(dots).every((piece) => !piece.startsWith(".")));
    assert.equal(splitLongParagraph("...short")[0], "...short");
    const long = "y".repeat(500);
    assert.deepEqual(splitLongParagraph(long), [long]);
    assert.equal(buildSpeechChunks([text(long)]).length, 3);
    const pieces = splitLongParagraph(`${"One two three. ".repeat(30)}`);
    assert.ok(pieces.every((piece) => piece.length <= 320 && piece.endsWith(".")));
    assert.equal(pieces.join(" "), "One two three. ".repeat(30).trim());
    assert.equal(splitLongParagraph("!".repeat(400))[0], "!".repeat(400));
    assert.deepEqual(segmentForReading("a\n\n```\nb\n```", true), [text("a"), SKIPPED]);
    assert.equal(stripBullet("  \u2013 dash"), "dash");
    assert.equal(stripBullet("\u25CF\u00A0dot"), "dot");
    assert.equal(stripBullet("1. first"), "1. first");
    assert.equal(ensureSentenceEnd(" Why (really?) "), "Why (really?)");
    assert.equal(ensureSentenceEnd("Wait\u2026"), "Wait\u2026");
    assert.equal(ensureSentenceEnd("Note: "), "Note:");
    assert.equal(ensureSentenceEnd("he said 'go'"), "he said 'go'.");
  });
});
