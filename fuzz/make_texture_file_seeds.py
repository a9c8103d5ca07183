#!/usr/bin/env python3
"""Writes the seeds of texture_file_fuzz for CMYK and damaged JPEG, run-length coded BMP and the
DDS formats read by conversion into fuzz/corpus/texture_file/. The older seeds in that folder are
left as they are; the damaged JPEG seeds are made from its jpg-64x64.
"""
import os
import struct
import zlib

import make_dds_seeds
from seed_files import HERE, write_corpus


def cmyk_jpeg(blocks, adobe):
    """A baseline JPEG, 8 pixels high, of flat 8x8 blocks of four components (C, M, Y, K bytes per
    block) stored as given; `adobe` adds an Adobe segment without colour transform."""
    width = len(blocks) * 8
    out = b"\xff\xd8"
    if adobe:
        out += b"\xff\xee\x00\x0eAdobe\x00\x64\x00\x00\x00\x00\x00"
    out += b"\xff\xdb\x00\x43\x00" + b"\x01" * 64
    out += b"\xff\xc0\x00\x14\x08" + struct.pack(">HH", 8, width) + b"\x04"
    out += b"".join(bytes([c, 0x11, 0]) for c in range(1, 5))
    out += b"\xff\xc4\x00\x1f\x00" + bytes([0, 0, 0, 12] + [0] * 12) + bytes(range(12))  # DC: 4-bit codes
    out += b"\xff\xc4\x00\x14\x10" + bytes([1] + [0] * 15) + b"\x00"  # AC: end of block only
    out += b"\xff\xda\x00\x0e\x04\x01\x00\x02\x00\x03\x00\x04\x00\x00\x3f\x00"
    bits = []
    previous = [0, 0, 0, 0]
    for block in blocks:
        for c in range(4):
            dc = (block[c] - 128) * 8
            diff = dc - previous[c]
            previous[c] = dc
            category = abs(diff).bit_length()
            bits += [(category >> i) & 1 for i in range(3, -1, -1)]
            value = diff if diff >= 0 else diff + (1 << category) - 1
            bits += [(value >> i) & 1 for i in range(category - 1, -1, -1)]
            bits.append(0)  # end of block
    bits += [1] * (-len(bits) % 8)
    for i in range(0, len(bits), 8):
        byte = int("".join(map(str, bits[i:i + 8])), 2)
        out += bytes([byte]) + (b"\x00" if byte == 0xFF else b"")
    return out + b"\xff\xd9"


def rle_bmp(width, height, bits, palette, rle):
    """A BMP of BI_RLE8 (bits 8) or BI_RLE4 (bits 4) pixels after a palette of 0xRRGGBB colours."""
    offset = 54 + 4 * len(palette)
    out = b"BM" + struct.pack("<IHHI", offset + len(rle), 0, 0, offset)
    out += struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 1 if bits == 8 else 2, len(rle), 2835, 2835,
                       len(palette), 0)
    out += b"".join(struct.pack("<I", c) for c in palette)
    return out + bytes(rle)


def damaged_jpegs():
    with open(os.path.join(HERE, "corpus", "texture_file", "jpg-64x64"), "rb") as f:
        jpeg = f.read()
    sos = jpeg.index(b"\xff\xda")
    scan = sos + 2 + struct.unpack(">H", jpeg[sos + 2:sos + 4])[0]
    middle = (scan + len(jpeg)) // 2
    return {
        "jpg-stray-bytes-before-marker": jpeg[:sos] + b"\x12\x34\x56" + jpeg[sos:],
        "jpg-premature-end-mid-scan": jpeg[:middle],
        "jpg-stray-bytes-in-scan": jpeg[:middle] + b"\xff\x00\x00\xff" + jpeg[middle:],
    }


def png_with_empty_data_chunk():
    """A 2x2 RGBA PNG whose pixel data follows an empty IDAT chunk."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(range(y * 8, y * 8 + 8)) for y in range(2))
    ihdr = struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", b"") + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


PALETTE = [0x000000, 0xFF0000, 0x00FF00, 0x0000FF]
MIXED = (64, 128, 192, 32)
SEEDS = {
    "jpg-cmyk-plain": cmyk_jpeg([(0, 255, 255, 0), MIXED], False),
    "jpg-cmyk-adobe": cmyk_jpeg([(255, 0, 0, 255), MIXED], True),
    **damaged_jpegs(),
    "bmp-rle8": rle_bmp(4, 2, 8, PALETTE, [3, 1, 0, 0, 0, 3, 2, 3, 2, 0, 0, 1]),
    "bmp-rle8-delta-top-down": rle_bmp(3, -2, 8, PALETTE, [0, 2, 1, 1, 2, 2, 0, 1]),
    "bmp-rle4": rle_bmp(5, 2, 4, PALETTE, [5, 0x12, 0, 0, 0, 3, 0x30, 0x10, 0, 1]),
    "bmp-rle8-long-runs-cut": rle_bmp(2, 2, 8, PALETTE, [0, 3, 2, 2, 2, 0, 255, 1, 0, 0, 0, 2, 5, 9, 0, 200, 1]),
    "png-empty-idat-first": png_with_empty_data_chunk(),
    "dds-r8g8b8-mips": make_dds_seeds.SEEDS["r8g8b8-4x4-3mips"],
    "dds-dx10-bc3": make_dds_seeds.SEEDS["dx10-bc3-5x3-mips"],
}

if __name__ == "__main__":
    write_corpus("texture_file", SEEDS)
