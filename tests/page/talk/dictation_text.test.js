import { test } from "node:test";
import assert from "node:assert/strict";

import {
  countWords,
  normalizeSpokenWord,
  spokenWords,
  stripTypedGuess,
  tidyDictation,
} from "../../../dist/assets/core/talk/dictation_words.js";
import { TranscriptTracker } from "../../../dist/assets/core/talk/transcript_tracker.js";

test("tidyDictation joins whitespace, capitalises and ends with one blank", () => {
  const cases = [
    ["", ""],
    [" \t\n ", ""],
    ["ok", "Ok "],
    ["hello\n\nworld", "Hello world "],
    ["  hello   world  ", "Hello world "],
    ["éclair time", "Éclair time "],
    ["already Capital", "Already Capital "],
    ["3 apples", "3 apples "],
  ];
  for (const [text, tidy] of cases) assert.equal(tidyDictation(text), tidy, JSON.stringify(text));
});

test("spoken words are lower case letters, digits and apostrophes", () => {
  assert.equal(normalizeSpokenWord("Don't!"), "don't");
  assert.equal(normalizeSpokenWord("Straße,"), "straße");
  assert.equal(normalizeSpokenWord("٣٤"), "٣٤");
  assert.equal(normalizeSpokenWord("—"), "");
  assert.deepEqual(spokenWords("  Hello, there — friend "), ["hello", "there", "friend"]);
  assert.equal(countWords(" Hello there  friend "), 3);
});

test("stripTypedGuess removes the already typed words or leaves the text whole", () => {
  const cases = [
    // guess, text, result
    [["hello", "there"], "Hello there, how are you", "how are you"],
    [["hello", "there"], "Hi, how are you", "Hi, how are you"],
    [["hello", "there"], "Well hello there", ""],
    [["hello", "there"], "hello big there friend", "friend"],
    // one of three guessed words is found: fewer than ceil(1.8) = 2
    [["one", "two", "three"], "one four five six", "one four five six"],
    // a guessed word further than two places on is not found
    [["hello"], "a b c hello world", "a b c hello world"],
    [["hello"], "a b hello world", "world"],
  ];
  for (const [guess, text, result] of cases) {
    assert.equal(
      stripTypedGuess(/** @type {string} */ (text), /** @type {string[]} */ (guess)),
      result,
      String(text),
    );
  }
});

test("the tracker builds the chunk from interim and final results", () => {
  /** @type {[string, boolean, string][]} text, final, current afterwards */
  const steps = [
    ["hello", false, "hello"],
    ["hello there", false, "hello there"],
    ["Hello there.", true, "Hello there."],
    ["two", false, "Hello there. two"],
    ["", false, "Hello there. two"],
    ["Two words.", true, "Hello there. Two words."],
    ["", true, "Hello there. Two words."],
  ];
  const tracker = new TranscriptTracker();
  for (const [text, isFinal, current] of steps) {
    assert.equal(tracker.update({ text, isFinal }), current);
  }
  assert.equal(tracker.hasPending(), false);
});

test("an accepted interim text is typed once and stripped from its final result", () => {
  const tracker = new TranscriptTracker();
  tracker.update({ text: "hello there", isFinal: false });
  tracker.acceptPending();
  assert.equal(tracker.current(), "hello there");
  assert.deepEqual(tracker.typedGuess, ["hello", "there"]);
  tracker.nextChunk();
  assert.equal(tracker.current(), "");
  assert.equal(tracker.update({ text: "Hello there, how", isFinal: false }), "how");
  assert.equal(tracker.update({ text: "Hello there, how are you", isFinal: true }), "how are you");
  assert.deepEqual(tracker.typedGuess, []);
  assert.equal(tracker.update({ text: "hello there", isFinal: true }), "how are you hello there");
});

test("an empty final result empties the pending text and the typed guess", () => {
  const tracker = new TranscriptTracker();
  tracker.update({ text: "one", isFinal: false });
  tracker.acceptPending();
  tracker.update({ text: "two", isFinal: false });
  tracker.update({ text: "", isFinal: true });
  assert.equal(tracker.hasPending(), false);
  assert.deepEqual(tracker.typedGuess, []);
  assert.equal(tracker.current(), "one");
  tracker.reset();
  assert.equal(tracker.current(), "");
});
