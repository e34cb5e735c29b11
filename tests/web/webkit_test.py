"""The page in WebKit (WebKitGTK, Safari's engine), through its WebDriver and
Selenium, served and opened from disk: the cases of engine_cases.py, as
engines_test.mjs runs them in Chromium and Firefox (and checks WebKit's
memory). Run it with an X
server of its own:
  scripts/with-display /usr/bin/python3 tests/web/webkit_test.py DIST-WEB LOGIVORN-CLI
"""
import base64
import json
import os
import pathlib
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.common.by import By

here = pathlib.Path(__file__).resolve().parent
dist, cli = (pathlib.Path(arg).resolve() for arg in sys.argv[1:3])
# Long: a busy two-core machine may be many times slower than an idle one.
wait_seconds = float(os.environ.get("LOGIVORN_WAIT", "300000")) / 1000
failures = 0


def check(what, ok, detail=""):
    global failures
    print(f"{'ok' if ok else 'FAILED'}: webkit: {what}{'' if ok or not detail else ': ' + detail}", flush=True)
    failures += 0 if ok else 1


def serve(folder):
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    server = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", str(port)], cwd=folder,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    url = f"http://127.0.0.1:{port}/"
    for _ in range(100):
        try:
            urllib.request.urlopen(url).close()
            return server, url
        except OSError:
            time.sleep(0.1)
    raise RuntimeError("the server did not start")


def browser():
    options = webdriver.WebKitGTKOptions()
    options.binary_location = next(pathlib.Path("/usr/lib").glob("*/webkit2gtk-4.*/MiniBrowser")).as_posix()
    options.add_argument("--automation")
    return webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)


def wait_until(driver, script, what):
    """Waits until the script, run in the page, is true."""
    until = time.monotonic() + wait_seconds
    while time.monotonic() < until:
        if driver.execute_script(script):
            return
        time.sleep(0.1)
    shown = driver.execute_script("return document.body.innerText.slice(0, 500)")
    raise RuntimeError(f"{what}: waited in vain; the page shows {shown!r}")


def check_case(driver, url, where, case):
    driver.get(url)
    wait_until(driver, "return document.getElementById('choose').textContent === 'Dekoduj Log'", case["name"])
    before = driver.execute_script("return run")
    driver.find_element(By.ID, "files").send_keys("\n".join(case["files"]))
    wait_until(driver, f"return run > {before} && !busy && document.getElementById('said').textContent !== ''",
               case["name"])
    probe = (here / "page_probe.js").read_text()
    shown = json.loads(driver.execute_async_script(
        f"const done = arguments[arguments.length - 1]; ({probe})().then(done, (error) => done(String(error)));"))
    what = f"{where}: {case['name']}"
    check(f"{what}: {shown['said']}", shown["said"] == case["said"], f"expected {case['said']}")
    check(f"{what}: rows", shown["rows"] == case["rows"], json.dumps(shown["rows"], ensure_ascii=False))
    check(f"{what}: the texts named", sorted(shown["texts"]) == sorted(case["texts"]), ", ".join(shown["texts"]))
    for text, expected in case["texts"].items():
        got = shown["texts"].get(text)
        check(f"{what}: {text} as logivorn-cli -c writes it",
              got is not None and base64.b64decode(got) == pathlib.Path(expected).read_bytes())


with tempfile.TemporaryDirectory(prefix="logivorn-webkit-") as work:
    subprocess.run([sys.executable, str(here / "engine_cases.py"), work, str(cli)], check=True)
    cases = json.loads((pathlib.Path(work) / "cases.json").read_text(encoding="utf-8"))
    server, url = serve(dist / "site")
    driver = browser()
    try:
        for where, at in [("served", url), ("from disk", (dist / "logivorn.html").as_uri())]:
            for case in cases:
                check_case(driver, at, where, case)
    finally:
        driver.quit()
        server.kill()
print(f"{failures} failed")
sys.exit(0 if failures == 0 else 1)
