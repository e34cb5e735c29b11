// The page's decoder, in a Web Worker: the logs it is handed, one at a
// time, read through file.stream() into one fixed buffer of the WebAssembly
// core and pushed there; each text written as it comes to a file of the
// origin's private file system (or, where the page has none, as when it is
// opened from disk, kept in memory), and handed back to the page whole.
// The core (LogiVornCore) and its code (WASM_BASE64) come before this.
"use strict";

const kPiece = 1 << 20;
const kProgressStep = 4 << 20;
const kTemporaryPrefix = "logivorn-";
// The private file system is the origin's, shared by every tab of the page:
// each page names its texts by an id of its own, and holds a lock of that
// name while it lives, so that a clean-up removes its own texts and those
// of pages that are gone, never another open page's.
const kPageId = Array.from(crypto.getRandomValues(new Uint8Array(8)), (b) => b.toString(16).padStart(2, "0")).join("");
const kOwnPrefix = `${kTemporaryPrefix}${kPageId}-`;
const pageHeld = navigator.locks
  ? new Promise((held) => navigator.locks.request(kOwnPrefix, () => (held(), new Promise(() => {}))))
  : Promise.resolve();

let core = null;
let buffer = 0;
// The run of logs the page cancelled last: a cancel may come before its
// run begins here.
let cancelledRun = -1;
let run = -1;
let textSink = null;

async function Core() {
  if (core === null) {
    const wasmBinary = Uint8Array.from(atob(WASM_BASE64), (c) => c.charCodeAt(0));
    core = await LogiVornCore({ wasmBinary, onText: (bytes) => textSink(bytes) });
    buffer = core._lv_buffer(kPiece);
  }
  return core;
}

// The CRC-32 of zip files, for the archive of several texts.
const kCrcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function UpdateCrc(crc, bytes) {
  let c = ~crc;
  for (let n = 0; n < bytes.length; n++) c = kCrcTable[(c ^ bytes[n]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

// Texts are written in pieces of this size: the core hands them over in
// small ones, and each write to a file costs the browser a round trip.
const kWritePiece = 4 << 20;
let batch = 0;

// Collects small pieces into one buffer, handed on whenever it is full.
function Gathering(write) {
  const gathered = new Uint8Array(kWritePiece);
  let used = 0;
  return {
    write(bytes) {
      while (bytes.length > 0) {
        const take = Math.min(bytes.length, kWritePiece - used);
        gathered.set(bytes.subarray(0, take), used);
        used += take;
        bytes = bytes.subarray(take);
        if (used === kWritePiece) {
          write(gathered);
          used = 0;
        }
      }
    },
    flush() {
      if (used > 0) write(gathered.subarray(0, used));
      used = 0;
    },
  };
}

// Where a text goes as it is written: a private file, or memory.
async function OpenOutput(index) {
  let directory = null;
  try {
    directory = await navigator.storage.getDirectory();
  } catch {
    directory = null;
  }
  if (directory !== null) {
    const name = `${kOwnPrefix}${batch}-${index}.txt`;
    const handle = await directory.getFileHandle(name, { create: true });
    const access = await handle.createSyncAccessHandle();
    access.truncate(0);
    let at = 0;
    const gathering = Gathering((bytes) => {
      at += access.write(bytes, { at });
    });
    return {
      inMemory: false,
      write: gathering.write,
      async close() {
        gathering.flush();
        access.flush();
        access.close();
        return handle.getFile();
      },
      abandon() {
        access.close();
        directory.removeEntry(name).catch(() => {});
      },
    };
  }
  const parts = [];
  const gathering = Gathering((bytes) => parts.push(bytes.slice()));
  return {
    inMemory: true,
    write: gathering.write,
    async close() {
      gathering.flush();
      return new Blob(parts, { type: "text/plain" });
    },
    abandon() {
      parts.length = 0;
    },
  };
}

function Text(pointer) {
  return core.UTF8ToString(pointer);
}

// What is said of a log that ended so, whose text is named output.
function Said(outcome, output) {
  return core.ccall("lv_outcome_text", "number", ["number", "string"], [outcome, output]);
}

// The file's bytes in pieces, read into one buffer that goes round (a
// reader of bytes), so that reading allocates nothing per piece; where the
// browser's stream is not one, in the pieces it allocates.
function Reader(file) {
  const stream = file.stream();
  let reader = null;
  try {
    reader = stream.getReader({ mode: "byob" });
  } catch {
    const plain = stream.getReader();
    return { next: () => plain.read(), cancel: () => plain.cancel().catch(() => {}) };
  }
  let spare = new ArrayBuffer(kPiece);
  return {
    async next() {
      const { done, value } = await reader.read(new Uint8Array(spare, 0, kPiece));
      if (done) return { done };
      spare = value.buffer;
      return { done, value };
    },
    cancel: () => reader.cancel().catch(() => {}),
  };
}

async function Decode(file, index, wantCrc) {
  const decoder = await Core();
  const name = Text(decoder.ccall("lv_output_name", "number", ["string"], [file.name]));
  const output = await OpenOutput(index);
  let crc = 0;
  let written = 0;
  let unwritable = false;
  textSink = (bytes) => {
    try {
      output.write(bytes);
    } catch (error) {
      unwritable = true;
      throw error;
    }
    written += bytes.length;
    if (wantCrc) crc = UpdateCrc(crc, bytes);
  };
  const session = decoder._lv_begin();
  let consumed = 0;
  let told = 0;
  let failure = null;
  try {
    const read = Reader(file);
    for (let ended = false; !ended; ) {
      const { done, value } = await read.next();
      if (cancelledRun === run) throw new Error("cancelled");
      if (done) break;
      for (let at = 0; at < value.length && !ended; at += kPiece) {
        const part = value.subarray(at, at + kPiece);
        decoder.HEAPU8.set(part, buffer);
        ended = decoder._lv_push(session, buffer, part.length) !== 0;
      }
      consumed += value.length;
      if (consumed - told >= kProgressStep) {
        told = consumed;
        postMessage({ type: "progress", index, read: consumed });
      }
      if (ended) read.cancel();
    }
  } catch (error) {
    failure = error;
  }
  const outcome = failure === null ? decoder._lv_finish(session) : -1;
  decoder._lv_end(session);
  textSink = null;
  if (failure !== null) {
    output.abandon();
    if (failure.message === "cancelled") return { type: "cancelled", index };
    return { type: unwritable ? "unwritable" : "unreadable", index };
  }
  const said = Text(Said(outcome, name));
  if (outcome < 0) {
    output.abandon();
    return { type: "done", index, outcome, name, said };
  }
  const text = await output.close();
  return { type: "done", index, outcome, name, said, text, size: written, crc, inMemory: output.inMemory };
}

// Messages are handled one after another, each to its end: a clean never
// runs beside a decode.
let queue = Promise.resolve();
onmessage = (event) => {
  if (event.data.type === "cancel") {
    cancelledRun = event.data.run;
    return;
  }
  queue = queue.then(() => Handle(event.data));
};

async function Handle(message) {
  if (message.type === "decode") {
    run = message.run;
    batch++;
    for (let index = 0; index < message.files.length; index++) {
      if (cancelledRun === run) {
        postMessage({ type: "cancelled", index });
        continue;
      }
      postMessage({ type: "begin", index });
      try {
        postMessage(await Decode(message.files[index], index, message.wantCrc));
      } catch (error) {
        postMessage({ type: "unwritable", index });
      }
    }
    postMessage({ type: "finished" });
  }
  if (message.type === "hello") {
    const decoder = await Core();
    const captions = [0, 1, 2, 3, 4].map((which) => Text(decoder._lv_caption(which)));
    postMessage({ type: "captions", captions });
  }
  if (message.type === "summarise") {
    const decoder = await Core();
    const { decoded, total, unverified, cancelled: skipped, clashes } = message;
    postMessage({
      type: "summary",
      headline: Text(decoder._lv_summary_headline(decoded, total)),
      note: Text(decoder._lv_summary_note(unverified, skipped)),
      clashes: clashes.map((path) => Text(decoder.ccall("lv_clash_text", "number", ["string"], [path]))),
    });
  }
  if (message.type === "clean") {
    try {
      await pageHeld;
      const held = navigator.locks ? (await navigator.locks.query()).held.map((lock) => lock.name) : [];
      const directory = await navigator.storage.getDirectory();
      const names = [];
      for await (const name of directory.keys()) names.push(name);
      for (const name of names) {
        const page = name.slice(0, name.indexOf("-", kTemporaryPrefix.length) + 1);
        const othersOpen = page !== kOwnPrefix && held.includes(page);
        if (name.startsWith(kTemporaryPrefix) && !othersOpen) await directory.removeEntry(name).catch(() => {});
      }
    } catch {
      // No private file system, nothing kept there.
    }
    postMessage({ type: "cleaned" });
  }
}
