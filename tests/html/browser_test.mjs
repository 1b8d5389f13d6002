// The exported HTML page in a real browser: Debian's chromium, headless, driven by
// playwright-core. Checks that the graph is drawn, that search finds and centres an
// author, that a click shows the node's details and highlights its neighbours, that
// crafted texts stay text, and that the page makes no network request.
// Usage: node browser_test.mjs --modules DIR --chromium PATH --make-graph PROGRAM
//        [--quenda PROGRAM --example FILE.bib --query TEXT --expect NAME] [--large N [--links M]]
// The page tests run on the sample network, and on the example bibliography as
// quenda exports it when --quenda and --example are given.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const require = createRequire(path.join(path.resolve(option("--modules", ".")), "noop.js"));
const { chromium } = require("playwright-core");

const work = fs.mkdtempSync(path.join(os.tmpdir(), "quenda-html-"));
const makeGraph = option("--make-graph");
const quenda = option("--quenda");
const example = option("--example");
const large = Number(option("--large", "0"));
const links = Number(option("--links", "0"));  // edges of the large page, at least; 0: as sampled

function run(program, args) {
  process.stdout.write(execFileSync(program, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] }));
}

/// Pages under test, made before the tests are declared: each main page with the
/// search that must find an author in it, and the crafted page.
const pages = { main: [] };
if (large > 0) {
  const file = path.join(work, "large.html");
  const started = Date.now();
  run(makeGraph, links > 0 ? ["sample", String(large), String(links), file] : ["sample", String(large), file]);
  console.log(`# export of ${large} nodes: ${Date.now() - started} ms, ` +
              `${(fs.statSync(file).size / 1048576).toFixed(1)} MiB`);
  pages.main.push({ name: links > 0 ? `${large} nodes and ${links} edges` : `${large} nodes`, file });
} else {
  const sample = path.join(work, "sample.html");
  run(makeGraph, ["sample", "300", sample]);
  pages.main.push({ name: "sample network", file: sample, query: "gerard mul", expect: "Gérard Müller" });
  if (quenda && example) {
    const file = path.join(work, "example.html");
    const page = { name: `example ${path.basename(example)}`, file, query: option("--query"), expect: option("--expect") };
    try {
      run(quenda, ["import", example, "-o", file]);
    } catch (error) {
      page.skip = `quenda does not import the example: ${String(error.stderr || error.message).trim()}`;
    }
    pages.main.push(page);
    // The same bibliography with its communities: the page shows their legend.
    pages.communities = path.join(work, "communities.html");
    try {
      run(quenda, ["import", example, "--communities", "-o", pages.communities]);
    } catch (error) {
      pages.communitiesSkip = `quenda does not import the example: ${String(error.stderr || error.message).trim()}`;
    }
  }
  pages.crafted = path.join(work, "crafted.html");
  run(makeGraph, ["crafted", pages.crafted]);
}

// Each step fails on its own, with its name, rather than the whole run timing out.
const STEP = { timeout: 180000 };

let browser;
before(async () => {
  const args = ["--headless", "--disable-gpu", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  browser = await chromium.launch({ executablePath: option("--chromium", "chromium"), args, headless: true,
                                    timeout: 120000 });
}, STEP);

after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

/// Opens a page with every request routed: the page file itself is served, anything
/// else is refused and recorded. Also records script and console errors and dialogs.
async function open(file) {
  const url = pathToFileURL(file).href;
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  context.setDefaultTimeout(60000);
  const page = await context.newPage();
  const record = { refused: [], errors: [], dialogs: [] };
  await context.route("**/*", (route) => {
    const requested = route.request().url();
    if (requested === url) return route.continue();
    record.refused.push(requested);
    return route.abort();
  });
  page.on("request", (r) => { if (r.url() !== url) record.refused.push(r.url()); });
  page.on("pageerror", (e) => record.errors.push(e.message));
  // Console errors include what the page's Content-Security-Policy refused.
  page.on("console", (m) => { if (m.type() === "error") record.errors.push(m.text()); });
  page.on("dialog", (d) => { record.dialogs.push(d.message()); d.dismiss(); });
  const started = Date.now();
  await page.goto(url);
  await page.waitForSelector("body[data-ready=true]", { timeout: 150000 });
  record.loadMs = Date.now() - started;
  return { page, context, record };
}

/// Non-background pixels of the drawing area: its screenshot, decoded and counted in
/// the page itself (a second page would send this one to the background, where the
/// browser stops its animation frames).
async function drawnPixels(page) {
  const shot = await page.locator("#graph").screenshot();
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = "data:image/png;base64," + data;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let drawn = 0;
    for (let i = 0; i < pixels.length; i += 4)
      if (pixels[i] < 245 || pixels[i + 1] < 245 || pixels[i + 2] < 245) ++drawn;
    return { drawn, total: pixels.length / 4 };
  }, shot.toString("base64"));
}

/// Waits until the camera stops moving.
async function settle(page) {
  await page.waitForFunction(() => !window.quendaView.renderer.getCamera().isAnimated(), null, { timeout: 30000 });
  await page.waitForTimeout(100);
}

/// Where a node is drawn, in page pixels, and where the centre of the drawing area is.
async function placement(page, node) {
  return page.evaluate((n) => {
    const { renderer, graph } = window.quendaView;
    const at = renderer.graphToViewport(graph.getNodeAttributes(n));
    const box = document.getElementById("graph").getBoundingClientRect();
    return { x: box.left + at.x, y: box.top + at.y, cx: box.left + box.width / 2, cy: box.top + box.height / 2 };
  }, node);
}

function assertClean(record) {
  assert.deepEqual(record.refused, [], "the page made network requests");
  assert.deepEqual(record.errors, [], "script errors in the page");
  assert.deepEqual(record.dialogs, [], "the page opened dialogs");
}

if (large > 0) {
  test(`a page of ${pages.main[0].name} loads, draws and pans`, { timeout: 600000 }, async () => {
    const { page, context, record } = await open(pages.main[0].file);
    const t = await page.evaluate(() => window.quendaView.timing);
    console.log(`# page ready ${record.loadMs} ms after navigation; in the page: JSON parsed ` +
                `${(t.parsed - t.start).toFixed(0)} ms, graph built ${(t.built - t.parsed).toFixed(0)} ms, ` +
                `renderer set up ${(t.drawn - t.built).toFixed(0)} ms`);
    const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0);
    const lines = await page.evaluate(() => window.quendaView.graph.size);
    console.log(`# ${lines} lines drawn; script heap ${(heap / 1048576).toFixed(0)} MiB`);
    const { drawn, total } = await drawnPixels(page);
    assert.ok(drawn > total * 0.02, `only ${drawn} of ${total} pixels drawn`);
    const box = await page.locator("#graph").boundingBox();
    const before = await page.evaluate(() => window.quendaView.renderer.getCamera().getState());
    const started = Date.now();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    for (let k = 1; k <= 20; ++k) await page.mouse.move(box.x + box.width / 2 + 10 * k, box.y + box.height / 2 + 5 * k);
    await page.mouse.up();
    const frames = await page.evaluate(() => new Promise((resolve) => {
      let n = 0;
      const startedAt = performance.now();
      const tick = () => (++n < 30 ? requestAnimationFrame(tick) : resolve(performance.now() - startedAt));
      requestAnimationFrame(tick);
    }));
    console.log(`# drag of 20 moves: ${Date.now() - started} ms; 30 frames after: ${frames.toFixed(0)} ms`);
    const moved = await page.evaluate(() => window.quendaView.renderer.getCamera().getState());
    assert.notDeepEqual(moved, before, "the camera did not move");
    await page.mouse.wheel(0, -600);
    await settle(page);
    assertClean(record);
    await context.close();
  });
} else {
  for (const subject of pages.main) {
    const skip = subject.skip ?? false;

    test(`${subject.name}: the graph is drawn, without any network request`, { ...STEP, skip }, async () => {
      const { page, context, record } = await open(subject.file);
      const { drawn, total } = await drawnPixels(page);
      assert.ok(drawn > total * 0.01, `only ${drawn} of ${total} pixels drawn`);
      assert.match(await page.locator("#counts").textContent(), /^\d[\d,]* nodes, \d[\d,]* edges$/);
      assertClean(record);
      await context.close();
    });

    const searchSkip = skip || (!subject.query && "no --query given");
    test(`${subject.name}: search finds an author, centres on it and shows its details`, { ...STEP, skip: searchSkip }, async () => {
      const { page, context, record } = await open(subject.file);
      const [query, expected] = [subject.query, subject.expect];
      await page.locator("#search").fill(query);
      const first = page.locator("#suggestions li").first();
      await first.waitFor();
      assert.equal(await first.textContent(), expected);
      await page.locator("#search").press("Enter");
      await settle(page);
      const node = await page.evaluate(() => window.quendaView.selected());
      assert.equal(await page.evaluate((n) => window.quendaView.graph.getNodeAttribute(n, "label"), node), expected);
      const at = await placement(page, node);
      assert.ok(Math.abs(at.x - at.cx) < 3 && Math.abs(at.y - at.cy) < 3, `not centred: ${JSON.stringify(at)}`);
      assert.equal(await page.locator("#details h2").textContent(), expected);
      assertClean(record);
      await context.close();
    });

    test(`${subject.name}: a click shows the node's details and highlights its neighbours`, { ...STEP, skip }, async () => {
      const { page, context, record } = await open(subject.file);
      // The author with most neighbours, brought to the middle of the view, then clicked.
      const node = await page.evaluate(() => {
        const { graph } = window.quendaView;
        let best = null;
        graph.forEachNode((n) => { if (best === null || graph.degree(n) > graph.degree(best)) best = n; });
        return best;
      });
      await page.evaluate((n) => window.quendaView.focusNode(n, 0), node);
      await page.evaluate(() => window.quendaView.select(null));
      await settle(page);
      const at = await placement(page, node);
      await page.mouse.move(at.x, at.y);
      await page.mouse.click(at.x, at.y);
      await page.locator("#details h2").waitFor();
      const label = await page.evaluate((n) => window.quendaView.graph.getNodeAttribute(n, "label"), node);
      assert.equal(await page.locator("#details h2").textContent(), label);
      const terms = await page.locator("#details dt").allTextContents();
      assert.ok(terms.includes("nbPublications"), `details: ${terms}`);
      const highlight = await page.evaluate((n) => {
        const { renderer, graph } = window.quendaView;
        const neighbours = graph.neighbors(n);
        const other = graph.findNode((m) => m !== n && !graph.areNeighbors(m, n));
        return {
          neighbours: neighbours.length,
          listed: document.querySelectorAll("#details .neighbours li").length,
          neighbourColours: neighbours.map((m) => renderer.getNodeDisplayData(m).color),
          otherColour: other === undefined ? null : renderer.getNodeDisplayData(other).color,
          ownColour: graph.getNodeAttribute(neighbours[0], "color"),
        };
      }, node);
      assert.ok(highlight.neighbours > 0);
      assert.equal(highlight.listed, Math.min(highlight.neighbours, 200));
      assert.ok(highlight.neighbourColours.every((c) => c !== "#e8e8e8"), "a neighbour is faded");
      if (highlight.otherColour !== null)
        assert.equal(highlight.otherColour, "#e8e8e8", "a node that is no neighbour is not faded");
      assertClean(record);
      await context.close();
    });
  }

  const legendSkip = !pages.communities ? "no --quenda and --example given" : (pages.communitiesSkip ?? false);
  test("communities: the legend lists them, largest first, in their nodes' colours", { ...STEP, skip: legendSkip }, async () => {
    const { page, context, record } = await open(pages.communities);
    await page.locator("#legend").waitFor();
    const rows = await page.evaluate(() => [...document.querySelectorAll("#legend li:not(.rest)")].map((li) => ({
      text: li.textContent,
      colour: li.querySelector(".swatch").style.background,
    })));
    assert.ok(rows.length > 0, "no community in the legend");
    const sizes = rows.map((r) => Number(r.text.match(/: ([\d,]+) nodes/)[1].replace(/,/g, "")));
    assert.deepEqual(sizes, [...sizes].sort((a, b) => b - a), "communities not largest first");
    assert.ok(rows.every((r) => r.colour !== ""), "a community without its colour");
    assertClean(record);
    await context.close();
  });

  test("crafted texts are shown as text and run nothing", STEP, async () => {
    const { page, context, record } = await open(pages.crafted);
    const { drawn } = await drawnPixels(page);
    assert.ok(drawn > 0);
    assert.equal(await page.evaluate(() => document.querySelectorAll("script").length), 2);
    const labels = await page.evaluate(() => window.quendaView.graph.mapNodes((n, a) => a.label));
    assert.equal(labels[0], "</script><script>window.__pwned = 1</script>");
    assert.equal(labels[5], "bad \uFFFD\uFFFD bytes \uFFFD");
    assert.equal(await page.title(), "</title><script>window.__pwned = 5</script>");
    for (const n of ["0", "1", "2", "7"]) {
      await page.evaluate((m) => window.quendaView.focusNode(m, 0), n);
      assert.equal(await page.locator("#details h2").textContent(), labels[Number(n)]);
      await page.mouse.move(10, 400);
    }
    await page.locator("#search").fill("script");
    await page.locator("#suggestions li").first().waitFor();
    assert.ok((await page.locator("#suggestions li").count()) >= 3);
    assert.equal(await page.evaluate(() => document.querySelectorAll("#details b, #details img, #suggestions img").length), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assertClean(record);
    await context.close();
  });
}
