"""Seeds for aquarium_fuzz: settings blocks of hostile patterns, and key sequences."""
from seed_files import write_corpus

SIZE = 656
write_corpus("aquarium", {
    "keys_only": bytes(range(40)),
    "zeros": bytes(SIZE),
    "nan": b"\xff" * SIZE + bytes([0, 1, 2]),
    "huge": b"\x7f" * SIZE,
    "negative": b"\xc0" * SIZE + bytes([12] * 20),
    "short": b"\x01" * 100,
})
