#!/usr/bin/env bash
# Seeds of the brotli_decode fuzz target: small streams made by Debian's
# brotli tool at several qualities and windows.
set -euo pipefail
cd "$(dirname "$0")"
text="The quick brown fox jumps over the lazy dog. The dog of the house, the fox of the field."
printf '%s' "$text" | brotli -c -q 11 -w 16 > text-q11.br
printf '%s' "$text" | brotli -c -q 5 -w 10 > text-q5-w10.br
printf '%s' "$text$text$text" | brotli -c -q 1 -w 22 > text-q1.br
head -c 300 /dev/zero | brotli -c -q 0 > zeros-q0.br
printf '' | brotli -c > empty.br
