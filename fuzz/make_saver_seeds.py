"""Seeds for saver_package_fuzz: small saver files, bare packages and archives."""
import struct
import zlib

from seed_files import store, write_corpus


def package(chunks):
    """Container: magic, count, total, directory {offset, name[28], size}, data, byte-sum."""
    start = 12 + 36 * len(chunks)
    directory, data = b"", b""
    for name, body in chunks:
        directory += struct.pack("<I", start + len(data)) + name.ljust(28, b"\0") + struct.pack("<I", len(body))
        data += body
    body = struct.pack("<III", 123456, len(chunks), len(data)) + directory + data
    return body + struct.pack("<I", sum(body) & 0xFFFFFFFF)


def packed(plain):
    """Packed block store: L, S, then the whole zlib stream."""
    stream = zlib.compress(plain)
    return struct.pack("<ii", 8 + len(stream), 16 + int(1.1 * len(plain))) + stream


def archive(files, project=b"\x00\x00\x00\x00"):
    paths = store([(2 * i + 2, p + b"\0") for i, (p, _) in enumerate(files)])
    return store([(0, paths)] + [(i + 1, b) for i, (_, b) in enumerate(files)] + [(10001, project)])


def saver_file(image, pkg):
    return image + pkg + struct.pack("<I", len(pkg))


files = [(b"C:\\media\\song.mid", b"MThd"), (b"/x/wood.png", b""), (b"..", b"up"), (b"a/b", b"b")]
plain_archive = archive(files)
pkg = package([(b"scrdata", packed(plain_archive)), (b"es", struct.pack("<I", 5))])
windows = package([(b"scrdata", packed(archive([(b"sound32.dll", b"dll")] + files))), (b"es", struct.pack("<I", 87)),
                   (b"sflash", b"FWS")])
write_corpus("saver_package", {
    "saver_file": saver_file(b"IMAGE", pkg),
    "package": pkg,
    "plain_archive": plain_archive,
    "windows_style": saver_file(b"MZ" + b"\0" * 82 + b"SCR", windows),
    "empty_package": package([]),
})

# ssconf2.bin: a plain store keyed 3763/3764, each a nested store {1: 296 bytes, 2: 656 bytes}.
saver_settings = struct.pack("<iiii", 0, 1024, 768, 16) + struct.pack("<i", 2) + b"song.mid".ljust(256, b"\0") \
    + struct.pack("<iiiii", 0, 123, 0, 0, 1)
aquarium = bytearray(656)
struct.pack_into("<ffff", aquarium, 4, 5.0, 9.0, 1.0, 0.0)
struct.pack_into("<i", aquarium, 648, 1)
write_corpus("saver_settings", {
    "plain": store([(3763, store([(1, saver_settings)]))]),
    "aquarium": store([(3764, store([(1, saver_settings), (2, bytes(aquarium))])), (3763, store([(1, saver_settings)]))]),
    "short_block": store([(3763, store([(1, saver_settings[:100])]))]),
})
