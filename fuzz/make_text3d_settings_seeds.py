#!/usr/bin/env python3
"""Writes the seed corpus of text3d_settings_fuzz into fuzz/corpus/text3d_settings/.

Each seed is the 376-byte settings record of a 3D text object: text[256], deviation, extrusion,
font height, font name[100], weight, italic.
"""
import struct

from seed_files import write_corpus


def record(text, deviation=0.01, extrusion=0.5, height=12, font="DejaVu Sans", weight=400, italic=0):
    t = text[:256] + bytes(256 - len(text[:256]))
    f = font.encode()[:100]
    return t + struct.pack("<ffi", deviation, extrusion, height) + f + bytes(100 - len(f)) + struct.pack("<ii", weight, italic)


SEEDS = {
    "default": record(b"Your 3D Text Here", font="Webdings"),
    "hi": record(b"Hi"),
    "empty": record(b""),
    "windows-1252": record(b"\x80\x81\x8a\x9f\xe9 O"),
    "nan-numbers": record(b"Ob", float("nan"), float("inf"), -5, "DejaVu Sans", 900, 1),
    "coarse-negative": record(b"8&@", 5.0, -1.0, 0, "NoSuchFont", -3, 7),
    "fine": record(b"S", 1e-9, 0.0),
    "unterminated": b"A" * 256 + struct.pack("<ffi", 0.01, 0.5, 12) + b"B" * 100 + struct.pack("<ii", 400, 0),
    "short": record(b"x")[:375],
}

if __name__ == "__main__":
    write_corpus("text3d_settings", SEEDS)
