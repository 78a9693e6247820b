#!/usr/bin/env python3
"""Legacy model files (chunk files of type 0x3001200) written from the record
tables of the legacy layout, independently of the engine: prints one line per
case, its name and the file's hex bytes. "full" holds a texture, three
surfaces, a geometry record with a pentagon, skipped and colour primitives,
and a mesh group; every other case is "full" with one record damaged so that
the strict reader must refuse it after reading what comes before."""
import struct
import sys

from model_file_reference import chunk, f32, header, u32


def counted(text):
    if text is None:
        return u32(0xFFFFFFFF)
    units = text.encode("utf-16-le")
    return u32(len(units) // 2) + units


def names(cid, items):
    return chunk(cid, u32(len(items)) + b"".join(counted(t) for t in items))


def bmp(width, height, pixels):
    """A bottom-up 24-bit bitmap; pixels are (r, g, b) rows from the top."""
    stride = (width * 3 + 3) & ~3
    rows = b""
    for row in reversed(pixels):
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        rows += line.ljust(stride, b"\x00")
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0, 14 + len(info)) + info + rows


def utf16z(text):
    return text.encode("utf-16-le") + b"\x00\x00"


def surface(flags, texture=None, luminous=None, level=0, transparency=0, ambient=0):
    """A surface attribute record with its names behind the 88 fixed bytes."""
    tail = b""
    texture_at = luminous_at = 0
    if texture is not None:
        texture_at = 88 + len(tail)
        tail += utf16z(texture)
    if luminous is not None:
        luminous_at = 88 + len(tail)
        tail += utf16z(luminous)
    fixed = (u32(flags, 0, 0xFF102030, 0x00010203, texture_at, luminous_at) + bytes(20) + u32(level) +
             struct.pack("<iiiiii", ambient, 100, 30, 8, transparency, 2) + u32(0x111111, 0x222222, 5) + f32(1.5))
    assert len(fixed) == 88
    return chunk("surfattr", fixed + tail)


def primitive(kind, material, vertex_count, first=0, normal=0, uvs=None, colors=None, polygons=(), skipped=None):
    body = u32(first, normal)
    if kind & 0x2:
        body += b"".join(f32(u, v) for u, v in uvs)
    if kind & 0x4:
        body += b"".join(u32(m, a) for m, a in colors)
    if not kind & 0x6:
        body += bytes(8 * vertex_count) if skipped is None else skipped
    poly = b"".join(u32(len(p), *p) for p in polygons)
    body += u32(len(poly), len(polygons)) + poly
    material_at = 16 + (len(body) if kind & 0x10 else 0)
    record = u32(kind, material_at, vertex_count, 0) + (body if kind & 0x10 else b"") + utf16z(material)
    return u32(len(record)) + record


POSITIONS = [(0, 0, 0), (1, 0, 0), (2, 1, 0), (1, 2, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (0, 1, 1)]


def geometry(primitives, vertex_tail=b"", vertexes=True, normals=True, primitiv=True, count=None):
    body = b""
    if vertexes:
        body += chunk("vertexes", b"".join(f32(x, y, z, 1) for x, y, z in POSITIONS) + vertex_tail)
    if normals:
        body += chunk("normals", b"".join(f32(0, 0, 1 if i < 5 else -1, 0) for i in range(len(POSITIONS))))
    if primitiv:
        body += chunk("primitiv", u32(len(primitives) if count is None else count) + b"".join(primitives))
    return chunk("model", body)


def good_primitives():
    pentagon = primitive(0x12, "paint", 5, 0, 0, uvs=[(i, 2 * i) for i in range(5)],
                         polygons=[(0, 1, 2, 3, 4), (0, 1)])
    ignored = u32(8) + u32(0x100, 0)
    also_ignored = u32(8) + u32(10, 0)
    turned = primitive(0x14, "glass", 3, 5, 5, colors=[(0xFF0000FF, 1), (0xFF00FF00, 2), (0xFFFF0000, 3)],
                       polygons=[(0, 1, 2)])
    flat = primitive(0x00, "env", 0)
    return [pentagon, ignored, also_ignored, turned, flat]


def textures(items=("wood",), images=1, image=None):
    picture = bmp(2, 2, [[(255, 0, 0), (0, 255, 0)], [(0, 0, 255), (255, 255, 255)]]) if image is None else image
    return chunk("texture", names("txt_name", list(items)) + chunk("txtimage", picture) * images)


def surfaces(records=None, listed=("paint", "glass", "env")):
    if records is None:
        records = [surface(0x1000, "wood", "wood", level=64, ambient=7),
                   surface(0x0, transparency=1),
                   surface(0x3000, "wood", "wood", level=0)]
    return chunk("surface", names("surfname", list(listed)) + b"".join(records))


def portion(entries=(("all", 0, 2),), count=None):
    body = u32(len(entries) if count is None else count)
    for name, first, meshes in entries:
        body += counted(name) + u32(first, meshes)
    return chunk("portion", body)


def legacy(*records):
    return header(0x3001200, "legacy model") + b"".join(records)


def cases():
    good = good_primitives()
    full = [textures(), surfaces(), geometry(good), portion(), chunk("unknown", b"x")]
    bad_corner = primitive(0x10, "paint", 3, 0, 0, polygons=[(0, 1, 3)])
    yield "full", legacy(*full)
    yield "forty_vertex_bytes", legacy(surfaces(), chunk("model", chunk("vertexes", bytes(40)) +
                                                          chunk("normals", bytes(32)) + chunk("primitiv", u32(0))))
    yield "standard_type_as_mdf", header(0x3001201, "x") + b"".join(full)
    yield "empty_group_name", legacy(textures(), surfaces(), geometry(good), portion(entries=(("", 0, 1),)))
    yield "luminous_levels", legacy(textures(), surfaces(
        records=[surface(0x1000, "wood", "wood", level=v) for v in (0, 256, 512)], listed=("l0", "l256", "l512")))
    # Primitives of no vertices: their texture-coordinate and colour streams are empty.
    empty = primitive(0x16, "paint", 0, uvs=[], colors=[], polygons=[])
    yield "empty_vertex_streams", legacy(textures(), surfaces(), geometry([empty, good[0], empty]))
    # Refusals: (name, records); what precedes the damaged record must stay.
    yield "no_txt_name", legacy(chunk("texture", chunk("txtimage", b"")))
    yield "short_name_count", legacy(chunk("texture", chunk("txt_name", b"\x01\x00")))
    yield "name_past_record", legacy(chunk("texture", chunk("txt_name", u32(1, 100) + b"ab")))
    yield "missing_image", legacy(textures(items=("wood", "stone")))
    yield "bad_image", legacy(textures(image=b"not an image"))
    yield "no_surfname", legacy(textures(), chunk("surface", surface(0)))
    yield "missing_surfattr", legacy(textures(), surfaces(records=[surface(0)]))
    yield "no_vertexes", legacy(textures(), surfaces(), geometry(good, vertexes=False))
    yield "no_normals", legacy(textures(), surfaces(), geometry(good, normals=False))
    yield "no_primitiv", legacy(textures(), surfaces(), geometry(good, primitiv=False))
    yield "short_primitive_count", legacy(textures(), surfaces(), chunk("model", chunk("vertexes", bytes(16)) +
                                                                          chunk("normals", bytes(16)) +
                                                                          chunk("primitiv", b"\x01\x00")))
    yield "primitive_count_past_records", legacy(textures(), surfaces(), geometry(good, count=6))
    yield "primitive_length_past_record", legacy(textures(), surfaces(), geometry([good[0], u32(1000) + bytes(8)]))
    yield "unknown_material", legacy(textures(), surfaces(), geometry([good[0], primitive(0x10, "nothing", 3)]))
    yield "first_vertex_past_array", legacy(textures(), surfaces(),
                                            geometry([good[0], primitive(0x10, "paint", 3, 6, 0, polygons=[(0, 1, 2)])]))
    yield "first_normal_past_array", legacy(textures(), surfaces(),
                                            geometry([good[0], primitive(0x10, "paint", 3, 0, 7, polygons=[(0, 1, 2)])]))
    yield "corner_past_vertices", legacy(textures(), surfaces(), geometry([good[0], bad_corner]))
    yield "corner_count_past_record", legacy(textures(), surfaces(), geometry(
        [good[0], primitive(0x10, "paint", 3, 0, 0, polygons=[(0, 1, 2)]).replace(u32(3, 0, 1, 2), u32(900, 0, 1, 2))]))
    yield "polygon_count_past_record", legacy(textures(), surfaces(), geometry(
        [good[0], primitive(0x10, "paint", 3, 0, 0, polygons=[(0, 1, 2)]).replace(u32(16, 1, 3), u32(16, 5000, 3))]))
    yield "uvs_past_record", legacy(textures(), surfaces(), geometry(
        [good[0], primitive(0x12, "paint", 5, 0, 0, uvs=[(0, 0)], polygons=[])]))
    yield "short_portion", legacy(textures(), surfaces(), geometry(good), portion(count=2))


if __name__ == "__main__":
    for name, data in cases():
        print(name, data.hex())
