// Times cutting a 50,000-character reply into spoken chunks (segmentForReading, then
// buildSpeechChunks), with paragraphs, list items and content boxes in it. Prints the median of
// several runs; the goal is under 10 ms.

import { chunksForReading } from "../dist/assets/core/reading/speech_chunks.js";

const sentences = [
  "The build finished without errors.",
  "Two warnings remain in the parser module, both about stale imports; they are harmless but noisy.",
  "Next, the tests ran: 212 passed, 3 were skipped, and none failed!",
  "Would you like me to open a pull request for review?",
  "- A list item that says what changed in the reading queue",
  "If you want, I can remove the stale imports now, update the changelog, and tidy the notes…",
];

/** A reply of about `length` characters. @param {number} length */
function reply(length) {
  const parts = [];
  let size = 0;
  for (let i = 0; size < length; i++) {
    const paragraph =
      i % 17 === 16
        ? "```js\nconst reading = chunksForReading(text, true);\n```"
        : Array.from({ length: 1 + (i % 9) }, (_, j) => sentences[(i + j) % sentences.length]).join(" ");
    parts.push(paragraph);
    size += paragraph.length + 2;
  }
  return parts.join("\n\n").slice(0, length);
}

const text = reply(50000);
let chunks = 0;
for (let i = 0; i < 20; i++) chunks = chunksForReading(text, true).length;
const times = [];
for (let i = 0; i < 51; i++) {
  const start = performance.now();
  chunksForReading(text, true);
  times.push(performance.now() - start);
}
times.sort((a, b) => a - b);
console.log(
  `speech chunks: ${text.length} characters into ${chunks} chunks, median ${times[25].toFixed(2)} ms ` +
    `(fastest ${times[0].toFixed(2)} ms, slowest ${times[50].toFixed(2)} ms; goal under 10 ms)`,
);
