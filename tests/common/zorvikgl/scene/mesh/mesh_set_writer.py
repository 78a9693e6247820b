"""An independent writer of the mesh set record, from its layout: every
word little-endian; a 16-byte header (version, second word, payload size =
total - 16, 0), the mesh count, the table {block offset from byte 16, block
size}, zero padding to 16 + ((8n + 19) // 16 * 16), then the blocks.

  mesh_set_writer.py    prints, per case, "record NAME HEX" and
                        "text NAME BASE64" (the standard Base64 of the
                        same bytes); the cases are:
      empty      a set with no mesh
      full       one mesh "quad" with positions, normals, UV coordinates,
                 colours, indices and the blobs "weight_maps" (5 bytes)
                 and "face_maps" (3 bytes)
      editable   version 528, second word 7, two meshes: "a" with
                 positions only and the blob "mesh_info", "" with no
                 vertex at all
The vertex values are those of quad() below; the test builds the same.
"""
import base64
import struct


def pad(data, to):
    return data + b"\0" * (-len(data) % to)


def utf16z(text):
    return text.encode("utf-16-le") + b"\0\0"


def quad():
    n = 4
    positions = [(float(i), i + 0.5, -float(i), 1.0) for i in range(n)]
    normals = [(0.0, -1.0, 0.0, 0.0)] * n
    uvs = [(i / 4, 1 - i / 4) for i in range(n)]
    colours = [(0xFF000000 | i, i * 0x01010101) for i in range(n)]
    indices = [0, 1, 2, 2, 1, 3]
    return positions, normals, uvs, colours, indices


def block(name, ptype, pcount, vcount, positions, normals, uvs, colours, indices, blobs):
    """blobs: list of (name, bytes), written in sorted order."""
    arrays = [(0, b"".join(struct.pack("<4f", *p) for p in positions))]
    if normals is not None:
        arrays.append((1, b"".join(struct.pack("<4f", *p) for p in normals)))
    if uvs is not None:
        arrays.append((2, b"".join(struct.pack("<2f", *p) for p in uvs)))
    if colours is not None:
        arrays.append((3, b"".join(struct.pack("<2I", *c) for c in colours)))
    blobs = sorted(blobs, key=lambda b: b[0].encode("utf-16-be"))
    entries = len(arrays) + len(blobs)
    names = utf16z(name)
    name_offsets = []
    for blob_name, _ in blobs:
        name_offsets.append(28 + 16 * entries + len(names))
        names += utf16z(blob_name)
    header_length = len(pad(b"\0" * (28 + 16 * entries) + names, 16))
    table = b""
    data = b""
    for kind, payload in arrays:
        table += struct.pack("<4I", kind, 0, header_length + len(data), len(payload))
        data += payload
    for (blob_name, payload), name_offset in zip(blobs, name_offsets):
        table += struct.pack("<4I", 4, name_offset, header_length + len(data), len(payload))
        data += pad(payload, 4)
    fixed = struct.pack("<7I", ptype, 28 + 16 * entries, pcount, vcount, len(indices),
                        header_length + len(data), entries)
    head = pad(fixed + table + names, 16)
    assert len(head) == header_length
    return pad(head + data + b"".join(struct.pack("<I", i) for i in indices), 16)


def record(version, second, blocks):
    n = len(blocks)
    table_size = (8 * n + 19) // 16 * 16
    table = struct.pack("<I", n)
    offset = table_size
    for b in blocks:
        table += struct.pack("<2I", offset, len(b))
        offset += len(b)
    body = table.ljust(table_size, b"\0") + b"".join(blocks)
    return struct.pack("<4I", version, second, len(body), 0) + body


def cases():
    positions, normals, uvs, colours, indices = quad()
    full = block("quad", 4, 2, 4, positions, normals, uvs, colours, indices,
                 [("weight_maps", bytes(range(1, 6))), ("face_maps", b"\xfa\xfb\xfc")])
    a = block("a", 4, 1, 3, positions[:3], None, None, None, [0, 1, 2], [("mesh_info", b"\x01\x02\x03\x04")])
    nothing = block("", 4, 0, 0, [], None, None, None, [], [])
    return [("empty", record(0x200, 0, [])), ("full", record(0x200, 0, [full])),
            ("editable", record(0x210, 7, [a, nothing]))]


for name, data in cases():
    print("record", name, data.hex())
    print("text", name, base64.b64encode(data).decode("ascii"))
