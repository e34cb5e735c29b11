// The page in the three browser engines, behind one small interface for the
// bench and the viewer's test: Chromium and Firefox ESR through puppeteer-core (Firefox over
// WebDriver BiDi), WebKit (WebKitGTK's MiniBrowser) through its WebDriver,
// spoken to directly. Each page opens a URL, is given files as its „Dekoduj
// Log” input takes them, and runs a script in the page (the text of a
// function, whose promise it waits for); each browser tells
// the resident memory of its page processes.
import { spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { FreePort, kChromium, kFirefox } from "./browser.mjs";

const require = createRequire(import.meta.url);
const puppeteer = require("puppeteer-core");

export const kEngines = ["chromium", "firefox", "webkit"];

// The processes below pid, by pid, with their command lines.
function Descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const parent = Number(/PPid:\s+(\d+)/.exec(readFileSync(`/proc/${entry}/status`, "utf8"))[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // Gone meanwhile.
    }
  }
  const found = [];
  const next = [pid];
  while (next.length > 0) {
    for (const child of children.get(next.pop()) ?? []) {
      found.push(child);
      next.push(child);
    }
  }
  return found;
}

// The resident memory of an engine's page processes (Chromium's renderers,
// Firefox's content processes, WebKit's web processes), in bytes by pid.
function PageMemory(root, engine) {
  const isPage = {
    chromium: (command) => command.includes("--type=renderer"),
    firefox: (command) => command.includes("-contentproc") && command.trimEnd().endsWith("tab"),
    webkit: (command) => command.includes("WebKitWebProcess"),
  }[engine];
  const memory = new Map();
  for (const pid of Descendants(root)) {
    try {
      const command = readFileSync(`/proc/${pid}/cmdline`, "utf8").replaceAll("\0", " ");
      if (isPage(command)) {
        memory.set(pid, Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024);
      }
    } catch {
      // Gone meanwhile.
    }
  }
  return memory;
}

// Watches an engine's page processes from now on; stop() tells their
// largest growth, in bytes. A process started meanwhile is not the page's.
export function WatchPageGrowth(browser) {
  const before = PageMemory(browser.pid, browser.engine);
  let growth = 0;
  const sample = () => {
    const now = PageMemory(browser.pid, browser.engine);
    let grown = 0;
    for (const [pid, rss] of before) grown += (now.get(pid) ?? rss) - rss;
    growth = Math.max(growth, grown);
  };
  const sampler = setInterval(sample, 50);
  return () => {
    clearInterval(sampler);
    return growth;
  };
}

async function Puppeteer(engine) {
  const browser =
    engine === "firefox"
      ? await puppeteer.launch({ browser: "firefox", executablePath: kFirefox, headless: true, protocol: "webDriverBiDi" })
      : await puppeteer.launch({ executablePath: kChromium, headless: true, args: process.getuid() === 0 ? ["--no-sandbox"] : [] });
  return {
    engine,
    pid: browser.process().pid,
    async open(url) {
      const page = await browser.newPage();
      await page.goto(url);
      return {
        pick: async (paths) => (await page.$("#files")).uploadFile(...paths),
        evaluate: (script) => page.evaluate(`(${script})()`),
        screenshot: (path) => page.screenshot({ path }),
      };
    },
    close: () => browser.close(),
  };
}

// WebKitGTK's WebDriver, spoken to as the W3C protocol has it; it needs a
// display (scripts/with-display).
async function WebKit() {
  const port = await FreePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const answer = await (
      await fetch(base + path, { method, headers: { "content-type": "application/json" }, body: body && JSON.stringify(body) })
    ).json();
    if (answer.value?.error) throw new Error(`${path}: ${answer.value.message}`);
    return answer.value;
  };
  for (let tries = 0; ; tries++) {
    try {
      await call("GET", "/status");
      break;
    } catch (error) {
      if (tries === 100) throw error;
      await new Promise((done) => setTimeout(done, 100));
    }
  }
  const binary = ["4.1", "4.0"].map((version) => `/usr/lib/x86_64-linux-gnu/webkit2gtk-${version}/MiniBrowser`).find(existsSync);
  const { sessionId } = await call("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } },
  });
  const session = `/session/${sessionId}`;
  return {
    engine: "webkit",
    pid: driver.pid,
    async open(url) {
      await call("POST", `${session}/url`, { url });
      return {
        async pick(paths) {
          const element = await call("POST", `${session}/element`, { using: "css selector", value: "#files" });
          await call("POST", `${session}/element/${Object.values(element)[0]}/value`, { text: paths.join("\n") });
        },
        async screenshot(path) {
          writeFileSync(path, Buffer.from(await call("GET", `${session}/screenshot`), "base64"));
        },
        evaluate: (script) =>
          call("POST", `${session}/execute/async`, {
            script: `const done = arguments[arguments.length - 1]; Promise.resolve((${script})()).then(done);`,
            args: [],
          }),
      };
    },
    async close() {
      await call("DELETE", session).catch(() => {});
      driver.kill();
    },
  };
}

export async function Launch(engine) {
  return engine === "webkit" ? WebKit() : Puppeteer(engine);
}

// Waits for script, run in page, to give something true, and gives it;
// null after a while.
export async function Until(page, script, seconds = 60) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await page.evaluate(script);
    if (value) return value;
    if (Date.now() > end) return null;
    await new Promise((resume) => setTimeout(resume, 100));
  }
}
