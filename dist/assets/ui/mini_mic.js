// The mini microphone: the round button shown instead of the bar while it is folded, redrawn
// from the bar's state on every change. It is built once; whoever shows it puts it in place.

import { miniView } from "../core/mini_view.js";
import { element, setAttribute, setClasses } from "./dom.js";

/**
 * @param {import("../core/store.js").Store<import("../core/bar_view.js").BarState>} store
 */
export function createMiniMic(store) {
  const button = element("button", { attributes: { type: "button" } }, [
    element("span", { classes: "mic-capsule", attributes: { "aria-hidden": "true" } }),
    element("span", { classes: "mic-stand", attributes: { "aria-hidden": "true" } }),
  ]);
  const shell = element("div", {}, [button]);

  /** @param {import("../core/bar_view.js").BarState} state */
  const draw = (state) => {
    const view = miniView(state);
    setClasses(shell, view.shellClasses);
    setClasses(button, view.buttonClasses);
    setAttribute(button, "aria-label", view.label);
    setAttribute(button, "aria-pressed", String(view.pressed));
    setAttribute(button, "title", view.title);
    if (button.style.boxShadow !== view.ring) button.style.boxShadow = view.ring;
  };
  draw(store.get());
  const unsubscribe = store.subscribe(draw);

  return {
    shell,
    button,
    dispose() {
      unsubscribe();
      shell.remove();
    },
  };
}
