#!/usr/bin/env python3
"""Writes the seed corpus of scene_link_settings_fuzz into fuzz/corpus/scene_link_settings/.

Each seed is the settings record of a scene shown as an object: block 0 (the 52-byte scene name
and the play mode), 1 (the 40-byte clock), 10 (online track of 12-byte step records), 11 (speed
track) and 12 (position track).
"""
import struct

from seed_files import store, write_corpus


def head(name, continuous):
    raw = name.encode()[:52]
    return raw + bytes(52 - len(raw)) + struct.pack("<i", continuous)


def clock(time=0.0, last=-1.0, end=5.0, mode=2, direction=1, stop_at=-123.0, saved=0, speed=1.0, first=b"\0" * 8):
    return first + struct.pack("<fffiifif", time, last, end, mode, direction, stop_at, saved, speed)


def vec2_track(keys):
    if not keys:
        return store([(0, struct.pack("<i", 0))])
    serial = struct.pack("<i", len(keys)) + b"".join(struct.pack("<i", k) for k, _ in keys)
    serial += b"".join(struct.pack("<ii2f", 0, 0, v, 0) for _, v in keys)
    return store([(0, struct.pack("<i", max(k for k, _ in keys))), (10, serial)])


def online_track(keys):
    if not keys:
        return store([(0, struct.pack("<i", 0))])
    serial = struct.pack("<i", len(keys)) + b"".join(struct.pack("<i", k) for k, _ in keys)
    serial += b"".join(struct.pack("<iii", 0, 0, v) for _, v in keys)
    return store([(0, struct.pack("<i", max(k for k, _ in keys))), (10, serial)])


SEEDS = {
    "default": store([(0, head("", 0)), (1, clock()), (10, online_track([])), (11, vec2_track([])), (12, vec2_track([]))]),
    "self": store([(0, head("Untitled Scene", 1)), (1, clock()), (10, online_track([(0, 1), (30, 0)])),
                   (11, vec2_track([(0, 1.0), (60, 2.0)])), (12, vec2_track([]))]),
    "sequential": store([(0, head("B", 0)), (1, clock(1.5, 2.0, 12.0, 3, -1, first=b"\1\2\3\4\5\6\7\x08")),
                         (12, vec2_track([(0, 0.0), (20, 2.0)]))]),
    "nan-clock": store([(0, head("B", 1)), (1, clock(float("nan"), float("inf"), -1.0, 9, 5, float("nan"), 3, float("nan")))]),
    "unterminated-name": store([(0, b"N" * 52 + struct.pack("<i", 1))]),
    "wrong-sizes": store([(0, head("B", 1) + b"\0"), (1, clock()[:39])]),
    "junk-tracks": store([(0, head("B", 1)), (10, b"junk"), (11, b""), (12, b"\xff" * 9)]),
}

if __name__ == "__main__":
    write_corpus("scene_link_settings", SEEDS)
