// Serves a folder: node serve.mjs [--host ADDRESS] [--check] DIR [PORT]
//
// Listens on 127.0.0.1 unless --host names another address (0.0.0.0: every network of the
// machine, so that a phone on the same network can play). Port 0 takes a free one. Prints
// the page's address once it listens; with --check it only makes sure the port is free and
// exits. A busy port is one line on stderr and exit status 1.
//
// Only files under DIR are served. A file's brotli (.br) or gzip (.gz) copy beside it is
// sent instead, with Content-Encoding, when the browser accepts that encoding. Every answer
// has an ETag and Last-Modified, and Cache-Control: no-cache (the names do not change when
// the content does, so a browser asks again and gets 304 Not Modified when nothing changed).
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { networkInterfaces } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".json": "application/json",
  ".png": "image/png",
};

// The encodings a request accepts (q=0 refuses one), best first.
function accepted(header) {
  const ok = new Set();
  for (const part of String(header || "").split(",")) {
    const [name, ...params] = part.trim().toLowerCase().split(";");
    const q = params.map((p) => p.trim()).find((p) => p.startsWith("q="));
    if (!q || Number(q.slice(2)) > 0) ok.add(name);
  }
  return ["br", "gzip"].filter((e) => ok.has(e));
}

// The file to send for `file`: its compressed copy when one is accepted and present.
async function variant(file, acceptEncoding) {
  for (const encoding of accepted(acceptEncoding)) {
    const path = `${file}.${encoding === "br" ? "br" : "gz"}`;
    try {
      const s = await stat(path);
      if (s.isFile()) return { path, stat: s, encoding };
    } catch {
      // no such copy
    }
  }
  const s = await stat(file);
  if (!s.isFile()) throw new Error("not a file");
  return { path: file, stat: s, encoding: null };
}

// Starts the server; resolves to { server, url }. Rejects with an error whose code is
// EADDRINUSE when the port is taken.
export function serve(dir, port = 0, host = "127.0.0.1") {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, "http://localhost").pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (req.method !== "GET" && req.method !== "HEAD") {
      res.writeHead(405, { Allow: "GET, HEAD" }).end();
      return;
    }
    if (path.endsWith("/")) path += "index.html";
    const file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    let v;
    try {
      v = await variant(file, req.headers["accept-encoding"]);
    } catch {
      res.writeHead(404).end();
      return;
    }
    const etag = `"${v.stat.size.toString(16)}-${Math.floor(v.stat.mtimeMs).toString(16)}${v.encoding ? `-${v.encoding}` : ""}"`;
    const headers = {
      "Content-Type": types[extname(file)] || "application/octet-stream",
      "Cache-Control": "no-cache",
      ETag: etag,
      "Last-Modified": v.stat.mtime.toUTCString(),
      Vary: "Accept-Encoding",
    };
    const since = req.headers["if-modified-since"];
    const notModified = req.headers["if-none-match"]
      ? req.headers["if-none-match"].split(",").some((t) => t.trim().replace(/^W\//, "") === etag)
      : since && Math.floor(v.stat.mtimeMs / 1000) <= Math.floor(Date.parse(since) / 1000);
    if (notModified) {
      res.writeHead(304, headers).end();
      return;
    }
    if (v.encoding) headers["Content-Encoding"] = v.encoding;
    headers["Content-Length"] = v.stat.size;
    try {
      const body = req.method === "HEAD" ? null : await readFile(v.path);
      res.writeHead(200, headers);
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((ok, fail) => {
    server.once("error", fail);
    server.listen(port, host, () => {
      server.off("error", fail);
      const shown = host.includes(":") ? `[${host}]` : host;
      ok({ server, url: `http://${shown}:${server.address().port}/` });
    });
  });
}

// Addresses of this machine's other networks, for serving beyond it.
function lanAddresses() {
  return Object.values(networkInterfaces()).flat()
    .filter((a) => a && a.family === "IPv4" && !a.internal).map((a) => a.address);
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  let host = "127.0.0.1", check = false;
  const rest = [];
  for (let i = 0; i < args.length; i++) {
    if (args[i] === "--host" && i + 1 < args.length) host = args[++i];
    else if (args[i] === "--check") check = true;
    else rest.push(args[i]);
  }
  const [dir, portText = "8080"] = rest;
  const port = Number(portText);
  if (!dir || rest.length > 2 || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error("usage: node serve.mjs [--host ADDRESS] [--check] DIR [PORT]");
    process.exit(2);
  }
  let started;
  try {
    started = await serve(dir, port, host);
  } catch (e) {
    console.error(e.code === "EADDRNOTAVAIL" ? `serve: ${host} is not an address of this machine`
      : e.code === "EADDRINUSE" || e.code === "EACCES"
        ? `serve: port ${port} on ${host} ${e.code === "EADDRINUSE" ? "is in use by another program" : "needs more rights"}; set VALDRUNE_WEB_PORT to another port`
        : `serve: cannot listen on ${host} port ${port}: ${e.message}`);
    process.exit(1);
  }
  if (check) {
    started.server.close();
  } else {
    console.log(`Serving ${resolve(dir)} at ${started.url} (Ctrl+C stops)`);
    if (host === "0.0.0.0" || host === "::") {
      for (const a of lanAddresses()) console.log(`  from other machines: http://${a}:${started.server.address().port}/`);
    }
  }
}
