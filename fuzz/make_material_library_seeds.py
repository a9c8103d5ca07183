#!/usr/bin/env python3
"""Writes the seed corpus of material_library_fuzz into fuzz/corpus/material_library/.

A library is a packed block store: block 0 a texture table (id 0 the highest id, 100 + id a
520-byte record: name[255], path[255], pad, colour key u32 at 512, key flag i32 at 516), block 1 a
material-list record (the material of slot s under 100 + s). Bump, toon and fur pass records hold
the light slot (0) and the inner Texture Shader record (1); toon may add its flags (2, 8 bytes).
"""
import struct
import zlib

from make_material_seeds import material, material_list, stage, texture_shader
from seed_files import store, write_corpus


def packed(plain):
    """Packed block store: L, S, then the whole zlib stream."""
    stream = zlib.compress(plain)
    return struct.pack("<ii", 8 + len(stream), 16 + int(1.1 * len(plain))) + stream


def texture_record(name, path, key=0, keyed=0, size=520):
    record = name.ljust(255, b"\0")[:255] + path.ljust(255, b"\0")[:255] + b"\0\0"
    record += struct.pack("<Ii", key, keyed)
    return record[:size]


def table(records, highest=5):
    return store([(0, struct.pack("<i", highest))] + [(100 + i, r) for i, r in records])


def effect(light_slot, inner, extra=()):
    return store([(0, struct.pack("<i", light_slot)), (1, inner)] + list(extra))


def library(textures, materials):
    return packed(store([(0, textures), (1, materials)]))


def main():
    wood = texture_record(b"wood.bmp", b"Textures\\wood.bmp")
    glass = texture_record(b"glass.bmp", b"glass.bmp", key=0xFF00FF00, keyed=1)
    shader = texture_shader(stages=[(0, stage(texture=3)), (1, stage(texture=5))])
    bump = effect(2, texture_shader(stages=[(1, stage(texture=3))]))
    toon = effect(-1, texture_shader(stages=[(0, stage(texture=5))]), [(2, struct.pack("<ii", 0, 1))])
    materials = material_list([
        (1, material("Wood", [(101, shader), (199, b"NuLL")])),
        (4, material("Bumpy", [(102, bump), (103, toon), (104, effect(0, texture_shader()))])),
    ])
    seeds = {
        "library": library(table([(3, wood), (5, glass)]), materials),
        "highest-max": library(table([(3, wood)], highest=2**31 - 1), materials),
        "short-record": library(table([(3, texture_record(b"a.bmp", b"a.bmp", size=519))]), materials),
        "no-nul": library(table([(3, b"n" * 255 + b"p" * 255 + b"\0" * 10)]), materials),
        "ids-0-and-1000": library(store([(0, struct.pack("<i", 1))] + [(100, wood), (1100, glass), (1999, wood)]),
                                  materials),
        "kind-without-pass": library(table([]), material_list([(2, store([(0, b"Half".ljust(20, b"\0")),
                                                                          (101, struct.pack("<i", 102))]))])),
        "light-slot-1000": library(table([]), material_list([(1, material("Far", [(102, effect(1000, shader))]))])),
        "toon-short-flags": library(table([]), material_list([(1, material("Toon", [
            (103, effect(1, texture_shader(), [(2, b"\x01\x00\x00")]))]))])),
        "no-materials": library(table([]), store([])),
        "no-texture-table": packed(store([(1, materials)])),
        "not-packed": store([(0, b""), (1, b"")]),
    }
    write_corpus("material_library", seeds)


if __name__ == "__main__":
    main()
