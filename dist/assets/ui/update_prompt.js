// The content of the window "update": the offered version with its notes, the progress or
// failure line, and Install, Later and Skip This Version. The window is fitted to the prompt.

import { errorText } from "../core/errors.js";
import { promptWindowSize } from "../core/update/prompt_fit.js";
import { UpdatePrompt, updateTitle } from "../core/update/update_prompt_state.js";
import { element, setText } from "./dom.js";

/** @typedef {import("../core/update/update_prompt_state.js").UpdatePromptView} UpdatePromptView */

/**
 * @param {string} text
 * @param {string} classes
 * @param {() => void} action
 */
function actionButton(text, classes, action) {
  const button = element("button", { classes, text, attributes: { type: "button", "data-upd": text } });
  button.addEventListener("click", action);
  return button;
}

/**
 * Renders the prompt into the root and keeps it drawn.
 * @param {HTMLElement} root
 * @param {import("../host/bridge.js").Bridge} bridge
 */
export function mountUpdatePrompt(root, bridge) {
  document.body.style.background = "#202329";
  document.body.style.margin = "0";

  /** @type {UpdatePromptView | null} */
  let drawn = null;
  const title = element("h1", {
    classes: "update-title",
    text: "Quillomead update",
    attributes: { "data-upd-title": "1" },
  });
  const notes = element("p", { classes: "update-notes" });
  const message = element("p", { classes: "update-message", attributes: { "data-upd-message": "1" } });
  const prompt = new UpdatePrompt({
    host: {
      insideApp: true,
      invoke: (command, args) => bridge.invoke(command, args),
      listen: (event, handler) => bridge.listen(event, handler),
    },
    errorText,
    onChange: (view) => draw(view),
  });
  const buttons = [
    actionButton("Install", "update-button primary", () => void prompt.install()),
    actionButton("Later", "update-button", () => prompt.later()),
    actionButton("Skip This Version", "update-button", () => prompt.skip()),
  ];
  const section = element("section", { classes: "update-prompt" }, [
    title,
    element("div", { classes: "update-actions" }, buttons),
  ]);

  const fitWindow = async () => {
    const box = section.getBoundingClientRect();
    const size = promptWindowSize(box, window.devicePixelRatio, await bridge.window.scaleFactor());
    if (size) await bridge.window.setSize(size.width, size.height, true);
  };

  /** @param {UpdatePromptView} view */
  function draw(view) {
    const changed =
      drawn === null ||
      drawn.pendingUpdate !== view.pendingUpdate ||
      drawn.updateMessage !== view.updateMessage;
    drawn = view;
    setText(title, updateTitle(view));
    const noteText = view.pendingUpdate?.notes ?? "";
    setText(notes, noteText);
    if (noteText === "") notes.remove();
    else if (!notes.isConnected) title.after(notes);
    setText(message, view.updateMessage);
    if (view.updateMessage === "") message.remove();
    else if (!message.isConnected) (noteText === "" ? title : notes).after(message);
    for (const button of buttons) button.disabled = view.installing;
    if (changed) fitWindow().catch(() => {});
  }

  root.append(section);
  draw(prompt.view);
  void prompt.start();
  return {
    prompt: section,
    dispose() {
      prompt.dispose();
      section.remove();
    },
  };
}
