#!/usr/bin/env python3
"""Writes the scene-file fixtures and the seed corpus of the whole scene reader.

- scene/test/fixtures/independent/: independent.x2 with a camera in slot 0, a light in slot 1,
  mesh objects in slots 3 and 7 whose sources are Windows paths, two materials and a texture
  table that makes the loader move an image to another slot; box.x, ball.x and wood.bmp beside
  it under other letter cases than the scene names them; README.txt with what a reader must find.
- scene/test/fixtures/vsn/: older.vsn, an uncompressed older scene of three objects, with
  README.txt giving the imported positions and scales.
- fuzz/corpus/scene_file/: the two scenes, a minimal and a reset-like scene, and hostile variants.

Everything is built from the record tables alone: a scene file is a packed block store whose
top-level blocks are the header (0, 140 bytes), render-to-texture settings (1, 12 bytes), five
animated parameters (10..14), the material list (102), the camera track (15), the texture table
(101), objects (1000 + slot), cameras (1900 + slot), lights (2000 + slot) and the media path
list (20); every nested record is a plain block store.
"""
import os
import struct
import zlib

from seed_files import HERE, store, write_corpus

ROOT = os.path.dirname(HERE)
FIXTURES = os.path.join(ROOT, "scene", "test", "fixtures")

FILLER = 1000  # bytes compressed after the plain form of a packed store
ONE_POINT_ONE = struct.unpack("<f", struct.pack("<f", 1.1))[0]


# --- block store envelope -------------------------------------------------------------------

def pack(plain):
    """Packed form: L, S, then the first L - 8 bytes of zlib's stream of plain + filler."""
    size = len(plain)
    stream = zlib.compress(plain + bytes(FILLER))
    length = len(stream)
    room = 16 + int(ONE_POINT_ONE * size)
    assert room == 16 + 11 * size // 10
    record = struct.pack("<ii", length, room) + stream[: length - 8]
    # The stored part of the stream must still yield the whole plain form.
    assert zlib.decompressobj().decompress(record[8:])[:size] == plain
    return record


def unpack_plain(plain):
    """(id, bytes) pairs of a well-formed plain store; used to vary our own scenes."""
    (n,) = struct.unpack_from("<i", plain, 0)
    entries = [struct.unpack_from("<iI", plain, 4 + 8 * i) for i in range(n)]
    offset, blocks = 4 + 8 * n, []
    for block_id, size in entries:
        blocks.append((block_id, plain[offset:offset + size]))
        offset += size
    return blocks


# --- field helpers ----------------------------------------------------------------------------

def text(value, size, pad=b"\0"):
    """NUL-terminated string field of `size` bytes; what follows the NUL is `pad` repeated."""
    raw = value.encode("latin-1")
    assert len(raw) < size
    return raw + b"\0" + pad * (size - len(raw) - 1)


def argb(r, g, b, a):
    """Packs four floats 0..1 as A << 24 | R << 16 | G << 8 | B."""
    def byte(c):
        return 255 if c >= 1 else 0 if c <= 0 else int(c * 255 + 0.5)
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b)


def key_track(keys, payload):
    """Serialized key track: count, keys, then the records in the same order."""
    return struct.pack("<i", len(keys)) + b"".join(struct.pack("<i", k) for k, _ in keys) + b"".join(
        payload(v) for _, v in keys)


def animated(keys, floats):
    """Animated value: maxKey (0) and, with keys, the key track (10) of 8 + 4 * floats byte records."""
    blocks = [(0, struct.pack("<i", max((k for k, _ in keys), default=0)))]
    if keys:
        blocks.append((10, key_track(keys, lambda v: struct.pack("<ii%df" % floats, 0, 0, *v))))
    return store(blocks)


def transform(name, position, direction=(0, 0, 1), up=(0, 1, 0), scale=(1, 1, 1), velocity=(0, 0, 0),
              world_spin=(0, 0, 0), object_spin=(0, 0, 0), pivot=(0, 0, 0), parent_mode=100, facing=100,
              position_keys=()):
    """Transform record: component block (0, 368 bytes), parentMode (1), four tracks, facingMode (100)."""
    c = struct.pack("<24f", *position, *scale, *direction, *up, *velocity, *world_spin, *object_spin, *pivot)
    c += struct.pack("<ii", int(any(velocity)), int(any(world_spin))) + text(name, 256)
    c += struct.pack("<fi", 6.0, 1)
    assert len(c) == 368
    modes = bytearray(152)
    modes[32] = parent_mode
    tracks = [(10, animated(list(position_keys), 3))] + [(i, animated([], 3)) for i in (11, 12, 13)]
    return store([(0, c), (1, bytes(modes))] + tracks + [(100, bytes([facing]))])


# --- scene records ----------------------------------------------------------------------------

def header(scene_color, ambient, fog_color, apply_fog, fog_begin, fog_end, time, last_app_time, end,
           keys_per_second, speed, mode, direction, active_camera, motion_blur):
    h = struct.pack("<3Ii7f3i", scene_color, ambient, fog_color, apply_fog, fog_begin, fog_end, time,
                    last_app_time, end, keys_per_second, speed, mode, direction, active_camera)
    h += bytes(80) + struct.pack("<i", motion_blur)
    assert len(h) == 140
    return h


def render_settings(enabled, interval, size):
    return struct.pack("<3i", enabled, interval, size)


def camera_track(keys):
    """Camera-switch track: a bare key track of 1-byte signed camera slots."""
    return key_track(keys, lambda slot: struct.pack("<b", slot))


def texture_record(name, path, color_key, key_enabled, pad=b"\xcd"):
    r = text(name, 255, pad) + text(path, 255, pad) + pad * 2 + struct.pack("<Ii", color_key, key_enabled)
    assert len(r) == 520
    return r


def texture_table(records, highest):
    return store([(0, struct.pack("<i", highest))] + [(100 + slot, r) for slot, r in records])


def stage(texture, enabled=1, color_op=4, alpha_op=4, args=(2, 1, 2, 1)):
    return struct.pack("<10i", enabled, 0, texture, 0, color_op, alpha_op, *args)


def material_colors(use, diffuse, emissive=(0, 0, 0, 1), specular=(0, 0, 0, 1), power=10.0):
    main = struct.pack("<i12ffii", use, *diffuse, *emissive, *specular, power, 0, 1)
    assert len(main) == 64
    return store([(0, main)])


def texture_shader(stages, alpha_blend=0, src=5, dest=2, tex_factor=0, cull=3, z_buffer=1):
    main = struct.pack("<4iI", 1, alpha_blend, src, dest, tex_factor) + bytes(104)
    main += struct.pack("<6i", 3, cull, 1, z_buffer, 1, 0)
    assert len(main) == 148
    tests = struct.pack("<3ifiifii", 2, 2, 0, 0.0, 4, 7, 1.0, 0, 0)
    assert len(tests) == 36
    blocks = [(0, main), (1, material_colors(0, (1, 1, 1, 1))), (3, tests)]
    return store(blocks + [(10 + i, s) for i, s in stages])


def material(name, passes):
    blocks = [(0, text(name, 20))]
    for k, (kind, record) in enumerate(passes):
        blocks += [(100 + 2 * k, record), (101 + 2 * k, struct.pack("<i", kind))]
    return store(blocks)


def material_list(materials):
    return store([(100 + slot, record) for slot, record in materials])


def wrap(mode=3, size=(2, 2, 2), origin=(0.5, 0.5), tile=(1, 1)):
    """Texture-wrap record: one 84-byte block under id 0."""
    w = struct.pack("<hh3f3f3f3f2f2f2fii", mode, 0, *size, 0, 0, 0, 0, 0, 0, 0, 0, 0, *origin, *tile, 0, 0, 0, 0)
    assert len(w) == 84
    return store([(0, w)])


def frame_record(frame_name, transform_record, use=0, slot=0, render_order=0, kind=0, extra=()):
    """Frame record: header (1, 528 bytes), shared default wrap (8), transform (10), binding blocks."""
    h = text(frame_name, 512) + struct.pack("<4i", use, slot, render_order, kind)
    return store([(1, h), (8, wrap()), (10, transform_record)] + list(extra))


def object_record(frames, source):
    return store(list(frames) + [(1000, text(source, 255))])


def camera_record(name, position, direction, up, fov, aspect, near, far, symbol_color, lens_keys,
                  interval, size, double, textured, render, fov_keys=()):
    lens = struct.pack("<4fIfi", fov, aspect, near, far, symbol_color, 6.0, lens_keys)
    output = struct.pack("<6i", interval, size, 0, double, textured, render)
    return store([(0, lens), (1, transform(name, position, direction, up)), (2, output),
                  (10, animated(list(fov_keys), 2)), (11, animated([], 2))])


def light_record(name, kind, diffuse, specular, position, direction, enabled=1):
    d3d = struct.pack("<I4f4f4f3f3f7f", kind, *diffuse, *specular, 0, 0, 0, 1, *position, *direction,
                      100000.0, 0.0, 0.0005, 0.0005, 0.0005, 0.2, 1.2)
    block = d3d + struct.pack("<ii3f3f3fIfi", enabled, 0, *position, *direction, 0, 0, 0, argb(*diffuse), 6.0, 1)
    assert len(block) == 160
    return store([(0, block), (1, transform(name, position, direction, (1, 0, 0))),
                  (2, struct.pack("<I", argb(*specular))), (12, animated([], 4)), (13, animated([], 4))])


def media_paths(paths):
    return store([(2 + 2 * i, p.encode("latin-1") + b"\0") for i, p in enumerate(paths)])


# --- the independent scene --------------------------------------------------------------------

BOX_SOURCE = "C:\\Work\\Objects\\BOX.X"
BALL_SOURCE = "D:\\Other Place\\objects\\Ball.x"
WOOD_PATH = "C:\\Work\\Textures\\Wood.BMP"
WOOD_AGAIN_PATH = "D:\\Other Place\\textures\\WOOD.BMP"
HEADER = dict(scene_color=0x22336699, ambient=0x10203040, fog_color=0xFF102030, apply_fog=1,
              fog_begin=10.0, fog_end=200.0, time=2.5, last_app_time=7.0, end=45.0, keys_per_second=12.0,
              speed=1.5, mode=2, direction=0, active_camera=0, motion_blur=1)


def independent_blocks():
    box = object_record([
        (0, frame_record("BOX.X", transform(BOX_SOURCE, (-5, 0, 10), scale=(2, 2, 2)), use=1, slot=1,
                         extra=[(100, wrap(mode=0, tile=(2, 2)))])),
        (1, frame_record("Box", transform("Box", (0, 0, 0)))),
    ], BOX_SOURCE)
    ball = object_record([
        (0, frame_record("Ball.x", transform(BALL_SOURCE, (4, 1, 12), scale=(0.5, 0.5, 0.5),
                                             object_spin=(0, 1, 0), position_keys=[(0, (4, 1, 12)), (24, (4, 5, 12))]),
                         render_order=2)),
        (1, frame_record("Ball", transform("Ball", (0, 0, 0)), use=1, slot=2,
                         extra=[(11, material_colors(1, (1, 0.5, 0.25, 1)))])),
    ], BALL_SOURCE)
    wood = material("Wood", [(101, texture_shader([(0, stage(7))]))])
    wood_again = material("Wood again", [
        (101, texture_shader([(0, stage(12)), (1, stage(2099, color_op=7, args=(2, 1, 2, 1)))],
                             alpha_blend=1, dest=6, cull=2)),
        (199, b"NuLL"),
    ])
    return [
        (0, header(**HEADER)),
        (1, render_settings(1, 3, 256)),
        (10, animated([], 2)),
        (11, animated([(0, (200.0, 0)), (24, (100.0, 0))], 2)),
        (12, animated([(0, (0.2, 0.4, 0.6, 34 / 255)), (36, (0, 0, 0, 1))], 4)),
        (13, animated([], 4)),
        (14, animated([], 4)),
        (102, material_list([(1, wood), (2, wood_again)])),
        (15, camera_track([(0, 0), (12, 0)])),
        (101, texture_table([(7, texture_record("wood.bmp", WOOD_PATH, 0xFFFF00FF, 0)),
                             (12, texture_record("WOOD.BMP", WOOD_AGAIN_PATH, 0xFFFF00FF, 0))], 12)),
        (1003, box),
        (1007, ball),
        (1900, camera_record("Main Cam", (-10, 3, 0), (1, 0, 0), (0, 1, 0), 0.9, 1.5, 0.1, 5000.0, 0xFF00FF00, 0,
                             2, 128, 1, 1, 0, fov_keys=[(0, (0.9, 0))])),
        (2001, light_record("Sun", 3, (0.1, 0.1, 0.1, 1), (0.5, 0.5, 0.5, 1), (0, 10, 0), (0, -1, 0))),
        (20, media_paths([BOX_SOURCE, WOOD_PATH, BALL_SOURCE])),
    ]


def cube_x(texture, half=1, frame="Box", **material):
    """Text .X: one frame holding a cube from -half to half, 4 vertices per face, one textured material."""
    faces = [  # (normal, four corners clockwise seen from outside: front faces)
        ((0, 0, -1), [(-1, -1, -1), (-1, 1, -1), (1, 1, -1), (1, -1, -1)]),
        ((0, 0, 1), [(1, -1, 1), (1, 1, 1), (-1, 1, 1), (-1, -1, 1)]),
        ((-1, 0, 0), [(-1, -1, 1), (-1, 1, 1), (-1, 1, -1), (-1, -1, -1)]),
        ((1, 0, 0), [(1, -1, -1), (1, 1, -1), (1, 1, 1), (1, -1, 1)]),
        ((0, 1, 0), [(-1, 1, -1), (-1, 1, 1), (1, 1, 1), (1, 1, -1)]),
        ((0, -1, 0), [(-1, -1, 1), (-1, -1, -1), (1, -1, -1), (1, -1, 1)]),
    ]
    corners = [tuple(half * v for v in c) for _, cs in faces for c in cs]
    return model_x(frame, corners, [n for n, _ in faces], texture, **material)


def quad_x(texture):
    """Text .X: one frame holding a 2 x 2 quad in the z = 0 plane, facing -z."""
    return model_x("Ball", [(-1, -1, 0), (-1, 1, 0), (1, 1, 0), (1, -1, 0)], [(0, 0, -1)], texture)


def model_x(frame, vertices, normals, texture, material="Wood", emissive=(0, 0, 0)):
    """One frame with an identity transform and a mesh of quads, 4 vertices and one normal each; one
    material of white diffuse, no specular and the given emissive colour names the texture."""
    quads = len(vertices) // 4
    fmt = lambda v: "%g;%g;%g;" % v
    lines = ["xof 0302txt 0032", "", "Frame %s {" % frame,
             "  FrameTransformMatrix {", "    1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;;", "  }",
             "  Mesh %sMesh {" % frame, "    %d;" % len(vertices)]
    lines += ["    %s%s" % (fmt(v), "," if i + 1 < len(vertices) else ";") for i, v in enumerate(vertices)]
    lines.append("    %d;" % quads)
    lines += ["    4;%d,%d,%d,%d;%s" % (4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3, "," if q + 1 < quads else ";")
              for q in range(quads)]
    lines += ["    MeshNormals {", "      %d;" % quads]
    lines += ["      %s%s" % (fmt(n), "," if i + 1 < quads else ";") for i, n in enumerate(normals)]
    lines.append("      %d;" % quads)
    lines += ["      4;%d,%d,%d,%d;%s" % (q, q, q, q, "," if q + 1 < quads else ";") for q in range(quads)]
    lines += ["    }", "    MeshTextureCoords {", "      %d;" % len(vertices)]
    corners = [(0, 1), (0, 0), (1, 0), (1, 1)]
    lines += ["      %g;%g;%s" % (*corners[i % 4], "," if i + 1 < len(vertices) else ";")
              for i in range(len(vertices))]
    lines += ["    }", "    MeshMaterialList {", "      1;", "      %d;" % quads,
              "      %s;" % ",".join("0" for _ in range(quads)),
              "      Material %s {" % material, "        1.0;1.0;1.0;1.0;;", "        10.0;", "        0.0;0.0;0.0;;",
              "        %.1f;%.1f;%.1f;;" % emissive, "        TextureFilename {", '          "%s";' % texture, "        }",
              "      }", "    }", "  }", "}", ""]
    return "\n".join(lines).encode()


def checker(x, y):
    """A brown and tan checker of 2 x 2 squares, as stored (B, G, R)."""
    return (40, 80, 140) if (x // 2 + y // 2) % 2 else (120, 180, 220)


def bmp24(width, height, pixel=checker):
    """Uncompressed 24-bit BMP, bottom-up rows padded to 4 bytes; pixel(x, y) gives the stored (B, G, R)."""
    row_size = (width * 3 + 3) & ~3
    pixels = b""
    for y in range(height):
        row = b"".join(bytes(pixel(x, y)) for x in range(width))
        pixels += row.ljust(row_size, b"\0")
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    head = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return head + info + pixels


# --- the older scene --------------------------------------------------------------------------

def vsn_object(position, direction, up, step, path):
    record = bytearray(640)
    record += struct.pack("<10f", *position, *direction, *up, step)
    record += path.encode("latin-1") + b"\0"
    return store([(0, bytes(record))])


VSN_OBJECTS = [  # (entry id, position, direction, up, size step, path)
    (5, (100.0, -20.0, 50.0), (1, 0, 0), (0, 1, 0), 1.2, "C:\\Old Scenes\\Objects\\BOX.X"),
    (2, (0.0, 0.0, -35.0), (0, 0, 1), (0, 1, 0), -2.5, "ball.x"),
    (9, (12.5, 7.5, 0.0), (0, 0, -1), (0, 1, 0), 0.0, "C:\\Old Scenes\\Objects\\Box.x"),
]


def vsn_scale(step):
    """0.1 x 1.02^ceil(s) for s > 0, 0.1 x 0.98^ceil(-s) for s < 0, 0.1 for 0 (in doubles)."""
    def ceil(v):
        return int(v) + (1 if v > int(v) else 0)
    if step > 0:
        return 0.1 * 1.02 ** ceil(step)
    if step < 0:
        return 0.1 * 0.98 ** ceil(-step)
    return 0.1


def older_scene():
    entries = [(i, vsn_object(p, d, u, s, path)) for i, p, d, u, s, path in VSN_OBJECTS]
    return store([(0, store(entries))])


# --- README texts -----------------------------------------------------------------------------

def color_text(packed):
    a, r, g, b = packed >> 24, packed >> 16 & 255, packed >> 8 & 255, packed & 255
    return "0x%08X = [%d/255, %d/255, %d/255, %d/255] (r, g, b, a)" % (packed, r, g, b, a)


def independent_readme(size):
    h = HEADER
    return f"""independent.x2: a scene file written from the record tables alone ({size} bytes)

Packed block store: i32 L, i32 S = 16 + floor(1.1f x P), then the first L - 8 bytes of zlib's
stream (compress, default level) of the plain form followed by 1000 zero bytes.

Files beside it (found only by file name, ignoring case: the scene names them otherwise):
  box.x     text .X, frame "Box" holding mesh "BoxMesh": a cube from -1 to 1 (24 vertices, 6
            quads), one material "Wood" whose texture is "wood.bmp"
  ball.x    text .X, frame "Ball" holding mesh "BallMesh": a 2 x 2 quad in z = 0 (flat in depth),
            one material "Wood" whose texture is "Wood.BMP"
  wood.bmp  8 x 8, 24-bit, uncompressed, a brown and tan checker

Header (block 0, 140 bytes):
  sceneColor    {color_text(h['scene_color'])}
  ambientLight  {color_text(h['ambient'])}
  fogColor      {color_text(h['fog_color'])}
  applyFog 1, fogBegin 10.0, fogEnd 200.0, time 2.5, lastAppTime 7.0, end 45.0,
  keysPerSecond 12.0, speed 1.5, mode 2 (loop), direction 0, activeCamera 0, motionBlur 1
Render to texture (block 1): renderToTexture 1, renderInterval 3, renderSize 256

Animated parameters: 10 fogBegin no keys; 11 fogEnd keys 0 -> 200, 24 -> 100 (maxKey 24);
12 sceneColor keys 0 -> (0.2, 0.4, 0.6, 34/255), 36 -> (0, 0, 0, 1); 13 ambient, 14 fogColor no
keys. Camera track (15): keys 0 and 12, both camera 0.

Cameras: slot 0 only, "Main Cam" at (-10, 3, 0), direction (1, 0, 0), up (0, 1, 0); fov 0.9,
aspect 1.5, nearPlane 0.1, farPlane 5000, symbolColor 0xFF00FF00, lensKeys 0; interval 2,
outputSize 128, doubleBuffered 1, drawTexturedObjects 1, renderToTexture 0; fovTrack one key
(0 -> 0.9). Slots 1..19 empty.

Lights: slot 1 only, "Sun", directional (type 3), enabled, at (0, 10, 0), direction (0, -1, 0),
diffuse stored as 0xFF1A1A1A (reads 26/255 per channel; the D3D block holds 0.1), specular
0xFF808080 (128/255). Slots 0 and 2..8 empty.

Objects: slots 3 and 7 only; 0..2, 4..6 and 8..499 empty.
  slot 3  source "{BOX_SOURCE}" -> resolves to box.x beside the scene.
          frames: 0 root "BOX.X" (binding on, material 1, renderOrder 0, wrap of row 0 stage 0
          under id 100: mode 0 "Original", tile 2 x 2), 1 "Box" (the mesh).
          root transform: position (-5, 0, 10), scale (2, 2, 2), direction (0, 0, 1), up (0, 1, 0)
  slot 7  source "{BALL_SOURCE}" -> resolves to ball.x beside the scene.
          frames: 0 root "Ball.x" (no binding, renderOrder 2 "Last"), 1 "Ball" (the mesh; binding
          on, material 2, own colours under id 11: use 1, diffuse (1, 0.5, 0.25, 1)).
          root transform: position (4, 1, 12), scale (0.5, 0.5, 0.5), objectSpin (0, 1, 0),
          positionTrack keys 0 -> (4, 1, 12), 24 -> (4, 5, 12)
  Each object has 2 frames (frameId 0 the root without mesh, 1 the frame holding the one
  mesh). Every frame record carries the shared default wrap under id 8 (mode 3, size 2,
  origin 0.5, tile 1) and a transform record under id 10 (parentMode 100, facingMode 100).

Materials (block 102):
  slot 1 "Wood": one Texture Shader pass, stage 0 enabled with texture 7.
  slot 2 "Wood again": Texture Shader pass (alphaBlend 1, srcBlend 5, destBlend 6, cullMode 2),
         stage 0 texture 12, stage 1 texture 2099 (colorOp 7); then a Null pass ("NuLL").
  Other slots empty.

Texture table (block 101): id 0 = 12 (highest slot); records (name, path; colour key 0xFFFF00FF,
key disabled; the bytes after each NUL and the two bytes at 510 are 0xCD):
  s = 7   "wood.bmp", "{WOOD_PATH}"
  s = 12  "WOOD.BMP", "{WOOD_AGAIN_PATH}"
Both paths resolve to the one wood.bmp beside the scene, so both records name one image.
  - Loading into an empty texture list: s = 7 takes slot 7; s = 12 finds the same file name in
    slot 7, so it lands there: remap list (12 -> 7). Material 1 stage 0 stays 7; material 2
    stage 0 becomes 7 (stage 1 keeps 2099). Both meshes' subsets use slot 7 as well.
  - With slot 7 already taken by another image before the load, wood.bmp lands in the lowest
    free slot N (1 when only slot 7 is taken): remap list (7 -> N), (12 -> N); material 1 and
    material 2 stage 0 both become N.
  Slot 7 (or N) ends with the name, colour key and flag of the last record copied into it
  (s = 12: "WOOD.BMP").

Media path list (block 20, not needed by readers): ids 2, 4, 6 =
  "{BOX_SOURCE}", "{WOOD_PATH}", "{BALL_SOURCE}"

Block order in the file: 0, 1, 10..14, 102, 15, 101, 1003, 1007, 1900, 2001, 20.
"""


def vsn_readme():
    lines = []
    for i, p, d, u, s, path in VSN_OBJECTS:
        lines.append(f"  entry {i}: \"{path}\"\n"
                     f"    stored position ({p[0]:g}, {p[1]:g}, {p[2]:g}) -> ({p[0] * 0.1:g}, {p[1] * 0.1:g}, "
                     f"{p[2] * 0.1:g})\n"
                     f"    direction {d}, up {u}\n"
                     f"    size step {s:g} -> uniform scale {vsn_scale(s):.7g}")
    objects = "\n".join(lines)
    return f"""older.vsn: an older, uncompressed scene written from the import table alone

Plain block store (not packed). Block 0 is a plain store with one entry per object, ids 5, 2, 9
in that directory order; each entry is a plain store whose block 0 is the object record: bytes
0..639 zero, position x, y, z (f32) at 640, direction at 652, up at 664, size step s at 676,
then the .X path, NUL-terminated, at 680.

Import: reset scene, then for each entry in directory order a mesh object (first free slots, so
slots 0, 1, 2) with direction and up as stored, position x 0.1, and a uniform scale of
0.1 x 1.02^ceil(s) for s > 0, 0.1 x 0.98^ceil(-s) for s < 0, 0.1 for s = 0:
{objects}

Scales are f32 in the scene; compare within 1e-6. The positions and scales above do not depend
on the meshes being found.

box.x and ball.x lie beside older.vsn (the same models as ../independent/). The stored paths
differ from them in folder and letter case, so an importer finds them only when it looks for
the file name, ignoring case, in the .vsn's folder; "ball.x" is a bare relative name.
"""


# --- hostile variants -------------------------------------------------------------------------

def garbage(seed, size):
    """Deterministic noise: a 32-bit linear congruential sequence, one byte per step."""
    out, x = bytearray(), seed
    for _ in range(size):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out.append(x >> 16 & 255)
    return bytes(out)


def replace(blocks, block_id, data):
    return [(i, data if i == block_id else b) for i, b in blocks]


def truncated_in_turn(prefix, blocks, wrap_up):
    """One seed per block, that block cut to half its length; wrap_up turns blocks into a seed."""
    return {f"{prefix}-{block_id}": wrap_up(replace(blocks, block_id, data[: len(data) // 2]))
            for block_id, data in blocks}


def hostile_seeds(blocks, independent):
    seeds = {}
    packed = lambda b: pack(store(b))
    seeds.update(truncated_in_turn("truncated-block", blocks, packed))
    by_id = dict(blocks)
    for record_id in (1003, 1900, 2001, 102, 101):
        inner = unpack_plain(by_id[record_id])
        seeds.update(truncated_in_turn(f"truncated-in-{record_id}", inner,
                                       lambda b, r=record_id: packed(replace(blocks, r, store(b)))))

    h = header(**HEADER)
    with_header = lambda data: packed([(0, data), (1, render_settings(1, 1, 512))])
    huge = struct.pack("<i", 0x7FFFFFFF)
    seeds.update({
        "minimal": packed([(0, h)]),
        "missing-header": packed([b for b in blocks if b[0] != 0]),
        "header-139-bytes": with_header(h[:139]),
        "header-200-bytes": with_header(h + garbage(1, 60)),
        "render-settings-8-bytes": packed([(0, h), (1, render_settings(1, 1, 512)[:8])]),
        "duplicate-header-ids": packed([(0, h[:20]), (0, h)]),
        "top-count-64001": pack(struct.pack("<i", 64001) + bytes(64)),
        "top-count-negative": pack(struct.pack("<i", -1) + bytes(64)),
        "top-size-past-end": pack(struct.pack("<iiI", 1, 0, 0x7FFFFFF0) + h),
        "nested-count-huge": packed(replace(blocks, 1003, huge + bytes(16))),
        "camera-track-count-huge": packed(replace(blocks, 15, huge + struct.pack("<ii", 0, 1) + b"\x00\x01")),
        "camera-track-slot-out-of-range": packed(replace(blocks, 15, camera_track([(0, 25), (6, -3), (12, 5)]))),
        "key-track-count-huge": packed(replace(blocks, 11, store([(0, struct.pack("<i", 24)),
                                                                  (10, huge + bytes(40))]))),
        "texture-table-without-id-0": packed(replace(blocks, 101, store(unpack_plain(by_id[101])[1:]))),
        "texture-record-short": packed(replace(blocks, 101, texture_table(
            [(7, texture_record("wood.bmp", WOOD_PATH, 0, 0)[:519])], 7))),
        "texture-strings-unterminated": packed(replace(blocks, 101, texture_table(
            [(7, b"W" * 510 + bytes(10)), (999, b"\xff" * 520), (1000, b"x" * 520)], 0x7FFFFFFF))),
        "material-slots-0-499-600": packed(replace(blocks, 102, store(
            [(100, by_id[102]), (599, unpack_plain(by_id[102])[0][1]), (700, garbage(2, 300))]))),
        "slots-past-the-tables": packed(blocks + [(1500, by_id[1003]), (1920, by_id[1900]), (2009, by_id[2001]),
                                                  (-5, by_id[1007])]),
        "object-path-unterminated": packed(replace(blocks, 1003, store(
            unpack_plain(by_id[1003])[:2] + [(1000, b"C:\\" + b"a" * 400)]))),
        "object-path-250-characters": packed(replace(blocks, 1003, store(
            unpack_plain(by_id[1003])[:2] + [(1000, text("C:\\" + "d" * 240 + "\\box.x", 255))]))),
        "packed-length-past-end": struct.pack("<i", 0x7FFFFFFF) + independent[4:],
        "packed-length-below-header": struct.pack("<i", 3) + independent[4:],
        "packed-room-huge": independent[:4] + struct.pack("<i", 0x7FFFFFFF) + independent[8:],
        "packed-room-tiny": independent[:4] + struct.pack("<i", 4) + independent[8:],
        "packed-not-zlib": struct.pack("<ii", 100, 1000) + garbage(3, 92),
        "packed-cut-short": independent[: len(independent) * 3 // 5],
        "packed-header-only": independent[:8],
        "empty-file": b"",
    })
    for name, record_id in (("object", 1003), ("camera", 1900), ("light", 2001), ("material-list", 102),
                            ("texture-table", 101), ("media-paths", 20)):
        seeds[f"garbage-{name}"] = packed(replace(blocks, record_id, garbage(record_id, 600)))
    seeds["garbage-frame-record"] = packed(replace(blocks, 1003, store(
        [(0, garbage(10, 500)), (1, store([(1, garbage(11, 528)), (10, garbage(12, 400))])),
         (1000, text(BOX_SOURCE, 255))])))
    seeds["garbage-material-passes"] = packed(replace(blocks, 102, material_list([
        (1, material("Wood", [(101, garbage(13, 300)), (102, store([(0, garbage(14, 4)), (1, garbage(15, 90))])),
                              (104, b"NuLL"), (199, garbage(16, 50)), (7777, garbage(17, 30))]))])))
    seeds["garbage-camera-blocks"] = packed(replace(blocks, 1900, store(
        [(0, garbage(18, 28)), (1, garbage(19, 368)), (2, garbage(20, 24)), (10, garbage(21, 40))])))
    for value in (0, 100, -512, 2048, 0x7FFFFFFF):
        seeds[f"render-size-{value}"] = packed(replace(blocks, 1, render_settings(1, -4, value)))
    for value in (-1, 5, 20, 1000):
        seeds[f"active-camera-{value}"] = packed(replace(blocks, 0, header(**dict(HEADER, active_camera=value))))
    seeds["keys-per-second-0-and-nan"] = packed(replace(blocks, 0, header(
        **dict(HEADER, keys_per_second=0.0, speed=float("nan"), end=-1.0, time=float("inf"), mode=99))))
    # An older, longer file overwritten in place: the new content, then the old file's tail.
    seeds["longer-file-trailing-bytes"] = independent + garbage(22, 1500)
    seeds["whole-stream-stored"] = whole_stream(store(blocks))
    seeds["with-older-material-list"] = packed(blocks + [(100, older_material_list())])
    return seeds


def whole_stream(plain):
    """A packed record that keeps the stream's last 8 bytes: L + 8 bytes long."""
    stream = zlib.compress(plain + bytes(FILLER))
    return struct.pack("<ii", len(stream), 16 + 11 * len(plain) // 10) + stream


def older_material_list():
    """Older material list: name table (0) from byte 44, 40 bytes per slot 1..499; passes s + 1000 k."""
    names = bytearray(44 + 499 * 40)
    names[44 + 40 * 2:44 + 40 * 2 + 6] = b"Walnut"  # slot 3
    stages = struct.pack("<iiB3x10i", 1, 7, 0, 0, 4, 4, 2, 1, 2, 1, 0, 0, 0) + bytes(52)
    main = stages + struct.pack("<iIi4x6i", 1, 0xFF808080, 0, 3, 3, 1, 0, 5, 2)
    assert len(main) == 144
    return store([(0, bytes(names)), (3, store([(0, main), (1, b"\x01")]))])


# --- writing ----------------------------------------------------------------------------------

def write_files(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    print(f"wrote {len(files)} files to {folder}")


def main():
    blocks = independent_blocks()
    independent = pack(store(blocks))
    older = older_scene()
    models = {"box.x": cube_x("wood.bmp"), "ball.x": quad_x("Wood.BMP")}
    write_files(os.path.join(FIXTURES, "independent"), dict(
        models, **{"independent.x2": independent, "wood.bmp": bmp24(8, 8),
                   "README.txt": independent_readme(len(independent)).encode()}))
    write_files(os.path.join(FIXTURES, "vsn"), dict(
        models, **{"older.vsn": older, "README.txt": vsn_readme().encode()}))

    seeds = {"independent.x2": independent, "older.vsn": older,
             "older-vsn-marked": b"\x44\x40\x5f" + older[3:],
             "older-vsn-garbage-entries": store([(0, store([(1, garbage(30, 700)), (2, store([(0, bytes(100))]))]))])}
    seeds.update(hostile_seeds(blocks, independent))
    assert all(len(s) <= 8192 for s in seeds.values()), [n for n, s in seeds.items() if len(s) > 8192]
    write_corpus("scene_file", seeds)


if __name__ == "__main__":
    main()
