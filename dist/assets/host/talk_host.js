// The talk flow's view of the shell: the bridge's commands, events, system-wide shortcuts and
// clipboard inside the app; outside it every call is refused (the flow makes none there) and no
// event comes.

export const OUTSIDE_APP_TEXT = "Quillomead's native side is not here: the page runs in a plain browser.";

/** @typedef {import("../core/talk/talk_dependencies.js").TalkHost} TalkHost */

/**
 * @param {import("./bridge.js").Bridge | null} bridge null outside the app
 * @returns {TalkHost}
 */
export function talkHost(bridge) {
  if (bridge === null) {
    const refuse = () => Promise.reject(new Error(OUTSIDE_APP_TEXT));
    return {
      insideApp: false,
      invoke: refuse,
      listen: () => Promise.resolve(() => {}),
      shortcuts: refuse,
      clipboard: refuse,
    };
  }
  return {
    insideApp: true,
    invoke: (command, args) => bridge.invoke(command, args),
    listen: (event, handler) => bridge.listen(event, handler),
    shortcuts: () => bridge.shortcuts(),
    clipboard: () => bridge.clipboard(),
  };
}
