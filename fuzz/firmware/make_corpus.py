#!/usr/bin/env python3
"""Writes the seed corpus of the firmware fuzz target from the firmware file layout.

Each input: answer limit byte, 8-byte masks answer, three 10-byte hardware texts, then the
file. Run from this folder: ./make_corpus.py
"""
import os
import struct


def header(flags=0, length=236, magic=b"fuhdr_01", mode=0, texts=None, masks=(0, 0), ids=(0x2A5C, 0x0101)):
    h = bytearray(236)
    h[0:8] = magic
    struct.pack_into("<hH", h, 8, length, flags)
    struct.pack_into("<II", h, 12, 0x11223344, 0x55667788)
    struct.pack_into("<HH", h, 20, *ids)
    for offset, text in (texts or {}).items():
        h[offset:offset + len(text)] = text
    struct.pack_into("<III", h, 224, masks[0], masks[1], mode)
    return bytes(h)


def device(limit=0, permission=3, refuse=0, version=b"1.04", variant=b"W83", subvariant=b"A"):
    pad = lambda t: t.ljust(10, b"\0")[:10]
    return bytes([limit]) + struct.pack("<II", permission, refuse) + pad(version) + pad(variant) + pad(subvariant)


full_texts = {24: b"M" * 60, 84: b"P" * 60}
for offset in range(144, 224, 10):
    full_texts[offset] = b"9" * 10  # every range limit fills its field: no terminator

seeds = {
    "flags_zero": device() + header() + b"IMAGE",
    "all_checks_pass": device() + header(0x3FFF, texts={24: b"Tavrek (simulated sensor)", 84: b"QPX-W83",
                                                         144: b"100000", 154: b"100099", 164: b"1.00",
                                                         174: b"1.04", 184: b"W83", 194: b"W83", 204: b"A",
                                                         214: b"A"}, masks=(1, 0xFFFFFFFF)) + b"IMAGE",
    "full_width_fields": device(version=b"0123456789") + header(0x3FFF, texts=full_texts) + b"IMAGE",
    "short_file": device() + header()[:100],
    "bad_magic": device() + header(magic=b"fuhdr_02") + b"IMAGE",
    "negative_length": device() + header(length=-2) + b"IMAGE",
    "length_past_end": device() + header(length=300) + b"IMAGE",
    "short_answers": device(limit=3) + header(0x0FC0, texts={164: b"1.", 174: b"1.1"}) + b"",
    "masks_rejected": device(permission=4, refuse=1) + header(0x3000, masks=(5, 0)) + b"X",
    "mode_no_erase": device() + header(mode=2) + b"IMAGE",
}
os.makedirs("corpus", exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join("corpus", name), "wb") as f:
        f.write(data)
