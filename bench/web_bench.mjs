// With --engines, the page in Chromium, Firefox ESR and WebKit instead, in
// one run: a log's decode, RUNS times in each, served and opened from disk,
// against Chromium's; then each engine's page processes' growth while a big
// log decodes. WebKit needs a display (scripts/with-display).
//   node bench/web_bench.mjs --engines DIST-WEB LOG BIG-LOG RUNS
//
// The page against logivorn-cli, in one run: the page served from
// 127.0.0.1 in headless Chromium decodes a log (from the file being picked
// to its text being offered), RUNS times, beside logivorn-cli -c on the
// same log; then the growth of the page's renderer processes while it
// decodes a big log.
//   node bench/web_bench.mjs SITE LOGIVORN-CLI LOG BIG-LOG RUNS [OTHER-SITE]
// With OTHER-SITE, another build of the page is timed in the same rounds.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createRequire } from "node:module";
import { kChromium, Serve, WatchRendererGrowth } from "../tests/web/browser.mjs";

const require = createRequire(resolve("tests/web/package.json"));
const { chromium } = require("playwright-core");

if (process.argv[2] === "--engines") {
  const { BenchEngines } = await import("./engines_bench.mjs");
  await BenchEngines(...process.argv.slice(3));
  process.exit(0);
}

const [site, cli, log, bigLog] = process.argv.slice(2, 6).map((path) => resolve(path));
const runs = Number(process.argv[6] ?? 10);
// Another build of the page, timed in the same rounds: before and after.
const otherSite = process.argv[7] ? resolve(process.argv[7]) : null;

function Median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function Figures(times) {
  return `${Median(times).toFixed(0)} ms (${Math.min(...times).toFixed(0)}-${Math.max(...times).toFixed(0)})`;
}

async function OpenPage(context, url) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById("choose").textContent === "Dekoduj Log");
  return page;
}

// Timed in the page, from the file being picked to its text being offered:
// polling from outside adds a few hundred milliseconds.
async function TimeDecode(page, path) {
  const offered = page.evaluate(
    () =>
      new Promise((resolve) => {
        const files = document.getElementById("files");
        let picked = 0;
        files.addEventListener("change", () => (picked = performance.now()), { capture: true, once: true });
        new MutationObserver((changes, observer) => {
          if (document.querySelector("#all a")) {
            observer.disconnect();
            resolve(performance.now() - picked);
          }
        }).observe(document.getElementById("all"), { childList: true });
      }),
  );
  await page.setInputFiles("#files", [path]);
  return offered;
}

const servers = [];
const pages = [];
const profile = mkdtempSync(join(tmpdir(), "logivorn-bench-"));
const context = await chromium.launchPersistentContext(profile, { executablePath: kChromium, headless: true });
try {
  for (const [name, folder] of [["the page", site], ["the other page", otherSite]]) {
    if (folder === null) continue;
    const { server, url } = await Serve(folder);
    servers.push(server);
    pages.push({ name, page: await OpenPage(context, url), times: [] });
  }
  const native = [];
  for (let run = 0; run <= runs; run++) {
    const started = performance.now();
    execFileSync(cli, ["-c", log], { stdio: ["ignore", "ignore", "ignore"] });
    const cliTime = performance.now() - started;
    for (const timed of pages) {
      await timed.page.bringToFront();
      const pageTime = await TimeDecode(timed.page, log);
      if (run > 0) timed.times.push(pageTime);
    }
    if (run > 0) native.push(cliTime);
  }
  console.log(`The page against logivorn-cli -c, ${runs} runs each (median, and range):`);
  console.log(`  logivorn-cli -c    ${Figures(native)}`);
  for (const { name, times } of pages) {
    console.log(`  ${name.padEnd(18)} ${Figures(times)}   page/cli ${(Median(times) / Median(native)).toFixed(2)} (target <= 2.5)`);
  }
  const page = pages[0].page;
  await page.reload();
  await page.waitForFunction(() => document.getElementById("choose").textContent === "Dekoduj Log");
  const stopWatching = WatchRendererGrowth(profile);
  await page.setInputFiles("#files", [bigLog]);
  await page.waitForSelector("#all a", { timeout: 600000 });
  const growth = stopWatching();
  console.log(`  big log: renderers grew by ${(growth / 2 ** 20).toFixed(1)} MiB   (target <= 64)`);
} finally {
  await context.close();
  for (const server of servers) server.kill();
  rmSync(profile, { recursive: true, force: true });
}
