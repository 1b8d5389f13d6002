// Builds the page template that the HTML export fills: bundles the viewer with
// esbuild, inlines it and the style sheet into src/view.html, and pins both with
// hashes in the page's Content-Security-Policy, so the page runs only its own code.
// Usage: node build.mjs --modules DIR/node_modules --out FILE [--debug: not minified]
import { createRequire } from "node:module";
import { createHash } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

function argument(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    console.error(`build.mjs: missing ${name}`);
    process.exit(2);
  }
  return path.resolve(process.argv[at + 1]);
}

const modules = argument("--modules");
const out = argument("--out");
const require = createRequire(path.join(modules, "noop.js"));
const esbuild = require("esbuild");

const result = await esbuild.build({
  entryPoints: [path.join(here, "src", "view.js")],
  bundle: true,
  format: "iife",
  minify: !process.argv.includes("--debug"),
  target: "es2020",
  platform: "browser",
  nodePaths: [modules],
  legalComments: "none",
  metafile: true,
  write: false,
  logLevel: "warning",
});

// The licences of the packages in the bundle travel with it, as one comment at its end.
const packages = new Set();
for (const input of Object.keys(result.metafile.inputs)) {
  const m = input.match(/node_modules\/((?:@[^/]+\/)?[^/]+)\//);
  if (m) packages.add(m[1]);
}
let licences = "";
for (const name of [...packages].sort()) {
  const dir = path.join(modules, name);
  const file = fs.readdirSync(dir).find((f) => /^licen[cs]e/i.test(f));
  const version = JSON.parse(fs.readFileSync(path.join(dir, "package.json"), "utf8")).version;
  licences += `\n${name} ${version}\n`;
  if (file) licences += fs.readFileSync(path.join(dir, file), "utf8").replace(/\*\//g, "* /");
}

const script = result.outputFiles[0].text + `\n/* Bundled packages and their licences:\n${licences}*/\n`;
const style = fs.readFileSync(path.join(here, "src", "view.css"), "utf8");
const template = fs.readFileSync(path.join(here, "src", "view.html"), "utf8");

// Inside a <script> element the HTML parser ends or confuses the element at these.
for (const [name, text] of [["script", script], ["style", style]]) {
  const bad = text.match(/<\/script|<script|<!--|<\/style/i);
  if (bad) {
    console.error(`build.mjs: the inlined ${name} contains "${bad[0]}"`);
    process.exit(1);
  }
}

const hash = (text) => "'sha256-" + createHash("sha256").update(text, "utf8").digest("base64") + "'";
const csp = [
  "default-src 'none'",
  `script-src ${hash(script)}`,
  `style-src ${hash(style)}`,
  "img-src data: blob:",
  "connect-src data:",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

const fill = (page, marker, text) => {
  if (page.split(marker).length !== 2) throw new Error(`build.mjs: ${marker} must occur once in the template`);
  return page.replace(marker, () => text);
};
let page = fill(template, "@CSP@", csp);
page = fill(page, "@STYLE@", style);
page = fill(page, "@SCRIPT@", script);
if (page.split("@QUENDA_GRAPH_DATA@").length !== 2) throw new Error("build.mjs: the data marker must occur once");

fs.mkdirSync(path.dirname(out), { recursive: true });
fs.writeFileSync(out, page);
console.log(`build.mjs: wrote ${out} (${(page.length / 1024).toFixed(0)} KiB)`);
