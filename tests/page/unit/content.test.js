import assert from "node:assert/strict";
import { test } from "node:test";

import { chooseContent } from "../../../dist/assets/core/content.js";

test("the window label picks the content", () => {
  assert.equal(chooseContent({ label: "update" }), "update");
  assert.equal(chooseContent({ label: "main" }), "companion");
  assert.equal(chooseContent({ label: "Update" }), "companion");
  assert.equal(chooseContent({ label: "" }), "companion");
  assert.equal(chooseContent(null), "companion", "outside the app");
});
