#!/usr/bin/env python3
"""Writes Fenwold.ini, the settings file of a console with default settings, from the file's
layout: the version word, the help-file path, then each child's state in the file's order.
The children not built yet write nothing; each one adds its fields here."""
import struct
import sys


def archive_text(text: bytes) -> bytes:
    if len(text) < 0xFF:
        return bytes([len(text)]) + text
    if len(text) < 0xFFFE:
        return b"\xff" + struct.pack("<H", len(text)) + text
    return b"\xff\xff\xff" + struct.pack("<I", len(text)) + text


def settings(help_file: bytes = b"Fenwold.hlp") -> bytes:
    data = struct.pack("<I", 92) + archive_text(help_file)
    data += b""  # terminal
    data += b""  # calibration dialog
    data += b""  # power viewer
    data += b""  # USB debug window
    data += b""  # firmware update dialog
    data += b""  # S-parameter update dialog
    return data


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "Fenwold.ini"
    with open(out, "wb") as f:
        f.write(settings())
