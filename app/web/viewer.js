// The viewer of the page's texts, a third worker made of the same text with
// a core of its own: the core's reading model indexes the shown text's
// lines and searches every text, reading them a piece at a time (the page
// hands over the texts it was given), step by step so that the page's
// requests for the lines in sight are answered between steps.

const kViewStep = 32 << 20;

function BecomeViewer() {
  let view = 0;
  let texts = [];
  // What runs in steps: the shown text's index, then the search. A newer
  // request of either kind ends the older one.
  let shown = -1;
  let indexing = 0;
  let searching = 0;
  const Breathe = () => new Promise((resume) => setTimeout(resume, 0));

  // Whether a text could not be read at all.
  let unreadable = false;
  const Unreadable = () => unreadable && (postMessage({ type: "unreadable" }), true);
  // Texts this worker may not read, as the page read them for it: WebKit
  // lets no worker read a text a worker made when the page is opened from
  // disk, though the page reads it.
  let inMemory = [];
  const pageBytes = new Map();

  // A text's bytes as the page reads them, or null.
  function BytesThroughPage(text) {
    postMessage({ type: "textBytes", text });
    return new Promise((resolve) => pageBytes.set(text, resolve));
  }

  async function Open(files) {
    const decoder = await Core();
    if (view !== 0) decoder._lv_view_close(view);
    texts = files;
    unreadable = false;
    const reader = new FileReaderSync();
    inMemory = [];
    for (const [text, file] of files.entries()) {
      try {
        reader.readAsArrayBuffer(file.slice(0, 1));
      } catch {
        inMemory[text] = await BytesThroughPage(text);
      }
    }
    decoder.readText = (text, offset, into) => {
      try {
        const bytes =
          inMemory[text] !== undefined
            ? inMemory[text].subarray(offset, offset + into.length)
            : new Uint8Array(reader.readAsArrayBuffer(texts[text].slice(offset, offset + into.length)));
        into.set(bytes);
        return bytes.length;
      } catch {
        unreadable = true;
        return 0;
      }
    };
    view = decoder._lv_view_open();
    for (const file of files) decoder._lv_view_add(view, file.size);
    const captions = [0, 1, 2, 3].map((which) => Text(decoder._lv_viewer_caption(which)));
    postMessage({ type: "viewing", captions });
  }

  async function Show(text) {
    shown = text;
    const mine = ++indexing;
    for (;;) {
      const done = core._lv_view_index(view, text, kViewStep) !== 0;
      if (Unreadable()) return;
      postMessage({ type: "lineCount", text, count: core._lv_view_line_count(view, text), done });
      if (done) return;
      await Breathe();
      if (mine !== indexing) return;
    }
  }

  function Lines(text, first, count) {
    const lines = [];
    const total = core._lv_view_line_count(view, text);
    for (let line = first; line < Math.min(first + count, total); line++) {
      lines.push({ text: Text(core._lv_view_line(view, text, line)), level: core._lv_view_level(view) });
    }
    postMessage({ type: "lines", text, first, lines });
  }

  function Hits(from) {
    const found = core._lv_view_hits(view);
    const hits = [];
    for (let hit = from; hit < found; hit++) {
      const text = core._lv_view_hit_text(view, hit);
      hits.push({ text, line: core._lv_view_hit_line(view, hit), shown: Text(core._lv_view_hit_shown(view, hit)) });
    }
    return hits;
  }

  async function Find(needle) {
    const mine = ++searching;
    core.ccall("lv_view_find", null, ["number", "string"], [view, needle]);
    let listed = 0;
    for (;;) {
      const done = core._lv_view_search(view, kViewStep) !== 0;
      if (Unreadable()) return;
      const hits = Hits(listed);
      listed += hits.length;
      const counts = texts.map((_, text) => core._lv_view_count(view, text));
      postMessage({ type: "found", needle, hits, counts, said: Text(core._lv_view_found(view)) });
      if (done) return;
      await Breathe();
      if (mine !== searching) return;
    }
  }

  function Handle(data) {
    if (view === 0) return;
    if (data.type === "show") Show(data.text);
    if (data.type === "lines") Lines(data.text, data.first, data.count);
    if (data.type === "find") Find(data.needle);
    if (data.type === "nextHit") {
      postMessage({ type: "nextHit", hit: core._lv_view_next_hit(view, data.text, data.line) });
    }
    if (data.type === "nextMarked") {
      postMessage({ type: "nextMarked", text: data.text, line: core._lv_view_next_marked(view, data.text, data.line) });
    }
  }

  // What comes after the texts waits for them to be opened.
  let opened = Promise.resolve();
  onmessage = ({ data }) => {
    if (data.type === "textBytes") {
      pageBytes.get(data.text)?.(data.buffer ? new Uint8Array(data.buffer) : null);
      pageBytes.delete(data.text);
    } else if (data.type === "texts") opened = Open(data.files);
    else opened.then(() => Handle(data));
  };
}
