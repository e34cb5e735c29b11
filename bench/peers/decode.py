#!/usr/bin/env python3
"""A protected log decoded in Python, as a user might without LogiVorn:
pycryptodome's ARC4 and hashlib.   decode.py LOG.zqs OUT.txt"""
import hashlib
import sys

from Cryptodome.Cipher import ARC4


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, "rb") as log:
        line = log.readline().rstrip(b"\r\n")
    key = hashlib.sha1(b"rxkB7Przesylanie").digest()[:16]
    text = ARC4.new(key).decrypt(bytes.fromhex(line.decode("ascii")))
    payload = text
    if text[32:37] == b"<md5>":
        payload = text[37:]
        if hashlib.md5(payload).hexdigest().upper().encode() != text[:32]:
            sys.exit("Wykryto błąd integralności")
    with open(target, "wb") as out:
        out.write(b"\xef\xbb\xbf" + payload.decode("cp1250").encode("utf-8"))


if __name__ == "__main__":
    main()
