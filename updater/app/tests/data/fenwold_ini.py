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


def history(current: bytes = b"", entries=()) -> bytes:
    """A history combo: its current text, the entry count, the entries newest first."""
    data = archive_text(current) + struct.pack("<i", len(entries))
    for entry in entries:
        data += archive_text(entry)
    return data


def layout() -> bytes:
    """A pane layout as constructed: two window placements (44 bytes) whose length field is 0
    while none is known, then the client rectangle and the last client rectangle."""
    return bytes(44) + bytes(44) + bytes(16) + bytes(16)


def mul_div(a: int, b: int, c: int) -> int:
    """MulDiv: a * b / c rounded half away from zero."""
    q, r = divmod(abs(a * b), abs(c))
    if 2 * r >= abs(c):
        q += 1
    return q if (a * b >= 0) == (c > 0) else -q


def panel(points: int) -> bytes:
    """A panel element set up on a control without a font of its own: pale yellow back, red
    text, Courier New of the given size (height -(points * 100 / 72)), weight 400, character
    set 255."""
    height = -mul_div(points, 100, 72)
    log_font = struct.pack("<iiiii", height, 0, 0, 0, 400)
    log_font += bytes([0, 0, 0, 255, 0, 0, 0, 0])
    log_font += b"Courier New".ljust(32, b"\0")
    assert len(log_font) == 60
    return struct.pack("<IIii", 0xE1FFFF, 0x0000FF, 0, height) + log_font


def binary_view() -> bytes:
    """The binary view window of a file combo: 16 bytes per line, its layout, its panel (8 points)."""
    return struct.pack("<I", 16) + layout() + panel(8)


def firmware_update() -> bytes:
    """The file combo (history, then its binary view), the layout, the state panel (10 points)."""
    return history() + binary_view() + layout() + panel(10)


def settings(help_file: bytes = b"Fenwold.hlp") -> bytes:
    data = struct.pack("<I", 92) + archive_text(help_file)
    data += b""  # terminal
    data += b""  # calibration dialog
    data += b""  # power viewer
    data += b""  # USB debug window
    data += firmware_update()  # firmware update dialog
    data += b""  # S-parameter update dialog
    return data


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "Fenwold.ini"
    with open(out, "wb") as f:
        f.write(settings())
