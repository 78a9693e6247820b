"""An independent reader and writer of uncompressed bitmaps for the BMP tests.

  bmp_reference.py read FILE    prints "W H DEPTH PALETTECOUNT" and then, one
                                 a line of the palette entries in
                                 hexadecimal ("-" without one), then one
                                 line per row from the top, the row's pixels
                                 in hexadecimal as the engine holds them:
                                 palette indices for 8 bits, B G R for 24,
                                 B G R A for 32, and 16-bit (5-5-5) pixels
                                 expanded to B G R FF (5 bits to 8 as
                                 v << 3 | v >> 2)
  bmp_reference.py write-top-down FILE    a 24-bit 7 x 5 bitmap stored top-down
  bmp_reference.py write-rgb555 FILE      a 16-bit 9 x 4 bitmap (5-5-5)
"""
import struct
import sys


def read(path):
    data = open(path, "rb").read()
    assert data[:2] == b"BM"
    offset = struct.unpack_from("<I", data, 10)[0]
    size, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    assert size == 40 and compression == 0
    colours = struct.unpack_from("<I", data, 46)[0]
    palette = (colours or 256) if bits == 8 else 0
    stride = (width * bits // 8 + 3) & ~3
    rows = []
    for n in range(abs(height)):
        start = offset + n * stride
        raw = data[start:start + width * bits // 8]
        if bits == 16:
            out = bytearray()
            for (v,) in struct.iter_unpack("<H", raw):
                r, g, b = v >> 10 & 31, v >> 5 & 31, v & 31
                out += bytes([b << 3 | b >> 2, g << 3 | g >> 2, r << 3 | r >> 2, 255])
            raw = bytes(out)
        rows.append(raw.hex())
    if height > 0:
        rows.reverse()
    depth = 32 if bits == 16 else bits
    print(width, abs(height), depth, palette)
    # Entries as blue, green, red; the fourth byte is reserved.
    print("".join(data[54 + 4 * i:57 + 4 * i].hex() + "00" for i in range(palette)) or "-")
    print("\n".join(rows))


def write(path, width, height, bits, pixel, top_down):
    stride = (width * bits // 8 + 3) & ~3
    rows = []
    for y in range(height):
        row = b"".join(pixel(x, y) for x in range(width))
        rows.append(row + bytes(stride - len(row)))
    if not top_down:
        rows.reverse()
    body = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0, len(body), 0, 0, 0, 0)
    open(path, "wb").write(header + info + body)


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "read":
        read(path)
    elif command == "write-top-down":
        write(path, 7, 5, 24, lambda x, y: bytes([x * 30, y * 50, (x * y * 7) & 255]), True)
    elif command == "write-rgb555":
        write(path, 9, 4, 16, lambda x, y: struct.pack("<H", (x * 3 & 31) << 10 | (y * 9 & 31) << 5 | (x + y * 5) & 31), False)
    else:
        raise SystemExit("unknown command " + command)


main()
