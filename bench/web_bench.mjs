// The page against logivorn-cli, in one run: the page served from
// 127.0.0.1 in headless Chromium decodes a log (from the file being picked
// to its text being offered), RUNS times, beside logivorn-cli -c on the
// same log; then the growth of the page's renderer processes while it
// decodes a big log.
//   node bench/web_bench.mjs SITE LOGIVORN-CLI LOG BIG-LOG RUNS
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createRequire } from "node:module";
import { kChromium, Serve, WatchRendererGrowth } from "../tests/web/browser.mjs";

const require = createRequire(resolve("tests/web/package.json"));
const { chromium } = require("playwright-core");

const [site, cli, log, bigLog] = process.argv.slice(2, 6).map((path) => resolve(path));
const runs = Number(process.argv[6] ?? 10);

function Median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}




const { server, url } = await Serve(site);
const profile = mkdtempSync(join(tmpdir(), "logivorn-bench-"));
const context = await chromium.launchPersistentContext(profile, { executablePath: kChromium, headless: true });
try {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById("choose").textContent === "Dekoduj Log");
  const browser = [];
  const native = [];
  for (let run = 0; run <= runs; run++) {
    let started = performance.now();
    execFileSync(cli, ["-c", log], { stdio: ["ignore", "ignore", "ignore"] });
    const cliTime = performance.now() - started;
    // Timed in the page, from the file being picked to its text being
    // offered: polling from outside adds a few hundred milliseconds.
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
    await page.setInputFiles("#files", [log]);
    const pageTime = await offered;
    if (run > 0) {
      native.push(cliTime);
      browser.push(pageTime);
    }
  }
  const ratio = Median(browser) / Median(native);
  console.log(`The page against logivorn-cli -c, ${runs} runs each (median, and range):`);
  console.log(`  logivorn-cli -c    ${Median(native).toFixed(0)} ms (${Math.min(...native).toFixed(0)}-${Math.max(...native).toFixed(0)})`);
  console.log(`  the page           ${Median(browser).toFixed(0)} ms (${Math.min(...browser).toFixed(0)}-${Math.max(...browser).toFixed(0)})`);
  console.log(`  page/cli           ${ratio.toFixed(2)}   (target <= 2.5)`);
  await page.reload();
  await page.waitForFunction(() => document.getElementById("choose").textContent === "Dekoduj Log");
  const stopWatching = WatchRendererGrowth(profile);
  await page.setInputFiles("#files", [bigLog]);
  await page.waitForSelector("#all a", { timeout: 600000 });
  const growth = stopWatching();
  console.log(`  big log: renderers grew by ${(growth / 2 ** 20).toFixed(1)} MiB   (target <= 64)`);
} finally {
  await context.close();
  server.kill();
  rmSync(profile, { recursive: true, force: true });
}
