// Finishes the page's folder: node site.mjs SITE_DIR INDEX_TEMPLATE
// Writes SITE_DIR/index.html from the template with the sizes of the files the page loads
// (its progress bar counts their bytes against these), then a brotli (.br) and a gzip (.gz)
// copy beside every file of the folder, for servers that send them as they are.
import { brotliCompressSync, constants, gzipSync } from "node:zlib";
import { readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [site, template] = process.argv.slice(2);
if (!site || !template) {
  console.error("usage: node site.mjs SITE_DIR INDEX_TEMPLATE");
  process.exit(2);
}
const loaded = ["valdrune.js", "valdrune.wasm", "valdrune.data", "libfluidsynth.js"];
const sizes = Object.fromEntries(loaded.map((f) => [f, statSync(join(site, f)).size]));
const html = readFileSync(template, "utf8");
if (!html.includes("@FILE_SIZES@")) throw new Error(`${template} has no @FILE_SIZES@`);
writeFileSync(join(site, "index.html"), html.replace("@FILE_SIZES@", JSON.stringify(sizes)));

const compressed = /\.(br|gz)$/;
for (const name of readdirSync(site)) if (compressed.test(name)) rmSync(join(site, name));
for (const name of readdirSync(site)) {
  const body = readFileSync(join(site, name));
  writeFileSync(join(site, `${name}.br`), brotliCompressSync(body, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_SIZE_HINT]: body.length,
      [constants.BROTLI_PARAM_LGWIN]: 24,
    },
  }));
  writeFileSync(join(site, `${name}.gz`), gzipSync(body, { level: 9 }));
}
