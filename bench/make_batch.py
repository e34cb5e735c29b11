#!/usr/bin/env python3
"""Writes the payloads of the batch benchmark into FOLDER as UTF-8 files
0000.txt, 0001.txt, ...: COUNT texts of log-like Polish text whose sizes (as
Windows-1250 counts them) spread from 1 KiB to 256 KiB, most of them small,
adding up to TOTAL bytes; and all of them one after another in all.txt, the
payload of the one log they are compared with.
    make_batch.py FOLDER COUNT TOTAL"""
import os
import random
import subprocess
import sys

LOWEST, HIGHEST = 1 << 10, 256 << 10


def sizes(count, total, rng):
    # Cubes of uniform numbers: many small logs, a few large ones.
    raw = [LOWEST + (HIGHEST - LOWEST) * rng.random() ** 3 for _ in range(count)]
    scale = total / sum(raw)
    result = [min(HIGHEST, max(LOWEST, int(size * scale))) for size in raw]
    result[0] += total - sum(result)
    return result


def main():
    folder, count, total = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    here = os.path.dirname(os.path.abspath(__file__))
    text = subprocess.run([sys.executable, os.path.join(here, "make_text.py"), str(total)],
                          check=True, stdout=subprocess.PIPE).stdout.decode("utf-8")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "all.txt"), "w", encoding="utf-8", newline="") as whole:
        whole.write(text)
    start = 0
    for number, size in enumerate(sizes(count, total, random.Random(2027))):
        with open(os.path.join(folder, f"{number:04d}.txt"), "w", encoding="utf-8", newline="") as part:
            part.write(text[start:start + size])
        start += size


if __name__ == "__main__":
    main()
