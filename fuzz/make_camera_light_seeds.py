#!/usr/bin/env python3
"""Writes the seed corpus of camera_light_fuzz into fuzz/corpus/camera_light/.

Each seed is read as a camera record, a light record and a camera track. Camera records hold the
lens block (id 0, 28 bytes), the transform record (1), the output block (2, 24 bytes) and the
lens tracks (10, 11); light records the light block (0, 160 bytes), the transform record (1), the
specular colour (2) and the colour tracks (12, 13). A camera track is a serialized key track of
1-byte records.
"""
import math
import struct

from seed_files import store, write_corpus



def transform(position=(0, 0, 0), direction=(0, 0, 1), world_spin=(0, 0, 0)):
    """Component block (id 0, 368 bytes) with position, scale, direction, up and world spin."""
    block = bytearray(368)
    struct.pack_into("<3f", block, 0, *position)
    struct.pack_into("<3f", block, 12, 1, 1, 1)
    struct.pack_into("<3f", block, 24, *direction)
    struct.pack_into("<3f", block, 36, 0, 1, 0)
    struct.pack_into("<3f", block, 60, *world_spin)
    return store([(0, bytes(block))])


def track(record_size, keys):
    """Animated value: maxKey, then the key track (keys, then records with an 8-byte header)."""
    if not keys:
        return store([(0, struct.pack("<i", 0))])
    serial = struct.pack("<i", len(keys)) + b"".join(struct.pack("<i", k) for k, _ in keys)
    serial += b"".join(struct.pack("<ii", 0, 0) + struct.pack("<%df" % len(v), *v) for _, v in keys)
    assert all(8 + 4 * len(v) == record_size for _, v in keys)
    return store([(0, struct.pack("<i", max(k for k, _ in keys))), (10, serial)])


def camera(fov=0.7853982, aspect=1.33, near=0.01, far=10000.0, size=512, render=1, double=0, interval=1):
    lens = struct.pack("<4fIfi", fov, aspect, near, far, 0xFF00FF00, 6.0, 1)
    output = struct.pack("<6i", interval, size, 0, double, 1, render)
    return store([(0, lens), (1, transform((0, 0, -5))), (2, output),
                  (10, track(16, [(0, (0.5, 0)), (12, (1.2, 0))])), (11, track(16, [(3, (2.0, 0))]))])


def light(kind=1, diffuse=0xFFDDDDDD):
    d3d = struct.pack("<I4f4f4f3f3f7f", kind, 0.8666667, 0.8666667, 0.8666667, 1, 0, 0, 0, 1, 0, 0, 0, 1,
                      0, 0, 0, 0, 0, 1, 100000, 0, 0.0005, 0.0005, 0.0005, 0.2, 1.2)
    block = d3d + struct.pack("<ii3f3f3fIfi", 1, 1, 1, 2, 3, 0, -1, 0, 0, 0.5, 0, diffuse, 6.0, 1)
    assert len(block) == 160
    return store([(0, block), (1, transform((1, 2, 3), (0, -1, 0), (0, 0.5, 0))), (2, struct.pack("<I", 0xFF808080)),
                  (12, track(24, [(0, (0, 1, 0, 1)), (6, (1, 0, 0, 1))])), (13, track(24, []))])


def camera_track(entries):
    keys = sorted(entries)
    return struct.pack("<i", len(keys)) + b"".join(struct.pack("<i", k) for k in keys) + bytes(
        entries[k] & 255 for k in keys)


SEEDS = {
    "camera": camera(),
    "camera-double-buffered": camera(size=32, double=1, interval=3),
    "camera-bad-lens": camera(fov=0.0, aspect=-1.0, near=5.0, far=5.0, size=100000, interval=-7),
    "camera-nan-lens": camera(fov=math.nan, aspect=math.inf, size=100),
    "light-point": light(1),
    "light-spot": light(2),
    "light-type-7": light(7),
    "light-short-block": store([(0, light(3)[:120]), (2, b"\x01")]),
    "camera-track": camera_track({0: 1, 1: 1, 2: 0}),
    "camera-track-entry-40": camera_track({0: 40, 1: -3, 2: 19}),
}
SEEDS["camera-truncated"] = SEEDS["camera"][:200]


def main():
    write_corpus("camera_light", SEEDS)


if __name__ == "__main__":
    main()
