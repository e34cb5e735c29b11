#!/usr/bin/env python3
"""Writes SIZE bytes of log-like Polish text (as Windows-1250 counts them)
to standard output in UTF-8: the payload of the benchmark logs."""
import random
import sys

MESSAGES = [
    "Serwer Vorn uruchomiony (wersja 4.2.7)",
    "Połączono z bazą danych „magazyn” na hoście db-01",
    "Kolejka przesyłek: {n} zadań oczekuje dłużej niż 5 minut",
    "Użytkownik Łukasz Żółkiewski zalogował się z 10.0.4.{n}",
    "Nie udało się wysłać paczki nr 77-{n}: przekroczono czas oczekiwania (30 s)",
    "Ponowna próba wysyłki paczki nr 77-{n} – powodzenie",
    "Raport dzienny: {n} przesyłek, wartość 48 215,60 €",
    "Mało miejsca na dysku D: – wolne {n} MB",
    "Zażółć gęślą jaźń – test znaków: ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ",
]
LEVELS = ["INFO ", "INFO ", "INFO ", "WARN ", "ERROR"]


def main():
    size = int(sys.argv[1])
    rng = random.Random(2026)
    out = sys.stdout.buffer
    written = 0
    chunk = []
    second = 0
    while written < size:
        second += rng.randint(0, 3)
        line = "2026-12-01 {:02d}:{:02d}:{:02d} [{}] {}\r\n".format(
            8 + second // 3600 % 16, second // 60 % 60, second % 60,
            rng.choice(LEVELS), rng.choice(MESSAGES).format(n=rng.randint(1, 9999)))
        encoded = line.encode("cp1250")
        if written + len(encoded) > size:
            line = encoded[: size - written].decode("cp1250")
            encoded = line.encode("cp1250")
        chunk.append(line)
        written += len(encoded)
        if len(chunk) >= 10000:
            out.write("".join(chunk).encode("utf-8"))
            chunk = []
    out.write("".join(chunk).encode("utf-8"))


if __name__ == "__main__":
    main()
