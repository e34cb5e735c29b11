// The page in Chromium and in Firefox ESR, driven by puppeteer-core (Firefox
// over WebDriver BiDi), served and opened from disk: the cases of
// engine_cases.py (one log, every file a user gives, a zip) show what they
// must and give texts byte for byte as logivorn-cli -c writes them.
// webkit_test.py runs the same cases in WebKit.
//   node tests/web/engines_test.mjs DIST-WEB LOGIVORN-CLI chromium|firefox
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { kChromium, kFirefox, Serve } from "./browser.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const [dist, cli] = process.argv.slice(2, 4).map((path) => resolve(path));
const engine = process.argv[4];
// Long: a busy two-core machine may be many times slower than an idle one.
const kWait = Number(process.env.LOGIVORN_WAIT ?? 300000);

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

async function CheckCase(browser, url, where, { name, files, said, rows, texts }) {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  // A wait that ends in vain tells what the page shows, and its errors.
  const wait = async (until, arg) => {
    try {
      await page.waitForFunction(until, { timeout: kWait }, arg);
    } catch (error) {
      const state = await page.evaluate(() => document.body.innerText.slice(0, 500)).catch((failed) => String(failed));
      throw new Error(`${name}: ${error.message}; the page shows ${JSON.stringify(state)}; errors: ${errors.join("; ")}`);
    }
  };
  await page.goto(url);
  await wait(() => document.getElementById("choose").textContent === "Dekoduj Log");
  const before = await page.evaluate(() => run);
  await (await page.$("#files")).uploadFile(...files);
  await wait((before) => run > before && !busy && document.getElementById("said").textContent !== "", before);
  const shown = JSON.parse(await page.evaluate(`(${probe})()`));
  const what = `${where}: ${name}`;
  Check(`${what}: ${shown.said}`, shown.said === said, `expected ${said}`);
  Check(`${what}: rows`, JSON.stringify(shown.rows) === JSON.stringify(rows), JSON.stringify(shown.rows));
  Check(`${what}: the texts named`, JSON.stringify(Object.keys(shown.texts).sort()) === JSON.stringify(Object.keys(texts).sort()), Object.keys(shown.texts).join(", "));
  for (const [text, expected] of Object.entries(texts)) {
    Check(`${what}: ${text} as logivorn-cli -c writes it`, shown.texts[text] !== undefined && Buffer.from(shown.texts[text], "base64").equals(readFileSync(expected)));
  }
  Check(`${what}: no error in the page`, errors.length === 0, errors.join("; "));
  await page.close();
}

const browser = await Launch();
const { server, url } = await Serve(join(dist, "site"));
try {
  for (const [where, at] of [["served", url], ["from disk", "file://" + join(dist, "logivorn.html")]]) {
    for (const each of cases) await CheckCase(browser, at, where, each);
  }
} finally {
  await browser.close();
  server.kill();
  rmSync(work, { recursive: true, force: true });
}
console.log(`${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
