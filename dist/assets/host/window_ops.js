// The current window's operations, each one shell request; the shell checks them against the
// window's grants.

/** @typedef {import("./bridge.js").ShellCall} ShellCall */
/** @typedef {{x: number, y: number}} Point */
/** @typedef {{width: number, height: number}} Size */
/**
 * @typedef {object} Monitor
 * @property {string} name
 * @property {Point} position
 * @property {Size} size
 * @property {{position: Point, size: Size}} workArea
 * @property {number} scaleFactor
 */

/** @param {ShellCall} shell */
export function createWindowOps(shell) {
  /**
   * @template T
   * @param {string} op
   * @param {Record<string, unknown>} [args]
   * @returns {Promise<T>}
   */
  const call = (op, args) => /** @type {Promise<T>} */ (shell(op, args));
  /** @param {string} op */
  const plain = (op) => () => call(op);
  /** @param {string} op */
  const flag = (op) => /** @param {boolean} value */ (value) => call(op, { value });
  /** @param {string} op @returns {() => Promise<boolean>} */
  const question = (op) => () => call(op);

  return {
    close: plain("close"),
    minimize: plain("minimize"),
    show: plain("show"),
    setFocus: plain("setFocus"),
    unmaximize: plain("unmaximize"),
    startDragging: plain("startDragging"),
    /** @param {number} x @param {number} y @param {boolean} [logical] */
    setPosition: (x, y, logical = false) => call("setPosition", { x, y, logical }),
    /** @param {number} width @param {number} height @param {boolean} [logical] */
    setSize: (width, height, logical = false) => call("setSize", { width, height, logical }),
    setResizable: flag("setResizable"),
    setAlwaysOnTop: flag("setAlwaysOnTop"),
    setDecorations: flag("setDecorations"),
    setShadow: flag("setShadow"),
    setVisibleOnAllWorkspaces: flag("setVisibleOnAllWorkspaces"),
    /**
     * The window's visible boxes (logical pixels from its top-left corner); where the desktop
     * shows no transparency, nothing else of the window is drawn.
     * @param {{x: number, y: number, width: number, height: number}[]} boxes
     */
    setShape: (boxes) => call("setShape", { boxes, logical: true }),
    /** @returns {Promise<number>} */
    scaleFactor: () => call("scaleFactor"),
    /** @returns {Promise<Size>} */
    innerSize: () => call("innerSize"),
    /** @returns {Promise<Size>} */
    outerSize: () => call("outerSize"),
    /** @returns {Promise<Point>} */
    innerPosition: () => call("innerPosition"),
    /** @returns {Promise<Point>} */
    outerPosition: () => call("outerPosition"),
    /** @returns {Promise<Point>} */
    cursorPosition: () => call("cursorPosition"),
    isMinimized: question("isMinimized"),
    isMaximized: question("isMaximized"),
    isFocused: question("isFocused"),
    isVisible: question("isVisible"),
    isDecorated: question("isDecorated"),
    isResizable: question("isResizable"),
    isAlwaysOnTop: question("isAlwaysOnTop"),
    /** @returns {Promise<string>} */
    title: () => call("title"),
    /** @returns {Promise<Monitor | null>} */
    currentMonitor: () => call("currentMonitor"),
    /** @returns {Promise<Monitor | null>} */
    primaryMonitor: () => call("primaryMonitor"),
    /** @returns {Promise<Monitor[]>} */
    availableMonitors: () => call("availableMonitors"),
  };
}

/** @typedef {ReturnType<typeof createWindowOps>} WindowOps */
