"""Makes the page from the decoder compiled to WebAssembly and the page's own
files: one self-contained logivorn.html, and site/ (index.html and page.js)
for servers. The workers are made from a blob of the page's own text in both,
so that they run under the page's policy (the third, the viewer, too): a worker loaded from a URL would
run under whatever header the server sends, or none.
  python3 make_page.py CORE.js WEB-SOURCES OUT
"""
import base64, pathlib, sys
core_js, web, out = (pathlib.Path(arg) for arg in sys.argv[1:4])
(out / "site").mkdir(parents=True, exist_ok=True)
wasm = base64.b64encode(core_js.with_suffix(".wasm").read_bytes()).decode()
worker = (core_js.read_text() + f'\nconst WASM_BASE64 = "{wasm}";\n' +
          (web / "worker.js").read_text() + (web / "writer.js").read_text() + (web / "viewer.js").read_text())
page = (web / "page.js").read_text()
html = (web / "page.html").read_text()
# No network at all: nothing is fetched or sent, only the page's own code runs.
# The icon is the page's own, inline, so that no browser asks for a
# favicon.ico that the policy would refuse.
common = ("default-src 'none'; style-src 'unsafe-inline'; img-src data:; connect-src 'none'; base-uri 'none'; "
          "form-action 'none'")
def inline(code):
    return code.replace("</script", "<\\/script")
worker_element = f'<script type="text/plain" id="worker-source">{inline(worker)}</script>'
site = (html.replace("<!--POLICY-->", f"{common}; script-src 'self' 'wasm-unsafe-eval'; worker-src blob:")
        .replace("<!--WORKER-->", worker_element).replace("<!--PAGE-->", '<script src="page.js"></script>'))
(out / "site" / "index.html").write_text(site)
(out / "site" / "page.js").write_text(page)
(out / "site" / "worker.js").unlink(missing_ok=True)
single = (html.replace("<!--POLICY-->", f"{common}; script-src 'unsafe-inline' 'wasm-unsafe-eval' blob:; worker-src blob:")
          .replace("<!--WORKER-->", worker_element)
          .replace("<!--PAGE-->", f"<script>{inline(page)}</script>"))
(out / "logivorn.html").write_text(single)
