#!/usr/bin/env python3
"""Writes the seed corpus of material_fuzz into fuzz/corpus/material/.

Each seed is read as a material-list record, as an older material-list record and as one
material record. The current layout: a list holds the material of slot s under 100 + s; a
material its 20-byte name (0), pass records (100 + 2k) and their kinds (101 + 2k); a Texture
Shader pass its main block (0, 148 bytes), colours (1), texture-factor key track (2), filters and
tests (3, 36 bytes) and enabled stages (10 + i, 40 bytes). The older layout: a name table (0) of
40-byte entries from byte 44 for slots 1..499, and pass records under s + 1000 k, each a store of
a 144-byte block (0) with two 52-byte stages and a 1-byte zBuffer (1).

"older-list" is also the fixture of scene/test/material_test.cpp.
"""
import struct

from seed_files import store, write_corpus


def stage(enabled=1, texture=0, color_op=4, alpha_op=4, args=(2, 1, 2, 1)):
    return struct.pack("<10i", enabled, 0, texture, 0, color_op, alpha_op, *args)


def colors(use=0, diffuse=(1, 1, 1, 1), tracks=()):
    main = struct.pack("<i4f4f4ffii", use, *diffuse, 0, 0, 0, 1, 0, 0, 0, 1, 10.0, 0, 1)
    assert len(main) == 64
    return store([(0, main)] + list(tracks))


def color_track(keys):
    """Bare key track of 24-byte colour records (8-byte key header, r, g, b, a)."""
    serial = struct.pack("<i", len(keys)) + b"".join(struct.pack("<i", k) for k, _ in keys)
    return serial + b"".join(struct.pack("<ii4f", 0, 0, *v) for _, v in keys)


def animated_color(keys):
    return store([(0, struct.pack("<i", max(k for k, _ in keys))), (10, color_track(keys))])


def texture_shader(stages=(), alpha_blend=0, tex_factor=0, cull=3, tests=True, reserved=b"", track=None):
    main = struct.pack("<iiiiI", 1, alpha_blend, 5, 6, tex_factor) + reserved.ljust(104, b"\0")
    main += struct.pack("<6i", 3, cull, 1, 1, 1, 0)
    assert len(main) == 148
    blocks = [(0, main), (1, colors(1, (1, 0.5, 0.25, 0.5), [(10, animated_color([(0, (1, 0, 0, 1)), (6, (0, 1, 0, 1))]))]))]
    if track:
        blocks.append((2, color_track(track)))
    if tests:
        blocks.append((3, struct.pack("<iiifiifii", 2, 2, 1, -0.25, 4, 7, 128.0, 1, 0)))
    blocks += [(10 + i, s) for i, s in stages]
    return store(blocks)


def material(name, passes):
    blocks = [(0, name.encode().ljust(20, b"\0")[:20])]
    for k, (kind, record) in enumerate(passes):
        blocks += [(100 + 2 * k, record), (101 + 2 * k, struct.pack("<i", kind))]
    return store(blocks)


def material_list(materials):
    return store([(100 + slot, record) for slot, record in materials])


def older_stage(enabled, texture, byte, color_op, alpha_op, args):
    return struct.pack("<iiB3xiii4i12x", enabled, texture, byte, 0, color_op, alpha_op, *args)


def older_pass(enabled, stages, tex_factor=0, fog_off=0, fill=3, cull=3, z_write=1, blend=(0, 5, 2), z_buffer=None,
               size=144):
    main = b"".join(stages).ljust(104, b"\0")
    main += struct.pack("<iIiiiii3i", enabled, tex_factor, fog_off, 0x7777, fill, cull, z_write, *blend)
    main = main.ljust(144, b"\0")[:size]
    blocks = [(0, main)]
    if z_buffer is not None:
        blocks.append((1, struct.pack("<b", z_buffer)))
    return store(blocks)


def older_list():
    names = bytearray(44 + 499 * 40)
    for slot, name in ((1, b"Brick wall"), (4, b"Glass with a very long name")):
        entry = 44 + (slot - 1) * 40
        names[entry:entry + len(name)] = name
    off = older_stage(0, 0, 0, 4, 4, (2, 1, 2, 1))
    brick = older_pass(1, [older_stage(1, 7, 0x5A, 4, 4, (2, 0, 2, 1)), older_stage(1, 12, 0, 7, 4, (1, 2, 2, 1))],
                       tex_factor=0x80FF0000, fog_off=1, fill=2, cull=2, z_write=0, blend=(1, 5, 6), z_buffer=0)
    brick_off = older_pass(0, [off, off])
    brick_third = older_pass(1, [off, off], z_write=1, z_buffer=1)
    glass = older_pass(1, [older_stage(1, 3, 0, 99, 4, (2, 1, 2, 1)), off], blend=(1, 5, 6))
    glass_short = older_pass(1, [off, off], size=100)
    stray = older_pass(1, [off, off])  # slot 3 has no name: not read
    return store([(0, bytes(names)), (1, brick), (1001, brick_off), (2001, brick_third), (4, glass),
                  (1004, glass_short), (3, stray)])


def current_list():
    shader = texture_shader(stages=[(0, stage(texture=5)), (2, stage(texture=2099, color_op=7))], alpha_blend=1,
                            tex_factor=0x80FF8040, cull=2, reserved=b"kept", track=[(0, (1, 1, 1, 1)), (12, (0, 0, 1, 0.5))])
    bump = store([(0, struct.pack("<i", 2)), (1, texture_shader(stages=[(0, stage(texture=9))]))])
    toon = store([(0, struct.pack("<i", -1)), (1, texture_shader(tests=False))])
    return material_list([
        (1, material("Chrome", [(101, shader), (199, b"NuLL"), (102, bump)])),
        (7, material("Cartoon", [(103, toon), (104, store([(0, struct.pack("<i", 0))]))])),
    ])


def main():
    current = current_list()
    older = older_list()
    oversized = material_list([(2, material("Big", [(101, store([
        (0, b"\x01" + b"\0" * 200), (3, b"\0" * 60), (10, stage(texture=1) + b"extra")]))]))])
    undersized = material_list([(2, material("Small", [(101, store([
        (0, b"\x01" * 147), (3, b"\0" * 35), (10, stage()[:39]), (1, store([(0, b"\0" * 63)]))]))]))])
    bad_enums = material_list([(3, material("Odd", [(101, store([
        (0, struct.pack("<iiiiI", 1, 1, 0, 99, 0) + b"\0" * 104 + struct.pack("<6i", 7, 0, 1, 0, 1, 0)),
        (3, struct.pack("<iiifiifii", 9, -1, 6, float("nan"), 0, 12, float("nan"), 1, 0)),
        (10, stage(color_op=0, alpha_op=25, args=(0x45, 0x13, -1, 2)))]))]))])
    seeds = {
        "list": current,
        "older-list": older,
        "material": material("Solo", [(101, texture_shader(stages=[(1, stage(texture=2100))]))]),
        "truncated-list": current[: len(current) // 2],
        "truncated-older": older[:600],
        "oversized-blocks": oversized,
        "undersized-blocks": undersized,
        "bad-enums": bad_enums,
        "empty": store([]),
    }
    write_corpus("material", seeds)


if __name__ == "__main__":
    main()
