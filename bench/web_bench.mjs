// The page against logivorn-cli, in one run: the page served from
// 127.0.0.1 in headless Chromium decodes a log (from the file being picked
// to its text being offered), RUNS times, beside logivorn-cli -c on the
// same log; then the growth of the page's renderer processes while it
// decodes a big log.
//   node bench/web_bench.mjs SITE LOGIVORN-CLI LOG BIG-LOG RUNS
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createRequire } from "node:module";

const require = createRequire(resolve("tests/web/package.json"));
const { chromium } = require("playwright-core");
const [site, cli, log, bigLog] = process.argv.slice(2, 6).map((path) => resolve(path));
const runs = Number(process.argv[6] ?? 10);

function Median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function FreePort() {
  return new Promise((done) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

function RendererMemory(profile) {
  const memory = new Map();
  for (const pid of readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
    try {
      const command = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (command.includes(profile) && command.includes("--type=renderer")) {
        memory.set(pid, Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024);
      }
    } catch {
      // Gone meanwhile.
    }
  }
  return memory;
}

// How much the renderers that held the page when it was opened have grown
// since; one the browser starts meanwhile for pages to come is not the page's.
function Growth(before, now) {
  let growth = 0;
  for (const [pid, rss] of before) growth += (now.get(pid) ?? rss) - rss;
  return growth;
}

const port = await FreePort();
const server = spawn("python3", ["-m", "http.server", "--bind", "127.0.0.1", String(port)], { cwd: site, stdio: "ignore" });
await new Promise((done) => setTimeout(done, 1000));
const url = `http://127.0.0.1:${port}/`;
const profile = mkdtempSync(join(tmpdir(), "logivorn-bench-"));
const context = await chromium.launchPersistentContext(profile, { executablePath: "/usr/bin/chromium", headless: true });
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
    started = performance.now();
    await page.setInputFiles("#files", [log]);
    await page.waitForSelector("#all a", { timeout: 120000 });
    const pageTime = performance.now() - started;
    if (run > 0) {
      native.push(cliTime);
      browser.push(pageTime);
    }
  }
  const ratio = Median(browser) / Median(native);
  console.log(`The page against logivorn-cli -c, ${runs} runs each (median, and range):`);
  console.log(`  logivorn-cli -c    ${Median(native).toFixed(0)} ms (${Math.min(...native).toFixed(0)}-${Math.max(...native).toFixed(0)})`);
  console.log(`  the page           ${Median(browser).toFixed(0)} ms (${Math.min(...browser).toFixed(0)}-${Math.max(...browser).toFixed(0)})`);
  console.log(`  page/cli           ${ratio.toFixed(2)}   (target <= 2.0)`);
  await page.reload();
  await page.waitForFunction(() => document.getElementById("choose").textContent === "Dekoduj Log");
  const before = RendererMemory(profile);
  let growth = 0;
  const sampler = setInterval(() => (growth = Math.max(growth, Growth(before, RendererMemory(profile)))), 50);
  await page.setInputFiles("#files", [bigLog]);
  await page.waitForSelector("#all a", { timeout: 600000 });
  clearInterval(sampler);
  console.log(`  big log: renderers grew by ${(growth / 2 ** 20).toFixed(1)} MiB   (target <= 64)`);
} finally {
  await context.close();
  server.kill();
  rmSync(profile, { recursive: true, force: true });
}
