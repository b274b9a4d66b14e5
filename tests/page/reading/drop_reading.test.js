// Dropped files and text turned into a reading: which files are read, the label that names them,
// the sentence when none could be read, and dropped text and HTML.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  readDrop,
  readDroppedFile,
  readDroppedItems,
} from "../../../dist/assets/core/reading/drop_reading.js";
import { makeDocx, makeZip } from "./zip_fixture.js";

/**
 * A dropped file as a File hands it over.
 * @param {string} name
 * @param {string | Uint8Array} content
 * @param {string} [type]
 */
function file(name, content, type = "") {
  const bytes = typeof content === "string" ? new TextEncoder().encode(content) : content;
  return {
    name,
    type,
    // A copy: a Buffer may be a view into a shared pool.
    arrayBuffer: async () => new Uint8Array(bytes).buffer,
  };
}

/** @param {ReturnType<typeof file>[]} files */
const filesDrop = (files) => ({ files, plainText: "", html: "" });

const docx = makeDocx(
  '<w:p><w:r><w:t>First </w:t></w:r><w:del><w:r><w:delText>deleted </w:delText></w:r></w:del><w:r><w:t>line</w:t></w:r></w:p><w:p><w:r><w:t>Second line</w:t></w:r></w:p>',
);

// The end record survives; the central directory it points at is cut off.
const brokenDocx = Buffer.concat([docx.subarray(0, 60), docx.subarray(docx.length - 22)]);

describe("a dropped file", () => {
  test("is read by its kind", async () => {
    /** @type {[string, ReturnType<typeof file>, string | null][]} */
    const table = [
      ["plain text, one byte-order mark dropped", file("notes.txt", "\uFEFF\uFEFFhello"), "\uFEFFhello"],
      ["invalid UTF-8 replaced", file("bytes.log", new Uint8Array([0x61, 0xff, 0x62])), "a\uFFFDb"],
      ["an extension-less text type", file("README", "read me", "text/x-readme"), "read me"],
      ["an extension-less other type", file("README", "read me", "application/json"), null],
      ["a .text file", file("notes.text", "no", "text/plain"), null],
      ["HTML", file("page.HTML", "<head><title>t</title></head><p>Body &amp; more</p>"), "Body & more"],
      ["a Word document", file("letter.docx", docx), "First line\nSecond line"],
      [
        "a Word document stored uncompressed",
        file("stored.docx", makeDocx("<w:p><w:r><w:t>Stored</w:t></w:r></w:p>", 0)),
        "Stored",
      ],
      ["a Word document without its main part", file("odd.docx", makeZip([{ name: "word/x.xml", data: "x" }])), null],
      ["a picture", file("photo.png", new Uint8Array([0x89, 0x50]), "image/png"), null],
    ];
    for (const [what, dropped, text] of table) assert.equal(await readDroppedFile(dropped), text, what);
  });

  test("fails for a damaged document or a reference beyond U+10FFFF", async () => {
    await assert.rejects(readDroppedFile(file("broken.docx", brokenDocx)));
    await assert.rejects(readDroppedFile(file("bad.html", "<p>&#x110000;</p>")));
  });
});

describe("a drop", () => {
  test("of files reads those that give text and names the skipped ones", async () => {
    /** @type {[string, ReturnType<typeof file>[], unknown][]} */
    const table = [
      [
        "a text file and a picture",
        [file("notes.txt", "  Notes here.  \n"), file("photo.png", "png", "image/png")],
        { text: "Notes here.", label: "Reading notes.txt (skipped photo.png)" },
      ],
      [
        "two readable files",
        [file("a.md", "# A"), file("letter.docx", docx)],
        { text: "# A\n\nFirst line\nSecond line", label: "Reading a.md, letter.docx" },
      ],
      [
        "empty, blank, damaged and unknown files are skipped",
        [
          file("empty.txt", ""),
          file("blank.txt", " \n\t "),
          file("good.txt", "good"),
          file("broken.docx", brokenDocx),
          file("bad.htm", "&#99999999;"),
        ],
        { text: "good", label: "Reading good.txt (skipped empty.txt, blank.txt, broken.docx, bad.htm)" },
      ],
      [
        "only a PDF",
        [file("report.pdf", "%PDF", "application/pdf")],
        { error: "Can't read report.pdf aloud — drop text, or a .txt, .md, .html or .docx file." },
      ],
      [
        "nothing readable at all",
        [file("a.pdf", "x"), file("empty.txt", "")],
        { error: "Can't read a.pdf, empty.txt aloud — drop text, or a .txt, .md, .html or .docx file." },
      ],
    ];
    for (const [what, files, result] of table) assert.deepEqual(await readDrop(filesDrop(files)), result, what);
  });

  test("skips a Word document whose stored part is cut short, as it skips a damaged one", async () => {
    const stored = makeDocx("<w:p><w:r><w:t>Only half of this is in the file</w:t></w:r></w:p>", 0);
    // The document part is the last entry: its central record claims more than the file holds.
    const short = Buffer.from(stored);
    short.writeUInt32LE(short.length, short.length - 22 - 46 - "word/document.xml".length - 16 + 20);
    const sentence = (/** @type {string} */ name) =>
      `Can't read ${name} aloud — drop text, or a .txt, .md, .html or .docx file.`;
    assert.deepEqual(await readDrop(filesDrop([file("short.docx", short)])), { error: sentence("short.docx") });
    assert.deepEqual(await readDrop(filesDrop([file("broken.docx", brokenDocx)])), { error: sentence("broken.docx") });
  });

  test("of text reads the plain text as it is, else the HTML's text, else nothing", async () => {
    /** @type {[string, string, unknown][]} */
    const table = [
      ["  plain text  ", "<p>ignored</p>", { text: "  plain text  ", label: "Reading the text you dropped in" }],
      ["", "<b>from</b> <i>HTML</i>", { text: "from HTML", label: "Reading the text you dropped in" }],
      [" \n ", "", null],
      ["", "<img src=x>", null],
      ["", "", null],
    ];
    for (const [plainText, html, result] of table) {
      assert.deepEqual(await readDrop({ files: [], plainText, html }), result, `${plainText}|${html}`);
    }
  });

  test("is read aloud, shows the sentence, or does nothing", async () => {
    /** @type {string[]} */
    const seen = [];
    const reading = {
      readText: (/** @type {string} */ text, /** @type {string} */ label) => seen.push(`read ${label}: ${text}`),
      setStatus: (/** @type {string} */ text) => seen.push(`status ${text}`),
    };
    await readDroppedItems({ files: [], plainText: "Hello", html: "" }, reading);
    await readDroppedItems(filesDrop([file("x.pdf", "x")]), reading);
    await readDroppedItems({ files: [], plainText: "", html: "" }, reading);
    await readDroppedItems({ files: [], plainText: "", html: "<p>&#x110000;</p>" }, reading);
    assert.deepEqual(seen, [
      "read Reading the text you dropped in: Hello",
      "status Can't read x.pdf aloud — drop text, or a .txt, .md, .html or .docx file.",
    ]);
  });
});
