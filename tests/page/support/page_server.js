// A tiny static server for the page tests: serves dist/ at its paths, plus the extra files that
// the build embeds (the fonts from node_modules), read from dist/CMakeLists.txt so that both use
// one list. HTML goes out with the app's content-security policy.

import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const PROJECT_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const DIST_DIR = path.join(PROJECT_DIR, "dist");

export const PAGE_POLICY =
  "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'; media-src 'self' blob:; connect-src 'self'";

/** @type {Record<string, string>} */
const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

/**
 * The "url=path" entries that dist/CMakeLists.txt adds to the embedded files.
 * @returns {Promise<Map<string, string>>} URL path to file
 */
export async function extraPageFiles() {
  const text = await readFile(path.join(DIST_DIR, "CMakeLists.txt"), "utf8");
  const nodeModules = path.join(PROJECT_DIR, "node_modules");
  /** @type {Map<string, string>} */
  const files = new Map();
  for (const match of text.matchAll(/"(\/[^"=]+)=([^"]+)"/g)) {
    const file = match[2]
      .replaceAll("${_qm_node_modules}", nodeModules)
      .replaceAll("${PROJECT_SOURCE_DIR}", PROJECT_DIR);
    files.set(match[1], file);
  }
  return files;
}

/**
 * @param {string} urlPath decoded, starting with "/"
 * @param {Map<string, string>} extra
 * @returns {string | null}
 */
function resolveFile(urlPath, extra) {
  const known = extra.get(urlPath);
  if (known) return known;
  const file = path.resolve(DIST_DIR, "." + urlPath);
  if (!file.startsWith(DIST_DIR + path.sep) || path.basename(file) === "CMakeLists.txt") return null;
  return file;
}

/**
 * Starts the server on a free loopback port.
 * @returns {Promise<{origin: string, close: () => Promise<void>}>}
 */
export async function startPageServer() {
  const extra = await extraPageFiles();
  const server = createServer(async (request, response) => {
    try {
      const url = new URL(request.url ?? "/", "http://127.0.0.1");
      const urlPath = decodeURIComponent(url.pathname === "/" ? "/index.html" : url.pathname);
      const file = request.method === "GET" ? resolveFile(urlPath, extra) : null;
      if (!file) throw new Error("not served");
      const body = await readFile(file);
      /** @type {Record<string, string>} */
      const headers = {
        "Content-Type": CONTENT_TYPES[path.extname(file)] ?? "application/octet-stream",
        "Cache-Control": "no-store",
      };
      if (file.endsWith(".html")) headers["Content-Security-Policy"] = PAGE_POLICY;
      response.writeHead(200, headers);
      response.end(body);
    } catch {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found");
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(undefined)));
  const address = /** @type {import("node:net").AddressInfo} */ (server.address());
  return {
    origin: `http://127.0.0.1:${address.port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
