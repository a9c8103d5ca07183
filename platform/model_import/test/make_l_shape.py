#!/usr/bin/env python3
"""Writes data/l_shape.gltf: a flat green L in the plane z = 0, facing +z, as glTF 2.0 defines
it (right-handed, +y up, counter-clockwise front faces). Seen from +z, the upright runs from
(0, 0) to (1, 3) and the foot from (1, 0) to (3, 1), so the L reads correctly and its mirror
image would not. Written from the glTF 2.0 text alone, sharing nothing with the program."""
import base64
import json
import os
import struct

# Two rectangles, each two counter-clockwise triangles seen from +z.
RECTS = [(0.0, 0.0, 1.0, 3.0), (1.0, 0.0, 3.0, 1.0)]

positions, normals, indices = [], [], []
for x0, y0, x1, y1 in RECTS:
    base = len(positions)
    positions += [(x0, y0, 0.0), (x1, y0, 0.0), (x1, y1, 0.0), (x0, y1, 0.0)]
    normals += [(0.0, 0.0, 1.0)] * 4
    indices += [base, base + 1, base + 2, base, base + 2, base + 3]

blob = b"".join(struct.pack("<3f", *p) for p in positions)
normal_offset = len(blob)
blob += b"".join(struct.pack("<3f", *n) for n in normals)
index_offset = len(blob)
blob += b"".join(struct.pack("<H", i) for i in indices)
while len(blob) % 4:
    blob += b"\0"

doc = {
    "asset": {"version": "2.0", "generator": "make_l_shape.py"},
    "scene": 0,
    "scenes": [{"nodes": [0]}],
    "nodes": [{"name": "L", "mesh": 0}],
    "meshes": [{"name": "L", "primitives": [{
        "attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2, "material": 0}]}],
    "materials": [{"name": "Green", "pbrMetallicRoughness": {
        "baseColorFactor": [0.1, 0.9, 0.2, 1.0], "metallicFactor": 0.0, "roughnessFactor": 1.0}}],
    "accessors": [
        {"bufferView": 0, "componentType": 5126, "count": len(positions), "type": "VEC3",
         "min": [0.0, 0.0, 0.0], "max": [3.0, 3.0, 0.0]},
        {"bufferView": 1, "componentType": 5126, "count": len(normals), "type": "VEC3"},
        {"bufferView": 2, "componentType": 5123, "count": len(indices), "type": "SCALAR"},
    ],
    "bufferViews": [
        {"buffer": 0, "byteOffset": 0, "byteLength": normal_offset, "target": 34962},
        {"buffer": 0, "byteOffset": normal_offset, "byteLength": index_offset - normal_offset, "target": 34962},
        {"buffer": 0, "byteOffset": index_offset, "byteLength": len(indices) * 2, "target": 34963},
    ],
    "buffers": [{"byteLength": len(blob),
                 "uri": "data:application/octet-stream;base64," + base64.b64encode(blob).decode()}],
}

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "l_shape.gltf")
with open(out, "w") as f:
    json.dump(doc, f, indent=1)
    f.write("\n")
print(out)
