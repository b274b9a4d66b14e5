import { test } from "node:test";
import assert from "node:assert/strict";

import {
  buildReferenceIndex,
  echoScore,
  filterEcho,
  positionsOf,
} from "../../../dist/assets/core/talk/echo_filter.js";
import {
  echoStopWords,
  echoWords,
  editDistance,
  fuzzyCommonWords,
  splitSentences,
  wordsMatch,
} from "../../../dist/assets/core/talk/echo_words.js";

const reply =
  "The garden behind the old mill grows lavender and rosemary every summer. " +
  "Visitors often walk along the river path before the morning market opens downtown.";
// 12 and 13 words, as the voice read them and the microphone picked them up.
const echoedFirst = "The garden behind the old mill grows lavender and rosemary every summer.";
const echoedSecond =
  "Visitors often walk along the river path before the morning market opens downtown.";

test("echo words drop links, addresses and punctuation", () => {
  assert.deepEqual(echoWords("See [the Docs](https://x.y/z) at https://a.b/c now!"), [
    "see",
    "the",
    "docs",
    "at",
    "now",
  ]);
  assert.deepEqual(echoWords("Don’t STOP, it's 3rd—café"), ["don't", "stop", "it's", "3rd", "caf"]);
  assert.deepEqual(echoWords("'quoted' rock'n'roll"), ["quoted", "rock'n'roll"]);
  assert.deepEqual(echoWords("[](x) empty label"), ["empty", "label"]);
});

test("sentences are cut at runs of terminators", () => {
  const cases = [
    ["Wait... what?", ["Wait...", "what?"]],
    ["It costs 3.5 now.", ["It costs 3.", "5 now."]],
    ["Hi. ! ok", ["Hi.", "ok"]],
    ['He said "go." Then left', ['He said "go."', "Then left"]],
    ["?! leading", ["leading"]],
    ["", []],
    ["no terminator at all", ["no terminator at all"]],
  ];
  for (const [text, sentences] of cases)
    assert.deepEqual(splitSentences(/** @type {string} */ (text)), sentences);
});

test("word matching is fuzzy and one-sided", () => {
  assert.equal(editDistance("flaw", "lawn"), 2);
  assert.equal(editDistance("", "abc"), 3);
  assert.equal(editDistance("kitten", "sitting"), 3);
  const cases = [
    ["colour", "color", true],
    ["cat", "cut", false],
    ["the", "then", true],
    ["read", "reading", true],
    ["reading", "read", false],
    ["re", "read", false],
    ["abcdefghi", "abcxyzghi", true],
    ["abcdefghi", "abwxyzghi", false],
  ];
  for (const [s, r, match] of cases)
    assert.equal(
      wordsMatch(/** @type {string} */ (s), /** @type {string} */ (r)),
      match,
      `${s} ${r}`,
    );
  assert.equal(fuzzyCommonWords(["read", "the", "book"], ["reading", "then", "a", "books"]), 3);
  assert.equal(fuzzyCommonWords(["a", "b"], []), 0);
});

test("sentences of stop words only, or with no words in the references, score 0", () => {
  const refWords = echoWords(reply);
  const index = buildReferenceIndex(refWords);
  assert.equal(
    echoScore(
      ["the", "and", "every"].filter((w) => echoStopWords.has(w)),
      refWords,
      index,
    ),
    0,
  );
  assert.equal(echoScore(["the", "and", "of"], refWords, index), 0);
  assert.equal(echoScore(["purple", "elephants", "dance"], refWords, index), 0);
  assert.equal(echoScore(echoWords(echoedFirst), refWords, index), 1);
});

// The score, exactly as the plain definition computes it: every window start, the cap, a plain
// longest common subsequence per window.
/**
 * @param {string[]} words
 * @param {string[]} refWords
 */
function plainScore(words, refWords) {
  if (words.length === 0 || refWords.length === 0) return 0;
  const index = buildReferenceIndex(refWords);
  const window = Math.ceil(1.5 * words.length) + 4;
  const starts = new Set();
  words.forEach((word, i) => {
    if (echoStopWords.has(word)) return;
    for (const p of positionsOf(index, word)) {
      starts.add(Math.max(0, p - i - 2));
      if (starts.size > 600) break;
    }
  });
  let best = 0;
  for (const start of starts) {
    best = Math.max(best, fuzzyCommonWords(words, refWords.slice(start, start + window)));
    if (best === words.length) break;
  }
  return best / words.length;
}

test("the fast score equals the plain definition on many random sentences", () => {
  const vocabulary =
    "the a to alpha alphabet beta gamma delta reading read colour color then cat cut summer winter spring river rivers".split(
      " ",
    );
  let seed = 7;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const pick = () => vocabulary[Math.floor(random() * vocabulary.length)];
  for (let round = 0; round < 400; round++) {
    const words = Array.from({ length: 1 + Math.floor(random() * 70) }, pick);
    const refWords = Array.from({ length: 1 + Math.floor(random() * 900) }, pick);
    const expected = plainScore(words, refWords);
    assert.equal(
      echoScore(words, refWords, buildReferenceIndex(refWords)),
      expected,
      `round ${round}`,
    );
  }
});

test("filterEcho cases", () => {
  const cases = [
    {
      name: "no references at all",
      text: `${echoedFirst} ${echoedSecond} `,
      references: [],
      kept: `${echoedFirst} ${echoedSecond} `,
      dropped: [],
    },
    {
      name: "fewer than 20 words are never dropped",
      text: `${echoedFirst} `,
      references: [reply],
      kept: `${echoedFirst} `,
      dropped: [],
    },
    {
      name: "25 echoed words are dropped",
      text: `${echoedFirst} ${echoedSecond}`,
      references: [reply],
      kept: "",
      dropped: [echoedFirst, echoedSecond],
    },
    {
      name: "the user's own sentence after the echo stays as it stood",
      text: `${echoedFirst} ${echoedSecond} Hello there. `,
      references: ["Unrelated earlier text.", reply],
      kept: "Hello there. ",
      dropped: [echoedFirst, echoedSecond],
    },
    {
      name: "a sentence before the echo keeps its blank when the last ones are dropped",
      text: `Hello there. ${echoedFirst} ${echoedSecond}`,
      references: [reply],
      kept: "Hello there. ",
      dropped: [echoedFirst, echoedSecond],
    },
    {
      name: "the echo is found with small recognition differences",
      text: "The gardens behind the old mill grow lavender and rosemary every summer. Visitors often walked along the river path before the morning markets open downtown. Thanks. ",
      references: [reply],
      kept: "Thanks. ",
      dropped: [
        "The gardens behind the old mill grow lavender and rosemary every summer.",
        "Visitors often walked along the river path before the morning markets open downtown.",
      ],
    },
    {
      name: "a weak two-word sentence between strong echoes goes with them",
      text: `${echoedFirst} Rosemary sings. ${echoedSecond} Bye. `,
      references: [reply],
      kept: "Bye. ",
      dropped: [echoedFirst, "Rosemary sings.", echoedSecond],
    },
    {
      name: "a one-word sentence is never marked and splits the run",
      text: `${echoedFirst} Rosemary. ${echoedSecond}`,
      references: [reply],
      kept: `${echoedFirst} Rosemary. ${echoedSecond}`,
      dropped: [],
    },
    {
      name: "nothing dropped keeps the text unchanged with its blank",
      text: "It costs 3.5 now. ",
      references: [reply],
      kept: "It costs 3.5 now. ",
      dropped: [],
    },
    {
      name: "Claude's texts in links and with curly apostrophes count as references",
      text: `${echoedFirst} ${echoedSecond} `,
      references: [
        "The [garden](https://example.org/garden) behind the old mill grows lavender and rosemary every summer. Visitors often walk along the river path before the morning market opens downtown.",
      ],
      kept: "",
      dropped: [echoedFirst, echoedSecond],
    },
  ];
  for (const { name, text, references, kept, dropped } of cases) {
    assert.deepEqual(filterEcho(text, references), { kept, dropped }, name);
  }
});
