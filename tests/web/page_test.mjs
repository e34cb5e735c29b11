// The page in Debian's Chromium, headless, served by python3 -m http.server
// on 127.0.0.1 and opened from disk: logs dropped or picked (good, corrupt,
// without a digest, Polish names) give texts byte-identical to
// logivorn-cli -c, a summary like the windows', and a zip of the texts with
// the same bytes;
// one log alone is confirmed as the windows confirm it; served, a 256 MiB
// log decodes with the page's renderer processes held to a flat bound.
//   node tests/web/page_test.mjs DIST-WEB LOGIVORN-CLI [--memory]
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative, resolve } from "node:path";
import { chromium } from "playwright-core";
import { kChromium, Serve, WatchRendererGrowth } from "./browser.mjs";

const [dist, cli] = process.argv.slice(2).map((path) => resolve(path));
const measureMemory = process.argv.includes("--memory");
const kMemoryBound = 64 << 20;
// How long a step may take before the test calls it stuck: long, since a
// busy two-core machine may be many times slower than an idle one.
const kWait = 300000;

let failures = 0;
function Check(what, ok, detail = "") {
  console.log(`${ok ? "ok" : "FAILED"}: ${what}${ok || !detail ? "" : ": " + detail}`);
  if (!ok) failures++;
}

const abc = "5FA9DD883F9B0E0C1F1CAB12113C2B41231B71864A40A8CBEAADB29338D437754A5105FB0FB2F77E";
const polish =
  "52D8D5FA39EA06706E1BD717674D2B49526C7FF43C33D9B799A0C4E04DA241764A5105FB0F89F4A2A8E0B4B42C9E82C9449B567BFB8A";

const work = mkdtempSync(join(tmpdir(), "logivorn-page-"));
const logs = join(work, "logi");
mkdirSync(logs);
const files = {
  "a.zqs": abc,
  "zażółć gęślą.zqs": polish,
  "zły.zqs": "XY",
  "ucięty.ZQS": abc.slice(0, 60),
};
for (const [name, content] of Object.entries(files)) writeFileSync(join(logs, name), content);
execFileSync(cli, ["--encode", "-", join(logs, "duży.zqs")], { input: "Wiersz logu: zażółć gęślą jaźń\r\n".repeat(100000) });
const names = readdirSync(logs).sort();
const kNotALog = "Wykryto błąd integralności. To nie jest log, tylko zwykły tekst.";
// Mangled as Notepad and a mail client mangle logs: node's own UTF-16
// encoder, and the line cut at 76 characters.
const mangled = join(work, "mangled");
mkdirSync(mangled);
writeFileSync(join(mangled, "notatnik.zqs"), Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(polish + "\r\n", "utf16le")]));
writeFileSync(join(mangled, "poczta.zqs"), polish.match(/.{1,76}/g).join("\r\n") + "\r\n");
writeFileSync(join(mangled, "poczta64.zqs"), polish.match(/.{1,64}/g).join("\n") + "\n");

// What logivorn-cli -c writes for a log, or nothing when it fails.
function CliText(path) {
  try {
    return execFileSync(cli, ["-c", path], { stdio: ["ignore", "pipe", "ignore"], maxBuffer: 1 << 30 });
  } catch (error) {
    return error.status === 3 ? error.stdout : null;
  }
}



// The summary's rows as shown: each row's visible cells.
async function Rows(page) {
  return page.$$eval("#rows tr", (trs) => trs.map((tr) => [...tr.cells].filter((cell) => !cell.hidden).map((cell) => cell.textContent)));
}

async function Download(page, link) {
  const [download] = await Promise.all([page.waitForEvent("download"), link.click()]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

async function Open(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById("choose").textContent === "Dekoduj Log");
  return { page, errors };
}

// Drops the logs on the page, as a file manager would.
async function Drop(page, paths) {
  await DropFiles(page, paths.map((path) => ({ name: path.split("/").pop(), bytes: [...readFileSync(path)] })));
}

// Drops files of any name, each of the given bytes.
async function DropFiles(page, contents) {
  const transfer = await page.evaluateHandle((files) => {
    const transfer = new DataTransfer();
    for (const { name, bytes } of files) transfer.items.add(new File([new Uint8Array(bytes)], name));
    return transfer;
  }, contents);
  await page.dispatchEvent("#drop", "drop", { dataTransfer: transfer });
}

async function CheckManyLogs(context, url, where) {
  const { page, errors } = await Open(context, url);
  const paths = names.map((name) => join(logs, name));
  if (where === "served") await Drop(page, paths);
  else await page.setInputFiles("#files", paths);
  await page.waitForSelector("#summary:not([hidden])", { timeout: kWait });
  Check(`${where}: headline`, (await page.textContent("#said")) === "Zdekodowano 4 z 5 logów", await page.textContent("#said"));
  Check(`${where}: note`, (await page.textContent("#note")) === "1 log bez sumy MD5 zdekodowano bez sprawdzenia.");
  const rows = await Rows(page);
  Check(`${where}: failures first`, rows[0][0] === "zły.zqs" && rows[0][1] === `${kNotALog} `, JSON.stringify(rows[0]));
  Check(`${where}: then the text without a digest`, rows[1][1].startsWith("Ostrzeżenie: tekst bez sumy MD5"), rows[1][1]);
  for (const link of await page.$$("#rows a")) {
    const { name, bytes } = await Download(page, link);
    const log = names.find((candidate) => candidate.replace(/\.zqs$/i, ".txt") === name);
    const expected = CliText(join(logs, log));
    Check(`${where}: ${name} as logivorn-cli -c writes it`, expected !== null && bytes.equals(expected));
  }
  const all = await Download(page, await page.$("#all a"));
  Check(`${where}: the archive's name`, all.name === "teksty.zip", all.name);
  const unpacked = join(work, "unpacked");
  rmSync(unpacked, { recursive: true, force: true });
  writeFileSync(join(work, "teksty.zip"), all.bytes);
  execFileSync("python3", ["-c", "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])", join(work, "teksty.zip"), unpacked]);
  const inside = readdirSync(unpacked).sort();
  Check(`${where}: the archive holds every text`, inside.length === 4, inside.join(", "));
  for (const name of inside) {
    const log = names.find((candidate) => candidate.replace(/\.zqs$/i, ".txt") === name);
    Check(`${where}: ${name} in the archive`, readFileSync(join(unpacked, name)).equals(CliText(join(logs, log))));
  }
  Check(`${where}: no error in the page`, errors.length === 0, errors.join("; "));
  await page.close();
}

async function CheckOneLog(context, url, where) {
  const { page } = await Open(context, url);
  // The workers are held by the page's policy: no connection, not even to
  // the page's own server.
  for (let tries = 0; page.workers().length < 3 && tries < 100; tries++) await page.waitForTimeout(100);
  const workers = page.workers();
  Check(`${where}: three workers (the reader, the writer, the viewer)`, workers.length === 3, String(workers.length));
  for (const worker of workers) {
    const reached = await worker.evaluate(
      (target) => fetch(target).then(() => "reached", (error) => `refused (${error.name})`),
      served,
    );
    Check(`${where}: a worker cannot fetch`, reached.startsWith("refused"), reached);
  }
  await page.setInputFiles("#files", [join(logs, "a.zqs")]);
  await page.waitForSelector("#all a", { timeout: kWait });
  Check(`${where}: one log is confirmed`, (await page.textContent("#said")) === "Plik zdekodowany prawidłowo: a.txt");
  const { name, bytes } = await Download(page, await page.$("#all a"));
  Check(`${where}: and offered under its name`, name === "a.txt" && bytes.equals(CliText(join(logs, "a.zqs"))));
  await page.setInputFiles("#files", [join(logs, "zły.zqs")]);
  await page.waitForFunction(() => document.getElementById("said").textContent !== "");
  Check(`${where}: a corrupt one says so, and what is wrong`, (await page.textContent("#said")) === kNotALog);
  // Logs mangled on their way: read again leniently, taken as their digest
  // proves them, and told as repaired.
  for (const [log, mended] of [
    ["notatnik.zqs", "zapisany w UTF-16 LE"],
    ["poczta.zqs", "złączono 2 wiersze"],
    ["poczta64.zqs", "złączono 2 wiersze"],
  ]) {
    await page.setInputFiles("#files", [join(mangled, log)]);
    await page.waitForSelector("#all a", { timeout: kWait });
    const text = log.replace(".zqs", ".txt");
    Check(
      `${where}: ${log} is repaired`,
      (await page.textContent("#said")) === `Plik zdekodowany prawidłowo: ${text} (naprawiono: ${mended})`,
      await page.textContent("#said"),
    );
    const repaired = await Download(page, await page.$("#all a"));
    Check(`${where}: ${log} as logivorn-cli -c writes it`, repaired.bytes.equals(CliText(join(mangled, log))));
    // A first line without a digest wrote a text of its own first: it is
    // gone once the repaired text takes its place.
    const stored = await page.evaluate(async () => {
      try {
        const names = [];
        for await (const name of (await navigator.storage.getDirectory()).keys()) names.push(name);
        return names;
      } catch {
        return null;
      }
    });
    Check(`${where}: ${log} leaves one text stored`, stored === null || stored.length === 1, JSON.stringify(stored));
  }
  await page.close();
}



// The texts' zip unpacks as it says on every system: two logs whose texts
// would take one name (letter case aside) are refused as the programs
// refuse them, and no name climbs out, hides or reorders characters.
async function CheckArchiveNames(context, url) {
  const { page } = await Open(context, url);
  const bytes = [...Buffer.from(abc)];
  const dropped = ["x.zqs", "X.ZQS", "..\\..\\evil\u202egnp.zqs", "con.zqs", "a\u0007b.zqs"];
  await DropFiles(page, dropped.map((name) => ({ name, bytes })));
  await page.waitForSelector("#summary:not([hidden])", { timeout: kWait });
  Check("archive: the clash counts as a failure", (await page.textContent("#said")) === "Zdekodowano 4 z 5 logów", await page.textContent("#said"));
  const rows = await Rows(page);
  const refusal = "Tekst wcześniejszego logu ma już w archiwum tekstów ścieżkę „X.txt”. ";
  Check("archive: the later log is refused", rows[0][0] === "X.ZQS" && rows[0][1] === refusal, JSON.stringify(rows[0]));
  const all = await Download(page, await page.$("#all a"));
  writeFileSync(join(work, "names.zip"), all.bytes);
  const inside = JSON.parse(
    execFileSync("python3", ["-c", "import json, sys, zipfile; print(json.dumps(zipfile.ZipFile(sys.argv[1]).namelist()))", join(work, "names.zip")]),
  );
  const expected = ["x.txt", ".._.._evil_gnp.txt", "_con.txt", "a_b.txt"];
  Check("archive: safe member names", JSON.stringify(inside) === JSON.stringify(expected), JSON.stringify(inside));
  await page.close();
}

// A zip as macOS's Archive Utility makes it: a top folder, names
// decomposed (NFD), an AppleDouble companion of every log in __MACOSX.
// Beside them a log whose checksum in the directory is wrong, and one whose
// name leads out of the archive's folder.
function MakeMacAttachment(path) {
  const script = `
import sys, unicodedata, zipfile
path, logs = sys.argv[1], sys.argv[2]
companion = b"\\x00\\x05\\x16\\x07\\x00\\x02\\x00\\x00Mac OS X        " + bytes(60)
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("Logi klienta/", b"")
    z.writestr("__MACOSX/", b"")
    z.writestr("__MACOSX/Logi klienta/", b"")
    for name in ["a.zqs", "zażółć gęślą.zqs", "zły.zqs"]:
        member = unicodedata.normalize("NFD", "Logi klienta/" + name)
        z.writestr(member, open(logs + "/" + name, "rb").read())
        z.writestr("__MACOSX/Logi klienta/._" + unicodedata.normalize("NFD", name), companion)
    z.writestr("Logi klienta/crc.zqs", open(logs + "/a.zqs", "rb").read())
    z.writestr("../../poza.zqs", open(logs + "/a.zqs", "rb").read())
data = bytearray(open(path, "rb").read())
entry = data.rfind(b"PK\\x01\\x02", 0, data.rfind(b"Logi klienta/crc.zqs"))
data[entry + 16] ^= 0xFF
open(path, "wb").write(data)
`;
  execFileSync("python3", ["-c", script, path, logs]);
}

// The files an archive unpacks to, by Info-ZIP's unzip, Python's zipfile and
// 7-Zip, each in a folder of its own: their paths, sorted.
function UnpackedBy(archive) {
  const tools = {
    "Info-ZIP": (into) => execFileSync("unzip", ["-q", archive, "-d", into]),
    "Python's zipfile": (into) => execFileSync("python3", ["-c", "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])", archive, into]),
    "7-Zip": (into) => execFileSync("7z", ["x", "-y", `-o${into}`, archive], { stdio: "ignore" }),
  };
  const unpacked = {};
  for (const [tool, unpack] of Object.entries(tools)) {
    const into = mkdtempSync(join(work, "unpacked-"));
    unpack(into);
    unpacked[tool] = readdirSync(into, { recursive: true, withFileTypes: true })
      .filter((entry) => entry.isFile())
      .map((entry) => relative(into, join(entry.parentPath ?? entry.path, entry.name)))
      .sort();
    rmSync(into, { recursive: true, force: true });
  }
  return unpacked;
}

// The users' usual attachment, dropped or picked: its logs decode to texts
// as logivorn-cli -c writes them, below a folder named as the archive in
// the texts' zip; its companions are no logs; its damaged member is named,
// and a name that leads out is refused as the programs refuse it.
async function CheckMacAttachment(context, url, where) {
  const { page, errors } = await Open(context, url);
  const archive = join(work, "Logi z Maca.zip");
  MakeMacAttachment(archive);
  if (where === "served") await Drop(page, [archive]);
  else await page.setInputFiles("#files", [archive]);
  await page.waitForSelector("#summary:not([hidden])", { timeout: kWait });
  Check(`${where}: mac zip: headline`, (await page.textContent("#said")) === "Zdekodowano 2 z 5 logów", await page.textContent("#said"));
  const rows = await Rows(page);
  const nfd = (name) => "Logi klienta/" + name.normalize("NFD");
  const expected = [
    ["Logi z Maca.zip", nfd("zły.zqs"), `${kNotALog} `],
    ["Logi z Maca.zip", "Logi klienta/crc.zqs", "uszkodzony element archiwum: błędna suma CRC. "],
    ["Logi z Maca.zip", "../../poza.zqs", "niebezpieczna nazwa elementu archiwum: prowadzi poza folder docelowy. "],
    ["Logi z Maca.zip", nfd("a.zqs"), "Plik zdekodowany prawidłowo: a.txt Pobierz a.txt"],
    ["Logi z Maca.zip", nfd("zażółć gęślą.zqs"), "Plik zdekodowany prawidłowo: zażółć gęślą.txt Pobierz zażółć gęślą.txt"],
  ];
  Check(`${where}: mac zip: rows, no companion`, JSON.stringify(rows) === JSON.stringify(expected), JSON.stringify(rows));
  Check(`${where}: mac zip: the archive's column`, (await page.textContent("#archiveColumn")) === "Archiwum");
  const all = await Download(page, await page.$("#all a"));
  writeFileSync(join(work, "mac-texts.zip"), all.bytes);
  const inside = JSON.parse(
    execFileSync("python3", ["-c", "import json, sys, zipfile; print(json.dumps(zipfile.ZipFile(sys.argv[1]).namelist()))", join(work, "mac-texts.zip")]),
  );
  const texts = ["Logi z Maca/Logi klienta/a.txt", "Logi z Maca/Logi klienta/zażółć gęślą.txt"];
  Check(`${where}: mac zip: composed names below the archive's folder`, JSON.stringify(inside) === JSON.stringify(texts), JSON.stringify(inside));
  for (const [tool, files] of Object.entries(UnpackedBy(join(work, "mac-texts.zip")))) {
    Check(`${where}: mac zip: ${tool} unpacks the names as they are`, JSON.stringify(files) === JSON.stringify([...texts].sort()), JSON.stringify(files));
  }
  const unpacked = join(work, "mac-unpacked");
  rmSync(unpacked, { recursive: true, force: true });
  execFileSync("python3", ["-c", "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])", join(work, "mac-texts.zip"), unpacked]);
  for (const [text, log] of [[texts[0], "a.zqs"], [texts[1], "zażółć gęślą.zqs"]]) {
    Check(`${where}: mac zip: ${text} as logivorn-cli -c writes it`, readFileSync(join(unpacked, text)).equals(CliText(join(logs, log))));
  }
  Check(`${where}: mac zip: no error in the page`, errors.length === 0, errors.join("; "));
  await page.close();
}

// One log's text is offered under a name as safe as the names in the
// texts' zip: no character that reorders what is shown ("a‮gpj.txt" would
// show as "atxt.jpg"), no device's name.
async function CheckSafeDownloadName(context, url) {
  const { page } = await Open(context, url);
  for (const [dropped, offered] of [["a\u202egpj.zqs", "a_gpj.txt"], ["aux.zqs", "_aux.txt"]]) {
    await DropFiles(page, [{ name: dropped, bytes: [...Buffer.from(abc)] }]);
    await page.waitForSelector("#all a", { timeout: kWait });
    // As the page names it: a browser may clean a name itself, or not.
    const name = await page.$eval("#all a", (link) => link.download);
    Check(`one text: ${JSON.stringify(dropped)} offered as ${JSON.stringify(name)}`, name === offered);
  }
  await page.close();
}

// An archive of more members than the old directory counts (a ZIP64 end
// record) is read as the programs read it; and whatever ends the core (an
// abort, out of memory) ends only that file's row: the batch goes on.
async function CheckArchivesBeyondTheCore(context, url) {
  const many = join(work, "wiele.zip");
  execFileSync("python3", ["-c", `
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for n in range(65600): z.writestr("filler/%d.txt" % n, b"")
    z.writestr("a.zqs", sys.argv[2])
`, many, abc]);
  const { page, errors } = await Open(context, url);
  await page.setInputFiles("#files", [many]);
  await page.waitForSelector("#summary:not([hidden])", { timeout: kWait });
  Check("65,601 members: the log in it decodes", (await page.textContent("#said")) === "Zdekodowano 1 z 1 logu", await page.textContent("#said"));
  // A core that aborts while it opens the first archive.
  for (let tries = 0; page.workers().length < 2 && tries < 100; tries++) await page.waitForTimeout(100);
  for (const worker of page.workers()) {
    await worker.evaluate(() => {
      if (typeof Core !== "function" || typeof Entries !== "function") return;
      const made = Core;
      let aborted = false;
      Core = async () => {
        const made_ = await made();
        if (!aborted && made_._lv_zip_open.wrapped === undefined) {
          const open = made_._lv_zip_open;
          made_._lv_zip_open = (size) => {
            if (!aborted) {
              aborted = true;
              throw new WebAssembly.RuntimeError("Aborted(OOM)");
            }
            return open(size);
          };
          made_._lv_zip_open.wrapped = true;
        }
        return made_;
      };
    });
  }
  const second = join(work, "drugie.zip");
  execFileSync("python3", ["-c", `
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z: z.writestr("b.zqs", sys.argv[2])
`, second, abc]);
  await page.setInputFiles("#files", [many, second, join(logs, "a.zqs")]);
  await page.waitForFunction(() => !document.getElementById("summary").hidden && document.getElementById("progress").hidden, null, { timeout: kWait });
  const rows = await Rows(page);
  Check("a core that ends: the page goes on", (await page.textContent("#said")) === "Zdekodowano 2 z 3 logów", await page.textContent("#said") + JSON.stringify(rows));
  Check("a core that ends: its file's row says so", rows.length > 0 && rows[0].at(-1).startsWith("Przeglądarka nie podołała"), JSON.stringify(rows));
  Check("65,601 members: no error in the page", errors.length === 0, errors.join("; "));
  await page.close();
}

// A page's texts do not outlive it: a page that was closed, or reloaded,
// leaves nothing in the origin's private file system once another page of
// the origin has started.
async function CheckTextsGoWithThePage(context, url) {
  const kept = async (page) =>
    page.evaluate(async () => {
      const names = [];
      for await (const name of (await navigator.storage.getDirectory()).keys()) names.push(name);
      return names;
    });
  const first = (await Open(context, url)).page;
  await first.setInputFiles("#files", [join(logs, "duży.zqs")]);
  await first.waitForSelector("#all a", { timeout: kWait });
  await first.reload();
  await first.waitForFunction(() => document.getElementById("choose").textContent === "Dekoduj Log");
  for (let tries = 0; (await kept(first)).length > 0 && tries < 100; tries++) await first.waitForTimeout(100);
  Check("a reloaded page's texts are gone", (await kept(first)).length === 0, (await kept(first)).join(", "));
  await first.setInputFiles("#files", [join(logs, "a.zqs")]);
  await first.waitForSelector("#all a", { timeout: kWait });
  await first.close({ runBeforeUnload: true });
  const next = (await Open(context, url)).page;
  for (let tries = 0; (await kept(next)).length > 0 && tries < 100; tries++) await next.waitForTimeout(100);
  Check("closed and reloaded pages leave no text behind", (await kept(next)).length === 0, (await kept(next)).join(", "));
  await next.close();
}

// Zips inside a zip are kept in the private file system while their logs
// decode, and taken away once the run is over.
async function CheckInnerArchivesGo(context, url) {
  const nested = join(work, "zip-w-zipie.zip");
  execFileSync("python3", ["-c", `
import io, sys, zipfile
inner = io.BytesIO()
with zipfile.ZipFile(inner, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("b.zqs", open(sys.argv[2] + "/a.zqs", "rb").read())
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("a.zqs", open(sys.argv[2] + "/a.zqs", "rb").read())
    z.writestr("wewn.zip", inner.getvalue())
`, nested, logs]);
  const { page } = await Open(context, url);
  await page.setInputFiles("#files", [nested]);
  await page.waitForSelector("#summary:not([hidden])", { timeout: kWait });
  const rows = (await Rows(page)).map((row) => row[1]).sort().join("|");
  Check("the logs of a zip inside a zip are decoded", rows === "a.zqs|wewn.zip: b.zqs", rows);
  const kept = await page.evaluate(async () => {
    const names = [];
    for await (const name of (await navigator.storage.getDirectory()).keys()) names.push(name);
    return names.filter((name) => name.includes("inner"));
  });
  Check("no inner archive is left in the private file system", kept.length === 0, kept.join(", "));
  await page.close();
}

// Two tabs of the page share the origin's private file system: a second
// tab, opened or decoding, leaves the first one's text as it was.
async function CheckTwoTabs(context, url) {
  const first = (await Open(context, url)).page;
  await first.setInputFiles("#files", [join(logs, "duży.zqs")]);
  await first.waitForSelector("#all a", { timeout: kWait });
  const second = (await Open(context, url)).page;
  await second.setInputFiles("#files", [join(logs, "a.zqs")]);
  await second.waitForSelector("#all a", { timeout: kWait });
  await first.setInputFiles("#files", [join(logs, "duży.zqs")]);
  await first.waitForSelector("#all a", { timeout: kWait });
  const { bytes } = await Download(second, await second.$("#all a"));
  Check("two tabs: the second tab's text stays whole", bytes.equals(CliText(join(logs, "a.zqs"))));
  const again = await Download(first, await first.$("#all a"));
  Check("two tabs: and the first one's too", again.bytes.equals(CliText(join(logs, "duży.zqs"))));
  await first.close();
  await second.close();
}

// Support staff pick a month of logs at once: every one is read. Chromium
// once stopped delivering a file's bytes after some hundreds of logs, each
// read into a buffer of its own.
async function CheckHundredsOfLogs(context, url) {
  const folder = join(work, "miesiąc");
  mkdirSync(folder);
  const count = 600;
  const paths = Array.from({ length: count }, (_, n) => join(folder, `log-${String(n).padStart(3, "0")}.zqs`));
  for (const path of paths) writeFileSync(path, abc + "\r\n");
  const { page, errors } = await Open(context, url);
  await page.setInputFiles("#files", paths);
  await page.waitForSelector("#summary:not([hidden])", { timeout: kWait });
  const said = await page.textContent("#said");
  Check(`hundreds of logs: ${said}`, said === `Zdekodowano ${count} z ${count} logów`);
  Check("hundreds of logs: no error in the page", errors.length === 0, errors.join("; "));
  await page.close();
}

// With the browser's storage full, no text is kept: each log says so, the
// big one found out in the middle and the small one at its end, and
// nothing is left in the private file system.
async function CheckFullStorage(context, url) {
  const { page } = await Open(context, url);
  for (let tries = 0; page.workers().length < 2 && tries < 100; tries++) await page.waitForTimeout(100);
  for (const worker of page.workers()) {
    await worker.evaluate(() => {
      FileSystemSyncAccessHandle.prototype.write = () => {
        throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      };
    });
  }
  await page.setInputFiles("#files", [join(logs, "duży.zqs"), join(logs, "a.zqs")]);
  await page.waitForSelector("#summary:not([hidden])", { timeout: kWait });
  const unwritable = "Nie można zapisać tekstu: brak miejsca w przeglądarce.";
  const rows = await Rows(page);
  Check("full storage: both logs say so", rows.length === 2 && rows.every((row) => row[1].trim() === unwritable), JSON.stringify(rows));
  Check("full storage: nothing offered", (await page.$$("#all a, #rows a")).length === 0);
  const kept = async () =>
    page.evaluate(async () => {
      const names = [];
      for await (const name of (await navigator.storage.getDirectory()).keys()) names.push(name);
      return names;
    });
  for (let tries = 0; (await kept()).length > 0 && tries < 100; tries++) await page.waitForTimeout(100);
  Check("full storage: nothing left behind", (await kept()).length === 0, (await kept()).join(", "));
  await page.close();
}

async function CheckMemory(url) {
  const big = join(work, "big.zqs");
  execFileSync("python3", ["-c", `
import sys
line = "Wiersz logu: zażółć gęślą jaźń, numer %08d\\r\\n"
with open(sys.argv[1], "w", encoding="utf-8") as out:
    for n in range((142 << 20) // 48): out.write(line % n)
`, join(work, "big.txt")]);
  execFileSync(cli, ["--encode", join(work, "big.txt"), big]);
  rmSync(join(work, "big.txt"));
  const profile = join(work, "profile");
  const context = await chromium.launchPersistentContext(profile, { executablePath: kChromium, headless: true });
  context.setDefaultTimeout(kWait);
  const { page } = await Open(context, url);
  // A first log brings the page's code to its working state (compiled,
  // buffers made), a cost paid once whatever the size of the logs.
  await page.setInputFiles("#files", [join(logs, "duży.zqs")]);
  await page.waitForSelector("#all a", { timeout: kWait });
  const stopWatching = WatchRendererGrowth(profile);
  const started = Date.now();
  await page.setInputFiles("#files", [big]);
  await page.waitForSelector("#all a", { timeout: 3 * kWait });
  const growth = stopWatching();
  const seconds = (Date.now() - started) / 1000;
  Check(`a 256 MiB log: ${(await page.textContent("#said")).slice(0, 40)}`, (await page.textContent("#said")).startsWith("Plik zdekodowany"));
  Check(`a 256 MiB log in ${seconds.toFixed(1)} s, renderers grew by ${(growth / 2 ** 20).toFixed(1)} MiB (bound 64 MiB)`, growth <= kMemoryBound);
  // „Anuluj” stops the log in progress: nothing is offered, and the summary
  // says what was left undone.
  await page.setInputFiles("#files", [big]);
  await page.click("#cancel");
  await page.waitForSelector("#summary:not([hidden])", { timeout: kWait });
  Check("cancelled: headline", (await page.textContent("#said")) === "Zdekodowano 0 z 1 logu", await page.textContent("#said"));
  Check("cancelled: note", (await page.textContent("#note")) === "Anulowano: pominięto 1 log.", await page.textContent("#note"));
  Check("cancelled: nothing offered", (await page.$$("#all a, #rows a")).length === 0);
  // Its row is listed, as the windows list it.
  const rows = await Rows(page);
  Check("cancelled: its row says so", rows.length === 1 && rows[0].at(-1).trim() === "pominięto", JSON.stringify(rows));
  await context.close();
}

const browser = await chromium.launch({ executablePath: kChromium, headless: true });
const context = await browser.newContext({ acceptDownloads: true });
context.setDefaultTimeout(kWait);
const { server, url } = await Serve(join(dist, "site"));
const served = url;
try {
  await CheckManyLogs(context, url, "served");
  await CheckOneLog(context, url, "served");
  await CheckArchiveNames(context, url);
  await CheckSafeDownloadName(context, url);
  await CheckArchivesBeyondTheCore(context, url);
  await CheckTextsGoWithThePage(context, url);
  await CheckInnerArchivesGo(context, url);
  await CheckMacAttachment(context, url, "served");
  await CheckTwoTabs(context, url);
  await CheckFullStorage(context, url);
  await CheckHundredsOfLogs(context, url);
  const fromDisk = "file://" + join(dist, "logivorn.html");
  await CheckManyLogs(context, fromDisk, "from disk");
  await CheckOneLog(context, fromDisk, "from disk");
  await CheckMacAttachment(context, fromDisk, "from disk");
  if (measureMemory) await CheckMemory(url);
} finally {
  await browser.close();
  server.kill();
  rmSync(work, { recursive: true, force: true });
}
console.log(`${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
