#!/usr/bin/env python3
"""Writes the seed corpus of scene_object_fuzz into fuzz/corpus/scene_object/.

Each seed is the plain block store of one object slot: a frame record under each frame id and
the source path under 1000. Frame records hold a 528-byte header (id 1; older files a 556-byte
one under id 0 with stage records under 20..27), extension settings (9), the transform record
(10) and the binding's records (11, 100 + 10 x row + stage).
"""
import math
import struct

from seed_files import store, write_corpus



def fixed(text, size):
    raw = text.encode()[: size - 1]
    return raw + bytes(size - len(raw))


def vec(*v):
    return struct.pack("<3f", *v)


def track(keys):
    """Animated 3-vector: maxKey, then the key track of 20-byte records."""
    if not keys:
        return store([(0, struct.pack("<i", 0))])
    serial = struct.pack("<i", len(keys)) + b"".join(struct.pack("<i", k) for k, _ in keys)
    serial += b"".join(struct.pack("<ii3f", 0, 0, *v) for _, v in keys)
    return store([(0, struct.pack("<i", max(k for k, _ in keys))), (10, serial)])


def transform(position=(0, 0, 0), scale=(1, 1, 1), direction=(0, 0, 1), up=(0, 1, 0),
              velocity=(0, 0, 0), world_spin=(0, 0, 0), object_spin=(0, 0, 0), pivot=(0, 0, 0),
              name="", parent_mode=100, facing=100, keys=None):
    c = vec(*position) + vec(*scale) + vec(*direction) + vec(*up) + vec(*velocity)
    c += vec(*world_spin) + vec(*object_spin) + vec(*pivot)
    c += struct.pack("<ii", int(any(velocity)), int(any(world_spin))) + fixed(name, 256)
    c += struct.pack("<fi", 6.0, 1)
    modes = bytearray(152)
    modes[32] = parent_mode
    keys = keys or {}
    blocks = [(0, c), (1, bytes(modes))]
    blocks += [(10 + i, track(keys.get(i, []))) for i in range(4)]
    blocks.append((100, bytes([facing])))
    return store(blocks)


def header(name, use=0, slot=0, order=0, kind=0):
    return fixed(name, 512) + struct.pack("<4i", use, slot, order, kind)


def old_header(name, use=0, slot=0, order=0, kind=0):
    return bytes(12) + fixed(name, 528) + struct.pack("<4i", use, slot, order, kind)


def frame(name, use=0, slot=0, order=0, kind=0, settings=None, binding=(), **t):
    blocks = [(1, header(name, use, slot, order, kind)), (8, bytes(84))]
    if settings is not None:
        blocks.append((9, settings))
    blocks.append((10, transform(**t)))
    blocks += list(binding)
    return store(blocks)


def path(p):
    raw = p.encode()
    return raw + bytes(max(255 - len(raw), 1))


TREE = [
    (0, frame("xtree.x", 1, 2, 2, object_spin=(0, 1, 0), keys={0: [(0, (0, 0, 0)), (12, (1, 2, 3))]},
              binding=[(11, bytes(76)), (100, bytes(84)), (113, bytes(84))])),
    (1, frame("leg", facing=101)),
    (2, frame("arm", parent_mode=101, pivot=(0, 1, 0), scale=(2, 2, 2))),
    (3, frame("hand", 1, 4, keys={1: [(6, (1, 0, 0))], 2: [(6, (0, 1, 0))]})),
]

SEEDS = {
    "mesh-hierarchy": store(TREE + [(1000, path("media/xtree.x"))]),
    "missing-model": store(TREE + [(1000, path("media/gone.x"))]),
    "long-path": store(TREE[:1] + [(1000, path("media/" + "d" * 300 + "/xtree.x"))]),
    "plane-mirror": store([(0, frame("CObj", kind=102, velocity=(0, 0, 1))), (1000, path(""))]),
    "unknown-kind": store([(0, frame("CObj", kind=111, settings=bytes(40))), (1000, path(""))]),
    "kind-without-factory": store([
        (0, frame("Plant", kind=113, settings=bytes(range(200)), binding=[(11, bytes(76))])),
        (1000, path("")),
    ]),
    "older-header": store([
        (0, store([(0, old_header("Old", 1, 3, 1, 102)), (10, transform()), (20, bytes(84)),
                   (27, bytes(84))])),
        (1000, path("")),
    ]),
    "degenerate-vectors": store([
        (0, frame("flat", direction=(0, 1, 0), up=(0, 1, 0), scale=(0, 0, 0),
                  world_spin=(math.nan, 1, 0), position=(math.inf, 0, 0))),
        (1000, path("")),
    ]),
    "short-blocks": store([
        (0, store([(1, header("short")[:100]), (10, store([(0, bytes(40)), (1, bytes(3))]))])),
        (1000, b"xa"),
    ]),
    "frame-id-past-the-model": store(TREE + [(7, frame("stray")), (1000, path("xtree.x"))]),
}
SEEDS["truncated"] = SEEDS["mesh-hierarchy"][:700]


def main():
    write_corpus("scene_object", SEEDS)


if __name__ == "__main__":
    main()
