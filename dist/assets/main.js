// The page starts here: it picks its content by the window's label and renders it into #root.

import { chooseContent } from "./core/content.js";
import { connectBridge } from "./host/bridge.js";
import { pageScheduler, pageStorage } from "./ui/browser.js";
import { mountCompanionRoot } from "./ui/companion_root.js";
import { mountUpdatePrompt } from "./ui/update_prompt.js";

const bridge = connectBridge(window);
const root = document.getElementById("root");
if (root) {
  if (chooseContent(bridge) === "update") {
    mountUpdatePrompt(root);
  } else {
    mountCompanionRoot(root, { bridge, storage: pageStorage, scheduler: pageScheduler });
  }
}
