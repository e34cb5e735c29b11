// What the page's tests and its bench share: a local server for the page's
// folder, and the memory of the page's renderer processes.
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { createServer } from "node:net";

export const kChromium = "/usr/bin/chromium";
export const kFirefox = "/usr/bin/firefox-esr";

export async function FreePort() {
  return new Promise((done) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

export async function Serve(folder) {
  const port = await FreePort();
  const server = spawn("python3", ["-m", "http.server", "--bind", "127.0.0.1", String(port)], {
    cwd: folder,
    stdio: "ignore",
  });
  for (let tries = 0; tries < 100; tries++) {
    try {
      await fetch(`http://127.0.0.1:${port}/`);
      return { server, url: `http://127.0.0.1:${port}/` };
    } catch {
      await new Promise((done) => setTimeout(done, 100));
    }
  }
  throw new Error("the server did not start");
}

// The resident memory of the browser's renderer processes, in bytes by pid.
function RendererMemory(profile) {
  const memory = new Map();
  for (const pid of readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
    try {
      const command = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (command.includes(profile) && command.includes("--type=renderer")) {
        memory.set(pid, Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024);
      }
    } catch {
      // Gone meanwhile.
    }
  }
  return memory;
}

// How much the renderers that held the page when it was opened have grown
// since; one the browser starts meanwhile for pages to come is not the page's.
function Growth(before, now) {
  let growth = 0;
  for (const [pid, rss] of before) growth += (now.get(pid) ?? rss) - rss;
  return growth;
}

// Watches the page's renderers from now on, for the browser whose profile
// folder is given; the returned stop() tells their largest growth, in bytes.
export function WatchRendererGrowth(profile) {
  const before = RendererMemory(profile);
  let growth = 0;
  const sampler = setInterval(() => (growth = Math.max(growth, Growth(before, RendererMemory(profile)))), 50);
  return () => {
    clearInterval(sampler);
    return growth;
  };
}
