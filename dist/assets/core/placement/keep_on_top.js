// Keeps the bar above other windows as the `alwaysOnTop` setting says: the window's own flag and
// the native keeper that re-asserts it (failures are ignored; the keeper tries again itself).

const ignore = () => {};

/**
 * @param {{setAlwaysOnTop: (value: boolean) => Promise<unknown>}} window
 * @param {(command: string, args: Record<string, unknown>) => Promise<unknown>} invoke
 * @param {boolean} enabled
 */
export function keepOnTop(window, invoke, enabled) {
  window.setAlwaysOnTop(enabled).catch(ignore);
  invoke("set_keep_on_top", { enabled }).catch(ignore);
}
