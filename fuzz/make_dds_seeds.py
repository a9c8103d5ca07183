#!/usr/bin/env python3
"""Writes the seeds of dds_fuzz for the formats read by conversion and for the DX10 header into
fuzz/corpus/dds/. The older seeds in that folder are left as they are.
"""
import struct

from seed_files import write_corpus

RGB, ALPHA, ALPHA_ONLY, FOURCC, LUMINANCE = 0x40, 0x1, 0x2, 0x4, 0x20000


def header(width, height, levels, pixel_format, caps2=0):
    """The 128-byte header: magic, sizes, mip count, pixel format {flags, fourcc, bits, r, g, b, a}."""
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | (0x20000 if levels > 1 else 0)
    out = b"DDS " + struct.pack("<7I", 124, flags, height, width, 0, 0, levels)
    out += b"\0" * 44 + struct.pack("<I", 32) + struct.pack("<I4sI4I", *pixel_format)
    out += struct.pack("<5I", 0x1000, caps2, 0, 0, 0)
    assert len(out) == 128
    return out


def legacy(width, height, levels, pixel_format, bytes_per_pixel):
    """A file of that format holding a numbered byte pattern for every level."""
    data = b""
    for level in range(levels):
        w, h = max(1, width >> level), max(1, height >> level)
        data += bytes((i * 7 + level * 31) & 0xFF for i in range(w * h * bytes_per_pixel))
    fourcc = pixel_format[1] if isinstance(pixel_format[1], bytes) else struct.pack("<I", pixel_format[1])
    return header(width, height, levels, (pixel_format[0], fourcc) + tuple(pixel_format[2:])) + data


def dx10(width, height, levels, dxgi, block_bytes, dimension=3, misc=0, array_size=1, faces=1, cut=0):
    """A DX10 file of BC blocks (block_bytes each) or of 4-byte pixels (block_bytes 0)."""
    data = b""
    for _ in range(faces):
        for level in range(levels):
            w, h = max(1, width >> level), max(1, height >> level)
            size = ((w + 3) // 4) * ((h + 3) // 4) * block_bytes if block_bytes else w * h * 4
            data += bytes((i * 13 + level) & 0xFF for i in range(size))
    ext = struct.pack("<5I", dxgi, dimension, misc, array_size, 0)
    out = header(width, height, levels, (FOURCC, b"DX10", 0, 0, 0, 0, 0)) + ext + data
    return out[: len(out) - cut]


SEEDS = {
    "r8g8b8-4x4-3mips": legacy(4, 4, 3, (RGB, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0), 3),
    "r8g8b8-by-number-3x2": legacy(3, 2, 1, (FOURCC, 20, 0, 0, 0, 0, 0), 3),
    "l8-4x2-mips": legacy(4, 2, 3, (LUMINANCE, 0, 8, 0xFF, 0, 0, 0), 1),
    "a8l8-2x2": legacy(2, 2, 1, (LUMINANCE | ALPHA, 0, 16, 0xFF, 0, 0, 0xFF00), 2),
    "a8-2x2": legacy(2, 2, 1, (ALPHA_ONLY, 0, 8, 0, 0, 0, 0xFF), 1),
    "x4r4g4b4-2x2-mips": legacy(2, 2, 2, (RGB, 0, 16, 0xF00, 0xF0, 0xF, 0), 2),
    "a8b8g8r8-2x2-mips": legacy(2, 2, 2, (RGB | ALPHA, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 4),
    "x8b8g8r8-2x1": legacy(2, 1, 1, (RGB, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0), 4),
    "r8g8b8-truncated": legacy(4, 4, 3, (RGB, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0), 3)[:-1],
    "dx10-bc1-8x8-4mips": dx10(8, 8, 4, 71, 8),
    "dx10-bc2-srgb-4x4": dx10(4, 4, 1, 75, 16),
    "dx10-bc3-5x3-mips": dx10(5, 3, 3, 77, 16),
    "dx10-rgba-2x2": dx10(2, 2, 1, 28, 0),
    "dx10-cube-bc1-4": dx10(4, 4, 1, 71, 8, misc=4, faces=6),
    "dx10-array": dx10(4, 4, 1, 71, 8, array_size=2),
    "dx10-truncated": dx10(8, 8, 4, 78, 16, cut=1),
}

if __name__ == "__main__":
    write_corpus("dds", SEEDS)
