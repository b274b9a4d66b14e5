// A small observable state holder: the UI renders whatever it holds.

/**
 * @template T
 * @typedef {object} Store
 * @property {() => T} get
 * @property {(change: Partial<T> | ((state: T) => Partial<T>)) => void} update
 *   lays the change over the state and tells every listener, unless nothing changed
 * @property {(listener: (state: T) => void) => () => void} subscribe returns the unsubscribe
 */

/**
 * @template {object} T
 * @param {T} initial
 * @returns {Store<T>}
 */
export function createStore(initial) {
  let state = initial;
  /** @type {Set<(state: T) => void>} */
  const listeners = new Set();
  return {
    get: () => state,
    update(change) {
      const patch = typeof change === "function" ? change(state) : change;
      const changed = Object.entries(patch).some(
        ([key, value]) => !Object.is(/** @type {Record<string, unknown>} */ (state)[key], value),
      );
      if (!changed) return;
      state = { ...state, ...patch };
      for (const listener of [...listeners]) listener(state);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
