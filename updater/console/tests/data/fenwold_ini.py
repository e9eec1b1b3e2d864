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


def panel(points: int, back: int = 0xE1FFFF, text: int = 0x0000FF) -> bytes:
    """A panel element set up on a control without a font of its own: pale yellow back, red
    text unless told, Courier New of the given size (height -(points * 100 / 72)), weight 400,
    character set 255."""
    height = -mul_div(points, 100, 72)
    log_font = struct.pack("<iiiii", height, 0, 0, 0, 400)
    log_font += bytes([0, 0, 0, 255, 0, 0, 0, 0])
    log_font += b"Courier New".ljust(32, b"\0")
    assert len(log_font) == 60
    return struct.pack("<IIii", back, text, 0, height) + log_font


def binary_view() -> bytes:
    """The binary view window of a file combo: 16 bytes per line, its layout, its panel (8 points)."""
    return struct.pack("<I", 16) + layout() + panel(8)


def terminal() -> bytes:
    """The input text and the output, the seven options (auto scroll, auto delete, hex mode, LF
    at EOT, protocol mode, delete on start, send as hex), the output byte limit (200000, no
    limit set), the input panel (defaults) and the output panel (light blue back, blue text,
    10 points), the layout, the command-file combo, then the post-filter (polarity, match mode,
    filter text, open on startup, layout), the response time (limit 200 ms, open on startup,
    trigger, layout) and the loop controls (open on startup, delay 1000 ms, layout)."""
    data = archive_text(b"*idn?\r\n") + archive_text(b"initialized\r\n")
    data += struct.pack("<7i", 1, 0, 0, 0, 0, 1, 0)
    data += struct.pack("<ii", 200000, 1)
    data += panel(10) + panel(10, back=0xFFF4DF, text=0xFF0000)
    data += layout() + history() + binary_view()
    data += struct.pack("<ii", 0, 0) + archive_text(b"") + struct.pack("<i", 0) + layout()
    data += struct.pack("<iii", 200, 0, 0) + layout()
    data += struct.pack("<ii", 0, 1000) + layout()
    return data


def firmware_update() -> bytes:
    """The file combo (history, then its binary view), the layout, the state panel (10 points)."""
    return history() + binary_view() + layout() + panel(10)


def file_combo() -> bytes:
    """A file combo never opened: its history with the combo's own "default entry" as current
    text and no entries, then its binary view."""
    return history(b"default entry") + binary_view()


def calibration_dialog() -> bytes:
    """Two 8-byte masks as four words, read file, write file, layout, output window settings,
    target descriptor file."""
    return struct.pack("<IIII", 0, 0, 0, 0) + file_combo() + file_combo() + layout() + binary_view() + file_combo()


def sparameter_dialog() -> bytes:
    """Correction default (int), upper and lower limit (floats), both file combos, the layout
    and the output window settings."""
    return struct.pack("<iff", 0, 0.0, 0.0) + file_combo() + file_combo() + layout() + binary_view()


def debug_window() -> bytes:
    """The log panel (white back, text 0x808000, 8 points), then the layout."""
    return panel(8, back=0xFFFFFF, text=0x808000) + layout()


def power_viewer() -> bytes:
    """The reading (frequency 50 MHz, aperture 0.02 s, offset 0 dB as doubles; unit mode W;
    reference 1.0 and last value 0.0 as doubles; resolution index 4), the simulation (active,
    jitter and open-on-startup off; the jitter, value-1 and value-2 texts; interval 200 ms; in
    dBm off; its layout), the ten display colours (result back and text, unit back and text,
    edits back and text, buttons back and text, status back and text), the refresh period
    (200 ms), then the error queue's and the status window's layout and panel (10 points)."""
    data = struct.pack("<dddIddI", 50e6, 0.02, 0.0, 0, 1.0, 0.0, 4)
    data += struct.pack("<III", 0, 0, 0) + archive_text(b"0.1") + archive_text(b"2.0") + archive_text(b"3.0")
    data += struct.pack("<II", 200, 0) + layout()
    data += struct.pack("<10I", 0x000000, 0x00FF00, 0x000000, 0x00FF00, 0xFFFFFF, 0x000000,
                        0xC0C0C0, 0x000000, 0x000000, 0x00FFFF)
    data += struct.pack("<I", 200)
    data += layout() + panel(10) + layout() + panel(10)
    return data


def settings(help_file: bytes = b"Fenwold.hlp") -> bytes:
    data = struct.pack("<I", 92) + archive_text(help_file)
    data += terminal()  # terminal
    data += calibration_dialog()
    data += power_viewer()
    data += debug_window()
    data += firmware_update()  # firmware update dialog
    data += sparameter_dialog()
    return data


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "Fenwold.ini"
    if out.startswith("-"):  # an option such as --help is no file name
        sys.exit("usage: fenwold_ini.py [output file, default Fenwold.ini]")
    with open(out, "wb") as f:
        f.write(settings())
