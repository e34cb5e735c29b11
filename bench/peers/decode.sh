#!/bin/sh
# A protected log decoded with stock tools, as a user might without
# LogiVorn: xxd, OpenSSL's RC4, md5sum and iconv.
#   decode.sh LOG.zqs OUT.txt
set -eu
key=0920643671B2D3C0F53CB34CE0C4C311   # first 16 bytes of SHA-1("rxkB7Przesylanie")
in=$1
out=$2
plain=$(mktemp)
trap 'rm -f "$plain"' EXIT
head -n 1 "$in" | tr -d '\r\n' | xxd -r -p |
  openssl enc -d -rc4 -K "$key" -provider legacy -provider default >"$plain"
stored=$(head -c 32 "$plain")
actual=$(tail -c +38 "$plain" | md5sum | cut -c 1-32 | tr a-f A-F)
if [ "$(head -c 37 "$plain" | tail -c 5)" = "<md5>" ] && [ "$stored" != "$actual" ]; then
  echo "Wykryto błąd integralności" >&2
  exit 1
fi
{ printf '\357\273\277'; tail -c +38 "$plain" | iconv -f WINDOWS-1250 -t UTF-8; } >"$out"
