// web_bench.mjs --engines: the page in the three engines, in one run (see
// there).
import { join, resolve } from "node:path";
import { Serve } from "../tests/web/browser.mjs";
import { kEngines, Launch, Until, WatchPageGrowth } from "../tests/web/engines.mjs";

function Median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const Figures = (times) => `${Median(times).toFixed(0)} ms (${Math.min(...times).toFixed(0)}-${Math.max(...times).toFixed(0)})`;

async function Open(browser, url) {
  const page = await browser.open(url);
  await Until(page, `() => document.getElementById("choose").textContent === "Dekoduj Log"`, Infinity);
  return page;
}

// Timed in the page, from the file being picked to its text being offered.
async function TimeDecode(page, path) {
  await page.evaluate(`() => {
    window.benchTime = null;
    let picked = 0;
    document.getElementById("files").addEventListener("change", () => (picked = performance.now()), { capture: true, once: true });
    new MutationObserver((changes, observer) => {
      if (document.querySelector("#all a")) {
        observer.disconnect();
        window.benchTime = performance.now() - picked;
      }
    }).observe(document.getElementById("all"), { childList: true });
  }`);
  await page.pick([path]);
  return Until(page, "() => window.benchTime", Infinity);
}

export async function BenchEngines(distArgument, logArgument, bigArgument, runsArgument = "3") {
  const [dist, log, big] = [distArgument, logArgument, bigArgument].map((path) => resolve(path));
  const runs = Number(runsArgument);
  const { server, url } = await Serve(join(dist, "site"));
  const rows = [];
  try {
    for (const engine of kEngines) {
      const browser = await Launch(engine);
      try {
        const times = {};
        for (const [where, at] of [["served", url], ["from disk", "file://" + join(dist, "logivorn.html")]]) {
          const page = await Open(browser, at);
          await TimeDecode(page, log);
          times[where] = [];
          for (let run = 0; run < runs; run++) times[where].push(await TimeDecode(page, log));
        }
        const page = await Open(browser, url);
        await TimeDecode(page, log);
        const stop = WatchPageGrowth(browser);
        await TimeDecode(page, big);
        rows.push({ engine, times, growth: stop() });
      } finally {
        await browser.close();
      }
    }
  } finally {
    server.kill();
  }
  const chromium = Median(rows[0].times.served);
  console.log(`The page in three engines, a log decoded ${runs} times each after one to warm up (median, and range):`);
  for (const { engine, times, growth } of rows) {
    console.log(
      `  ${engine.padEnd(9)} served ${Figures(times.served)}, ${(Median(times.served) / chromium).toFixed(2)}x Chromium (target <= 2);` +
        ` from disk ${Figures(times["from disk"])}; big log: page processes grew by ${(growth / 2 ** 20).toFixed(1)} MiB (target <= 64)`,
    );
  }
}
