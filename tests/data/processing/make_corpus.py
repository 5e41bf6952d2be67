#!/usr/bin/env python3
"""Writes the engine's corpus: logs mixing well-formed records with every
kind of near miss, so that tags fall across every read boundary."""
import random
from pathlib import Path

calls = ["UA9XYZ", "R0AAA", "UA2SIX", "UA1ONE", "UA9XYA", "DL1ABC", "ua9xyz"]
pieces = [
    "<CALL:{n}>{c} ", "<CALL:{n}>{c}", "<call:{n}>{c}\r\n", "<CALL:{n}:S>{c} ",
    "<CALL:00{n}>{c} ", "<<CALL:{n}>{c} ", "<CALL:{m}>{c} ", "<CALL: {n}>{c} ",
    "<CALL:{n}:>{c} ", "<CALL:>{c} ", "<CAL", "<CALL:", "<CALL:{n}", "<STATE:2>XY ",
    "<state:2>xy", "<STA", "<BAND:3>20M ", "<MODE:2>CW", "<EOR>\r\n", "<EOR>", "\r\n",
    "\n", " ", "\t", "<", ">", "<EOH>\r\n", "\x00\xff\x1a", "<CNTY:5>XY-12 ",
]

def log(rng, length):
    out = []
    while sum(map(len, out)) < length:
        p = rng.choice(pieces)
        c = rng.choice(calls)
        out.append(p.format(n=len(c), m=len(c) + rng.choice([-1, 1]), c=c))
    return "".join(out)

def main():
    here = Path(__file__).parent / "corpus"
    here.mkdir(exist_ok=True)
    rng = random.Random(20261216)
    for i, length in enumerate([300, 5000, 20000]):
        (here / f"mixed{i}.adi").write_bytes(log(rng, length).encode("latin-1"))
    records = []
    for i in range(400):
        c = rng.choice(calls)
        records.append(f"<QSO_DATE:8>2026{i % 12 + 1:02d}01 <TIME_ON:4>1200 <CALL:{len(c)}>{c} "
                       f"<BAND:3>20M <MODE:3>SSB <EOR>\r\n")
    (here / "records.adi").write_bytes("".join(records).encode("latin-1"))
    (here / "oneline.adi").write_bytes("".join(r.strip() + " " for r in records).encode("latin-1"))

main()
