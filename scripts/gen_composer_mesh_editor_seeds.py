#!/usr/bin/env python3
"""Writes the seeds of the composer_mesh_editor fuzz target
(fuzz/corpus/composer_mesh_editor/): compositions holding "mesh_editor"
items whose edited mesh is each seed of the mesh_editor_storage target (as
Base64 text), drawn with each edge method and primitive, subdivided ahead or
after the build, frozen, with collision from flagged or all patches, a
subdivided collision mesh and two instances, and skinned to a skeleton of
two bone spaces. Each seed is named by the SHA-1
of its bytes.
    scripts/gen_composer_mesh_editor_seeds.py [output folder]
"""
import base64
import hashlib
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
STORAGE = os.path.join(ROOT, "fuzz", "corpus", "mesh_editor_storage")


def instance_text():
    """Two instances, the identity and one at x = 10 with alpha 100, in the
    binary instance form (header, count, 4 x 4 floats and a 64-bit value
    each) as Base64."""
    rows = []
    for x, colour in ((0.0, 0xFFFFFFFF), (10.0, 0x64FFFFFF)):
        matrix = [1.0, 0.0, 0.0, x, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0]
        rows.append(struct.pack("<16f", *matrix) + struct.pack("<2I", colour, 0))
    record = struct.pack("<I", len(rows)) + b"".join(rows)
    return base64.b64encode(struct.pack("<4I", 256, 0, len(record), 0) + record).decode("ascii")


INSTANCES = instance_text()

VARIANTS = [
    "<mesh_edge_method value='partial_edge'/><mesh_div_horz value='3'/><mesh_div_vert value='2'/>",
    "<mesh_edge_method value='all_flat'/><mesh_primitive_type value='edge'/><freeze_mesh value='true'/>",
    "<mesh_div_ahead value='true'/><mesh_div_horz value='8'/><mesh_div_vert value='8'/>"
    "<mesh_div_method value='lerp'/><enable_collider value='true'/>",
    "<mesh_edge_method value='all_div_points'/><mesh_primitive_type value='point'/>"
    "<enable_collider_all value='true'/><col_div_horz value='2'/><col_div_vert value='4'/>"
    "<instancing value='%s'/><collision_alpha value='200'/>" % INSTANCES,
]


# A skeleton w0 > w1 (w0 is the bone map the storage seeds' table names),
# turned and moved, that a skinned item follows.
SKELETON = ("<bone_space id='w0'><position value='1 0 0'/><rotation value='0 -1 0 1 0 0 0 0 1'/>"
            "<bone_handle value='0 2 0'/><children><bone_space id='w1'><position value='0 2 0'/>"
            "<bone_handle value='1 0 0'/></bone_space></children></bone_space>")
SKINNED = "<enable_bone value='true'/><bone_ref value='w0'/><instancing value='%s'/>" % INSTANCES


def seeds():
    for name in sorted(os.listdir(STORAGE)):
        with open(os.path.join(STORAGE, name), "rb") as f:
            text = base64.b64encode(f.read()).decode("ascii")
        for variant in VARIANTS:
            yield ("<composition><space><children><mesh_editor id='m'><mesh_editor value='%s'/>%s"
                   "</mesh_editor></children></space></composition>" % (text, variant)).encode("utf-8")
        yield ("<composition><space><children>%s<mesh_editor id='m'><mesh_editor value='%s'/>%s"
               "</mesh_editor></children></space></composition>" % (SKELETON, text, SKINNED)).encode("utf-8")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "fuzz", "corpus", "composer_mesh_editor")
    os.makedirs(out, exist_ok=True)
    for data in seeds():
        with open(os.path.join(out, hashlib.sha1(data).hexdigest()), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
