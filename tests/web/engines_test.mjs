// The page in Chromium and in Firefox ESR, driven by puppeteer-core (Firefox
// over WebDriver BiDi), served and opened from disk: the cases of
// engine_cases.py (one log, every file a user gives, a zip) show what they
// must and give texts byte for byte as logivorn-cli -c writes them; served,
// the page grows by no more than 64 MiB over a 256 MiB log. webkit_test.py
// runs the same cases in WebKit, where this test checks only the memory
// (through engines.mjs, with a display: scripts/with-display).
//   node tests/web/engines_test.mjs DIST-WEB LOGIVORN-CLI chromium|firefox|webkit
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { kChromium, kFirefox, Serve } from "./browser.mjs";
import { Launch as LaunchEngine, Until, WatchPageGrowth } from "./engines.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const [dist, cli] = process.argv.slice(2, 4).map((path) => resolve(path));
const engine = process.argv[4];
// Long: a busy two-core machine may be many times slower than an idle one.
const kWait = Number(process.env.LOGIVORN_WAIT ?? 300000);
// How long a page may take to open and show its caption.
const kOpenWait = 120000;

let failures = 0;
function Check(what, ok, detail = "") {
  console.log(`${ok ? "ok" : "FAILED"}: ${engine}: ${what}${ok || !detail ? "" : ": " + detail}`);
  if (!ok) failures++;
}

const work = mkdtempSync(join(tmpdir(), "logivorn-engines-"));
execFileSync("python3", [join(here, "engine_cases.py"), work, cli]);
const cases = JSON.parse(readFileSync(join(work, "cases.json"), "utf8"));
const probe = readFileSync(join(here, "page_probe.js"), "utf8");

async function Launch() {
  if (engine === "firefox") {
    return puppeteer.launch({ browser: "firefox", executablePath: kFirefox, headless: true, protocol: "webDriverBiDi" });
  }
  // As root, as on CI, Chromium runs only without its sandbox.
  return puppeteer.launch({ executablePath: kChromium, headless: true, args: process.getuid() === 0 ? ["--no-sandbox"] : [] });
}

// One page for every case, as a user keeps it open: Firefox's page opened
// from disk stopped answering after 20 to 60 pages opened and closed, and
// now and then even the first one did (see CheckAt).
async function OpenPage(browser, url) {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  // A wait that ends in vain tells what the page shows, and its errors.
  const wait = async (what, until, arg, timeout = kWait) => {
    try {
      await page.waitForFunction(until, { timeout }, arg);
    } catch (error) {
      const state = await page.evaluate(() => document.body.innerText.slice(0, 500)).catch((failed) => String(failed));
      throw new Error(`${what}: ${error.message}; the page shows ${JSON.stringify(state)}; errors: ${errors.join("; ")}`);
    }
  };
  await page.goto(url, { timeout: kOpenWait });
  await wait(url, () => document.getElementById("choose").textContent === "Dekoduj Log", undefined, kOpenWait);
  return { page, errors, wait };
}

async function CheckCase({ page, errors, wait }, where, { name, files, said, rows, texts }) {
  errors.length = 0;
  const before = await page.evaluate(() => run);
  await (await page.$("#files")).uploadFile(...files);
  await wait(name, (before) => run > before && !busy && document.getElementById("said").textContent !== "", before);
  const shown = JSON.parse(await page.evaluate(`(${probe})()`));
  const what = `${where}: ${name}`;
  Check(`${what}: ${shown.said}`, shown.said === said, `expected ${said}`);
  Check(`${what}: rows`, JSON.stringify(shown.rows) === JSON.stringify(rows), JSON.stringify(shown.rows));
  Check(`${what}: the texts named`, JSON.stringify(Object.keys(shown.texts).sort()) === JSON.stringify(Object.keys(texts).sort()), Object.keys(shown.texts).join(", "));
  for (const [text, expected] of Object.entries(texts)) {
    Check(`${what}: ${text} as logivorn-cli -c writes it`, shown.texts[text] !== undefined && Buffer.from(shown.texts[text], "base64").equals(readFileSync(expected)));
  }
  Check(`${what}: no error in the page`, errors.length === 0, errors.join("; "));
}

// Each place in a browser of its own. A page that never answers (Firefox's
// page opened from disk, now and then: see OpenPage) is tried once more in
// a new browser, and told; a second time fails the test.
class PageHung extends Error {}

async function CheckAt(where, at) {
  const browser = await Launch();
  try {
    let page = null;
    try {
      page = await OpenPage(browser, at);
    } catch (error) {
      throw new PageHung(error.message);
    }
    for (const each of cases) await CheckCase(page, where, each);
  } finally {
    await browser.close();
  }
}

// The memory check's logs (see engine_cases.py): a first one, then the
// 256 MiB one watched.
async function CheckMemory(url) {
  const { first, big } = JSON.parse(readFileSync(join(work, "memory.json"), "utf8"));
  const browser = await LaunchEngine(engine);
  try {
    const page = await browser.open(url);
    await Until(page, `() => document.getElementById("choose").textContent === "Dekoduj Log"`, kOpenWait / 1000);
    const decode = async (path) => {
      const before = await page.evaluate("() => run");
      await page.pick([path]);
      await Until(page, `() => run > ${before} && !busy && document.getElementById("said").textContent !== ""`, kWait / 1000);
      return page.evaluate(`() => document.getElementById("said").textContent`);
    };
    await decode(first);
    const stop = WatchPageGrowth(browser);
    const said = await decode(big);
    const growth = stop();
    Check(`a 256 MiB log: ${said}`, said.startsWith("Plik zdekodowany"));
    Check(`a 256 MiB log: the page grew by ${(growth / 2 ** 20).toFixed(1)} MiB (bound 64 MiB)`, growth <= 64 << 20);
  } finally {
    await browser.close();
  }
}

const { server, url } = await Serve(join(dist, "site"));
try {
  const places = engine === "webkit" ? [] : [["served", url], ["from disk", "file://" + join(dist, "logivorn.html")]];
  for (const [where, at] of places) {
    try {
      await CheckAt(where, at);
    } catch (error) {
      if (!(error instanceof PageHung)) throw error;
      console.log(`note: ${engine}: ${where}: the page did not answer (${error.message.slice(0, 300)}); tried again in a new browser`);
      await CheckAt(where, at);
    }
  }
  await CheckMemory(url);
} finally {
  server.kill();
  rmSync(work, { recursive: true, force: true });
}
console.log(`${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
