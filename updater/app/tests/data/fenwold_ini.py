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


def combo_history(current: bytes = b"default entry", entries=()) -> bytes:
    """A history combo: the current text, the entry count, the entries newest first."""
    return archive_text(current) + struct.pack("<i", len(entries)) + b"".join(archive_text(e) for e in entries)


def pane_layout() -> bytes:
    """A layout never shown: two placements (44 bytes) and two rectangles (16 bytes), all zero."""
    return bytes(44 + 44 + 16 + 16)


def output_window() -> bytes:
    """The binary view's settings: 16 bytes a line, its layout, then its panel: pale yellow
    background, red text, font width 0 and height -11 (8 points at 96 dots an inch, rounded),
    and the font record of Courier New in that size, weight 400, character set 255."""
    height = -round(8 * 96 / 72)
    log_font = struct.pack("<iiiii8B", height, 0, 0, 0, 400, 0, 0, 0, 255, 0, 0, 0, 0) + b"Courier New".ljust(32, b"\0")
    assert len(log_font) == 60
    return struct.pack("<I", 16) + pane_layout() + struct.pack("<IIii", 0xE1FFFF, 0x0000FF, 0, height) + log_font


def file_combo() -> bytes:
    """A file combo never opened: an empty history, then its binary view's settings."""
    return combo_history() + output_window()


def calibration_dialog() -> bytes:
    """Two 8-byte masks as four words, read file, write file, layout, output window, descriptor file."""
    return struct.pack("<IIII", 0, 0, 0, 0) + file_combo() + file_combo() + pane_layout() + output_window() + file_combo()


def sparameter_dialog() -> bytes:
    """Correction default (int), upper and lower limit (floats), then both file combos, the
    layout and the output window settings."""
    return struct.pack("<iff", 0, 0.0, 0.0) + file_combo() + file_combo() + pane_layout() + output_window()


def settings(help_file: bytes = b"Fenwold.hlp") -> bytes:
    data = struct.pack("<I", 92) + archive_text(help_file)
    data += b""  # terminal
    data += calibration_dialog()
    data += b""  # power viewer
    data += b""  # USB debug window
    data += b""  # firmware update dialog
    data += sparameter_dialog()
    return data


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "Fenwold.ini"
    with open(out, "wb") as f:
        f.write(settings())
