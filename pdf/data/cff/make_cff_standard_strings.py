#!/usr/bin/python3
"""Writes cff-standard-strings.txt: the 391 CFF standard strings (Adobe
Technical Note 5176, Appendix A), one per line in SID order. Taken from
fontTools' cffLib (Debian python3-fonttools 4.38.0-1), which restates the
table; checked against StandardEncoding below."""
import json
import pathlib

from fontTools import cffLib

HERE = pathlib.Path(__file__).parent
strings = list(cffLib.cffStandardStrings)
assert len(strings) == 391
standard = json.loads((HERE.parent / "encodings/simple-encodings.json").read_text())["StandardEncoding"]
# SIDs 1-149 are StandardEncoding's glyphs in code order.
assert strings[1:150] == [name for name in standard if name], "standard strings disagree with StandardEncoding"
lines = strings
(HERE / "cff-standard-strings.txt").write_text("\n".join(lines) + "\n")
