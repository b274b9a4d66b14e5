// Plain text out of dropped documents: file kinds by name and type, HTML, character references,
// the document part of a Word file, and ZIP entries stored, deflated, damaged and too large.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { docxXmlToText } from "../../../dist/assets/core/reading/docx_text.js";
import { fileExtension, isReadableTextFile } from "../../../dist/assets/core/reading/drop_reading.js";
import { decodeEntities, htmlToText } from "../../../dist/assets/core/reading/html_text.js";
import {
  LARGEST_ENTRY,
  damagedEntryText,
  entryTooLargeText,
  readZipEntry,
} from "../../../dist/assets/core/reading/zip_entry.js";
import { documentXml, makeDocx, makeZip } from "./zip_fixture.js";

describe("file kinds", () => {
  test("the extension is the letters and digits after the last dot, lower-cased", () => {
    /** @type {[string, string][]} */
    const table = [
      ["report.final.TXT", "txt"],
      ["archive.tar.gz", "gz"],
      ["README", ""],
      ["a.b-c", ""],
      ["notes.", ""],
      ["track.mp3", "mp3"],
      [".bashrc", "bashrc"],
      ["café.tXt", "txt"],
      ["résumé.dócx", ""],
    ];
    for (const [name, extension] of table) assert.equal(fileExtension(name), extension, name);
  });

  test("readable files: the three lists by extension, text types only without one", () => {
    /** @type {[string, string | undefined, boolean][]} */
    const table = [
      ["notes.txt", "", true],
      ["NOTES.MD", "application/octet-stream", true],
      ["data.CSV", undefined, true],
      ["subs.srt", "", true],
      ["page.htm", "", true],
      ["letter.docx", "", true],
      ["photo.png", "text/plain", false],
      ["notes.text", "text/plain", false],
      ["report.pdf", "application/pdf", false],
      ["README", "text/markdown", true],
      ["README", "", false],
      ["README", undefined, false],
      ["Makefile", "application/x-makefile", false],
    ];
    for (const [name, type, readable] of table) {
      assert.equal(isReadableTextFile(name, type), readable, `${name} ${type}`);
    }
  });
});

describe("character references", () => {
  test("each reference is decoded in its pass, and &amp; last", () => {
    /** @type {[string, string][]} */
    const table = [
      ["a&nbsp;b", "a b"],
      ["&lt;p&gt;", "<p>"],
      ["&quot;hi&quot; &#39;x&apos;", "\"hi\" 'x'"],
      ["&#65;&#0000066;", "AB"],
      ["&#x1F600; &#X41; &#xe9;", "😀 &#X41; é"],
      ["&amp;lt;", "&lt;"],
      ["&amp;amp;", "&amp;"],
      ["&LT; &Amp; &copy;", "&LT; &Amp; &copy;"],
      ["&#; &#x; & alone", "&#; &#x; & alone"],
      ["&#1114111;", "\u{10FFFF}"],
    ];
    for (const [text, decoded] of table) assert.equal(decodeEntities(text), decoded, text);
  });

  test("a numeric reference beyond U+10FFFF fails the conversion", () => {
    for (const text of ["&#1114112;", "&#x110000;", "&#99999999999999999999999;", "ok &#xFFFFFFFFFF;"]) {
      assert.throws(() => decodeEntities(text), RangeError, text);
      assert.throws(() => htmlToText(`<p>${text}</p>`), RangeError, text);
      assert.throws(() => docxXmlToText(`<w:t>${text}</w:t>`), RangeError, text);
    }
  });
});

describe("HTML", () => {
  test("only the body text is read: head, scripts and styles go with their content", () => {
    const html = `<!DOCTYPE html><html><HEAD><title>Title</title><style>p{}</style></head>
      <body><header>Top</header><SCRIPT type="module">alert("no")</Script >
      <p>First &amp;lt; para</p><style media="x">.a{}</style ><div>Second</div></body></html>`;
    assert.equal(htmlToText(html), "Top\nFirst &lt; para\nSecond");
  });

  test("line breaks and block ends become line feeds, other tags spaces", () => {
    /** @type {[string, string][]} */
    const table = [
      ["one<br>two<BR/>three<br  />four", "one\ntwo\nthree\nfour"],
      ["<li>a</li><LI>b</Li><h3>c</h3><tr><td>d</td></tr>", "a\nb\nc\nd"],
      ["<section>s</section><article>t</article><h7>u</h7>v", "s\nt\nu v"],
      ["<b>bold</b><i>it</i>", "bold it"],
      ["a\t\t b &nbsp; c", "a b c"],
      ["<p>one</p>\n\n\n<p>two</p><p></p><p></p><p>three</p>", "one\n\ntwo\n\nthree"],
      ["  <p>  padded  </p>  ", "padded"],
      ["2 < 3 and 4 > 1", "2 1"],
      ["2 &lt; 3", "2 < 3"],
      ["a <unclosed", "a <unclosed"],
      ["<script>never closed", "never closed"],
    ];
    for (const [html, text] of table) assert.equal(htmlToText(html), text, html);
  });
});

describe("Word document part", () => {
  test("paragraphs are lines, runs join without spaces, tabs and exact breaks kept", () => {
    const xml = documentXml(
      '<w:p><w:r><w:t>Hel</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">lo wor</w:t></w:r><w:r><w:t>ld</w:t></w:r></w:p>' +
        "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:cr/><w:t>d</w:t></w:r></w:p>" +
        '<w:p><w:r><w:t>e</w:t><w:br w:type="page"/><w:t>f</w:t></w:r></w:p>' +
        "<w:p/><w:p></w:p><w:p></w:p><w:p><w:r><w:t>Fish &amp;amp; chips &lt;3</w:t></w:r></w:p>",
    );
    assert.equal(docxXmlToText(xml), "Hello world\na\tb\nc\nd\nef\n\nFish &amp; chips <3");
  });

  test("tracked deletions are not read, tracked insertions are", () => {
    const xml = documentXml(
      '<w:p><w:r><w:t>Keep </w:t></w:r><w:del w:id="1"><w:r><w:delText xml:space="preserve">gone </w:delText></w:r></w:del>' +
        '<w:ins w:id="2"><w:r><w:t>added </w:t></w:r></w:ins><w:del><w:r><w:delText>also gone</w:delText></w:r></w:del><w:r><w:t>end</w:t></w:r></w:p>',
    );
    assert.equal(docxXmlToText(xml), "Keep added end");
  });
});

describe("ZIP entries", () => {
  const text = "The document part. ".repeat(40);

  test("an entry is found by its exact name, stored or deflated, past a comment", async () => {
    const zip = makeZip(
      [
        { name: "Word/document.xml", data: "wrong case" },
        { name: "word/document.xml", data: text, method: 0 },
        { name: "word/other.xml", data: text.toUpperCase() },
      ],
      { comment: "An archive comment, with a fake end signature PK\u0005\u0006 inside it." },
    );
    const decode = (/** @type {Uint8Array | null} */ bytes) => (bytes ? new TextDecoder().decode(bytes) : null);
    assert.equal(decode(await readZipEntry(zip, "word/document.xml")), text);
    assert.equal(decode(await readZipEntry(zip, "word/other.xml")), text.toUpperCase());
    assert.equal(decode(await readZipEntry(zip, "Word/document.xml")), "wrong case");
    assert.equal(await readZipEntry(zip, "word/missing.xml"), null);
  });

  test("names are UTF-8 and matched exactly", async () => {
    const zip = makeZip([{ name: "dossier/résumé.txt", data: "ça" }]);
    assert.equal(new TextDecoder().decode((await readZipEntry(zip, "dossier/résumé.txt")) ?? undefined), "ça");
    assert.equal(await readZipEntry(zip, "dossier/resume.txt"), null);
  });

  test("no end record, a method other than stored or deflated, or data appended: none", async () => {
    const docx = makeDocx("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
    const cases = {
      "not a zip": Buffer.from("plain text, not an archive at all"),
      "shorter than an end record": Buffer.from("PK"),
      "empty": Buffer.alloc(0),
      "bzip2 method": makeZip([{ name: "word/document.xml", data: text, method: 12 }]),
      "70,000 bytes appended": Buffer.concat([docx, Buffer.alloc(70000, 0x20)]),
    };
    for (const [what, bytes] of Object.entries(cases)) {
      assert.equal(await readZipEntry(bytes, "word/document.xml"), null, what);
    }
    // Within the reach of the longest comment the end record is still found.
    const near = Buffer.concat([docx, Buffer.alloc(65000, 0x20)]);
    assert.ok(await readZipEntry(near, "word/document.xml"));
  });

  test("a truncated archive or a damaged deflate stream fails", async () => {
    const zip = makeZip([{ name: "word/document.xml", data: text }]);
    const end = zip.length - 22;
    // The end record survives, the central directory it points at does not.
    const truncated = Buffer.concat([zip.subarray(0, 40), zip.subarray(end)]);
    await assert.rejects(readZipEntry(truncated, "word/document.xml"));
    const damaged = Buffer.from(zip);
    damaged.fill(0xff, 30 + "word/document.xml".length + 6, 30 + "word/document.xml".length + 16);
    await assert.rejects(readZipEntry(damaged, "word/document.xml"), { message: damagedEntryText });
  });

  test("an entry whose data the archive cuts short fails as a damaged stream does", async () => {
    for (const method of [0, 8]) {
      const zip = makeZip([{ name: "word/document.xml", data: text, method }]);
      // The central record claims more data than the archive holds after the local header.
      const short = Buffer.from(zip);
      short.writeUInt32LE(short.length, short.length - 22 - 46 - "word/document.xml".length - 16 + 20);
      await assert.rejects(readZipEntry(short, "word/document.xml"), { message: damagedEntryText }, `method ${method}`);
    }
  });

  test("an entry that inflates past the limit fails; one at the limit is read", async () => {
    const zip = makeZip([{ name: "word/document.xml", data: "x".repeat(100_000) }]);
    assert.equal((await readZipEntry(zip, "word/document.xml", 100_000))?.length, 100_000);
    await assert.rejects(readZipEntry(zip, "word/document.xml", 99_999), {
      name: "RangeError",
      message: entryTooLargeText(99_999),
    });
  });

  test("a zip bomb stops at the largest entry, 64 MiB", async () => {
    assert.equal(LARGEST_ENTRY, 64 * 1024 * 1024);
    // 64 MiB and one byte of zeros deflate to about 64 KiB.
    const bomb = makeZip([{ name: "word/document.xml", data: Buffer.alloc(LARGEST_ENTRY + 1) }]);
    assert.ok(bomb.length < 100_000);
    await assert.rejects(readZipEntry(bomb, "word/document.xml"), { message: entryTooLargeText(LARGEST_ENTRY) });
  });

  test("the walk stops at a record that is not a central record, and after the count", async () => {
    const zip = makeZip([
      { name: "a.txt", data: "first" },
      { name: "word/document.xml", data: text },
    ]);
    const broken = Buffer.from(zip);
    const directory = broken.readUInt32LE(broken.length - 22 + 16);
    broken.writeUInt32LE(0, directory);
    assert.equal(await readZipEntry(broken, "word/document.xml"), null);
    const counted = Buffer.from(zip);
    counted.writeUInt16LE(1, counted.length - 22 + 10);
    assert.equal(await readZipEntry(counted, "word/document.xml"), null);
  });
});
