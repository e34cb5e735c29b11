// The page's decoder, in two Web Workers made of this one text, each with a
// WebAssembly core of its own: the reader, told so by the page, reads the
// logs it is handed one at a time through files' streams into one fixed
// buffer of its core and deciphers them there; the writer (writer.js) takes
// each log's deciphered pieces from it, checks their digest, turns them into
// the text and writes it to a file of the origin's private file system (or,
// where the page has none, as when it is opened from disk, keeps it in
// memory); the reader hands the text back to the page whole. A zip
// archive's directory is read by the reader's core; each of its logs is
// inflated by the browser as it is read, and checked by the core.
// The core (LogiVornCore) and its code (WASM_BASE64) come before this.
"use strict";

const kPiece = 1 << 20;
const kProgressStep = 4 << 20;
// The deciphered bytes go to the writer in pieces of this size: each
// message between the workers cost Firefox about a millisecond whatever its
// size (a tenth of a big log's time in pieces of a megabyte).
const kMessageBytes = 4 << 20;
// Pieces of a text on their way to the writer, at most (of 4 MiB: fewer
// kept Chromium's writer waiting).
const kPiecesOnTheirWay = 3;
let core = null;
let buffer = 0;
// The run of logs the page cancelled last: a cancel may come before its
// run begins here.
let cancelledRun = -1;
let run = -1;
// Where the core's callbacks go, the writer's and the reader's alike.
const handedOver = { onHeader: null, onPayload: null, onText: null };

async function Core() {
  if (core === null) {
    const wasmBinary = Uint8Array.from(atob(WASM_BASE64), (c) => c.charCodeAt(0));
    core = await LogiVornCore({
      wasmBinary,
      onHeader: (bytes) => handedOver.onHeader(bytes),
      onPayload: (bytes) => handedOver.onPayload(bytes),
      onText: (bytes) => handedOver.onText(bytes),
    });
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

function Text(pointer) {
  return core.UTF8ToString(pointer);
}

// A path of the page's made safe, as the programs make theirs.
function SafePath(path) {
  return Text(core.ccall("lv_safe_path", "number", ["string"], [path]));
}

// Whether an error is the core's own end (an abort, out of memory): the core
// is gone then, with everything opened in it, and the next use makes a new
// one.
function CoreFailed(error) {
  if (!(error instanceof WebAssembly.RuntimeError)) return false;
  core = null;
  return true;
}

// A file that ended the core when it was opened.
class CoreFailure extends Error {
  constructor(file) {
    super("core failure");
    this.file = file;
  }
}

// What is said of a log that ended so, whose text is named output.
function Said(outcome, output, first, repair, size) {
  return core.ccall("lv_outcome_text", "number", ["number", "string", "number", "number", "number"], [
    outcome,
    output,
    first,
    repair,
    size,
  ]);
}

// The buffer every log's bytes are read into, one after another. Each read
// hands it to the stream and back; it is taken back even from the read that
// ends a stream, and never dropped: Chromium stops delivering the bytes of
// further files once some 64 MiB of such buffers have been dropped, which
// a buffer of a megabyte per log did after 60 to 300 logs.
let readingBuffer = null;

// A stream's bytes in pieces, read into that one buffer (a reader of
// bytes), so that reading allocates nothing per piece; where the stream is
// not one, in the pieces it allocates, each freed once the next is asked
// for (unless its bytes are shared, as an archive's in memory are): left to
// the collector, WebKit's pieces of a big log grew the page by 60 to 130
// MiB.
function Reader(stream, shared = false) {
  let reader = null;
  try {
    reader = stream.getReader({ mode: "byob" });
  } catch {
    const plain = stream.getReader();
    let last = null;
    return {
      async next() {
        if (!shared) Free(last);
        last = null;
        const next = await plain.read();
        last = next.value?.buffer ?? null;
        return next;
      },
      cancel: () => plain.cancel().catch(() => {}),
    };
  }
  return {
    async next() {
      const view = new Uint8Array(readingBuffer ?? new ArrayBuffer(kPiece), 0, kPiece);
      readingBuffer = null;
      try {
        const { done, value } = await reader.read(view);
        readingBuffer = value?.buffer ?? null;
        return done ? { done } : { done, value };
      } finally {
        // A read that failed kept the buffer.
        readingBuffer ??= new ArrayBuffer(kPiece);
      }
    },
    cancel: () => reader.cancel().catch(() => {}),
  };
}

// Gives a buffer's memory back at once (a buffer transferred to none is
// detached, and its bytes freed), where the browser can.
function Free(buffer) {
  if (buffer?.transfer !== undefined && !buffer.detached) buffer.transfer(0);
}

// A blob's bytes, read a window at a time, each window a stream of its
// own: WebKit's stream of a blob reads the whole of it into memory ahead of
// its reader (a 256 MiB log grew the page by some 200 MiB).
const kWindowBytes = 8 << 20;

function WindowedReader(blob) {
  let at = 0;
  let window = null;
  return {
    async next() {
      for (;;) {
        if (window === null) {
          if (at >= blob.size) return { done: true };
          window = Reader(blob.slice(at, at + kWindowBytes).stream(), blob instanceof MemoryFile);
          at += kWindowBytes;
        }
        const next = await window.next();
        if (!next.done) return next;
        window = null;
      }
    },
    cancel: () => window?.cancel(),
  };
}

// A reader's pieces as a stream, each one copied: the reader reads into its
// buffer again.
function StreamOf(read) {
  return new ReadableStream(
    {
      async pull(controller) {
        const { done, value } = await read.next();
        if (done) controller.close();
        else controller.enqueue(value.slice());
      },
      cancel: () => read.cancel(),
    },
    { highWaterMark: 0 },
  );
}

// Bytes of a file that this worker may not read, read by the page and
// handed over: WebKit lets a worker read no file picked on a page opened
// from disk, though the page reads it. Requests by number, answered as
// they come.
const pageReads = new Map();
let pageReadsMade = 0;

function ReadThroughPage(file, start, end) {
  const request = ++pageReadsMade;
  postMessage({ type: "read", request, file, start, end });
  return new Promise((resolve, reject) => pageReads.set(request, { resolve, reject }));
}

function PageReadAnswered({ request, buffer, error }) {
  const { resolve, reject } = pageReads.get(request);
  pageReads.delete(request);
  if (error === undefined) resolve(new Uint8Array(buffer));
  else reject(new DOMException("The page could not read the file.", error));
}

// A file the page reads for this worker, by its place among the files of
// the run; as much of a File as the decode uses.
class PageFile {
  constructor(file, index, start = 0, end = file.size) {
    this.name = file.name;
    this.file = file;
    this.index = index;
    this.start = start;
    this.end = end;
  }
  get size() {
    return this.end - this.start;
  }
  slice(start, end) {
    return new PageFile(this.file, this.index, this.start + start, this.start + Math.min(end, this.size));
  }
  stream() {
    let at = this.start;
    const end = this.end;
    const index = this.index;
    return new ReadableStream(
      {
        async pull(controller) {
          if (at >= end) {
            controller.close();
            return;
          }
          const bytes = await ReadThroughPage(index, at, Math.min(end, at + kPiece));
          if (bytes.length === 0) {
            controller.close();
            return;
          }
          at += bytes.length;
          controller.enqueue(bytes);
        },
      },
      { highWaterMark: 0 },
    );
  }
}

// Each file as this worker reads it: itself where it can, or through the
// page.
async function Readable(files) {
  return Promise.all(
    files.map(async (file, index) => {
      try {
        await file.slice(0, 1).arrayBuffer();
        return file;
      } catch {
        return new PageFile(file, index);
      }
    }),
  );
}

// Runs call, a use of the core that reads a file (its readArchive), and
// tells what it gave and whether the file could not be read. A file this
// worker reads is read at once; one the page reads is read again and again,
// each time with the bytes the call missed the time before, until it
// misses none. done frees what a call that missed made.
async function WithArchiveBytes(file, call, done = () => {}) {
  let unreadable = false;
  if (file instanceof MemoryFile) {
    core.readArchive = (offset, view) => {
      const bytes = file.bytes.subarray(offset, offset + view.length);
      view.set(bytes);
      return bytes.length;
    };
    return { value: call(), unreadable };
  }
  if (!(file instanceof PageFile)) {
    const reader = new FileReaderSync();
    core.readArchive = (offset, view) => {
      try {
        const bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(offset, offset + view.length)));
        view.set(bytes);
        return bytes.length;
      } catch {
        unreadable = true;
        return 0;
      }
    };
    const value = call();
    return { value, unreadable };
  }
  const held = [];
  for (;;) {
    let missed = null;
    core.readArchive = (offset, view) => {
      const end = Math.min(offset + view.length, file.size);
      const piece = held.find((each) => each.start <= offset && each.start + each.bytes.length >= end);
      if (piece === undefined) {
        missed ??= { offset, end };
        return 0;
      }
      view.set(piece.bytes.subarray(offset - piece.start, end - piece.start));
      return end - offset;
    };
    const value = call();
    if (missed === null || unreadable) return { value, unreadable };
    done(value);
    try {
      // A little more than asked: the reads that follow a small one (a
      // member's header, then its name) come from the same piece.
      const end = Math.min(file.size, Math.max(missed.end, missed.offset + 4096));
      held.push({ start: missed.offset, bytes: await ReadThroughPage(file.index, missed.offset, end) });
    } catch {
      unreadable = true;
    }
  }
}

// The same bytes in pieces of kPiece bytes (the last one shorter): the
// small pieces some streams give (Firefox reads a file 64 KiB at a time, an
// inflated member comes in pieces of a few KiB) are gathered, since each
// piece costs a call of the core and a message to the writer (Firefox took
// 13 times Chromium's time for a big log, piece by piece). Into one buffer
// for every log: with a buffer made per log, Chromium stopped delivering
// files' bytes after some 600 logs, as with the reading buffer (see
// Reader).
let gathering = null;

function Gathered(read) {
  gathering ??= new Uint8Array(kPiece);
  const gathered = gathering;
  let left = null;
  return {
    async next() {
      let filled = 0;
      while (filled < kPiece) {
        let chunk = left;
        left = null;
        if (chunk === null) {
          const { done, value } = await read.next();
          if (done) break;
          chunk = value;
        }
        const take = Math.min(chunk.length, kPiece - filled);
        gathered.set(chunk.subarray(0, take), filled);
        filled += take;
        if (take < chunk.length) left = chunk.subarray(take);
      }
      return filled === 0 ? { done: true } : { done: false, value: gathered.subarray(0, filled) };
    },
    cancel: () => read.cancel(),
  };
}

// A log's text failed for a reason the core gives: an archive's member that
// is not what the archive says.
class MemberFailure extends Error {}

// Where a log's bytes come from: the file itself, or a member of an archive
// inflated by the browser as it is read, its bytes checked as they come.
async function LogSource(entry) {
  if (entry.archive === undefined) {
    return { reader: () => WindowedReader(entry.file), check: () => {}, read: (consumed) => consumed, failure: (error) => error };
  }
  const { archive, log } = entry;
  // The member's own header, read from its archive's file.
  const { value: offset, unreadable } = await WithArchiveBytes(entry.file, () => core._lv_zip_log_locate(archive, log));
  if (unreadable) throw new DOMException("The archive could not be read.", "NotReadableError");
  if (offset < 0) throw new MemberFailure(Text(core._lv_zip_error()));
  const compressed = core._lv_zip_log_compressed(archive, log);
  const deflated = core._lv_zip_log_deflated(archive, log) !== 0;
  let taken = 0;
  let produced = 0;
  let crc = 0;
  return {
    reader() {
      const read = WindowedReader(entry.file.slice(offset, offset + compressed));
      const counted = {
        async next() {
          const next = await read.next();
          if (!next.done) taken += next.value.length;
          return next;
        },
        cancel: () => read.cancel(),
      };
      return deflated ? Reader(StreamOf(counted).pipeThrough(new DecompressionStream("deflate-raw"))) : counted;
    },
    check(bytes, ended) {
      if (bytes !== null) {
        produced += bytes.length;
        crc = UpdateCrc(crc, bytes);
      }
      if (core._lv_zip_log_check(archive, log, produced, taken, ended ? 1 : 0, crc) !== 0) {
        throw new MemberFailure(Text(core._lv_zip_error()));
      }
    },
    read: () => taken,
    // What a failure of the browser's reading says: the member's bytes do
    // not inflate, unless the file itself could not be read.
    failure: (error) =>
      deflated && error.name !== "NotReadableError" ? new MemberFailure(Text(core._lv_zip_bad_data())) : error,
  };
}

// The writer, over the port the page gave the two: each log is opened
// there, its header and its deciphered bytes follow, gathered into pieces
// of kMessageBytes handed over whole (a few pieces at most on their way,
// each coming back once written), and at its end the writer answers with
// the text.
const writer = {
  port: null,
  spare: [],
  // The piece being filled: its buffer, and how much of it is filled.
  filling: null,
  onTheirWay: 0,
  room: null,
  answer: null,
  unwritable: false,

  Listen(port) {
    this.port = port;
    port.onmessage = ({ data }) => {
      if (data.type === "spare") {
        this.spare.push(data.buffer);
        this.onTheirWay--;
        this.room?.();
      }
      if (data.type === "unwritable") this.unwritable = true;
      if (data.type === "ended") this.answer(data);
    };
  },
  Open(wantCrc) {
    this.unwritable = false;
    this.port.postMessage({ type: "open", wantCrc });
  },
  Header(bytes) {
    this.port.postMessage({ type: "header", bytes: bytes.slice() });
  },
  Payload(bytes) {
    for (let at = 0; at < bytes.length; ) {
      this.filling ??= { buffer: this.spare.pop() ?? new ArrayBuffer(kMessageBytes), length: 0 };
      const part = bytes.subarray(at, at + kMessageBytes - this.filling.length);
      new Uint8Array(this.filling.buffer).set(part, this.filling.length);
      this.filling.length += part.length;
      at += part.length;
      if (this.filling.length === kMessageBytes) this.HandOver();
    }
  },
  HandOver() {
    if (this.filling === null) return;
    const { buffer, length } = this.filling;
    this.filling = null;
    this.onTheirWay++;
    this.port.postMessage({ type: "payload", buffer, length }, [buffer]);
  },
  // Resolves once few enough pieces are on their way to the writer.
  async Ready() {
    while (this.onTheirWay >= kPiecesOnTheirWay) await new Promise((room) => (this.room = room));
    this.room = null;
  },
  // A lenient reading's text is kept only when it verifies.
  End(deciphered, lenient) {
    const answered = new Promise((answer) => (this.answer = answer));
    this.HandOver();
    this.port.postMessage({ type: "end", deciphered, lenient });
    return answered;
  },
  Abandon() {
    if (this.filling !== null) this.spare.push(this.filling.buffer);
    this.filling = null;
    this.port.postMessage({ type: "abandon" });
  },
  // Whether an ended text without a digest stays, or gave way to its log's
  // repaired text and goes.
  Settle(number, replaced) {
    this.port.postMessage({ type: replaced ? "replaced" : "kept", number });
  },
};

// The writer could not write the text: it is gone.
class Unwritable extends Error {}

// One reading of a log through a deciphering session (its first line, or
// the whole log read leniently), its text to the writer; the writer's
// answer, or what ended the reading. A lenient reading tells no progress,
// and its text is kept only when it verifies.
async function Pass(entry, index, wantCrc, session, lenient) {
  const decoder = await Core();
  writer.Open(wantCrc);
  handedOver.onHeader = (bytes) => writer.Header(bytes);
  handedOver.onPayload = (bytes) => writer.Payload(bytes);
  let consumed = 0;
  let told = 0;
  let failure = null;
  try {
    const source = await LogSource(entry);
    const read = Gathered(source.reader());
    for (let ended = false; !ended; ) {
      let next = null;
      try {
        next = await read.next();
      } catch (error) {
        throw source.failure(error);
      }
      const { done, value } = next;
      if (cancelledRun === run) throw new Error("cancelled");
      source.check(done ? null : value, done);
      if (done) break;
      for (let at = 0; at < value.length && !ended; at += kPiece) {
        await writer.Ready();
        if (writer.unwritable) throw new Unwritable();
        const part = value.subarray(at, at + kPiece);
        decoder.HEAPU8.set(part, buffer);
        ended = decoder._lv_decipher_push(session, buffer, part.length) !== 0;
      }
      consumed += value.length;
      if (!lenient && source.read(consumed) - told >= kProgressStep) {
        told = source.read(consumed);
        postMessage({ type: "progress", index, read: told });
      }
      if (ended) read.cancel();
    }
  } catch (error) {
    if (error instanceof WebAssembly.RuntimeError) throw error;
    failure = error;
  }
  const deciphered = failure === null ? decoder._lv_decipher_finish(session) : 0;
  if (failure !== null) {
    writer.Abandon();
    if (failure instanceof MemberFailure) return { type: "done", index, outcome: -1, said: failure.message };
    if (failure.message === "cancelled") return { type: "cancelled", index };
    return { type: failure instanceof Unwritable ? "unwritable" : "unreadable", index };
  }
  return { type: "ended", ...(await writer.End(deciphered, lenient)) };
}

// A log decoded: its first line as every log's is read, then, when that
// failed or had no digest, the whole log read leniently (a log mangled on
// its way), whose text is taken when its digest verifies.
async function Decode(entry, index, wantCrc) {
  const decoder = await Core();
  const name = Text(decoder.ccall("lv_output_name", "number", ["string"], [entry.baseName]));
  const first = decoder._lv_decipher_begin();
  let repair = 0;
  try {
    let result = await Pass(entry, index, wantCrc, first, false);
    if (result.type !== "ended") return { name, ...result };
    if (result.unwritable) return { type: "unwritable", index };
    let outcome = result.outcome;
    if (outcome === 0 || outcome === -1) {
      repair = decoder._lv_repair_begin(first);
      const repaired = repair === 0 ? null : await Pass(entry, index, wantCrc, repair, true);
      const taken = repaired?.type === "ended" && repaired.outcome === 1 && !repaired.unwritable;
      if (outcome === 0) writer.Settle(result.number, taken);
      if (taken) {
        result = repaired;
        outcome = 2;
      }
    }
    const size = entry.archive === undefined ? entry.size : 0;
    const said = Text(Said(outcome, name, first, repair, size));
    if (outcome < 0) return { type: "done", index, outcome, name, said };
    const { text, size: written, crc, inMemory } = result;
    return { type: "done", index, outcome: Math.min(outcome, 1), name, said, text, size: written, crc, inMemory };
  } finally {
    decoder._lv_decipher_end(first);
    if (repair !== 0) decoder._lv_decipher_end(repair);
  }
}

function IsArchiveName(name) {
  return name.toLowerCase().endsWith(".zip");
}

// An archive inside an archive, inflated into memory where the reader has
// no private file system: as much of a File as the decode uses. (WebKit lets a page opened from disk read no Blob its
// worker made.)
class MemoryFile {
  constructor(bytes) {
    this.bytes = bytes;
    this.size = bytes.length;
  }
  slice(start, end) {
    return new MemoryFile(this.bytes.subarray(start, end));
  }
  stream() {
    const bytes = this.bytes;
    return new ReadableStream({
      start(controller) {
        for (let at = 0; at < bytes.length; at += kPiece) controller.enqueue(bytes.subarray(at, at + kPiece));
        controller.close();
      },
    });
  }
}

// The most an archive inside an archive may inflate to, held in memory.
const kMostInnerBytes = 256 << 20;

// Where archives inside archives are kept while their logs decode: files of
// the origin's private file system where the reader has one, named under a
// lock this worker holds while it lives (so that a page's clean-up takes
// them once it is gone, as it takes the texts), and removed once the run is
// over; else memory, up to kMostInnerBytes.
const innerArchives = {
  directory: undefined,
  prefix: "",
  made: 0,
  names: [],
  async Directory() {
    if (this.directory === undefined) {
      try {
        this.directory = await navigator.storage.getDirectory();
        this.prefix = `${kTemporaryPrefix}${RandomId()}-`;
        navigator.locks?.request(this.prefix, () => new Promise(() => {}));
      } catch {
        this.directory = null;
      }
    }
    return this.directory;
  },
  // A new file for an inner archive, and its name.
  async Create() {
    const name = `${this.prefix}inner-${++this.made}.zip`;
    const handle = await this.directory.getFileHandle(name, { create: true });
    this.names.push(name);
    return handle;
  },
  async RemoveAll() {
    const names = this.names.splice(0);
    for (const name of names) await this.directory?.removeEntry(name).catch(() => {});
  },
};

// The bytes of an archive's member (an archive inside it), inflated by the
// browser and checked by the core as a log's are: into a file of the
// private file system, or into memory of the size its archive declares
// (the check refuses more).
async function Inflated(entry, size) {
  const source = await LogSource(entry);
  const read = source.reader();
  const directory = await innerArchives.Directory();
  const handle = directory === null ? null : await innerArchives.Create();
  const access = handle === null ? null : await handle.createSyncAccessHandle();
  const bytes = access === null ? new Uint8Array(size) : null;
  let produced = 0;
  try {
    for (;;) {
      let next = null;
      try {
        next = await read.next();
      } catch (error) {
        throw source.failure(error);
      }
      source.check(next.done ? null : next.value, next.done);
      if (next.done) break;
      if (access !== null) access.write(next.value, { at: produced });
      else bytes.set(next.value, produced);
      produced += next.value.length;
    }
  } finally {
    access?.flush();
    access?.close();
  }
  return access === null ? new MemoryFile(bytes.subarray(0, produced)) : handle.getFile();
}

// Whether an inner archive of size bytes may be kept where it would be.
async function InnerArchiveFits(size) {
  return (await innerArchives.Directory()) !== null || size <= kMostInnerBytes;
}

// An archive of file opened by the core (open, given its size): its handle,
// or what is said of it instead (null: the file could not be read).
async function OpenArchive(file, open) {
  const { value: archive, unreadable } = await WithArchiveBytes(file, () => open(file.size), (made) => {
    if (made !== 0) core._lv_zip_close(made);
  });
  if (!unreadable && archive !== 0) return { archive };
  if (archive !== 0) core._lv_zip_close(archive);
  return { said: unreadable ? null : Text(core._lv_zip_error()) };
}

// The entries of an open archive at place: its logs, then the archives
// inside it, each inflated and opened as the programs open them (a folder
// named as it for its texts, as deep and as big in all as they allow, one
// without logs passed over), then what is said of the archive itself.
// failed tells of the archive itself.
async function AppendArchive(entries, archives, place, budget, failed) {
  const { file, archive, archiveName, folder, way, depth } = place;
  const take = (bytes) => bytes <= budget.left && ((budget.left -= bytes), true);
  const logs = core._lv_zip_logs(archive);
  for (let log = 0; log < logs; log++) {
    const member = Text(core._lv_zip_log_name(archive, log));
    let refusal = Text(core._lv_zip_log_refusal(archive, log));
    if (!refusal && depth > 1 && !take(core._lv_zip_log_size(archive, log))) refusal = Text(core._lv_nest_refusal(0));
    entries.push({
      file,
      archive,
      log,
      path: SafePath(`${folder}/${member.normalize("NFC")}`),
      archiveName,
      shown: way + member,
      baseName: member.normalize("NFC").split("/").pop(),
      size: core._lv_zip_log_compressed(archive, log),
      inArchive: true,
      said: refusal || undefined,
    });
  }
  for (let inner = logs; inner < logs + core._lv_zip_inners(archive); inner++) {
    const member = Text(core._lv_zip_log_name(archive, inner));
    const shown = way + member;
    const innerFailed = (said) => entries.push({ file, path: folder, shown, archiveName, size: 0, inArchive: true, said });
    const size = core._lv_zip_log_size(archive, inner);
    const refusal =
      depth + 1 > core._lv_nest_most()
        ? Text(core._lv_nest_refusal(1))
        : Text(core._lv_zip_log_refusal(archive, inner)) ||
          ((await InnerArchiveFits(size)) && take(size) ? "" : Text(core._lv_nest_refusal(0)));
    if (refusal) {
      innerFailed(refusal);
      continue;
    }
    let bytes = null;
    try {
      bytes = await Inflated({ file, archive, log: inner }, size);
    } catch (error) {
      if (error instanceof WebAssembly.RuntimeError) throw error;
      innerFailed(error instanceof MemberFailure ? error.message : null);
      continue;
    }
    const { archive: nested, said } = await OpenArchive(bytes, (size) => core._lv_zip_open_inner(size));
    if (nested === undefined) {
      innerFailed(said);
      continue;
    }
    archives.push(nested);
    const below = { file: bytes, archive: nested, archiveName, depth: depth + 1, way: `${shown}: ` };
    below.folder = `${folder}/${member.normalize("NFC").replace(/\.zip$/i, "")}`;
    await AppendArchive(entries, archives, below, budget, innerFailed);
  }
  const failure = Text(core._lv_zip_failure(archive));
  if (failure) failed(failure);
}

// The logs of the files handed over: a log as it is, and of an archive each
// of its logs (their path below a folder named as the archive), then what is
// said of the archive itself, if anything; and the archives opened, to be
// closed once their logs are done. path is each one's place among the
// files, as the page names them.
async function Entries(files, paths, broken) {
  const entries = [];
  const archives = [];
  for (const [n, file] of files.entries()) {
    const path = paths[n];
    if (!IsArchiveName(file.name)) {
      entries.push({ file, path: SafePath(path), shown: path, baseName: file.name, size: file.size });
      continue;
    }
    const failed = (said) => entries.push({ file, path, shown: path, size: 0, inArchive: true, said });
    if (broken.has(n)) {
      failed(false);
      continue;
    }
    let opened = null;
    try {
      opened = await OpenArchive(file, (size) => core._lv_zip_open(size));
    } catch (error) {
      if (CoreFailed(error)) throw new CoreFailure(n);
      throw error;
    }
    const { archive, said } = opened;
    if (archive === undefined) {
      failed(said);
      continue;
    }
    archives.push(archive);
    const budget = core._lv_nest_budget(file.size);
    const place = { file, archive, archiveName: path, folder: path.replace(/\.zip$/i, ""), way: "", depth: 1 };
    try {
      await AppendArchive(entries, archives, place, { left: budget }, failed);
    } catch (error) {
      if (CoreFailed(error)) throw new CoreFailure(n);
      throw error;
    }
  }
  return { entries, archives };
}

// The entries of the files, in a core that lives through them all: a file
// that ends the core is said to have done so, and the rest are listed
// again in a new one.
async function ListEntries(files, paths, broken = new Set()) {
  for (;;) {
    await Core();
    try {
      return await Entries(files, paths, broken);
    } catch (error) {
      if (!(error instanceof CoreFailure)) throw error;
      broken.add(error.file);
    }
  }
}

// What each kind of entry that is not decoded says.
function Refused(entry, index) {
  if (entry.said === null) return { type: "unreadable", index };
  if (entry.said === false) return { type: "broken", index };
  return { type: "done", index, outcome: -1, said: entry.said };
}

// Decodes the logs of the files one after another. A log whose decode ends
// the core fails alone: the files' entries are listed again in a new core,
// and the logs after it go on.
async function DecodeAll(picked, paths) {
  try {
    const files = await Readable(picked);
    const broken = new Set();
    let { entries, archives } = await ListEntries(files, paths, broken);
    postMessage({
      type: "listed",
      entries: entries.map(({ path, shown, archiveName, size, inArchive }) => ({ path, shown, archiveName, size, inArchive })),
    });
    const wantCrc = entries.length > 1 || entries.some((entry) => entry.inArchive);
    for (let index = 0; index < entries.length; index++) {
      const entry = entries[index];
      if (cancelledRun === run) {
        postMessage({ type: "cancelled", index });
        continue;
      }
      if (entry.said !== undefined) {
        postMessage(Refused(entry, index));
        continue;
      }
      postMessage({ type: "begin", index });
      try {
        postMessage(await Decode(entry, index, wantCrc));
      } catch (error) {
        if (!CoreFailed(error)) {
          postMessage({ type: "unwritable", index });
          continue;
        }
        writer.Abandon();
        postMessage({ type: "broken", index });
        // The same entries, in the same order, their archives opened anew.
        ({ entries, archives } = await ListEntries(files, paths, broken));
      }
    }
    if (core !== null) {
      for (const archive of archives) core._lv_zip_close(archive);
    }
  } finally {
    await innerArchives.RemoveAll();
  }
}

// Messages are handled one after another, each to its end: a clean never
// runs beside a decode. The page's first tells the worker what it is.
let queue = Promise.resolve();
onmessage = (event) => {
  if (event.data.type === "pair") {
    if (event.data.role === "writer") BecomeWriter(event.data.port);
    else writer.Listen(event.data.port);
    return;
  }
  if (event.data.type === "viewer") {
    BecomeViewer();
    return;
  }
  if (event.data.type === "bytes") {
    PageReadAnswered(event.data);
    return;
  }
  if (event.data.type === "cancel") {
    cancelledRun = event.data.run;
    return;
  }
  queue = queue.then(() => Handle(event.data));
};

async function Handle(message) {
  if (message.type === "decode") {
    run = message.run;
    try {
      await DecodeAll(message.files, message.paths);
    } finally {
      // Whatever happened, the page is told the run is over.
      postMessage({ type: "finished" });
    }
  }
  if (message.type === "hello") {
    const decoder = await Core();
    const captions = [0, 1, 2, 3, 4, 5].map((which) => Text(decoder._lv_caption(which)));
    const [unreadable, unwritable, broken, noLogs, tooLargeForArchive] = [0, 1, 2, 3, 4].map((which) =>
      Text(decoder._lv_page_text(which)),
    );
    const cancelled = Text(decoder._lv_caption(6));
    postMessage({
      type: "captions",
      captions,
      said: { unreadable, unwritable, broken, noLogs, tooLargeForArchive, cancelled },
    });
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
  // The writer keeps the texts, and cleans them away: in its turn, after
  // the logs before and before those after.
  if (message.type === "clean") writer.port.postMessage({ type: "clean" });
}
