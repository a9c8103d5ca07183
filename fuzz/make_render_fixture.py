#!/usr/bin/env python3
"""Writes scene/test/fixtures/render/: a scene whose rendered centre pixel is known in advance.

- render_box.x2: camera slot 0 looking down +z from (0, 0, -10), no lights, a mesh object in slot
  0 whose source is a Windows path that resolves to renderbox.x beside the scene only by file name
  ignoring case, an opaque scene colour, no fog, no motion blur, white ambient light and one
  texture table entry;
- renderbox.x: a cube from -2 to 2 with one white, fully emissive material naming the texture under
  another letter case, so every face shows the texture whatever the lights;
- boxface.bmp: an 8 x 8 image of one colour;
- README.txt: every stored value and the colours a render at time 0 must show.
The scene also goes into fuzz/corpus/scene_file/.

Built with the record writers of make_scene_seeds.py, from the record tables alone.
`--check` writes nothing and exits 1 when a committed file differs from what this script writes.
"""
import math
import os
import sys

from seed_files import write_corpus
from make_scene_seeds import (FIXTURES, animated, camera_record, camera_track, color_text, cube_x, bmp24, frame_record,
                              header, material_list, media_paths, object_record, pack, render_settings, store,
                              texture_record, texture_table, transform, write_files)

OUT = os.path.join(FIXTURES, "render")

SOURCE = "C:\\Scenes\\Models\\RenderBox.X"
TEXTURE_NAME = "BOXFACE.BMP"
TEXTURE_PATH = "C:\\Textures\\BOXFACE.BMP"
X_TEXTURE = "C:\\\\Textures\\\\BoxFace.Bmp"  # as written between the quotes of the .X file
TEXTURE_SLOT = 1
OBJECT_SLOT = 0
FACE_RGB = (230, 180, 30)
HALF = 2  # the cube spans -HALF..HALF on every axis

HEADER = dict(scene_color=0xFF102030, ambient=0xFFFFFFFF, fog_color=0xFF000000, apply_fog=0, fog_begin=0.0,
              fog_end=150.0, time=0.0, last_app_time=0.0, end=30.0, keys_per_second=6.0, speed=1.0, mode=1,
              direction=0, active_camera=0, motion_blur=0)
CAMERA = dict(name="Cam", position=(0, 0, -10), direction=(0, 0, 1), up=(0, 1, 0), fov=0.785398, aspect=1.333,
              near=0.1, far=1000.0)
VIEW = (640, 480)


def render_blocks():
    box = object_record([
        (0, frame_record("RenderBox.X", transform(SOURCE, (0, 0, 0)))),
        (1, frame_record("RenderBox", transform("RenderBox", (0, 0, 0)))),
    ], SOURCE)
    c = CAMERA
    camera = camera_record(c["name"], c["position"], c["direction"], c["up"], c["fov"], c["aspect"], c["near"],
                           c["far"], 0xFF00FF00, 0, 1, 256, 0, 1, 0)
    return [
        (0, header(**HEADER)),
        (1, render_settings(0, 1, 512)),
        (10, animated([], 2)),
        (11, animated([], 2)),
        (12, animated([], 4)),
        (13, animated([], 4)),
        (14, animated([], 4)),
        (102, material_list([])),
        (15, camera_track([])),
        (101, texture_table([(TEXTURE_SLOT, texture_record(TEXTURE_NAME, TEXTURE_PATH, 0, 0))], TEXTURE_SLOT)),
        (1000 + OBJECT_SLOT, box),
        (1900, camera),
        (20, media_paths([SOURCE, TEXTURE_PATH])),
    ]


def face_rectangle():
    """Pixels covered by the front face (z = -HALF) in a VIEW-sized render through CAMERA's projection."""
    c = 1 / math.tan(CAMERA["fov"] / 2)
    depth = -HALF - CAMERA["position"][2]
    x_ndc = HALF * c / CAMERA["aspect"] / depth
    y_ndc = HALF * c / depth
    w, h = VIEW
    return (round((1 - x_ndc) * w / 2), round((1 - y_ndc) * h / 2),
            round((1 + x_ndc) * w / 2), round((1 + y_ndc) * h / 2))


def readme(size):
    h, c = HEADER, CAMERA
    left, top, right, bottom = face_rectangle()
    r, g, b = FACE_RGB
    return f"""render_box.x2: a scene for a headless render check, written from the record tables alone ({size} bytes)

Expected render at time 0, {VIEW[0]} x {VIEW[1]}, through camera 0:
  centre pixel ({VIEW[0] // 2}, {VIEW[1] // 2})   RGB ({r}, {g}, {b}), the colour of boxface.bmp
  background          RGB (16, 32, 48), the scene colour
The front face (z = -{HALF}) covers about x {left}..{right}, y {top}..{bottom} (y down); the other faces are
hidden behind it. The face shows the texture unchanged: its material is white with emissive
(1, 1, 1) and no specular, its ambient becomes its diffuse on load, the ambient light is white and
there are no lights, so the lit colour saturates at 1 and only the texture remains.

Packed block store: i32 L, i32 S = 16 + floor(1.1f x P), then the first L - 8 bytes of zlib's
stream (compress, default level) of the plain form followed by 1000 zero bytes.

Files beside it (found only by file name, ignoring case: the scene and the model name them otherwise):
  renderbox.x  text .X, frame "RenderBox" holding mesh "RenderBoxMesh": a cube from -{HALF} to {HALF}
               (24 vertices, 6 quads, each face clockwise seen from outside, texture coordinates
               0..1 over every face), one material "BoxFace": diffuse (1, 1, 1, 1), power 10,
               specular (0, 0, 0), emissive (1, 1, 1), TextureFilename "{X_TEXTURE}"
               (the characters between the quotes; read with or without escapes, its file
               name is BoxFace.Bmp)
  boxface.bmp  8 x 8, 24-bit, uncompressed, every pixel RGB ({r}, {g}, {b})

Header (block 0, 140 bytes):
  sceneColor    {color_text(h['scene_color'])}
  ambientLight  {color_text(h['ambient'])}
  fogColor      {color_text(h['fog_color'])}
  applyFog 0, fogBegin 0.0, fogEnd 150.0, time 0.0, lastAppTime 0.0, end 30.0,
  keysPerSecond 6.0, speed 1.0, mode 1 (once), direction 0, activeCamera 0, motionBlur 0
Render to texture (block 1): renderToTexture 0, renderInterval 1, renderSize 512

Animated parameters 10..14 (fogBegin, fogEnd, sceneColor, ambient, fogColor): maxKey 0, no keys,
so the header's values stay. Camera track (15): no keys (count 0), so camera 0 is active.

Cameras: slot 0 only, "{c['name']}" at (0, 0, -10), direction (0, 0, 1), up (0, 1, 0); fov {c['fov']},
aspect {c['aspect']}, nearPlane {c['near']:g}, farPlane {c['far']:g}, symbolColor 0xFF00FF00, lensKeys 0; interval 1,
outputSize 256, doubleBuffered 0, drawTexturedObjects 1, renderToTexture 0; fov and aspect
tracks without keys. Slots 1..19 empty.

Lights: none (slots 0..8 empty).

Objects: slot {OBJECT_SLOT} only; 1..499 empty.
  slot {OBJECT_SLOT}  source "{SOURCE}" -> resolves to renderbox.x beside the scene.
          frames: 0 root "RenderBox.X" (no binding, renderOrder 0 "Middle"), 1 "RenderBox" (the
          mesh; no binding), so the mesh draws with its own material and texture.
          root transform: position (0, 0, 0), scale (1, 1, 1), direction (0, 0, 1), up (0, 1, 0),
          no spins, no keys
  Both frame records carry the shared default wrap under id 8 (mode 3, size 2, origin 0.5,
  tile 1) and a transform record under id 10 (parentMode 100, facingMode 100).

Materials (block 102): an empty list (count 0).

Texture table (block 101): id 0 = {TEXTURE_SLOT} (highest slot); one record (colour key 0x00000000, key
disabled; the bytes after each NUL and the two bytes at 510 are 0xCD):
  s = {TEXTURE_SLOT}   "{TEXTURE_NAME}", "{TEXTURE_PATH}"
The path resolves to boxface.bmp beside the scene. Loading into an empty texture list puts it in
slot {TEXTURE_SLOT} (no remap); the mesh's texture has the same file name, ignoring case, so its subset
shares slot {TEXTURE_SLOT}.

Media path list (block 20, not needed by readers): ids 2, 4 =
  "{SOURCE}", "{TEXTURE_PATH}"

Block order in the file: 0, 1, 10..14, 102, 15, 101, {1000 + OBJECT_SLOT}, 1900, 20.
"""


def solid(rgb):
    return lambda x, y: rgb[::-1]


def files():
    scene = pack(store(render_blocks()))
    model = cube_x(X_TEXTURE, half=HALF, frame="RenderBox", material="BoxFace", emissive=(1, 1, 1))
    return scene, {"render_box.x2": scene, "renderbox.x": model, "boxface.bmp": bmp24(8, 8, solid(FACE_RGB)),
                   "README.txt": readme(len(scene)).encode()}


def differing(folder, wanted):
    """Names of the files under folder whose bytes are not the wanted ones."""
    out = []
    for name, data in wanted.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path) or open(path, "rb").read() != data:
            out.append(path)
    return out


def main():
    scene, fixture = files()
    corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "scene_file")
    if "--check" in sys.argv[1:]:
        stale = differing(OUT, fixture) + differing(corpus, {"render_box.x2": scene})
        for path in stale:
            print(f"differs from what {os.path.basename(__file__)} writes: {path}")
        sys.exit(1 if stale else 0)
    write_files(OUT, fixture)
    write_corpus("scene_file", {"render_box.x2": scene})


if __name__ == "__main__":
    main()
