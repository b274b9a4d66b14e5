// The content of the window "update": the update prompt.

import { element } from "./dom.js";

/** @param {HTMLElement} root */
export function mountUpdatePrompt(root) {
  const prompt = element("section", { classes: "update-prompt" }, [
    element("h1", { classes: "update-title", text: "Quillomead update" }),
  ]);
  root.append(prompt);
  return {
    prompt,
    dispose() {
      prompt.remove();
    },
  };
}
