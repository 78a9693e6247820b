"""An independent reader of layered documents (PSD) for the PSD tests.

  psd_reference.py read FILE    prints the header as "W H CHANNELS DEPTH MODE",
                                then the layer count, then for each layer
                                (file order) a line
                                "LEFT TOP WIDTH HEIGHT OPACITY CLIPPING FLAGS
                                NAMEHEX" (NAMEHEX: the name as UTF-16BE in
                                hexadecimal, "-" when empty; "luni" wins over
                                the length-prefixed Shift_JIS name) and a line
                                of its pixels from the top, each pixel as
                                B G R A in hexadecimal (channels 0, 1, 2 and
                                -1; a missing alpha channel is FF; "-" for a
                                layer without pixels); last a line of the
                                merged image's pixels in the same form
"""
import struct
import sys


def packbits(data, width):
    out = bytearray()
    i = 0
    while i < len(data) and len(out) < width:
        h = data[i]
        i += 1
        if h == 0x80:
            continue
        if h > 0x80:
            if i >= len(data):
                break
            out += bytes([data[i]]) * (257 - h)
            i += 1
        else:
            out += data[i:i + h + 1]
            i += h + 1
    out = out[:width]
    return bytes(out) + bytes(width - len(out))


def channel_rows(data, compression, counts, rows, width):
    """The rows of one channel: data holds its rows only."""
    out = []
    at = 0
    for r in range(rows):
        if compression == 0:
            out.append(data[at:at + width])
            at += width
        else:
            out.append(packbits(data[at:at + counts[r]], width))
            at += counts[r]
    return out


def layer_channel(data, rows, width):
    compression = struct.unpack_from(">H", data, 0)[0]
    at = 2
    counts = []
    if compression == 1:
        counts = list(struct.unpack_from(">%dH" % rows, data, at))
        at += 2 * rows
    return channel_rows(data[at:], compression, counts, rows, width)


def pixels_hex(planes, rows, width):
    """planes: dict channel id -> rows; B G R A per pixel."""
    def plane(cid, default):
        return planes.get(cid) or [bytes([default]) * width] * rows
    red, green, blue, alpha = plane(0, 0), plane(1, 0), plane(2, 0), plane(-1, 255)
    text = []
    for y in range(rows):
        for x in range(width):
            text.append("%02x%02x%02x%02x" % (blue[y][x], green[y][x], red[y][x], alpha[y][x]))
    return "".join(text) or "-"


def parse_extra(extra):
    at = 0
    mask_length = struct.unpack_from(">I", extra, at)[0]
    at += 4 + mask_length
    blend_length = struct.unpack_from(">I", extra, at)[0]
    at += 4 + blend_length
    count = extra[at]
    name = extra[at + 1:at + 1 + count].decode("cp932", errors="replace")
    at += (count + 4) // 4 * 4
    while at + 12 <= len(extra) and extra[at:at + 4] == b"8BIM":
        key = extra[at + 4:at + 8]
        length = struct.unpack_from(">I", extra, at + 8)[0]
        block = extra[at + 12:at + 12 + length]
        at += 12 + length
        if key == b"luni":
            units = struct.unpack_from(">I", block, 0)[0]
            name = block[4:4 + 2 * units].decode("utf-16-be")
    return name


def read(path):
    data = open(path, "rb").read()
    assert data[:4] == b"8BPS"
    channels, height, width, depth, mode = struct.unpack_from(">HIIHH", data, 12)
    print(width, height, channels, depth, mode)
    at = 26
    for _ in range(2):  # colour-mode data, image resources
        at += 4 + struct.unpack_from(">I", data, at)[0]
    section = struct.unpack_from(">I", data, at)[0]
    merged = at + 4 + section
    at += 4
    layers = []
    if section:
        info_length = struct.unpack_from(">I", data, at)[0]
        at += 4
        count = abs(struct.unpack_from(">h", data, at)[0]) if info_length else 0
        at += 2
        for _ in range(count):
            top, left, bottom, right, n = struct.unpack_from(">iiiiH", data, at)
            at += 18
            entries = [struct.unpack_from(">hI", data, at + 6 * k) for k in range(n)]
            at += 6 * n
            _, _, opacity, clipping, flags, _, extra_length = struct.unpack_from(">4s4sBBBBI", data, at)
            at += 16
            name = parse_extra(data[at:at + extra_length])
            at += extra_length
            layers.append((left, top, right - left, bottom - top, opacity, clipping, flags, name, entries))
    print(len(layers))
    for left, top, w, h, opacity, clipping, flags, name, entries in layers:
        print(left, top, w, h, opacity, clipping, flags, name.encode("utf-16-be").hex() or "-")
        planes = {}
        for cid, length in entries:
            if w and h and cid in (0, 1, 2, -1):
                planes[cid] = layer_channel(data[at:at + length], h, w)
            at += length
        print(pixels_hex(planes, h, w) if w and h and entries else "-")
    compression = struct.unpack_from(">H", data, merged)[0]
    at = merged + 2
    counts = []
    if compression == 1:
        counts = list(struct.unpack_from(">%dH" % (channels * height), data, at))
        at += 2 * channels * height
    planes = {}
    for k in range(channels):
        rows_counts = counts[k * height:(k + 1) * height]
        size = sum(rows_counts) if compression == 1 else width * height
        planes[[0, 1, 2, -1][k] if k < 4 else 100 + k] = channel_rows(data[at:at + size], compression,
                                                                     rows_counts, height, width)
        at += size
    print(pixels_hex(planes, height, width))


if __name__ == "__main__":
    if sys.argv[1] != "read":
        raise SystemExit("unknown command " + sys.argv[1])
    read(sys.argv[2])
