// Serves the built page the way the shell does: the same lookup chain (a path naming no file gets
// index.html), the same content types, and the content security policy on every HTML answer with
// the SHA-256 hash of every script file added to its script-src.
import { createHash } from "node:crypto";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { join, relative, sep } from "node:path";

export const CONTENT_SECURITY_POLICY =
  "default-src 'self'; connect-src ipc: http://ipc.localhost; img-src 'self' data: hvem: http://hvem.localhost; " +
  "media-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; script-src 'self'";

const TYPES: Record<string, string> = {
  html: "text/html",
  js: "text/javascript",
  css: "text/css",
  json: "application/json",
  png: "image/png",
  svg: "image/svg+xml",
  woff2: "font/woff2",
  txt: "text/plain",
};

/** Every file below the folder, keyed "/" + its relative path. */
export function readTree(dir: string): Map<string, Buffer> {
  const files = new Map<string, Buffer>();
  const walk = (d: string) => {
    for (const name of readdirSync(d)) {
      const path = join(d, name);
      if (statSync(path).isDirectory()) walk(path);
      else files.set("/" + relative(dir, path).split(sep).join("/"), readFileSync(path));
    }
  };
  walk(dir);
  return files;
}

/** "'sha256-<base64>'" for every .js file, in key order, separated by spaces. */
export function scriptHashes(files: Map<string, Buffer>): string {
  return [...files.keys()]
    .filter((k) => k.endsWith(".js"))
    .sort()
    .map((k) => `'sha256-${createHash("sha256").update(files.get(k)!).digest("base64")}'`)
    .join(" ");
}

export function policyWithHashes(policy: string, hashes: string): string {
  if (!hashes) return policy;
  const at = policy.search(/(^|[ ;])script-src/);
  if (at < 0) return `${policy}; script-src ${hashes}`;
  const end = policy.indexOf(";", at + 1);
  return end < 0 ? `${policy} ${hashes}` : `${policy.slice(0, end)} ${hashes}${policy.slice(end)}`;
}

export interface Served {
  url: string;
  policy: string;
  close(): Promise<void>;
}

export async function serveFolder(dir: string): Promise<Served> {
  const files = readTree(dir);
  const policy = policyWithHashes(CONTENT_SECURITY_POLICY, scriptHashes(files));
  const server: Server = createServer((req, res) => {
    let path = new URL(req.url ?? "/", "http://localhost").pathname;
    if (path.endsWith("/")) path = path.slice(0, -1);
    try {
      path = decodeURIComponent(path);
    } catch {
      // Kept as it came; the fallback below still answers.
    }
    path = path.replace(/^\//, "") || "index.html";
    const key = [`/${path}`, `/${path}.html`, `/${path}/index.html`, "/index.html"].find((k) => files.has(k))!;
    const ext = key.slice(key.lastIndexOf(".") + 1);
    const headers: Record<string, string> = {
      "Content-Type": TYPES[ext] ?? "application/octet-stream",
      "Cache-Control": "no-cache",
    };
    if (ext === "html") headers["Content-Security-Policy"] = policy;
    res.writeHead(200, headers);
    res.end(files.get(key));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    policy,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
