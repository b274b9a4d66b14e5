// Times the echo filter on a long unpunctuated dictation against a full set of transcript texts:
// one 300-word chunk against 120 texts of 200 words (the most the transcript reader answers).
// Prints the median of several runs; the goal is under 20 ms on a two-core machine.

import { filterEcho } from "../dist/assets/core/talk/echo_filter.js";

const vocabulary = (
  "the a and to of in is it you that for on with as this be are was have not but at or your " +
  "can we will from they by if just so about what there more when which their one all would " +
  "speech voice window reply model reading words typing talk button settings microphone text " +
  "claude answer question project chapter story garden fern lantern river morning evening " +
  "quickly slowly carefully maybe really actually probably certainly usually sometimes later " +
  "build test change update remember explain describe compare consider improve decide finish " +
  "function value result error message request response server client folder document list " +
  "character scene dialogue narrator castle forest mountain village harbour journey letter " +
  "colour colours colourful behaviour behaviours neighbour neighbouring organise organised " +
  "understand understanding understood thinking thought through though although however " +
  "important interesting difficult different similar possible necessary available obvious"
).split(" ");

let seed = 20240917;
function random() {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}

/** Zipf-like choice: common words far more often than rare ones. */
function word() {
  const rank = Math.floor(vocabulary.length * Math.pow(random(), 2.2));
  return vocabulary[rank];
}

/** @param {number} count */
function sentenceText(count) {
  const words = [];
  for (let i = 0; i < count; i++) words.push(word());
  return words.join(" ");
}

function transcriptText() {
  // 200 words in sentences of 8 to 20 words.
  const sentences = [];
  let left = 200;
  while (left > 0) {
    const length = Math.min(left, 8 + Math.floor(random() * 13));
    const text = sentenceText(length);
    sentences.push(text[0].toUpperCase() + text.slice(1) + ".");
    left -= length;
  }
  return sentences.join(" ");
}

const references = Array.from({ length: 120 }, transcriptText);
// The user's own words, with a stretch that repeats a reply in the middle (as when the voice
// reader is picked up by the microphone), all without punctuation, as dictation gives it.
const echoed = references[37].replace(/[.]/g, "").split(" ").slice(20, 120).join(" ");
const chunk = [sentenceText(100), echoed, sentenceText(100)].join(" ");

const runs = 15;
const times = [];
let kept = "";
for (let run = 0; run < runs + 2; run++) {
  const started = process.hrtime.bigint();
  kept = filterEcho(chunk, references).kept;
  const elapsed = Number(process.hrtime.bigint() - started) / 1e6;
  if (run >= 2) times.push(elapsed); // the first two runs warm the engine up
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(
  `echo filter: ${chunk.split(" ").length}-word chunk against ${references.length} texts of 200 words: ` +
    `median ${median.toFixed(2)} ms over ${runs} runs (min ${times[0].toFixed(2)}, ` +
    `max ${times[times.length - 1].toFixed(2)}); goal under 20 ms; kept ${kept.length} characters`,
);
