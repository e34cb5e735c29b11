// The writer of the page's two workers: it takes each log's header and
// deciphered pieces from the reader (worker.js), as its core checks them and
// turns them into the text, and writes the text as it comes to a file of the
// origin's private file system (or, where the page has none, keeps it in
// memory); at the log's end it answers the reader with the text whole.

const kTemporaryPrefix = "logivorn-";
const kBlobBytes = 1 << 20;
// Where a text goes as it is written, in the core's pieces of a megabyte: a
// private file named name, or memory.
async function OpenOutput(name) {
  let directory = null;
  try {
    directory = await navigator.storage.getDirectory();
  } catch {
    directory = null;
  }
  if (directory !== null) {
    const handle = await directory.getFileHandle(name, { create: true });
    const access = await handle.createSyncAccessHandle();
    access.truncate(0);
    let at = 0;
    // Written from a buffer of the page's own: written straight from the
    // core's memory, each piece cost the browser a copy it kept for a while
    // (the renderer grew by some 40 MiB a 64 MiB log, against 5).
    const own = new Uint8Array(kPiece);
    return {
      inMemory: false,
      write(bytes) {
        for (let from = 0; from < bytes.length; from += kPiece) {
          const part = bytes.subarray(from, from + kPiece);
          own.set(part);
          at += access.write(own.subarray(0, part.length), { at });
        }
      },
      async close() {
        access.flush();
        access.close();
        return handle.getFile();
      },
      // Once closed: the text is no longer wanted.
      async remove() {
        await directory.removeEntry(name).catch(() => {});
      },
      abandon() {
        access.close();
        directory.removeEntry(name).catch(() => {});
      },
    };
  }
  const parts = [];
  // Gathered into blobs of kBlobBytes: each blob's bytes are copied once
  // more on their way to the browser's own process, and with blobs of 16
  // MiB those copies alone grew WebKit's page by some 50 MiB over a big log.
  const gathered = new Uint8Array(kBlobBytes);
  let filled = 0;
  const seal = () => {
    if (filled > 0) parts.push(new Blob([gathered.subarray(0, filled)]));
    filled = 0;
  };
  return {
    inMemory: true,
    write(bytes) {
      for (let at = 0; at < bytes.length; ) {
        const part = bytes.subarray(at, at + kBlobBytes - filled);
        gathered.set(part, filled);
        filled += part.length;
        at += part.length;
        if (filled === kBlobBytes) seal();
      }
    },
    async close() {
      seal();
      return new Blob(parts, { type: "text/plain" });
    },
    async remove() {},
    abandon() {
      parts.length = 0;
    },
  };
}

// A name of its own for a page's or a worker's files, among those of every
// tab of the origin.
function RandomId() {
  return Array.from(crypto.getRandomValues(new Uint8Array(8)), (b) => b.toString(16).padStart(2, "0")).join("");
}

function BecomeWriter(port) {
  // The private file system is the origin's, shared by every tab of the
  // page: each page names its texts by an id of its own, and holds a lock
  // of that name while it lives, so that a clean-up removes its own texts
  // and those of pages that are gone, never another open page's.
  const ownPrefix = `${kTemporaryPrefix}${RandomId()}-`;
  const pageHeld = navigator.locks
    ? new Promise((held) => navigator.locks.request(ownPrefix, () => (held(), new Promise(() => {}))))
    : Promise.resolve();
  let opened = 0;
  // The log being written, from its open to its end.
  let log = null;

  async function Open({ wantCrc }) {
    const decoder = await Core();
    log = { output: null, session: 0, crc: 0, written: 0, unwritable: false, told: false };
    const current = log;
    try {
      current.output = await OpenOutput(`${ownPrefix}${++opened}.txt`);
    } catch {
      current.unwritable = true;
      return;
    }
    // A text that cannot be written is written no further; the reader is
    // told once, and stops.
    handedOver.onText = (bytes) => {
      if (current.unwritable) return;
      try {
        current.output.write(bytes);
      } catch {
        current.unwritable = true;
        return;
      }
      current.written += bytes.length;
      if (wantCrc) current.crc = UpdateCrc(current.crc, bytes);
    };
    current.session = decoder._lv_check_begin();
  }

  // The reader's header, or a piece of its text no longer than the buffer,
  // through the core from its one buffer.
  function Take(bytes, step) {
    core.HEAPU8.set(bytes, buffer);
    step(log.session, buffer, bytes.length);
  }

  function Close() {
    if (log.session !== 0) core._lv_check_end(log.session);
    handedOver.onText = null;
    const closed = log;
    log = null;
    return closed;
  }

  // The texts of logs ended, by the number End answered with, until the
  // reader says whether each is wanted (a text without a digest gives way
  // to its log's repaired text).
  const ended = new Map();
  let endedCount = 0;

  async function End({ deciphered, lenient }) {
    let outcome = log.session === 0 ? -1 : core._lv_check_finish(log.session, deciphered);
    if (lenient && outcome === 0) outcome = -1;
    const { output, unwritable, written, crc } = Close();
    if (unwritable || outcome < 0) output?.abandon();
    if (unwritable) return { type: "ended", unwritable };
    if (outcome < 0) return { type: "ended", outcome };
    try {
      const text = await output.close();
      const number = ++endedCount;
      if (outcome === 0) ended.set(number, output);
      return { type: "ended", outcome, text, size: written, crc, inMemory: output.inMemory, number };
    } catch {
      return { type: "ended", unwritable: true };
    }
  }

  // The texts of pages still open are removed as soon as each is gone (a
  // reload's page may still hold its lock a moment): this page waits for
  // the lock of each, then takes its texts away.
  const awaited = new Set();
  function RemoveOnceGone(page, directory) {
    if (awaited.has(page)) return;
    awaited.add(page);
    navigator.locks
      .request(page, async () => {
        const names = [];
        for await (const name of directory.keys()) if (name.startsWith(page)) names.push(name);
        for (const name of names) await directory.removeEntry(name).catch(() => {});
      })
      .catch(() => {});
  }

  async function Clean() {
    try {
      await pageHeld;
      const held = navigator.locks ? (await navigator.locks.query()).held.map((lock) => lock.name) : [];
      const directory = await navigator.storage.getDirectory();
      const names = [];
      for await (const name of directory.keys()) names.push(name);
      for (const name of names) {
        if (!name.startsWith(kTemporaryPrefix)) continue;
        const page = name.slice(0, name.indexOf("-", kTemporaryPrefix.length) + 1);
        if (page !== ownPrefix && held.includes(page)) RemoveOnceGone(page, directory);
        else await directory.removeEntry(name).catch(() => {});
      }
    } catch {
      // No private file system, nothing kept there.
    }
  }

  async function Handle(message) {
    if (message.type === "open") await Open(message);
    if (message.type === "header" && log !== null && log.session !== 0) {
      Take(new Uint8Array(message.bytes), core._lv_check_header);
    }
    if (message.type === "payload") {
      if (log !== null && log.session !== 0 && !log.unwritable) {
        for (let at = 0; at < message.length; at += kPiece) {
          Take(new Uint8Array(message.buffer, at, Math.min(kPiece, message.length - at)), core._lv_check_push);
        }
      }
      port.postMessage({ type: "spare", buffer: message.buffer }, [message.buffer]);
      if (log !== null && log.unwritable && !log.told) {
        log.told = true;
        port.postMessage({ type: "unwritable" });
      }
    }
    if (message.type === "end") port.postMessage(await End(message));
    if (message.type === "abandon" && log !== null) Close().output?.abandon();
    if (message.type === "kept") ended.delete(message.number);
    if (message.type === "replaced") {
      await ended.get(message.number)?.remove();
      ended.delete(message.number);
    }
    if (message.type === "clean") await Clean();
  }

  // One message after another, each to its end, as they came. The reader
  // waits for the answer to a log's end whatever went wrong.
  let queue = Promise.resolve();
  port.onmessage = (event) => {
    queue = queue
      .then(() => Handle(event.data))
      .catch((error) => {
        // A core that ended (out of memory, say) is made anew for the next log.
        if (error instanceof WebAssembly.RuntimeError) {
          core = null;
          log = null;
        }
        if (event.data.type === "end") port.postMessage({ type: "ended", unwritable: true });
      });
  };
}
