#!/usr/bin/env python3
"""Writes the seed corpora of particle_settings_fuzz and lens_flare_settings_fuzz into
fuzz/corpus/particle_settings/ and fuzz/corpus/lens_flare_settings/.

A particle system's record is a block store: block 0 the 228-byte settings, block 1 the velocity
mode (i32 1: births aim with rotation and scale only), blocks 10..21 its twelve tracks. A lens
flare's record is its 24 bytes.
"""
import math
import struct

from seed_files import store, write_corpus


def particle_block(rate=150, life=0.5, theta=0.01, speed=20.0, wobble=(0.0, 0.0), accumulator=0.0, size=0.1):
    b = struct.pack("<3f3f", 0, 0, 0, 0, 0, 0) + bytes(12) + struct.pack("<3f", 0, 0, 0)
    b += struct.pack("<4f", size, size, size, 0)
    b += struct.pack("<4f", 1, 0.5, 0, 1) * 2 + struct.pack("<4f", 0, 0, 0, 0) + struct.pack("<4f", 1, 0.5, 0, 1)
    b += struct.pack("<6f", speed, 0, life, 0, theta, accumulator) + struct.pack("<i", rate)
    b += struct.pack("<3f3f3f3f", 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0) + struct.pack("<3f", 0, 0, 0)
    b += struct.pack("<2f", *wobble) + bytes(4)
    assert len(b) == 228
    return b


def track(keys, floats=2):
    """An animated value: maxKey, then the key track of (8 + 4 x floats)-byte records."""
    if not keys:
        return store([(0, struct.pack("<i", 0))])
    serial = struct.pack("<i", len(keys)) + b"".join(struct.pack("<i", k) for k, _ in keys)
    serial += b"".join(struct.pack("<ii", 0, 0) + struct.pack("<%df" % floats, *v) for _, v in keys)
    return store([(0, struct.pack("<i", max(k for k, _ in keys))), (10, serial)])


MODE = (1, struct.pack("<i", 1))
PARTICLES = {
    "default": store([(0, particle_block()), MODE]),
    "old-record": store([(0, particle_block())]),
    "wobble-and-emission-keys": store([(0, particle_block(wobble=(10.0, 2.0))), MODE,
                                       (15, track([(0, (1000.0, 0)), (30, (-5e9, 0))])),
                                       (10, track([(0, (0, 1, 0, 1))], 4)), (20, track([(6, (0, 2, 0))], 3))]),
    "extremes": store([(0, particle_block(rate=2**31 - 1, life=float("inf"), theta=float("nan"), speed=1e38,
                                          wobble=(-1e30, 1e30), accumulator=-7.0, size=1e30))]),
    "short-settings": store([(0, particle_block()[:200]), (1, b"\1")]),
    "negative-rate": store([(0, particle_block(rate=-(2**31))), MODE]),
}

FLARES = {
    "default": struct.pack("<fiiff f", 1.0, 0, 0, 0.5, 0.05, 0.1),
    "burnout": struct.pack("<fiifff", 0.5, 1, 1, 3.0, 0.5, 0.5),
    "non-finite": struct.pack("<fiifff", math.nan, 7, -1, math.inf, -math.inf, math.nan),
    "short": bytes(23),
}

if __name__ == "__main__":
    write_corpus("particle_settings", PARTICLES)
    write_corpus("lens_flare_settings", FLARES)
