#!/usr/bin/env python3
"""Writes the seed corpus of skinned_settings_fuzz into fuzz/corpus/skinned_settings/.

Each seed is the settings record of a skinned mesh object: block 0 (play mode and the 256-byte
model path), 1 (the 40-byte clock), 10 (speed track) and 11 (position track).
"""
import struct

from seed_files import store, write_corpus


def head(continuous, path):
    raw = path.encode()[:255]
    return struct.pack("<i", continuous) + raw + bytes(256 - len(raw))


def clock(time=0.0, last=-1.0, end=5.0, mode=2, direction=1, stop_at=-123.0, saved=0, speed=1.0, first=b"\0" * 8):
    return first + struct.pack("<fffiifif", time, last, end, mode, direction, stop_at, saved, speed)


def track(keys):
    """Animated 2-vector: maxKey, then the key track of 16-byte records."""
    if not keys:
        return store([(0, struct.pack("<i", 0))])
    serial = struct.pack("<i", len(keys)) + b"".join(struct.pack("<i", k) for k, _ in keys)
    serial += b"".join(struct.pack("<ii2f", 0, 0, v, 0) for _, v in keys)
    return store([(0, struct.pack("<i", max(k for k, _ in keys))), (10, serial)])


SEEDS = {
    "default": store([(0, head(1, "bar2bone.x")), (1, clock()), (10, track([])), (11, track([]))]),
    "sequential-keys": store([(0, head(0, "models\\bar2bone.x")), (1, clock(1.5, 7.25, 12.0, 3, -1, first=b"\1\2\3\4\5\6\7\x08")),
                              (10, track([(0, 2.0)])), (11, track([(0, 0.0), (20, 2.0)]))]),
    "nan-clock": store([(0, head(1, "x")), (1, clock(float("nan"), float("inf"), -1.0, 9, 5, float("nan"), 3, float("nan")))]),
    "short-blocks": store([(0, b"\1\0"), (1, b"\0" * 12), (10, b"junk"), (11, b"")]),
    "unterminated-path": store([(0, struct.pack("<i", 1) + b"A" * 256), (1, clock())]),
}

if __name__ == "__main__":
    write_corpus("skinned_settings", SEEDS)
