// The page starts here: it picks its content by the window's label and renders it into #root.

import { chooseContent } from "./core/content.js";
import { connectBridge } from "./host/bridge.js";
import {
  browserMedia,
  pageClipboard,
  pageClock,
  pageScheduler,
  pageStorage,
  pageTimers,
  speechMedia,
} from "./ui/browser.js";
import { mountCompanionRoot } from "./ui/companion_root.js";
import { mountUpdatePrompt } from "./ui/update_prompt.js";

const bridge = connectBridge(window);
const root = document.getElementById("root");
if (root) {
  if (bridge !== null && chooseContent(bridge) === "update") {
    const prompt = mountUpdatePrompt(root, bridge);
    window.addEventListener("pagehide", () => prompt.dispose(), { once: true });
  } else {
    const companion = mountCompanionRoot(root, {
      bridge,
      storage: pageStorage,
      scheduler: pageScheduler,
      timers: pageTimers,
      clock: pageClock,
      media: browserMedia(),
      webClipboard: pageClipboard,
      speech: speechMedia(),
    });
    // The bar goes away with its page: the talk tells the native side that nobody is talking.
    window.addEventListener("pagehide", () => companion.dispose(), { once: true });
  }
}
