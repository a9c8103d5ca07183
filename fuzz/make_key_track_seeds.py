#!/usr/bin/env python3
"""Writes the seed corpus of key_track_fuzz into fuzz/corpus/key_track/.

Each seed: one byte choosing the record size (0: 1, 1: 12, 2: 16, 3: 20, 4: 24 bytes), the
maxKey as i32, then a serialized key track: i32 count, the keys, the records.
"""
import struct

from seed_files import write_corpus

SIZES = [1, 12, 16, 20, 24]


def track(keys, record_size, count=None, records=None):
    n = len(keys) if count is None else count
    body = struct.pack("<i", n) + b"".join(struct.pack("<i", k) for k in keys)
    if records is None:
        records = b"".join(record(k, record_size) for k in keys)
    return body + records


def record(key, record_size):
    if record_size == 1:
        return bytes([key & 0xFF])
    floats = (record_size - 8) // 4
    payload = b"".join(struct.pack("<f", key * (i + 1) * 0.5) for i in range(floats))
    return struct.pack("<ii", 0, 0) + payload


def seed(size_index, max_key, body):
    return bytes([size_index]) + struct.pack("<i", max_key) + body


SEEDS = {
    "position-0-10-20-30": seed(3, 30, track([0, 10, 20, 30], 20)),
    "scalar-unordered": seed(2, 0x00020503, track([12, 3, 9, 6], 16)),
    "colour-two-keys": seed(4, 8, track([0, 8], 24)),
    "step-12": seed(1, 6, track([0, 6], 12)),
    "camera-bytes": seed(0, 0x00030201, track([5, 1, 4, 2, 3], 1)),
    "empty": seed(3, 0, track([], 20)),
    "count-2-30": seed(3, 5, track([1], 20, count=1 << 30)),
    "max-key-2-31": seed(3, 0x7FFFFFFF, track([0, 0x7FFFFFFF], 20)),
    "truncated": seed(3, 30, track([0, 10, 20], 20)[:-3]),
    "negative-and-repeated": seed(0, 9, track([-1, 8, -7, 8], 1)),
    "negative-count": seed(1, 0, struct.pack("<i", -5)),
    "garbage": bytes(range(0, 256, 7)),
}


def main():
    write_corpus("key_track", SEEDS)


if __name__ == "__main__":
    main()
