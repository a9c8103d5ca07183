"""What the seed scripts share: the plain block store layout and writing a corpus folder."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def store(blocks):
    """Plain block store: count, directory {id, size}, then the bytes."""
    body = struct.pack("<i", len(blocks))
    body += b"".join(struct.pack("<iI", i, len(b)) for i, b in blocks)
    return body + b"".join(b for _, b in blocks)


def write_corpus(name, seeds):
    """Writes each seed as a file named after its key into fuzz/corpus/<name>/."""
    out = os.path.join(HERE, "corpus", name)
    os.makedirs(out, exist_ok=True)
    for seed_name, data in seeds.items():
        with open(os.path.join(out, seed_name), "wb") as f:
            f.write(data)
    print(f"wrote {len(seeds)} seeds to {out}")
