// The WebAssembly decoder under node: each log of a table of the format's
// edge cases, pushed in pieces of several sizes through the two halves of a
// decode, gives the bytes and the verdict that logivorn-cli -c gives for it.
//   node --no-experimental-fetch tests/web/core_test.mjs CORE.js LOGIVORN-CLI
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const [corePath, cli] = process.argv.slice(2);
const LogiVornCore = createRequire(import.meta.url)(resolve(corePath));

const abc = "5FA9DD883F9B0E0C1F1CAB12113C2B41231B71864A40A8CBEAADB29338D437754A5105FB0FB2F77E";
const polish =
  "52D8D5FA39EA06706E1BD717674D2B49526C7FF43C33D9B799A0C4E04DA241764A5105FB0F89F4A2A8E0B4B42C9E82C9449B567BFB8A";
const emptyPayload = "22ADDCFD32E8730D1419DF106748594522147080493FA6B79DD6B19A3BA037024A5105FB0F";
const big = Buffer.from(execFileSync(cli, ["--encode", "-", "-"], { input: "Zażółć gęślą jaźń\r\n".repeat(20000) }));

const cases = {
  "abc": abc,
  "Polish": polish,
  "empty payload": emptyPayload,
  "lower case": abc.toLowerCase(),
  "CRLF and a second line": abc + "\r\nsecond line\n",
  "Ctrl-Z ends the text": abc + "\x1Arest",
  "carriage returns inside": abc.slice(0, 6) + "\r\r" + abc.slice(6),
  "odd final digit": abc + "7",
  "untagged": abc.slice(0, 60),
  "empty file": "",
  "not hexadecimal": "XY",
  "changed digest": abc.slice(0, 10) + (abc[10] === "0" ? "1" : "0") + abc.slice(11),
  "big": big,
};

// The two halves of a decode in one module, as the page's two workers run
// them: what the deciphering half hands over goes to the checking half as
// it comes, through a buffer of its own.
const core = await LogiVornCore();
let received = [];
let check = 0;
let checkBuffer = 0;
function Checked(step) {
  return (bytes) => {
    core.HEAPU8.set(bytes, checkBuffer);
    step(check, checkBuffer, bytes.length);
  };
}
core.onHeader = Checked((...args) => core._lv_check_header(...args));
core.onPayload = Checked((...args) => core._lv_check_push(...args));
core.onText = (bytes) => received.push(Buffer.from(bytes));

function decode(log, piece) {
  received = [];
  checkBuffer = core._lv_buffer(1 << 20);
  check = core._lv_check_begin();
  const session = core._lv_decipher_begin();
  const buffer = core._lv_buffer(piece);
  let pushes = 0;
  for (let at = 0; at < log.length; at += piece) {
    const part = log.subarray(at, at + piece);
    core.HEAPU8.set(part, buffer);
    pushes++;
    if (core._lv_decipher_push(session, buffer, part.length)) break;
  }
  const outcome = core._lv_check_finish(check, core._lv_decipher_finish(session));
  core._lv_decipher_end(session);
  core._lv_check_end(check);
  core._lv_free_buffer(buffer);
  core._lv_free_buffer(checkBuffer);
  return { outcome, text: Buffer.concat(received), pushes };
}

const dir = mkdtempSync(join(tmpdir(), "logivorn-web-"));
let failures = 0;
for (const [name, content] of Object.entries(cases)) {
  const log = Buffer.isBuffer(content) ? content : Buffer.from(content, "latin1");
  writeFileSync(join(dir, "log.zqs"), log);
  let status = 0;
  let expected;
  try {
    expected = execFileSync(cli, ["-c", join(dir, "log.zqs")], { stdio: ["ignore", "pipe", "ignore"], maxBuffer: 1 << 30 });
  } catch (error) {
    status = error.status;
    expected = error.stdout;
  }
  const outcomeOf = { 0: 1, 3: 0, 1: -1 };
  for (const piece of [1, 3, 4096, 1 << 20]) {
    const { outcome, text } = decode(log, piece);
    const sameText = status === 1 || text.equals(expected);
    if (outcome !== outcomeOf[status] || !sameText) {
      failures++;
      console.log(`FAILED: ${name}, pieces of ${piece}: outcome ${outcome}, status ${status}, same text ${sameText}`);
    }
  }
  console.log(`ok: ${name}`);
}
// A log that fails is read no further than the piece where it fails.
for (const [name, log] of [["a bad digit first", "XY"], ["one after the header", abc.slice(0, 76) + "0Z"]]) {
  const { outcome, pushes } = decode(Buffer.from(log + "00".repeat(1 << 20), "latin1"), 4096);
  if (outcome !== -1 || pushes !== 1) {
    failures++;
    console.log(`FAILED: ${name}: outcome ${outcome} after ${pushes} pieces`);
  } else console.log(`ok: ${name} ends the reading there`);
}
rmSync(dir, { recursive: true });
console.log(`${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
