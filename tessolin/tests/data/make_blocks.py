#!/usr/bin/env python3
"""Builds the reference calibration blocks of the tests straight from the block layout.

Kept independent of the library: every byte here follows the documented format, so the tests
can compare the library's output against these files. Run it from this folder to regenerate.
"""
import struct

SIGNATURE = b"TVR_CALIB_DATA"


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def i32(v):
    return struct.pack("<i", v)


def f32(v):
    return struct.pack("<f", v)


def fixed(x):
    # value * 2^30 + 0.5, truncated toward zero
    return int(x * (1 << 30) + 0.5)


def build(ds, revision=b"2"):
    """ds: dict with the data set; returns the block bytes."""
    ch = ds["channels"]
    header = {}
    body = bytearray()
    pos = 176

    def put(name, data):
        nonlocal pos
        header[name] = pos
        body.extend(data)
        pos += len(data)

    put("name", ds["name"] + b"\0")
    put("stock", ds["stock"] + b"\0")
    put("serial", ds["serial"] + b"\0")
    for i in range(6):
        put("date%d" % i, ds["dates"][i] + b"\0")
    for i in range(6):
        put("lab%d" % i, ds["labs"][i] + b"\0")
    for i in range(6):
        put("eng%d" % i, ds["engs"][i] + b"\0")
    if revision == b"0":
        header["mnemonic"] = 0
    else:
        put("mnemonic", ds["mnemonic"] + b"\0")
    pad = (-pos) % 4
    body.extend(b"\0" * pad)
    pos += pad

    num = bytearray()
    for c in range(ch):
        num += i32(ds["zero"][c][0]) + i32(ds["zero"][c][1])
    num += i32(ds["dither"])
    for v in ds["scalars"]:  # ref temp, ref freq, min, max, min padded, max padded
        num += f32(v)
    for key in ("rnull", "rb", "nref", "atherm", "btherm"):
        for c in range(ch):
            num += f32(ds[key][c])
    num += u32(ds["descr"]) + u32(ds["corrdef"])
    if revision == b"2":
        for key in ("ctherm", "dtherm", "cj"):
            for c in range(ch):
                num += f32(ds[key][c])
    put("numeric", bytes(num))

    put("freq", b"".join(f32(f) for f in ds["freqs"]))
    lev = b"".join(i32(l) for l in ds["levels"])
    if ds["levels"]:
        put("level", lev)
    else:
        header["level"] = 0
    rec = bytearray()
    for f in range(len(ds["freqs"])):
        for l in range(max(len(ds["levels"]), 1)):
            r = ds["records"][f][l]
            for c in range(ch):
                rec += i32(r["magn"][c]) + f32(r["sigma"][c])
            rec += f32(r["re"]) + f32(r["im"]) + f32(r["sg"])
    put("records", bytes(rec))
    header["tabA"] = header["tabB"] = header["tabC"] = 0
    order = (ds["descr"] >> 8) & 0xFF
    lin = bytearray()
    for p in ds["lin"]:
        lin += i32(p["level"])
        for i in range(order + 1):
            lin += i32(p["coeff"][i])
        lin += f32(p["sigma"])
    if ds["lin"]:
        put("lin", bytes(lin))
    else:
        header["lin"] = 0
    sp = bytearray()
    for p in ds["spara"]:
        sp += f32(p["freq"])
        for k in range(4):
            sp += f32(p["re"][k]) + f32(p["im"][k]) + f32(p["sg"][k])
    put("spara", bytes(sp))
    checksum_offset = pos

    words = [header["name"], header["stock"], header["serial"]]
    words += [header["date%d" % i] for i in range(6)]
    words += [header["lab%d" % i] for i in range(6)]
    words += [header["eng%d" % i] for i in range(6)]
    words += [header[k] for k in ("numeric", "freq", "level", "records", "tabA", "tabB", "tabC", "lin", "spara")]
    words += [checksum_offset]
    words += [len(ds["freqs"]), len(ds["levels"]), 0, 0, len(ds["lin"]), len(ds["spara"]), ch]
    words += [header["mnemonic"]]
    assert len(words) == 39
    head = SIGNATURE + b"2" + revision + u32(checksum_offset + 8) + b"".join(u32(w) for w in words)
    assert len(head) == 176
    block = head + bytes(body)
    assert len(block) == checksum_offset
    s = sum(block) & 0xFFFFFFFF
    return block + u32(s) + u32(~s)


def full_set():
    ch = 3
    freqs = [1e9, 2e9]
    levels = [-1000, 0, 1000]
    return {
        "channels": ch,
        "name": b"QPX-18S",
        "stock": b"1419.0012.02",
        "serial": b"101234",
        "dates": [b"2026-01-0%d" % (i + 1) if i < 3 else b"" for i in range(6)],
        "labs": [b"Lab %d" % i if i < 3 else b"" for i in range(6)],
        "engs": [b"Eng %d" % i if i < 3 else b"" for i in range(6)],
        "mnemonic": b"SPD-7",
        "zero": [(100 * c + 1, -(100 * c + 2)) for c in range(ch)],
        "dither": 7,
        "scalars": [296.15, 50e6, 1e-10, 0.1, 5e-11, 0.2],
        "rnull": [1000.0 + c for c in range(ch)],
        "rb": [10.0 + c for c in range(ch)],
        "nref": [1.05 + 0.01 * c for c in range(ch)],
        "atherm": [0.001 * (c + 1) for c in range(ch)],
        "btherm": [-0.002 * (c + 1) for c in range(ch)],
        "ctherm": [0.5 + c for c in range(ch)],
        "dtherm": [0.25 * (c + 1) for c in range(ch)],
        "cj": [1e-12 * (c + 1) for c in range(ch)],
        "descr": 0xAB000201,
        "corrdef": 0xDEADBEEF,
        "freqs": freqs,
        "levels": levels,
        "records": [[{"magn": [0x40000000 + f * 1000 + l * 100 + c for c in range(ch)],
                      "sigma": [0.01 * (c + 1) for c in range(ch)],
                      "re": 0.1 * f, "im": -0.05 * l, "sg": 0.001}
                     for l in range(len(levels))] for f in range(len(freqs))],
        "lin": [{"level": fixed(lv), "coeff": [p * 10, 0x40000000 - p, -5 * p], "sigma": 0.5 * p}
                for p, lv in enumerate([0.1, 0.5, 0.9])],
        "spara": [{"freq": 1e9 * (p + 1), "re": [0.1 * k + p for k in range(4)],
                   "im": [-0.2 * k for k in range(4)], "sg": [0.01] * 4} for p in range(2)],
    }


def small_set():
    return {
        "channels": 1,
        "name": b"A",
        "stock": b"",
        "serial": b"",
        "dates": [b""] * 6,
        "labs": [b""] * 6,
        "engs": [b""] * 6,
        "mnemonic": b"",
        "zero": [(-5, 5)],
        "dither": -1,
        "scalars": [300.0, 1e6, 1e-9, 1.0, 5e-10, 2.0],
        "rnull": [500.0], "rb": [2.0], "nref": [1.0], "atherm": [0.0], "btherm": [0.0],
        "ctherm": [1.5], "dtherm": [2.5], "cj": [3e-13],
        "descr": 0x00000101,
        "corrdef": 0,
        "freqs": [1e9],
        "levels": [],
        "records": [[{"magn": [0x40000000], "sigma": [0.5], "re": 0.25, "im": -0.25, "sg": 0.125}]],
        "lin": [],
        "spara": [{"freq": 2e9, "re": [1.0, 2.0, 3.0, 4.0], "im": [-1.0, -2.0, -3.0, -4.0],
                   "sg": [0.5, 0.25, 0.125, 0.0625]}],
    }


if __name__ == "__main__":
    outputs = {
        "full_rev2.bin": build(full_set(), b"2"),
        "full_rev1.bin": build(full_set(), b"1"),
        "full_rev0.bin": build(full_set(), b"0"),
        "small_rev2.bin": build(small_set(), b"2"),
    }
    for name, data in outputs.items():
        with open(name, "wb") as f:
            f.write(data)
