"""An independent TGA reader and fixture maker for the TGA decoder's tests.

  tga_reference.py read FILE     prints "W H DEPTH ALPHA" (ALPHA 1 when the
                                 image keeps an alpha byte), then the 256
                                 palette entries in hexadecimal as B G R 00
                                 ("-" for true-colour images), then one
                                 line per row from the top, each row's
                                 pixels in hexadecimal as the engine holds
                                 them: indices for colour-mapped images,
                                 B G R for 24 bits, B G R A for 32, and
                                 16-bit A1R5G5B5 pixels as B G R A (5 bits
                                 to 8 as v << 3 | v >> 2; A is FF unless the
                                 descriptor announces an alpha bit)
  tga_reference.py with-map IN OUT     a true-colour IN with a colour map of
                                 three 24-bit entries put in (type 1 in
                                 byte 1) after its image ID
  tga_reference.py mirror IN OUT       IN with its columns reversed and the
                                 right-to-left bit (4) of the descriptor
                                 flipped: the same image
  tga_reference.py rle-map16 OUT       a run-length colour-mapped 5 x 3
                                 image whose map has 16-bit entries, the
                                 first at index 2
"""
import struct
import sys


def packets(data, at, count, n):
    out = bytearray()
    while len(out) < count * n and at < len(data):
        h = data[at]
        at += 1
        k = (h & 0x7F) + 1
        if h & 0x80:
            value = data[at:at + n]
            at += n
            if len(value) < n:
                break
            out += value * k
        else:
            chunk = data[at:at + k * n]
            at += k * n
            out += chunk[:len(chunk) // n * n]
    out = out[:count * n]
    return bytes(out) + bytes(count * n - len(out))


def expand16(v, alpha_bit):
    def five(c):
        return c << 3 | c >> 2
    a = 255 if not alpha_bit or v & 0x8000 else 0
    return bytes([five(v & 31), five(v >> 5 & 31), five(v >> 10 & 31), a])


def read(path):
    data = open(path, "rb").read()
    (id_length, map_type, image_type, map_first, map_length, map_bits,
     _, _, width, height, bits, descriptor) = struct.unpack_from("<BBBHHBHHHHBB", data, 0)
    at = 18 + id_length
    entry = (map_bits + 7) // 8
    palette = None
    if map_type == 1:
        if image_type in (1, 9):
            palette = [b"\0\0\0\0"] * 256
            for i in range(map_length):
                raw = data[at + i * entry:at + (i + 1) * entry]
                if entry == 2:
                    value = expand16(struct.unpack("<H", raw)[0], False)[:3] + b"\0"
                else:
                    value = (raw + b"\0\0\0\0")[:4]
                if map_first + i < 256:
                    palette[map_first + i] = value
        at += map_length * entry
    n = bits // 8
    count = width * height
    if image_type & 8:
        pixels = packets(data, at, count, n)
    else:
        pixels = data[at:at + count * n]
    alpha_bit = bits == 16 and descriptor & 15 != 0
    rows = []
    for r in range(height):
        row = [pixels[(r * width + x) * n:(r * width + x + 1) * n] for x in range(width)]
        if descriptor & 0x10:
            row.reverse()
        if bits == 16:
            row = [expand16(struct.unpack("<H", p)[0], alpha_bit) for p in row]
        rows.append(b"".join(row).hex())
    if not descriptor & 0x20:
        rows.reverse()
    depth = 32 if bits == 16 else bits
    print(width, height, depth, 1 if bits == 32 or alpha_bit else 0)
    print("".join(p.hex() for p in palette) if palette else "-")
    print("\n".join(rows))


def with_map(source, target):
    data = bytearray(open(source, "rb").read())
    id_length = data[0]
    data[1] = 1
    struct.pack_into("<HHB", data, 3, 0, 3, 24)
    at = 18 + id_length
    data[at:at] = bytes(range(9))
    open(target, "wb").write(bytes(data))


def mirror(source, target):
    data = bytearray(open(source, "rb").read())
    id_length, map_type, image_type = data[0], data[1], data[2]
    assert image_type in (1, 2)
    map_length, map_bits = struct.unpack_from("<HB", data, 5)
    width, height, bits = struct.unpack_from("<HHB", data, 12)
    at = 18 + id_length + (map_length * ((map_bits + 7) // 8) if map_type else 0)
    n = bits // 8
    for r in range(height):
        start = at + r * width * n
        row = [data[start + x * n:start + (x + 1) * n] for x in range(width)]
        data[start:start + width * n] = b"".join(reversed(row))
    data[17] ^= 0x10
    open(target, "wb").write(bytes(data))


def rle_map16(target):
    header = struct.pack("<BBBHHBHHHHBB", 0, 1, 9, 2, 3, 16, 0, 0, 5, 3, 8, 0x20)
    colour_map = struct.pack("<HHH", 0x7C00, 0x03E0, 0x801F)
    body = bytes([0x82, 2, 0x01, 3, 4, 0x84, 3, 0x83, 4, 0x00, 2])
    open(target, "wb").write(header + colour_map + body)


def main():
    command = sys.argv[1]
    if command == "read":
        read(sys.argv[2])
    elif command == "with-map":
        with_map(sys.argv[2], sys.argv[3])
    elif command == "mirror":
        mirror(sys.argv[2], sys.argv[3])
    elif command == "rle-map16":
        rle_map16(sys.argv[2])
    else:
        raise SystemExit("unknown command " + command)


main()
