#!/usr/bin/env python3
"""Seeds for model_import_fuzz: small glTF, binary glTF and OBJ files written by hand, beside the
generated media copied into the corpus (bar2bone.gltf/.glb, quad_redblue.gltf/.obj) and the
independent L (platform/model_import/test/data/l_shape.gltf)."""
import base64
import json
import struct

from seed_files import write_corpus


def gltf(doc):
    return json.dumps(doc).encode()


def triangle_doc(buffer_uri, extra=None):
    blob = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0) + struct.pack("<3H", 0, 1, 2) + b"\0\0"
    doc = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "T", "mesh": 0, "translation": [1, 2, 3], "rotation": [0, 0.7071068, 0, 0.7071068]}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
            {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"},
        ],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
        "buffers": [{"byteLength": len(blob), "uri": buffer_uri or
                     "data:application/octet-stream;base64," + base64.b64encode(blob).decode()}],
    }
    if extra:
        doc.update(extra)
    return doc, blob


def glb(doc, blob):
    doc = dict(doc)
    doc["buffers"] = [{"byteLength": len(blob)}]
    text = json.dumps(doc).encode()
    text += b" " * (-len(text) % 4)
    blob += b"\0" * (-len(blob) % 4)
    body = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(blob), b"BIN\0") + blob
    return struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body


doc, blob = triangle_doc(None)
animated, _ = triangle_doc(None, {"animations": [{"name": "Spin", "samplers": [
    {"input": 0, "output": 0, "interpolation": "STEP"}], "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}]}]})
outside, _ = triangle_doc("../outside.bin")

write_corpus("model_import", {
    "triangle.gltf": gltf(doc),
    "triangle.glb": glb(doc, blob),
    "animated.gltf": gltf(animated),
    "outside.gltf": gltf(outside),
    "polygons.obj": b"mtllib m.mtl\no P\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 2 0\nvt 0 0\nvn 0 0 1\n"
                    b"usemtl A\nf 1/1/1 2/1/1 3/1/1 5/1/1 4/1/1\nusemtl B\nf -1 -2 -3\ng second\nf 1 2 3\nl 1 2\np 3\n",
    "colours.obj": b"v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nf 1 2 3\n",
})
