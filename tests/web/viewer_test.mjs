// The page's viewer in the three engines, served and opened from disk: a
// row's name shows its text on the page, the search goes across the run's
// texts with each one's count and a list of hits, Enter goes to the next
// hit in whichever text it is, F8 to the next error line; in WebKit opened
// from disk too, whose workers may not read the texts (the page reads them
// for the viewer). A screenshot of each engine's viewer is left in
// SCREENSHOTS. Needs a display for WebKit (scripts/with-display).
//   node tests/web/viewer_test.mjs DIST-WEB LOGIVORN-CLI SCREENSHOTS [ENGINE]...
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { kEngines, Launch, Until } from "./engines.mjs";
import { Serve } from "./browser.mjs";

const [dist, cli, screenshots] = process.argv.slice(2, 5).map((path) => resolve(path));
const engines = process.argv.length > 5 ? process.argv.slice(5) : kEngines;
let failures = 0;
function Check(what, expected, actual) {
  const ok = JSON.stringify(expected) === JSON.stringify(actual);
  if (!ok) failures++;
  console.log(ok ? `ok: ${what}` : `FAILED: ${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
}

const work = mkdtempSync(join(tmpdir(), "logivorn-viewer-"));
const texts = {
  "a.zqs": "start\r\nERR-4711 w a\r\nkoniec\r\n",
  "b.zqs": "nic tu\r\n",
  "c.zqs": "początek\r\nBŁĄD zapisu\r\nerr-4711 też\r\n",
};
const logs = Object.entries(texts).map(([name, text]) => {
  execFileSync(cli, ["--encode", "-", join(work, name)], { input: text });
  return join(work, name);
});
mkdirSync(screenshots, { recursive: true });

// What script gives once it is expected (lines come a moment after their
// numbers), or at last.
async function Settled(page, script, expected, seconds = 60) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await page.evaluate(script);
    if (value === expected || Date.now() > end) return value;
    await new Promise((resume) => setTimeout(resume, 100));
  }
}

const Current = `() => { const row = document.querySelector("#linesShown .current");
  return row && document.getElementById("viewText").selectedOptions[0].textContent.split(" ")[0] + " " + row.textContent; }`;

async function CheckViewer(browser, where, url) {
  const page = await browser.open(url);
  await Until(page, `() => document.getElementById("choose").textContent === "Dekoduj Log"`);
  await page.pick(logs);
  await Until(page, `() => !document.getElementById("summary").hidden`);
  const label = `${browser.engine}: ${where}`;
  Check(`${label}: each decoded row's name shows its text`, "a.zqs b.zqs c.zqs",
    await page.evaluate(`() => [...document.querySelectorAll("#rows button.name")].map((b) => b.textContent).join(" ")`));
  await page.evaluate(`() => document.querySelectorAll("#rows button.name")[1].click()`);
  Check(`${label}: the row's text is shown, its lines numbered`, "1nic tu",
    await Settled(page, `() => document.querySelector("#linesShown div")?.textContent`, "1nic tu"));
  await page.evaluate(`() => { const find = document.getElementById("find"); find.value = "err-4711"; find.dispatchEvent(new Event("input")); }`);
  Check(`${label}: the search counts the lines found in all texts`, "Znalezione wiersze: 2",
    await Settled(page, `() => document.getElementById("found").textContent`, "Znalezione wiersze: 2"));
  Check(`${label}: and each text's, beside its name`, "a.zqs (1)|b.zqs|c.zqs (1)",
    await page.evaluate(`() => [...document.getElementById("viewText").options].map((o) => o.textContent).join("|")`));
  Check(`${label}: the hits are listed with their text, line and the line`, "a.zqs 2 ERR-4711 w a|c.zqs 3 err-4711 też",
    await page.evaluate(`() => [...document.querySelectorAll("#hitRows tr")].map((r) => [...r.cells].map((c) => c.textContent).join(" ")).join("|")`));
  await page.evaluate(`() => document.getElementById("find").dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" }))`);
  Check(`${label}: Enter goes to the next hit, in the next text`, "c.zqs 3err-4711 też",
    await Settled(page, Current, "c.zqs 3err-4711 też"));
  await page.evaluate(`() => document.dispatchEvent(new KeyboardEvent("keydown", { key: "F3" }))`);
  Check(`${label}: F3 from the last hit goes to the first`, "a.zqs 2ERR-4711 w a",
    await Settled(page, Current, "a.zqs 2ERR-4711 w a"));
  await page.evaluate(`() => { const choice = document.getElementById("viewText"); choice.value = "2"; choice.dispatchEvent(new Event("change")); }`);
  await Until(page, `() => document.querySelectorAll("#linesShown div").length === 3 && document.querySelector("#linesShown div").textContent === "1początek"`);
  await page.evaluate(`() => document.dispatchEvent(new KeyboardEvent("keydown", { key: "F8" }))`);
  Check(`${label}: F8 goes to the next error line, marked`, "c.zqs 2BŁĄD zapisu error",
    await Settled(page, `() => (${Current})() + (document.querySelector("#linesShown .current")?.classList.contains("error") ? " error" : "")`,
      "c.zqs 2BŁĄD zapisu error"));
  if (where === "served") await page.screenshot(join(screenshots, `page-viewer-${browser.engine}.png`));
}

const { server, url } = await Serve(join(dist, "site"));
try {
  for (const engine of engines) {
    const browser = await Launch(engine);
    try {
      await CheckViewer(browser, "served", url);
      await CheckViewer(browser, "from disk", "file://" + join(dist, "logivorn.html"));
    } finally {
      await browser.close();
    }
  }
} finally {
  server.kill?.();
  server.close?.();
  rmSync(work, { recursive: true, force: true });
}
console.log(`${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
