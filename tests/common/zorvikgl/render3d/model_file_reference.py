#!/usr/bin/env python3
"""Byte layouts of the engine's model and pose chunk files, written from the
record tables independently of the engine: prints the hex bytes of the small
model ("model") or the small pose ("pose") that the tests build in code."""
import struct
import sys


def chunk(cid, content):
    return cid.ljust(8).encode() + struct.pack("<Q", len(content)) + content


def header(type_id, text):
    return b"Kelto\x1a\x00\x00" + struct.pack("<II", type_id, 0) + text.encode().ljust(48, b"\x00")


def strings(*texts):
    return chunk("strings", b"".join(t.encode("utf-16-le") + b"\x00\x00" for t in texts))


def u32(*values):
    return struct.pack("<%dI" % len(values), *values)


def f32(*values):
    return struct.pack("<%df" % len(values), *values)


def f64(*values):
    return struct.pack("<%dd" % len(values), *values)


def default_surface():
    # flags, color_mul, color_add, shade_mul, shade_add, ambient, diffusion,
    # specular, specular_size, transparency, deepness, deepness_pow,
    # reflection, refraction, emission, ex_flags, shade_threshold,
    # toon_shade_threshold, toon_shade_brightness, specular_color,
    # border_color, border_thickness_a, border_thickness_b, back_light,
    # back_light_mul, back_light_add, rim_light, rim_light_deepness,
    # rim_color, back_diffusion, reserved
    return (struct.pack("<Q", 0) + u32(0xFFFFFF, 0, 0, 0) + struct.pack("<7i", 0, 0, 0, 0, 0, 0, 256) +
            u32(0) + f32(0.0) + u32(0, 0) + f32(0.0, 0.5, 0.5) + u32(0xFFFFFF, 0) + f32(1.0, 0.0, 0.0) +
            u32(0xFFFFFF, 0) + f32(0.0, 0.1) + u32(0xFFFFFF) + struct.pack("<i", 0) + bytes(4))


def empty_slots():
    # slots 0 to 4 name no texture (-1); slots 5 to 14 stay zero
    return bytes(16) + b"".join(struct.pack("<i", -1) + bytes(28) for _ in range(5)) + bytes(32 * 10)


def small_model():
    material = chunk("surface", strings("m") + chunk("faceattr", default_surface()) +
                     chunk("face_txt", empty_slots()))
    positions = f32(0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1)
    normals = f32(0, 0, 1, 0) * 3
    meshinfo = u32(0, 1, 3, 3) + f32(4.0) + u32(4, 0, 0)
    mesh = chunk("itrilist", strings("m") + chunk("meshinfo", meshinfo) + chunk("vertex", positions) +
                 chunk("normal", normals) + chunk("index", u32(0, 1, 2)))
    body = (chunk("texture", b"") + chunk("material", material) + chunk("mesh", mesh) +
            chunk("mesh_grp", strings()) + chunk("morphmsh", strings()) + chunk("mesh_div", strings()))
    # No bones: the string table and an empty palette; the marker document
    # as the XML writer ends a line; an empty pose library; each document
    # record its reserved word only.
    body += (chunk("bones", strings() + chunk("physpalt", b"")) + chunk("markinfo", b"<markers/>\r\n") +
             chunk("poses", strings()) + chunk("metainfo", u32(0)) + chunk("scene", u32(0)))
    return header(0x3001201, "KeltoZKT4 standard model file") + body


def rotation_matrix(w, x, y, z):
    return f64(w*w + x*x - y*y - z*z, 2*(x*y - w*z), 2*(w*y + x*z),
               2*(w*z + x*y), w*w - x*x + y*y - z*z, 2*(y*z - w*x),
               2*(x*z - w*y), 2*(w*x + y*z), w*w - x*x - y*y + z*z)


def small_pose():
    identity = f32(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)
    block = (f64(1, 0, 0, 0) + f64(1, 1, 1) + f64(0, 0, 0) + f64(0, 0, 0) + f64(0) + f64(1.0) + u32(0) +
             identity + bytes(4))
    assert len(block) == 192
    keys = f64(1, 0, 0, 0) + f64(0, 1, 0, 0)
    joint = (u32(0, 0x8000) + rotation_matrix(1, 0, 0, 0) + u32(192) + block +
             chunk("anirotqt", u32(0, 2) + keys))
    joints = strings("b") + chunk("joint", joint)
    morph_target = (u32(0, 1, 0, 0) + chunk("trgtmesh", u32(2, 1, 2)) +
                    chunk("animesh", u32(0, 2) + f32(0.25, 0.5, 0.75, 1.0)))
    morphing = strings("face", "smile", "wink") + chunk("target", morph_target)
    meshes = strings("hat") + chunk("mesh_swt", u32(0, 1, 2, 0) + bytes([1, 0]))
    materials = strings("body", "red", "blue") + chunk("mtrl_swt", u32(0, 0, 2, 2, 0) + u32(1, 2) + u32(1, 0))
    body = (chunk("metainfo", u32(0, 1000, 30 << 16)) + chunk("pose", joints) + chunk("morphing", morphing) +
            chunk("mesh_sel", meshes) + chunk("material", materials))
    return header(0x3001300, "KeltoZKT4 pose binary file") + body


if __name__ == "__main__":
    print((small_model() if sys.argv[1] == "model" else small_pose()).hex())
