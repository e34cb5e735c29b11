"""Makes the files the page is given in every browser engine's test, and
what the page must show for them: the headline, each row (the log as
shown, what is said of it) and each text, byte for byte as logivorn-cli -c
writes it. Each failure says what logivorn-cli says of that file.
  python3 engine_cases.py FOLDER LOGIVORN-CLI
writes FOLDER/cases.json beside the files, and FOLDER/memory.json naming
the logs of the memory check: a first log, then a 256 MiB log.
"""
import io
import json
import pathlib
import subprocess
import sys
import zipfile

folder, cli = pathlib.Path(sys.argv[1]), sys.argv[2]
folder.mkdir(parents=True, exist_ok=True)
logs = folder / "logi"
logs.mkdir(exist_ok=True)


def encode(path, text):
    subprocess.run([cli, "--encode", "-", str(path)], input=text.encode(), check=True)


def cli_text(path):
    """The text logivorn-cli -c writes for a log, or None when it fails."""
    run = subprocess.run([cli, "-c", str(path)], capture_output=True)
    return run.stdout if run.returncode in (0, 3) else None


def cli_said(path):
    """What logivorn-cli says of a log that fails, after its name."""
    run = subprocess.run([cli, "-c", str(path)], capture_output=True)
    line = run.stderr.decode().splitlines()[0]
    return line.split(f"{path}: ", 1)[1]


encode(logs / "a.zqs", "Wiersz pierwszy\r\nWiersz drugi\r\n")
encode(logs / "zażółć gęślą.zqs", "Zażółć gęślą jaźń — ZAŻÓŁĆ GĘŚLĄ JAŹŃ\r\n")
encode(logs / "DUŻE.ZQS", "Wiersz logu: zażółć gęślą jaźń\r\n" * 20000)
encode(logs / "log.zqs.txt", "Log, któremu poczta dodała .txt\r\n")
(logs / "notatka.txt").write_text("Zwykła notatka, nie log.\n", encoding="utf-8")
(logs / "logi.7z").write_bytes(b"7z\xbc\xaf\x27\x1c\x00\x04" + bytes(24))
(logs / "pusty.zqs").write_bytes(b"")
# As Notepad saves a log it opened: UTF-16 with a byte-order mark.
utf16 = (logs / "a.zqs").read_text(encoding="ascii")
(logs / "utf16.zqs").write_bytes(b"\xff\xfe" + utf16.encode("utf-16-le"))

given = ["a.zqs", "zażółć gęślą.zqs", "DUŻE.ZQS", "log.zqs.txt", "notatka.txt", "logi.7z", "pusty.zqs",
         "utf16.zqs"]
# An empty file is a text without a digest, as in the programs.
unverified = {"pusty.zqs": ["pusty.txt", "Ostrzeżenie: tekst bez sumy MD5, zdekodowany bez sprawdzenia: pusty.txt "
                                         "(plik jest pusty)"]}
decoded = {"a.zqs": "a.txt", "zażółć gęślą.zqs": "zażółć gęślą.txt", "DUŻE.ZQS": "DUŻE.txt",
           "log.zqs.txt": "log.txt.txt", "utf16.zqs": "utf16.txt"}
repaired = {"utf16.zqs": " (naprawiono: zapisany w UTF-16 LE)"}

texts = folder / "expected"
texts.mkdir(exist_ok=True)


def expect_text(log, name):
    (texts / name).write_bytes(cli_text(log))
    return str(texts / name)


cases = []
# One log alone is confirmed, as the windows confirm it.
cases.append({
    "name": "one log",
    "files": [str(logs / "a.zqs")],
    "said": "Plik zdekodowany prawidłowo: a.txt",
    "rows": [],
    "texts": {"a.txt": expect_text(logs / "a.zqs", "a.txt")},
})
# Every file given has a row, whatever it is: failures first, as the
# windows order them.
rows = [[name, cli_said(logs / name)] for name in given if name not in decoded and name not in unverified]
rows += [[name, said] for name, (_, said) in unverified.items()]
rows += [[name, f"Plik zdekodowany prawidłowo: {decoded[name]}{repaired.get(name, '')}"]
         for name in given if name in decoded]
cases.append({
    "name": "every file given",
    "files": [str(logs / name) for name in given],
    "said": f"Zdekodowano {len(decoded) + len(unverified)} z {len(given)} logów",
    "rows": rows,
    "texts": {text: expect_text(logs / log, text)
              for log, text in [*decoded.items(), *((log, text) for log, (text, _) in unverified.items())]},
})
# A zip attachment as Python's zipfile makes it, deflated, a log in a folder.
archive = folder / "załącznik.zip"
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
    z.write(logs / "a.zqs", "a.zqs")
    z.write(logs / "zażółć gęślą.zqs", "dzień 2/zażółć gęślą.zqs")
    z.write(logs / "DUŻE.ZQS", "DUŻE.ZQS")
cases.append({
    "name": "a zip",
    "files": [str(archive)],
    "said": "Zdekodowano 3 z 3 logów",
    "rows": [["a.zqs", "Plik zdekodowany prawidłowo: a.txt"],
             ["dzień 2/zażółć gęślą.zqs", "Plik zdekodowany prawidłowo: zażółć gęślą.txt"],
             ["DUŻE.ZQS", "Plik zdekodowany prawidłowo: DUŻE.txt"]],
    "texts": {"a.txt": str(texts / "a.txt"), "zażółć gęślą.txt": str(texts / "zażółć gęślą.txt"),
              "DUŻE.txt": str(texts / "DUŻE.txt")},
})
# Two zips at once: each member is read from its own archive. The second
# holds its log after other bytes, so that no offset of the first fits it.
second = folder / "drugi.zip"
with zipfile.ZipFile(second, "w", zipfile.ZIP_STORED) as z:
    z.writestr("wypełnienie.bin", bytes(5000))
    z.write(logs / "log.zqs.txt", "b.zqs")
cases.append({
    "name": "two zips",
    "files": [str(archive), str(second)],
    "said": "Zdekodowano 4 z 4 logów",
    "rows": [*cases[-1]["rows"], ["b.zqs", "Plik zdekodowany prawidłowo: b.txt"]],
    "texts": {**cases[-1]["texts"], "b.txt": expect_text(logs / "log.zqs.txt", "b.txt")},
})
# Zips inside a zip, as the programs open them: a folder named as each for
# its texts, three levels at most.


def zipped(members):
    packed = io.BytesIO()
    with zipfile.ZipFile(packed, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            z.writestr(name, data)
    return packed.getvalue()


log = (logs / "a.zqs").read_bytes()
nested = folder / "zip_w_zipie.zip"
nested.write_bytes(zipped([
    ("a.zqs", log),
    ("wewn.zip", zipped([("b.zqs", log), ("c/c.zqs", log)])),
    ("poziom2.zip", zipped([("głęboki.zip", zipped([("d.zqs", log)]))])),
    ("za_głęboko.zip", zipped([("x.zip", zipped([("y.zip", zipped([("e.zqs", log)]))]))])),
]))
too_deep = "za_głęboko.zip: x.zip: y.zip"
cases.append({
    "name": "zips in a zip",
    "files": [str(nested)],
    "said": "Zdekodowano 4 z 5 logów",
    "rows": [[too_deep, cli_said(nested).split(f"{too_deep}: ", 1)[1]],
             ["a.zqs", "Plik zdekodowany prawidłowo: a.txt"],
             ["wewn.zip: b.zqs", "Plik zdekodowany prawidłowo: b.txt"],
             ["wewn.zip: c/c.zqs", "Plik zdekodowany prawidłowo: c.txt"],
             ["poziom2.zip: głęboki.zip: d.zqs", "Plik zdekodowany prawidłowo: d.txt"]],
    "texts": {name: str(texts / "a.txt") for name in ["a.txt", "b.txt", "c.txt", "d.txt"]},
})
(folder / "cases.json").write_text(json.dumps(cases, ensure_ascii=False, indent=1), encoding="utf-8")

# The memory check's logs: a first log brings the page's code to its
# working state (compiled, buffers made), a cost paid once whatever the size
# of the logs; the page then grows by no more than 64 MiB over a 256 MiB log.
big_text = folder / "big.txt"
with big_text.open("w", encoding="utf-8") as out:
    for n in range((142 << 20) // 48):
        out.write("Wiersz logu: zażółć gęślą jaźń, numer %08d\r\n" % n)
subprocess.run([cli, "--encode", str(big_text), str(folder / "big.zqs")], check=True)
big_text.unlink()
encode(folder / "first.zqs", "Wiersz logu: zażółć gęślą jaźń\r\n" * 200000)
(folder / "memory.json").write_text(json.dumps({"first": str(folder / "first.zqs"), "big": str(folder / "big.zqs")}))
