#!/usr/bin/env python3
"""An independent PNG reader for the image codec tests.

png_reference.py IN OUT reads the PNG file IN (any colour type, bit depths
1 to 16, not interlaced) and writes its pixels to OUT as 8-bit channels,
rows top-down: 1 channel for grey, 2 for grey and alpha, 3 for RGB, 4 for
RGBA (palettes are expanded, to 4 channels when the palette has a
transparency chunk, and 16-bit samples keep their high byte). It prints
"width height channels".
"""
import struct
import sys
import zlib


def chunks(data):
    position = 8
    while position + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        yield kind, data[position + 8:position + 8 + length]
        position += 12 + length


def unfilter(raw, height, stride, bpp):
    rows = []
    previous = bytearray(stride)
    position = 0
    for _ in range(height):
        kind = raw[position]
        line = bytearray(raw[position + 1:position + 1 + stride])
        position += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + predictor) & 255
        rows.append(line)
        previous = line
    return rows


def samples(line, width, count, depth):
    """count samples per pixel of depth bits from one row."""
    if depth == 8:
        return list(line[:width * count])
    if depth == 16:
        return [line[2 * i] for i in range(width * count)]
    values = []
    per_byte = 8 // depth
    mask = (1 << depth) - 1
    for i in range(width * count):
        byte = line[i // per_byte]
        shift = 8 - depth * (i % per_byte + 1)
        values.append((byte >> shift) & mask)
    return values


def main():
    data = open(sys.argv[1], "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    idat = b""
    palette = []
    alpha = b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert interlace == 0, "interlaced"
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            alpha = body
        elif kind == b"IDAT":
            idat += body
    counts = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
    count = counts[colour]
    bits = depth * count
    stride = (width * bits + 7) // 8
    bpp = max(1, bits // 8)
    rows = unfilter(zlib.decompress(idat), height, stride, bpp)
    out = bytearray()
    channels = count
    if colour == 3:
        channels = 4 if alpha else 3
    elif colour == 0 and depth < 8:
        scale = 255 // ((1 << depth) - 1)
    for line in rows:
        values = samples(line, width, count, depth)
        if colour == 3:
            for index in values:
                out += bytes(palette[index])
                if alpha:
                    out.append(alpha[index] if index < len(alpha) else 255)
        elif colour == 0 and depth < 8:
            out += bytes(v * scale for v in values)
        else:
            out += bytes(values)
    open(sys.argv[2], "wb").write(out)
    print(width, height, channels)


main()
