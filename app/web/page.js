// The page: logs and zip archives of logs dropped or picked are decoded one
// after another by two workers; one text is offered for download under its
// own name, several in a summary like the windows' and one zip archive of
// them all. Every text
// the programs share comes from the WebAssembly core, through the workers.
"use strict";

const $ = (id) => document.getElementById(id);
const kArchiveName = "teksty.zip";
// The page's messages, from the core as soon as a worker has it.
let pageSaid = {};
const kDownload = "Pobierz ";
const kDownloadAll = "Pobierz wszystkie teksty (" + kArchiveName + ")";

// Made from the page's own text, the workers run under the page's policy.
// The page talks to the reader, which reads and deciphers the logs and hands
// them to the writer, which checks them and writes their texts: a decode
// takes two of the machine's cores.
const workerSource = URL.createObjectURL(new Blob([$("worker-source").textContent], { type: "text/javascript" }));
const worker = new Worker(workerSource);
const writer = new Worker(workerSource);
{
  const { port1, port2 } = new MessageChannel();
  worker.postMessage({ type: "pair", role: "reader", port: port1 }, [port1]);
  writer.postMessage({ type: "pair", role: "writer", port: port2 }, [port2]);
}

let busy = false;
let run = 0;
let logs = [];
let results = [];
let readBytes = [];
let totalBytes = 0;
let links = [];
// The files of the run, which the page reads for the worker where the
// browser lets only the page read them.
let runFiles = [];

// Whether the page takes a file found in a folder: a log or a zip archive
// of logs, as the programs look for them. A file picked or dropped itself
// is always taken, and told of, whatever it is.
function IsTaken(file) {
  return !PathOf(file).includes("/") || /\.(zqs|zip)$/i.test(file.name);
}

// The file's place among those picked: its folders, when picked in one.
function PathOf(file) {
  return file.webkitRelativePath || file.relativePath || file.name;
}

// As the programs order what they find in a folder: folder by folder, each
// name by its characters. What the user names keeps its order.
function ByPath(a, b) {
  const [left, right] = [PathOf(a).split("/"), PathOf(b).split("/")];
  for (let n = 0; n < Math.min(left.length, right.length); n++) {
    if (left[n] !== right[n]) return left[n] < right[n] ? -1 : 1;
  }
  return left.length - right.length;
}

// The log in progress, and all of them.
function ShowProgress(index = -1) {
  const read = readBytes.reduce((sum, bytes) => sum + bytes, 0);
  $("total").value = totalBytes === 0 ? 0 : Math.min(1, read / totalBytes);
  if (index >= 0) {
    const size = logs[index].size;
    $("current").value = size === 0 ? 1 : Math.min(1, readBytes[index] / size);
  }
}

function Start(files) {
  if (busy) return;
  for (const url of links) URL.revokeObjectURL(url);
  links = [];
  const picked = files.filter(IsTaken);
  $("result").hidden = false;
  $("summary").hidden = true;
  $("rows").replaceChildren();
  $("note").textContent = "";
  $("all").replaceChildren();
  $("viewer").hidden = true;
  $("said").className = "said";
  if (picked.length === 0) {
    $("said").textContent = pageSaid.noLogs;
    return;
  }
  $("said").textContent = "";
  busy = true;
  logs = [];
  $("progressText").textContent = "";
  $("progress").hidden = false;
  $("cancel").disabled = false;
  runFiles = picked;
  worker.postMessage({ type: "clean" });
  worker.postMessage({ type: "decode", run: ++run, files: picked, paths: picked.map(PathOf) });
}

function Link(blob, name, caption) {
  const url = URL.createObjectURL(blob);
  links.push(url);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.textContent = caption;
  return link;
}

// A text's path in the archive of texts: its folders and name are made safe
// by the core, as the programs make theirs, so that it unpacks where it
// says on every system.
function ArchivePath(folders, name) {
  return [...folders, name].join("/");
}

// Gives each text its path in the archive, in the logs' order; a text whose
// path an earlier one takes (letter case aside, as on Windows and macOS) is
// refused, as the programs refuse it. Returns the paths refused.
function PlaceTextsInArchive() {
  const key = (path) => path.normalize("NFC").toLowerCase();
  const files = new Set();
  const folders = new Set();
  const refused = [];
  results.forEach((result, index) => {
    if (!result.text) return;
    const path = ArchivePath(logs[index].path.split("/").slice(0, -1), result.name);
    const parts = path.split("/");
    const above = parts.slice(0, -1).map((_, end) => key(parts.slice(0, end + 1).join("/")));
    if (files.has(key(path)) || folders.has(key(path)) || above.some((folder) => files.has(folder))) {
      results[index] = { type: "clash", index };
      refused.push(path);
      return;
    }
    files.add(key(path));
    for (const folder of above) folders.add(folder);
    result.path = path;
  });
  return refused;
}

function KindOf(result) {
  if (result.type !== "done") return result.type === "cancelled" ? "cancelled" : "failed";
  return result.outcome === 1 ? "decoded" : result.outcome === 0 ? "unverified" : "failed";
}

function SaidOf(result) {
  return result.said ?? pageSaid[result.type];
}

function ShowOne(result) {
  const kind = KindOf(result);
  $("said").textContent = SaidOf(result);
  $("said").className = "said " + kind;
  if (result.text) {
    $("all").append(ShowButton(0, result.name), " ", Link(result.text, result.name, kDownload + result.name));
  }
}

// A text's name that shows it on the page.
function ShowButton(index, caption) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "name";
  button.textContent = caption;
  button.addEventListener("click", () => View(index));
  return button;
}

// A stored zip of the texts, made of the texts themselves: nothing is
// copied, the browser reads each text as the archive is saved.
function Archive(entries) {
  const encoder = new TextEncoder();
  const parts = [];
  const directory = [];
  let offset = 0;
  const now = new Date();
  const time = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
  const date = ((now.getFullYear() - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
  // The fields a member's local header and its central directory entry
  // share, from "version needed" on.
  const shared = (view, at, entry, name) => {
    view.setUint16(at, 20, true);
    view.setUint16(at + 2, 0x0800, true);
    view.setUint16(at + 6, time, true);
    view.setUint16(at + 8, date, true);
    view.setUint32(at + 10, entry.crc, true);
    view.setUint32(at + 14, entry.size, true);
    view.setUint32(at + 18, entry.size, true);
    view.setUint16(at + 22, name.length, true);
  };
  for (const entry of entries) {
    const name = encoder.encode(entry.path);
    const header = new DataView(new ArrayBuffer(30));
    header.setUint32(0, 0x04034b50, true);
    shared(header, 4, entry, name);
    parts.push(header.buffer, name, entry.text);
    const central = new DataView(new ArrayBuffer(46));
    central.setUint32(0, 0x02014b50, true);
    // Made on Unix, whose names are bytes: unzippers take the UTF-8 names
    // as they are, rather than from an MS-DOS code page; the files are
    // rw-r--r--.
    central.setUint16(4, (3 << 8) | 20, true);
    shared(central, 6, entry, name);
    central.setUint32(38, 0o100644 * 0x10000, true);
    central.setUint32(42, offset, true);
    directory.push(central.buffer, name);
    offset += 30 + name.length + entry.size;
  }
  const directorySize = directory.reduce((sum, part) => sum + part.byteLength, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true);
  end.setUint32(12, directorySize, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...directory, end.buffer], { type: "application/zip" });
}

function ShowSummary(headline, note, clashes) {
  results.filter((result) => result.type === "clash").forEach((result, n) => (result.said = clashes[n]));
  $("said").textContent = headline;
  $("note").textContent = note;
  // As the windows order them: what a cancel left undone last.
  const order = { failed: 0, unverified: 1, decoded: 2, cancelled: 3 };
  // The archive a log came from, once, in a column of its own.
  const fromArchives = logs.some((log) => log.archiveName);
  $("archiveColumn").hidden = !fromArchives;
  const rows = results
    .map((result, index) => ({ result, index, kind: KindOf(result) }))
    .sort((a, b) => order[a.kind] - order[b.kind] || a.index - b.index);
  for (const { result, index, kind } of rows) {
    const row = document.createElement("tr");
    row.className = kind;
    const archive = document.createElement("td");
    archive.textContent = logs[index].archiveName ?? "";
    archive.hidden = !fromArchives;
    const log = document.createElement("td");
    if (result.text) log.append(ShowButton(index, logs[index].shown));
    else log.textContent = logs[index].shown;
    const said = document.createElement("td");
    said.textContent = SaidOf(result) + " ";
    if (result.text) said.append(Link(result.text, result.name, kDownload + result.name));
    row.append(archive, log, said);
    $("rows").append(row);
  }
  $("summary").hidden = false;
  const texts = results
    .filter((result) => result.text)
    .map((result) => ({ path: result.path, text: result.text, size: result.size, crc: result.crc }));
  if (texts.length === 0) return;
  const size = texts.reduce((sum, entry) => sum + entry.size + 30 + 46 + 2 * entry.path.length * 3, 22);
  if (size >= 2 ** 32 || texts.length >= 0xffff) {
    $("all").textContent = pageSaid.tooLargeForArchive;
  } else {
    $("all").append(Link(Archive(texts), kArchiveName, kDownloadAll));
  }
}

const handlers = {
  captions({ captions, said }) {
    pageSaid = said;
    [$("caption").textContent, $("choose").textContent, $("cancel").textContent] = captions;
    document.title = captions[0];
    [$("logColumn").textContent, $("resultColumn").textContent, $("archiveColumn").textContent] = captions.slice(3);
  },
  // The logs of the files picked, archives' logs each.
  listed({ entries }) {
    logs = entries;
    results = new Array(logs.length).fill(null);
    readBytes = new Array(logs.length).fill(0);
    totalBytes = logs.reduce((sum, log) => sum + log.size, 0);
    ShowProgress();
  },
  begin({ index }) {
    const log = logs[index];
    $("progressText").textContent = `${index + 1} z ${logs.length}: ${log.archiveName ? log.archiveName + ": " : ""}${log.shown}`;
    ShowProgress(index);
  },
  progress({ index, read }) {
    readBytes[index] = read;
    ShowProgress(index);
  },
  finished() {
    if (!busy) return;
    busy = false;
    $("progress").hidden = true;
    if (logs.length === 1 && !logs[0].inArchive && results[0].type !== "cancelled") {
      ShowOne(results[0]);
      return;
    }
    const clashes = PlaceTextsInArchive();
    const count = (kind) => results.filter((result) => KindOf(result) === kind).length;
    worker.postMessage({
      type: "summarise",
      decoded: count("decoded") + count("unverified"),
      total: logs.length,
      unverified: count("unverified"),
      cancelled: count("cancelled"),
      clashes,
    });
  },
  summary({ headline, note, clashes }) {
    ShowSummary(headline, note, clashes);
  },
  async read({ request, file, start, end }) {
    try {
      const buffer = await runFiles[file].slice(start, end).arrayBuffer();
      worker.postMessage({ type: "bytes", request, buffer }, [buffer]);
    } catch (error) {
      worker.postMessage({ type: "bytes", request, error: error.name || "NotReadableError" });
    }
  },
};
for (const type of ["done", "unreadable", "unwritable", "cancelled", "broken"]) {
  handlers[type] = (result) => {
    results[result.index] = result;
    readBytes[result.index] = logs[result.index].size;
    ShowProgress();
  };
}
worker.onmessage = (event) => handlers[event.data.type]?.(event.data);
// A worker that fails outside a log's decode ends the run: every log not
// done says so, and the page never waits for ever.
for (const each of [worker, writer]) {
  each.onerror = (event) => {
    event.preventDefault();
    if (!busy) return;
    results.forEach((result, index) => {
      if (result === null) results[index] = { type: "broken", index };
    });
    handlers.finished();
  };
}
worker.postMessage({ type: "hello" });
worker.postMessage({ type: "clean" });

// Every log below the folders dropped, with its path among them.
async function FilesOf(entry, path) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    file.relativePath = path + file.name;
    return [file];
  }
  const reader = entry.createReader();
  const files = [];
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    for (const child of batch) files.push(...(await FilesOf(child, path + entry.name + "/")));
  }
  return files;
}

$("choose").addEventListener("click", () => $("files").click());
$("chooseFolder").addEventListener("click", () => $("folder").click());
for (const input of [$("files"), $("folder")]) {
  input.addEventListener("change", () => {
    Start(input === $("folder") ? [...input.files].sort(ByPath) : [...input.files]);
    input.value = "";
  });
}
$("cancel").addEventListener("click", () => {
  $("cancel").disabled = true;
  worker.postMessage({ type: "cancel", run });
});
const drop = $("drop");
drop.addEventListener("dragover", (event) => {
  event.preventDefault();
  drop.classList.add("over");
});
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", async (event) => {
  event.preventDefault();
  drop.classList.remove("over");
  // Folders come as entries; a file the browser gives no entry for, as it is.
  const files = [];
  for (const item of [...event.dataTransfer.items].filter((item) => item.kind === "file")) {
    const entry = item.webkitGetAsEntry();
    if (entry) files.push(...(await FilesOf(entry, "")).sort(ByPath));
    else files.push(item.getAsFile());
  }
  Start(files);
});
$("fromDisk").hidden = location.protocol !== "file:";
// No text is left in the browser's storage once the page is gone.
addEventListener("pagehide", () => worker.postMessage({ type: "clean" }));

// The viewer: the texts of the run on the page itself, the shown one's
// lines drawn as they come into sight, a search across them all. Its
// worker's core reads and searches them.
const viewer = new Worker(workerSource);
viewer.postMessage({ type: "viewer" });
const kLineHeight = 18;
// Browsers draw no taller element than some millions of pixels: a longer
// text's lines are spread over this many.
const kMostPixels = 8e6;
const view = {
  run: -1,
  // The results with texts, by their place among the results.
  texts: [],
  shown: 0,
  lineCount: 0,
  indexed: false,
  current: 0,
  lines: new Map(),
  asked: new Set(),
  needle: "",
  hits: [],
  // A line to go to once the index has come so far.
  pending: -1,
};

function Scale() {
  return Math.min(1, kMostPixels / Math.max(1, view.lineCount * kLineHeight));
}

function TopLine() {
  return Math.floor($("lines").scrollTop / Scale() / kLineHeight);
}

function DrawLines() {
  const box = $("lines");
  $("linesSpace").style.height = `${Math.max(1, view.lineCount * kLineHeight * Scale())}px`;
  const first = TopLine();
  const count = Math.ceil(box.clientHeight / kLineHeight) + 1;
  const missing = [];
  const rows = [];
  for (let line = first; line < Math.min(first + count, view.lineCount); line++) {
    const known = view.lines.get(line);
    if (known === undefined) missing.push(line);
    const row = document.createElement("div");
    const number = document.createElement("span");
    number.className = "number";
    number.textContent = line + 1;
    row.append(number, known?.text ?? "");
    row.classList.toggle("error", known?.level === 2);
    row.classList.toggle("warning", known?.level === 1);
    row.classList.toggle("current", line === view.current);
    row.dataset.line = line;
    rows.push(row);
  }
  $("linesShown").style.top = `${box.scrollTop}px`;
  $("linesShown").replaceChildren(...rows);
  const ask = missing.filter((line) => !view.asked.has(line));
  if (ask.length > 0) {
    for (const line of ask) view.asked.add(line);
    viewer.postMessage({ type: "lines", text: view.shown, first: ask[0], count: ask[ask.length - 1] - ask[0] + 1 });
  }
}

function GoTo(line) {
  if (line >= view.lineCount) {
    view.pending = line;
    return;
  }
  view.pending = -1;
  view.current = Math.max(0, line);
  const box = $("lines");
  const top = TopLine();
  const inSight = Math.floor(box.clientHeight / kLineHeight);
  if (view.current < top || view.current >= top + inSight) {
    box.scrollTop = Math.max(0, (view.current - 3) * kLineHeight * Scale());
  }
  DrawLines();
}

function TextCaption(text) {
  const count = view.counts?.[text] ?? 0;
  return logs[view.texts[text]].shown + (view.needle && count > 0 ? ` (${count})` : "");
}

function ShowText(text) {
  view.shown = text;
  view.lineCount = 0;
  view.indexed = false;
  view.lines = new Map();
  view.asked = new Set();
  view.current = 0;
  $("lines").scrollTop = 0;
  $("viewText").value = String(text);
  const result = results[view.texts[text]];
  $("viewDownload").replaceChildren(Link(result.text, result.name, kDownload + result.name));
  viewer.postMessage({ type: "show", text });
  DrawLines();
}

// Shows the text of the log at index, with the run's other texts a choice
// away.
function View(index) {
  if (view.run !== run) {
    view.run = run;
    view.texts = results.map((result, at) => (result?.text ? at : -1)).filter((at) => at >= 0);
    view.needle = "";
    view.hits = [];
    view.counts = [];
    $("find").value = "";
    $("found").textContent = "";
    $("hits").hidden = true;
    $("hitRows").replaceChildren();
    $("viewText").replaceChildren(
      ...view.texts.map((_, text) => new Option(TextCaption(text), String(text))),
    );
    viewer.postMessage({ type: "texts", files: view.texts.map((at) => results[at].text) });
  }
  $("viewer").hidden = false;
  ShowText(view.texts.indexOf(index));
  $("lines").focus();
  $("viewer").scrollIntoView();
}

function GoToHit(hit) {
  const found = view.hits[hit];
  if (found === undefined) return;
  if (found.text !== view.shown) ShowText(found.text);
  for (const row of $("hitRows").children) row.classList.toggle("current", Number(row.dataset.hit) === hit);
  GoTo(found.line);
}

function ShowFound(said) {
  $("found").textContent = said;
  [...$("viewText").options].forEach((option, text) => (option.textContent = TextCaption(text)));
}

// The most of a text the page reads for the viewer's worker, where that
// worker may not read it itself.
const kMostTextHandedOver = 512 << 20;
// The hits listed on the page, at most: the count goes on.
const kMostHitRows = 2000;

const viewerHandlers = {
  viewing({ captions }) {
    const [placeholder, nextMarked, lineColumn, textColumn] = captions;
    $("find").placeholder = placeholder;
    $("nextMarked").textContent = nextMarked;
    [$("hitLog").textContent, $("hitLine").textContent, $("hitText").textContent] = [
      $("logColumn").textContent,
      lineColumn,
      textColumn,
    ];
  },
  lineCount({ text, count, done }) {
    if (text !== view.shown) return;
    view.lineCount = count;
    view.indexed = done;
    if (view.pending >= 0 && (view.pending < count || done)) GoTo(Math.min(view.pending, count - 1));
    DrawLines();
  },
  lines({ text, first, lines }) {
    if (text !== view.shown) return;
    lines.forEach((line, n) => view.lines.set(first + n, line));
    DrawLines();
  },
  found({ needle, hits, counts, said }) {
    if (needle !== view.needle) return;
    const firstFound = view.hits.length === 0 && hits.length > 0;
    for (const hit of hits) {
      const at = view.hits.push(hit) - 1;
      if (at >= kMostHitRows) continue;
      const row = document.createElement("tr");
      row.dataset.hit = at;
      for (const cell of [logs[view.texts[hit.text]].shown, hit.line + 1, hit.shown]) {
        const td = document.createElement("td");
        td.textContent = cell;
        row.append(td);
      }
      row.addEventListener("click", () => GoToHit(at));
      $("hitRows").append(row);
    }
    view.counts = counts;
    ShowFound(said);
    if (firstFound && view.hits[0].text === view.shown) GoToHit(0);
  },
  nextHit({ hit }) {
    if (hit >= 0) GoToHit(hit);
  },
  unreadable() {
    $("found").textContent = pageSaid.unreadable;
  },
  // A text the viewer's worker may not read, read by the page and handed
  // over whole, up to a bound.
  async textBytes({ text }) {
    const blob = results[view.texts[text]]?.text;
    let buffer = null;
    if (blob && blob.size <= kMostTextHandedOver) buffer = await blob.arrayBuffer().catch(() => null);
    viewer.postMessage({ type: "textBytes", text, buffer }, buffer ? [buffer] : []);
  },
  nextMarked({ text, line }) {
    if (text === view.shown && line >= 0) GoTo(line);
  },
};
viewer.onmessage = (event) => viewerHandlers[event.data.type]?.(event.data);

$("lines").addEventListener("scroll", DrawLines);
$("lines").addEventListener("click", (event) => {
  const row = event.target.closest("[data-line]");
  if (row) GoTo(Number(row.dataset.line));
});
$("viewText").addEventListener("change", () => ShowText(Number($("viewText").value)));
$("find").addEventListener("input", () => {
  view.needle = $("find").value;
  view.hits = [];
  view.counts = [];
  $("hitRows").replaceChildren();
  $("hits").hidden = view.needle === "";
  ShowFound("");
  viewer.postMessage({ type: "find", needle: view.needle });
});
const NextHit = () => viewer.postMessage({ type: "nextHit", text: view.shown, line: view.current });
const NextMarked = () => viewer.postMessage({ type: "nextMarked", text: view.shown, line: view.current });
$("nextMarked").addEventListener("click", NextMarked);
$("find").addEventListener("keydown", (event) => {
  if (event.key === "Enter") {
    event.preventDefault();
    NextHit();
  }
});
$("lines").addEventListener("keydown", (event) => {
  const page = Math.floor($("lines").clientHeight / kLineHeight);
  const moves = { ArrowUp: -1, ArrowDown: 1, PageUp: -page, PageDown: page };
  if (event.key in moves) GoTo(Math.min(view.lineCount - 1, Math.max(0, view.current + moves[event.key])));
  else if (event.key === "Home") GoTo(0);
  else if (event.key === "End") GoTo(view.lineCount - 1);
  else if (event.key === "Enter") NextHit();
  else return;
  event.preventDefault();
});
document.addEventListener("keydown", (event) => {
  if ($("viewer").hidden) return;
  if (event.key === "F3") NextHit();
  else if (event.key === "F8") NextMarked();
  else if (event.key === "f" && (event.ctrlKey || event.metaKey)) {
    $("find").focus();
    $("find").select();
  } else return;
  event.preventDefault();
});
