// Which content a window's page shows, decided once when the page loads.

/**
 * The update prompt inside the app in the window "update"; the talk bar everywhere else,
 * including the page opened in a plain browser.
 * @param {{label: string} | null} bridge the shell's bridge, or null outside the app
 * @returns {"update" | "companion"}
 */
export function chooseContent(bridge) {
  return bridge !== null && bridge.label === "update" ? "update" : "companion";
}
