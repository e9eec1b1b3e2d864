#!/usr/bin/env python3
"""Writes the seed corpus: valid blocks of several shapes, built from the block layout."""
import copy
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tessolin", "tests", "data"))
import make_blocks as mb  # noqa: E402


def no_channels():
    ds = mb.small_set()
    ds["channels"] = 0
    ds["zero"] = []
    for key in ("rnull", "rb", "nref", "atherm", "btherm", "ctherm", "dtherm", "cj"):
        ds[key] = []
    ds["records"] = [[{"magn": [], "sigma": [], "re": 1.0, "im": 2.0, "sg": 3.0}]]
    return ds


def order_zero_root():
    ds = copy.deepcopy(mb.full_set())
    ds["descr"] = 0x00000002
    ds["lin"] = [{"level": mb.fixed(0.2 * p), "coeff": [mb.fixed(0.3 + 0.1 * p), 0, 0], "sigma": 0.0}
                 for p in range(5)]
    return ds


def many_points():
    ds = copy.deepcopy(mb.full_set())
    ds["channels"] = 2
    for key in ("rnull", "rb", "nref", "atherm", "btherm", "ctherm", "dtherm", "cj", "zero"):
        ds[key] = ds[key][:2]
    ds["freqs"] = [1e8 * (f + 1) for f in range(12)]
    ds["levels"] = [-20 + 10 * l for l in range(4)]
    ds["records"] = [[{"magn": [mb.fixed(0.9 + 0.01 * f), mb.fixed(1.1 - 0.01 * l)], "sigma": [0.1, 0.2],
                       "re": 0.01 * f, "im": 0.02 * l, "sg": 0.001} for l in range(4)] for f in range(12)]
    ds["spara"] = [dict(p, freq=1e9 * (i + 1)) for i, p in enumerate(ds["spara"] * 3)]
    return ds


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(__file__) or ".", "corpus")
    os.makedirs(out, exist_ok=True)
    seeds = {
        "full_rev2": mb.build(mb.full_set(), b"2"),
        "full_rev1": mb.build(mb.full_set(), b"1"),
        "full_rev0": mb.build(mb.full_set(), b"0"),
        "small_rev2": mb.build(mb.small_set(), b"2"),
        "no_channels": mb.build(no_channels(), b"2"),
        "order0_root": mb.build(order_zero_root(), b"2"),
        "many_points": mb.build(many_points(), b"2"),
        "header_only": mb.build(mb.small_set(), b"2")[:176],
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
