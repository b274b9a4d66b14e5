// The marker other local pages read to tell that the companion bar is up.

export const COMPANION_ACTIVE_KEY = "dim-fern-companion-active";

/**
 * Set each time the bar's window-fitting step starts; a storage failure is ignored.
 * @param {{setItem: (key: string, value: string) => void}} storage
 */
export function markCompanionActive(storage) {
  try {
    storage.setItem(COMPANION_ACTIVE_KEY, "true");
  } catch {
    // The marker is a courtesy to other pages; the bar works without it.
  }
}
