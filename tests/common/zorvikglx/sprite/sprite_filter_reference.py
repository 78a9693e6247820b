#!/usr/bin/env python3
"""An independent reference for the pixel arithmetic of the sprite filters.

The test image is 16 x 16 pixels, pixel i (row by row) holding the bytes
B = i, G = 255 - i, R = (7 i) & 255, A = 255 - (i >> 2); the mask image is
8-bit grey with pixel i = i. Prints one line per case:

  BLEND c e : 256 pixels as 8 hex digits (0xAARRGGBB)
  TONE strength flags e : 256 pixels
  FADE t e : the faded transparency
  OVER argb k : the faded over colour
"""


def image():
    return [((255 - (i >> 2)) << 24) | (((7 * i) & 255) << 16) | ((255 - i) << 8) | i for i in range(256)]


def channels(p):
    return [(p >> s) & 255 for s in (0, 8, 16, 24)]  # B, G, R, A


def pack(c):
    return c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24


def blend(c, e):
    out = []
    for i, p in enumerate(image()):
        g = (256 - (c + 1) * e) + min(c, 65535) * i
        if g <= 0:
            out.append(0)
        elif g < 255:
            out.append(pack([(x * (g + 1)) >> 8 for x in channels(p)]))
        else:
            out.append(p)
    return out


def table(channel):
    # Blue doubles, green inverts, red squares, alpha halves.
    return [[min(255, 2 * v) for v in range(256)], [255 - v for v in range(256)],
            [(v * v) >> 8 for v in range(256)], [v >> 1 for v in range(256)]][channel]


def tone(strength, flags, e):
    tables = [table(k) for k in range(4)]
    if strength and e < 256:
        s = max(e, 0)
        tables = [[(t[v] * s + v * (256 - s)) >> 8 for v in range(256)] for t in tables]
    out = []
    for p in image():
        b, g, r, a = channels(p)
        if flags & 8:
            y = (32 * b + 149 * g + 75 * r) >> 8
            b = g = r = y
        c = [tables[0][b], tables[1][g], tables[2][r], tables[3][a]]
        if flags & 2:
            c = [(x * (c[3] + 1)) >> 8 for x in c[:3]] + [c[3]]
        out.append(pack(c))
    return out


def fade(t, e):
    return 256 - int((256 - e) * (256 - t) / 256) if (256 - e) * (256 - t) >= 0 else \
        256 - -(-((256 - e) * (256 - t)) // 256)


def over(argb, k):
    k = 256 if k < 0 or k > 256 else k
    return pack([((argb >> s) & 255) * k // 256 for s in (0, 8, 16, 24)])


def hexes(values):
    return ' '.join('%08x' % v for v in values)


for c, e in [(256, 0), (256, 256), (256, 100), (64, 100), (1, 3)]:
    print('BLEND %d %d : %s' % (c, e, hexes(blend(c, e))))
for strength, flags, e in [(1, 0, 0), (1, 0, -7), (1, 0, 128), (1, 0, 256), (1, 0, 300), (0, 0, 5), (1, 8, 256),
                           (1, 2, 200), (1, 10, 64), (1, 1, 256)]:
    print('TONE %d %d %d : %s' % (strength, flags, e, hexes(tone(strength, flags, e))))
for t, e in [(0, 128), (0, 1), (100, 128), (200, 255), (64, 32)]:
    print('FADE %d %d : %d' % (t, e, fade(t, e)))
for argb, k in [(0x80FF0000, 128), (0x80FF0000, -5), (0x80FF0000, 300), (0xFFFFFFFF, 255), (0x12345678, 0)]:
    print('OVER %d %d : %08x' % (argb, k, over(argb, k)))
