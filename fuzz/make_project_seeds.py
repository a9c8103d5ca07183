#!/usr/bin/env python3
"""Writes the project-file fixtures and the seed corpus of the whole project reader.

- scene/test/fixtures/project/: independent.p3 with a title, author, URL, keys per second, clock
  end and mode, music, Flash and output paths, a scene track naming slots 0 and 2, and scenes in
  slots 0 and 2 stored as Windows paths; first.x2 and second.x2 beside it (the second under
  another letter case than the project names it) with the models and texture they use; older.p3
  with only the older header (block 0); README.txt with what a reader must find.
- fuzz/corpus/project_file/: both projects, a minimal and an empty project, and hostile variants.

Everything is built from the record tables alone: a project file is a plain block store (not
packed) of clock (1, 8 bytes), header (2, 840 bytes), Flash paths (3, 675 bytes), scene track
(10, a bare key track of 1-byte slot records), output path (11, 255 bytes), scene paths
(100 + slot, 255 bytes each) and, in older files, the older header (0, at least 516 bytes).
"""
import os
import struct

from seed_files import HERE, store, write_corpus
from make_scene_seeds import (FIXTURES, HEADER, garbage, header, independent_blocks, pack, replace, text,
                              truncated_in_turn, write_files)

SCENE_FIXTURES = os.path.join(FIXTURES, "independent")
OUT = os.path.join(FIXTURES, "project")


# --- project records --------------------------------------------------------------------------

def clock(end, mode):
    return struct.pack("<fi", end, mode)


def project_header(title, keys_per_second, music, author, url):
    """Block 2: title 0 (256), keysPerSecond 256, musicPath 260 (126), author 386 (225), URL 611 (225)."""
    h = text(title, 256) + struct.pack("<f", keys_per_second) + text(music, 126) + text(author, 225)
    h += text(url, 225) + bytes(4)
    assert len(h) == 840
    return h


def older_header(title, keys_per_second, music, author):
    """Block 0: the block 2 layout up to the author, cut at 516 bytes (the author gets 130)."""
    h = text(title, 256) + struct.pack("<f", keys_per_second) + text(music, 126) + text(author, 130)
    assert len(h) == 516
    return h


def flash_paths(setup, preview):
    """Block 3: setupFlashPath 0 (225), previewFlashPath 225 (225), 225 bytes reserved."""
    return text(setup, 225) + text(preview, 225) + bytes(225)


def scene_track(keys, signed=True):
    """Bare key track: count, keys, then one slot byte per key in the same order."""
    fmt = "<b" if signed else "<B"
    return struct.pack("<i", len(keys)) + b"".join(struct.pack("<i", k) for k, _ in keys) + b"".join(
        struct.pack(fmt, s) for _, s in keys)


def path_field(path):
    return text(path, 255)


# --- the independent project ------------------------------------------------------------------

TITLE = "Deep Blue Demo"
AUTHOR = "Mira Ostrand"
URL = "http://www.example.org/mira/"
KEYS_PER_SECOND = 4.0
END, MODE = 30.0, 2
MUSIC = "C:\\Shows\\Demo\\music\\Theme Tune.mp3"
SETUP_FLASH = "C:\\Shows\\Demo\\setup.swf"
PREVIEW_FLASH = "C:\\Shows\\Demo\\preview.swf"
OUTPUT = "C:\\Shows\\Demo\\Deep Blue.scr"
SCENES = {0: ("C:\\Shows\\Demo\\first.x2", "first.x2"), 2: ("D:\\Elsewhere\\scenes\\Second.X2", "second.x2")}
# Slot order as a timeline edit leaves it, not sorted: key 20 was set last.
TRACK = [(0, 0), (40, 2), (41, 2), (42, 2), (43, 2), (60, 0), (20, 0)]
SECOND_SCENE = dict(HEADER, end=20.0, keys_per_second=8.0, mode=3)

OLDER = dict(title="Older Saver", keys_per_second=25.0, music="tune.mid", author="A. N. Older")


def independent_blocks_p3():
    """Blocks in the order a save writes them: scene paths, then 1, 2, 3, 10, 11."""
    return [(100 + slot, path_field(stored)) for slot, (stored, _) in sorted(SCENES.items())] + [
        (1, clock(END, MODE)),
        (2, project_header(TITLE, KEYS_PER_SECOND, MUSIC, AUTHOR, URL)),
        (3, flash_paths(SETUP_FLASH, PREVIEW_FLASH)),
        (10, scene_track(TRACK)),
        (11, path_field(OUTPUT)),
    ]


def older_blocks():
    return [(0, older_header(**OLDER))]


def second_scene():
    """The independent scene with another header, so the two scenes can be told apart."""
    return pack(store(replace(independent_blocks(), 0, header(**SECOND_SCENE))))


# --- README -----------------------------------------------------------------------------------

FIELDS = [  # (name, value, where it lies)
    ("title", f'"{TITLE}"', "block 2 at 0 (256 bytes)"),
    ("keysPerSecond", f"{KEYS_PER_SECOND:g}", "block 2 at 256 (f32)"),
    ("musicPath", f'"{MUSIC}"', "block 2 at 260 (126 bytes)"),
    ("author", f'"{AUTHOR}"', "block 2 at 386 (225 bytes)"),
    ("authorUrl", f'"{URL}"', "block 2 at 611 (225 bytes); 836..839 zero"),
    ("end, mode", f"{END:g}, {MODE} (loop)", "block 1 (f32, i32): the project clock"),
    ("setupFlashPath", f'"{SETUP_FLASH}"', "block 3 at 0 (225 bytes)"),
    ("previewFlashPath", f'"{PREVIEW_FLASH}"', "block 3 at 225 (225 bytes); 450..674 zero"),
    ("outputPath", f'"{OUTPUT}"', "block 11 (255 bytes)"),
    ("scrId", "not stored", "the reader's default"),
    ("stepLength", "not stored", "the reader's default (1.0); the clock time is not stored"),
]


def readme(size, older_size):
    fields = "\n".join(f"  {name:<17} {value:<37} {where}" for name, value, where in FIELDS)
    track = ", ".join(f"{k} -> {s}" for k, s in TRACK)
    return f"""independent.p3: a project file written from the record tables alone ({size} bytes)

Plain block store (not packed): i32 n, n directory entries {{i32 id, u32 size}}, the blocks.
Texts are NUL-terminated and zero-filled to their field. Block order: 100, 102, 1, 2, 3, 10, 11.

{fields}

Scene track (block 10): a bare key track (i32 n, n i32 keys, n 1-byte slots), n = {len(TRACK)},
in this slot order (keys, then slots): {track}.
A reader keeps that order, so a save writes the track back byte for byte.
  ProjectTick: at 10.0 s (key 40) slot 2 plays; at 10.75 s (key 43) slot 2; at 11.0 s (key 44,
  no key) the first non-empty slot, 0; at 15.0 s (key 60) slot 0.
  SetProjectTime(12.0): b = 48, c = 0; keys below 48 naming slot 2: 40..43, so scene 2 gets
  4 / 4 = 1.0 s and scene 0 gets 44 / 4 = 11.0 s; no key at 48, so slot 0 is active.
  SetProjectTime(10.5): b = 42; scene 2 gets 0.5 s (keys 40, 41), scene 0 10.0 s; the key at 42
  names slot 2, so slot 2 is active.
  (Both shares lie inside the scenes' ends, 45 s and 20 s, so Fold leaves them unchanged.)

Scenes (blocks 100 + slot, 255 bytes each); slots 1 and 3..49 empty:
  slot 0  "{SCENES[0][0]}"  -> resolves to first.x2 beside the project
          (a copy of ../independent/independent.x2: keysPerSecond 12, end 45, mode 2)
  slot 2  "{SCENES[2][0]}"  -> resolves to second.x2 beside the project, found only by
          file name ignoring case; the independent scene with its header's keysPerSecond 8,
          end 20 and mode 3, everything else the same
After loading, the last scene created (slot 2) is current. box.x, ball.x and wood.bmp lie beside
the scenes, as ../independent/ describes.

older.p3: an older project with block 0 only ({older_size} bytes)
  Block 0, 516 bytes: title "{OLDER['title']}" at 0 (256), keysPerSecond {OLDER['keys_per_second']:g} at 256 (f32),
  musicPath "{OLDER['music']}" at 260 (126), author "{OLDER['author']}" at 386 (130, to the end of the block).
  No authorUrl, clock, track, Flash or output paths, and no scenes: in a fresh program the rest
  keeps the start values (authorUrl empty, end 60, mode 3, no track, one reset scene in slot 0).
"""


# --- hostile variants -------------------------------------------------------------------------

def hostile_seeds(blocks):
    seeds = {}
    seeds.update(truncated_in_turn("truncated-block", blocks, store))
    seeds.update({f"empty-block-{i}": store(replace(blocks, i, b"")) for i, _ in blocks})
    plain = store(blocks)
    h = project_header(TITLE, KEYS_PER_SECOND, MUSIC, AUTHOR, URL)
    huge = struct.pack("<i", 0x7FFFFFFF)
    with_track = lambda keys, signed=True: store(replace(blocks, 10, scene_track(keys, signed)))
    with_clock = lambda end, mode: store(replace(blocks, 1, clock(end, mode)))
    with_kps = lambda kps: store(replace(blocks, 2, project_header(TITLE, kps, MUSIC, AUTHOR, URL)))
    nan, inf = float("nan"), float("inf")
    seeds.update({
        "empty-store": store([]),
        "minimal": store([(2, project_header("Minimal", 10.0, "", "", ""))]),
        "one-scene": store([(100, path_field(SCENES[0][0])), (2, h)]),
        "empty-file": b"",
        "three-bytes": b"\x01\0\0",
        # Sizes: every fixed block one byte short and padded far beyond its table size.
        "header-839-bytes": store(replace(blocks, 2, h[:839])),
        "header-2000-bytes": store(replace(blocks, 2, h + garbage(1, 1160))),
        "clock-4-bytes": store(replace(blocks, 1, clock(END, MODE)[:4])),
        "flash-674-bytes": store(replace(blocks, 3, flash_paths(SETUP_FLASH, PREVIEW_FLASH)[:674])),
        "output-path-1-byte": store(replace(blocks, 11, b"C")),
        "scene-path-1000-bytes": store(replace(blocks, 100, b"C:\\" + b"s" * 997)),
        "older-header-515-bytes": store([(0, older_header(**OLDER)[:515])]),
        "older-header-840-bytes": store([(0, older_header(**OLDER) + garbage(2, 324))]),
        "older-and-new-header": store(blocks + [(0, older_header(**OLDER))]),
        "duplicate-header-ids": store([(2, h[:100]), (2, h)] + blocks[2:]),
        # Strings without a NUL anywhere in their field.
        "strings-unterminated": store(replace(replace(replace(replace(blocks, 2, b"T" * 840), 3, b"\xff" * 675),
                                                      11, b"O" * 255), 100, b"P" * 255)),
        "older-strings-unterminated": store([(0, b"X" * 516)]),
        # The directory itself.
        "count-64001": struct.pack("<i", 64001) + bytes(64),
        "count-64000": struct.pack("<i", 64000) + plain[4:],
        "count-negative": struct.pack("<i", -1) + plain[4:],
        "count-huge": huge + plain[4:],
        "count-above-directory": struct.pack("<i", 40) + plain[4:],
        "size-past-end": struct.pack("<iiI", 1, 2, 0x7FFFFFF0) + h,
        "size-huge-then-blocks": struct.pack("<iiIiI", 2, 2, 0xFFFFFFFF, 1, 8) + h + clock(END, MODE),
        "directory-cut": plain[:4 + 8 * 3 + 3],
        # Scene slots out of range and odd scene paths.
        "scene-slots-out-of-range": store(blocks + [(99, path_field("C:\\a\\below.x2")), (150, path_field(
            "C:\\a\\above.x2")), (-1, path_field("C:\\a\\negative.x2")), (1000, path_field("C:\\a\\far.x2"))]),
        "all-fifty-slots": store([(100 + i, path_field(f"C:\\Shows\\s{i}.x2")) for i in range(50)] + [(2, h)]),
        "scene-paths-odd": store([(100, path_field("")), (101, path_field("a.x")), (102, b"\xcd" * 255),
                                  (103, path_field("/")), (104, path_field("C:\\Shows\\")), (2, h)]),
        # Track keys naming empty, negative or out-of-range slots, and odd keys.
        "track-empty-slots": with_track([(0, 1), (4, 49), (8, 0), (12, 3)]),
        "track-slots-out-of-range": with_track([(0, 50), (1, 127), (2, -1), (3, -128), (4, 2)]),
        "track-slots-unsigned-high": with_track([(0, 200), (1, 255), (2, 50)], signed=False),
        "track-keys-odd": with_track([(-1, 0), (0x7FFFFFFF, 2), (-0x80000000, 2), (40, 2), (40, 0)]),
        "track-only-empty-slot": store([(100, path_field(SCENES[0][0])), (2, h), (10, scene_track([(0, 7)]))]),
        "track-without-scenes": store([(2, h), (10, scene_track([(0, 0), (4, 2)]))]),
        "track-count-huge": store(replace(blocks, 10, huge + struct.pack("<ii", 0, 4) + b"\0\2")),
        "track-count-negative": store(replace(blocks, 10, struct.pack("<i", -3) + bytes(12))),
        "track-records-missing": store(replace(blocks, 10, scene_track(TRACK)[:4 + 4 * len(TRACK) + 2])),
        "track-garbage": store(replace(blocks, 10, garbage(10, 300))),
        # Clock and keys per second out of every range.
        "clock-nan": with_clock(nan, MODE),
        "clock-inf-mode-99": with_clock(inf, 99),
        "clock-negative-mode-0": with_clock(-30.0, 0),
        "clock-zero-mode-minus-1": with_clock(0.0, -1),
        "clock-huge-mode-huge": with_clock(3.0e38, 0x7FFFFFFF),
        "clock-denormal": with_clock(1e-44, 3),
        "kps-nan": with_kps(nan),
        "kps-zero": with_kps(0.0),
        "kps-negative": with_kps(-5.0),
        "kps-huge": with_kps(1e30),
        "kps-inf": with_kps(inf),
        "older-kps-nan": store([(0, older_header(**dict(OLDER, keys_per_second=nan)))]),
        # A packed envelope where a plain store belongs, whole and damaged.
        "packed-project": pack(plain),
    })
    packed = seeds["packed-project"]
    seeds.update({
        "packed-length-huge": huge + packed[4:],
        "packed-length-below-header": struct.pack("<i", 3) + packed[4:],
        "packed-room-tiny": packed[:4] + struct.pack("<i", 4) + packed[8:],
        "packed-room-negative": packed[:4] + struct.pack("<i", -16) + packed[8:],
        "packed-header-only": packed[:8],
        "longer-file-trailing-bytes": plain + garbage(20, 1200),
    })
    return seeds


# --- writing ----------------------------------------------------------------------------------

def main():
    blocks = independent_blocks_p3()
    independent, older = store(blocks), store(older_blocks())
    with open(os.path.join(SCENE_FIXTURES, "independent.x2"), "rb") as f:
        first = f.read()
    files = {"independent.p3": independent, "older.p3": older, "first.x2": first, "second.x2": second_scene(),
             "README.txt": readme(len(independent), len(older)).encode()}
    for model in ("box.x", "ball.x", "wood.bmp"):
        with open(os.path.join(SCENE_FIXTURES, model), "rb") as f:
            files[model] = f.read()
    write_files(OUT, files)

    seeds = {"independent.p3": independent, "older.p3": older}
    seeds.update(hostile_seeds(blocks))
    assert all(len(s) <= 16384 for s in seeds.values()), [n for n, s in seeds.items() if len(s) > 16384]
    write_corpus("project_file", seeds)


if __name__ == "__main__":
    main()
