"""A small independent rasteriser, written from the software renderer's
rules, that paints the reference pictures of the rasteriser test.

  raster_reference.py    prints each scene and its picture:
      SCENE name width height zbuffer clear transparency near f cx cy
      TEXTURE width height format flags texel...      (or TEXTURE 0 0 0 0)
      TRIANGLES flags count   then per vertex: x y z u v filter additive
      PIXELS p...            (width × height words, row by row)
  floats as float.hex(), words in decimal.

Camera-space vertices (identity camera), shading method 0 with vertex
colours, so the pairs reach the rasteriser as given. Geometry in single
precision (f32 after every operation, the engine's order); edge crossings
and row ends in double, as the engine does.
"""
import math
import struct

TEXTURE_MAPPING, TILING, SMOOTHING, SINGLE_SIDE, NO_Z, NO_Z_WRITE = 0x1000, 0x100, 0x400, 0x10000, 0x20000, 0x40000
ALPHA_FLAG = 0x4000000
FAR = 0x7F000000


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits(x):
    return struct.unpack("<i", struct.pack("<f", x))[0]


def key(z):
    b = bits(z)
    return b ^ ((b >> 31) & 0x7FFFFFFF)


def fromb(b):
    return struct.unpack("<f", struct.pack("<I", b & 0xFFFFFFFF))[0]


def ch(w, s):
    return (w >> s) & 255


def scale_px(c, w):
    return sum(((ch(c, s) * w) >> 8) << s for s in (0, 8, 16, 24))


def add_sat(a, b):
    return sum(min(255, ch(a, s) + ch(b, s)) << s for s in (0, 8, 16, 24))


def mix_px(a, b, w):
    return sum(((ch(a, s) * (256 - w) + ch(b, s) * w) >> 8) << s for s in (0, 8, 16, 24))


# ---- vectors (f32)
def sub(a, b):
    return [f32(x - y) for x, y in zip(a, b)]


def cross(a, b):
    return [f32(f32(a[1] * b[2]) - f32(a[2] * b[1])), f32(f32(a[2] * b[0]) - f32(a[0] * b[2])),
            f32(f32(a[0] * b[1]) - f32(a[1] * b[0]))]


def dot(a, b):
    return f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2]))


def scale(a, k):
    return [f32(x * k) for x in a]


def normalised(a):
    n = f32(math.sqrt(dot(a, a)))
    return [f32(x / n) for x in a] if n > 0 else a


# ---- set-up
def mix_pair(prev, cur, t):
    w = int(min(max(f32(t * 256.0), 0.0), 256.0))
    mix = lambda a, b: add_sat(scale_px(a & 0xFFFFFF, 256 - w), scale_px(b & 0xFFFFFF, w))
    return (mix(prev[0], cur[0]), mix(prev[1], cur[1]))


def clip_near(v, near):
    out = []
    for i in range(3):
        cur, prev = v[i], v[(i + 2) % 3]
        inside, pin = cur["z"] >= near, prev["z"] >= near
        if inside != pin:
            t = f32(f32(near - prev["z"]) / f32(cur["z"] - prev["z"]))
            lerp = lambda k: f32(prev[k] + f32(f32(cur[k] - prev[k]) * t))
            out.append(dict(x=lerp("x"), y=lerp("y"), z=near, u=lerp("u"), v=lerp("v"),
                            pair=mix_pair(prev["pair"], cur["pair"], t)))
        if inside:
            out.append(cur)
    return out


def lerp_word(a, b, t):
    out = 0
    for s in (0, 8, 16):
        ca, cb = float(ch(a, s)), float(ch(b, s))
        out |= int(min(max(math.floor(ca + (cb - ca) * t + 0.5), 0.0), 255.0)) << s
    return out


def lerp_pair(a, b, t):
    return (lerp_word(a[0], b[0], t), lerp_word(a[1], b[1], t))


def crossings(p, y):
    left = right = None
    for i in range(len(p)):
        a, b = p[i], p[(i + 1) % len(p)]
        if a[1] == b[1] or y < min(a[1], b[1]) or y >= max(a[1], b[1]):
            continue
        t = (y - a[1]) / (b[1] - a[1])
        hit = (a[0] + (b[0] - a[0]) * t, y, lerp_pair(a[2], b[2], t))
        if left is None or hit[0] < left[0]:
            left = hit
        if right is None or hit[0] > right[0]:
            right = hit
    return left, right


def row_entry(left, right, lo, hi):
    l = min(max(left[0], lo), hi + 0.5)
    r = min(max(right[0], lo - 0.5), hi + 1.0)
    el, er = int(math.floor(l * 65536.0)), int(math.ceil(r * 65536.0)) - 1
    pl, pr = left[2], right[2]
    xl, xr = (el + 0xFFFF) >> 16, er >> 16
    width = right[0] - left[0]
    if xl <= xr and width > 0:
        pl = lerp_pair(left[2], right[2], (float(xl) - left[0]) / width)
        pr = lerp_pair(left[2], right[2], (float(xr) + 1.0 - left[0]) / width)
    return el, er, pl, pr


def plane(v, textured):
    a = [v[0]["x"], v[0]["y"], v[0]["z"]]
    ab = sub([v[1]["x"], v[1]["y"], v[1]["z"]], a)
    ac = sub([v[2]["x"], v[2]["y"], v[2]["z"]], a)
    n = normalised(cross(ab, ac))
    cu = cv = None
    if textured:
        du1, dv1 = f32(v[1]["u"] - v[0]["u"]), f32(v[1]["v"] - v[0]["v"])
        du2, dv2 = f32(v[2]["u"] - v[0]["u"]), f32(v[2]["v"] - v[0]["v"])
        det = f32(f32(du1 * dv2) - f32(du2 * dv1))
        pu = pv = [0.0, 0.0, 0.0]
        if abs(det) > f32(1e-8):
            inv = f32(1.0 / det)
            pu = scale(sub(scale(ab, dv2), scale(ac, dv1)), inv)
            pv = scale(sub(scale(ac, du1), scale(ab, du2)), inv)
        m = cross(pu, pv)
        l2 = dot(m, m)
        if l2 > f32(1e-8):
            n = scale(m, f32(1.0 / l2))
        su, sv = cross(pv, n), cross(n, pu)
        cu = su + [f32(v[0]["u"] - dot(a, su))]
        cv = sv + [f32(v[0]["v"] - dot(a, sv))]
    return n, dot(n, a), cu, cv


# ---- stages
def pairs_row(left, right, n):
    vals, steps = [], []
    for k in range(6):
        l, r = (left[0], right[0]) if k < 3 else (left[1], right[1])
        s = (16, 8, 0)[k % 3]
        a, b = ch(l, s), ch(r, s)
        vals.append(a << 7)
        if n <= 16384:
            steps.append(((16384 // n) * (b - a)) >> 7)
        else:
            q = abs((b - a) << 7) // n
            steps.append(q if b >= a else -q)
    out = []
    for _ in range(n):
        out.append(((vals[0] >> 7) << 16 | (vals[1] >> 7) << 8 | (vals[2] >> 7),
                    (vals[3] >> 7) << 16 | (vals[4] >> 7) << 8 | (vals[5] >> 7)))
        vals = [v + s for v, s in zip(vals, steps)]
    return out


def round_clamped(value, limit):
    if not value > 0:
        return 0
    if value >= limit:
        return limit
    return min(int(math.floor(value + 0.5)), limit)


def render(scene):
    W, H = scene["w"], scene["h"]
    pixels = [scene["clear"]] * (W * H)
    zbuf = [fromb(FAR)] * (W * H)
    tex = scene.get("texture")
    near, f, cx, cy = scene["near"], scene["f"], scene["cx"], scene["cy"]
    t = scene["transparency"]
    opacity = 256 if t <= 0 else (0 if t > 256 else 256 - t)
    for prim in scene["prims"]:
        flags = prim["flags"]
        textured = (flags & TEXTURE_MAPPING) != 0
        if opacity < 2:
            continue
        if scene["zbuffer"] and not flags & NO_Z:
            depth = "test" if flags & NO_Z_WRITE else "write"
        else:
            depth = "none"
        for tri in prim["tris"]:
            v = [dict(x=p[0], y=p[1], z=p[2], u=p[3], v=p[4], pair=(p[5], p[6])) for p in tri]
            a = [v[0]["x"], v[0]["y"], v[0]["z"]]
            if flags & SINGLE_SIDE and dot(cross(sub([v[1]["x"], v[1]["y"], v[1]["z"]], a),
                                                 sub([v[2]["x"], v[2]["y"], v[2]["z"]], a)), a) > 0:
                continue
            poly = clip_near(v, near)
            if len(poly) < 3:
                continue
            screen = []
            for q in poly:
                k = f32(f / q["z"])
                screen.append((f32(f32(k * q["x"]) + cx), f32(f32(k * q["y"]) + cy), q["pair"]))
            top, bottom = min(s[1] for s in screen), max(s[1] for s in screen)
            if not (top < H and bottom > 0):
                continue
            first, last = int(max(math.ceil(top), 0)), int(min(math.ceil(bottom) - 1, H - 1))
            if first > last:
                continue
            n, d, cu, cv = plane(v, textured)
            nx, ny, nz = n
            t0 = f32(f32(f32(f32(first - cy) * ny) - f32(cx * nx)) + f32(f * nz))
            for y in range(first, last + 1):
                left, right = crossings(screen, float(y))
                if left is None:
                    continue
                el, er, pl, pr = row_entry(left, right, 0.0, float(W - 1))
                xl, xr = (el + 0xFFFF) >> 16, er >> 16
                if xl > xr:
                    continue
                cnt = xr - xl + 1
                X = f32(f32(xl - cx) * d)
                Y = f32(f32(y - cy) * d)
                F = f32(f * d)
                T = f32(f32(t0 + f32((y - first) * ny)) + f32(xl * nx))
                pairs = pairs_row(pl, pr, cnt)
                colours, depths = [], []
                for i in range(cnt):
                    depths.append(f32(F / T))
                    if textured:
                        u = f32(f32(f32(f32(f32(cu[0] * X) + f32(cu[1] * Y)) + f32(cu[2] * F)) / T) + cu[3])
                        vv = f32(f32(f32(f32(f32(cv[0] * X) + f32(cv[1] * Y)) + f32(cv[2] * F)) / T) + cv[3])
                        c = tex["texels"][round_clamped(vv, tex["h"] - 1) * tex["w"] + round_clamped(u, tex["w"] - 1)]
                        if not tex["format"] & ALPHA_FLAG:
                            c |= 0xFF000000
                        fl, ad = pairs[i]
                        al = c >> 24
                        out = c & 0xFF000000
                        for s in (0, 8, 16):
                            out |= min(255, ((ch(fl, s) * (ch(c, s) + 1)) >> 8) + ((ch(ad, s) * (al + 1)) >> 8)) << s
                        c = out
                    else:
                        fl, ad = pairs[i]
                        br = (ch(fl, 16) + 2 * ch(fl, 8) + ch(fl, 0)) >> 2
                        c = (ad & 0xFFFFFF) | (255 - br) << 24
                    if opacity < 255:
                        c = scale_px(c, opacity)
                    colours.append(c)
                    X = f32(X + d)
                    T = f32(T + nx)
                for i in range(cnt):
                    c, at = colours[i], y * W + xl + i
                    if c == 0:
                        continue
                    if depth != "none" and key(zbuf[at]) < key(depths[i]):
                        continue
                    if c >= 0xFE000000:
                        pixels[at] = c | 0xFF000000
                    else:
                        dst = pixels[at]
                        k = 256 - (c >> 24)
                        col = add_sat(c & 0xFFFFFF, scale_px(dst & 0xFFFFFF, k)) & 0xFFFFFF
                        alpha = 255 - (((255 - (dst >> 24)) * k) >> 8)
                        pixels[at] = col | alpha << 24
                    if depth == "write":
                        zbuf[at] = depths[i]
    return pixels


def vtx(x, y, z, u=0.0, v=0.0, fl=0x000000, ad=0xFFFFFF):
    return [f32(x), f32(y), f32(z), f32(u), f32(v), fl, ad]


def scene(name, prims, w=48, h=40, zbuffer=False, clear=0xFF202020, transparency=0, near=1.0, f=40.0,
          cx=24.0, cy=20.0, texture=None):
    return dict(name=name, w=w, h=h, zbuffer=zbuffer, clear=clear, transparency=transparency, near=f32(near),
                f=f32(f), cx=f32(cx), cy=f32(cy), texture=texture, prims=prims)


def checker(w, h):
    texels = []
    for y in range(h):
        for x in range(w):
            texels.append(0xFF000000 | (x * 255 // (w - 1)) << 16 | (y * 255 // (h - 1)) << 8 | (0x80 if (x + y) % 2 else 0x10))
    return dict(w=w, h=h, format=ALPHA_FLAG | 1, texels=texels)


def scenes():
    tri = [vtx(-8, -6, 10, fl=0, ad=0xFF0000), vtx(9, -3, 10, fl=0, ad=0xFF0000), vtx(-2, 8, 10, fl=0, ad=0xFF0000)]
    yield scene("flat", [dict(flags=0, tris=[tri])])
    yield scene("gouraud", [dict(flags=0, tris=[[vtx(-8, -6, 10, fl=0, ad=0xFF0000), vtx(9, -3, 10, fl=0x404040, ad=0x00FF00),
                                                 vtx(-2, 8, 10, fl=0x102030, ad=0x0000FF)]])])
    quad = [vtx(-10, 4, 8, 0, 0, 0xFFFFFF, 0), vtx(10, 4, 8, 15, 0, 0xFFFFFF, 0), vtx(10, 4, 30, 15, 15, 0xFFFFFF, 0),
            vtx(-10, 4, 30, 0, 15, 0xFFFFFF, 0)]
    yield scene("textured_perspective", [dict(flags=TEXTURE_MAPPING, tris=[[quad[0], quad[2], quad[1]], [quad[0], quad[3], quad[2]]])],
                texture=checker(16, 16))
    yield scene("textured_tinted", [dict(flags=TEXTURE_MAPPING, tris=[[vtx(-9, -7, 12, 0, 0, 0x8080FF, 0x100000),
                                                                        vtx(9, -7, 16, 7, 0, 0xFFFFFF, 0),
                                                                        vtx(0, 8, 10, 3, 7, 0x20FF20, 0x000040)]])],
                texture=checker(8, 8))
    a = [vtx(-10, -8, 10, fl=0, ad=0xC00000), vtx(8, -8, 10, fl=0, ad=0xC00000), vtx(-10, 8, 10, fl=0, ad=0xC00000)]
    b = [vtx(-4, -4, 5, fl=0, ad=0x00C000), vtx(6, -4, 15, fl=0, ad=0x00C000), vtx(-4, 6, 15, fl=0, ad=0x00C000)]
    c = [vtx(-6, 0, 20, fl=0, ad=0x0000C0), vtx(12, 0, 20, fl=0, ad=0x0000C0), vtx(0, 10, 20, fl=0, ad=0x0000C0)]
    yield scene("depth_overlap", [dict(flags=0, tris=[a, b, c])], zbuffer=True)
    yield scene("depth_test_only", [dict(flags=0, tris=[a]), dict(flags=NO_Z_WRITE, tris=[b, c])], zbuffer=True)
    yield scene("equal_depth_passes", [dict(flags=0, tris=[a]), dict(flags=0, tris=[[vtx(-10, -8, 10, fl=0, ad=0x00FF00),
                                                                                    vtx(8, -8, 10, fl=0, ad=0x00FF00),
                                                                                    vtx(-10, 8, 10, fl=0, ad=0x00FF00)]])],
                zbuffer=True)
    yield scene("near_plane_crossing", [dict(flags=0, tris=[[vtx(-6, -4, 0.25, fl=0, ad=0xFF8000), vtx(6, -4, 8, fl=0x808080, ad=0x0080FF),
                                                             vtx(0, 6, 6, fl=0, ad=0x00FF00)]])], near=2.0)
    yield scene("behind_near_plane", [dict(flags=0, tris=[[vtx(-6, -4, 0.5), vtx(6, -4, 0.5), vtx(0, 6, 0.5)]])], near=1.0)
    yield scene("opacity_254", [dict(flags=0, tris=[tri])], transparency=2)
    yield scene("opacity_255", [dict(flags=0, tris=[tri])], transparency=1)
    yield scene("opacity_1_dropped", [dict(flags=0, tris=[tri])], transparency=255)
    yield scene("colour_zero_untouched", [dict(flags=0, tris=[[vtx(-8, -6, 10, fl=0xFFFFFF, ad=0), vtx(9, -3, 10, fl=0xFFFFFF, ad=0),
                                                                vtx(-2, 8, 10, fl=0xFFFFFF, ad=0)]])], zbuffer=True)
    yield scene("top_byte_fe_opaque", [dict(flags=0, tris=[[vtx(-8, -6, 10, fl=0x010201, ad=0x123456),
                                                             vtx(9, -3, 10, fl=0x010201, ad=0x123456),
                                                             vtx(-2, 8, 10, fl=0x010201, ad=0x123456)]])])
    yield scene("half_covering_blend", [dict(flags=0, tris=[[vtx(-8, -6, 10, fl=0x808080, ad=0x400000),
                                                              vtx(9, -3, 10, fl=0x808080, ad=0x400000),
                                                              vtx(-2, 8, 10, fl=0x808080, ad=0x400000)]])], clear=0x80204060)
    yield scene("thin_sliver_rows_skipped", [dict(flags=0, tris=[[vtx(-0.13, -9, 10, fl=0, ad=0xFFFFFF), vtx(0.11, 9, 10, fl=0, ad=0xFFFFFF),
                                                                   vtx(0.12, 9.3, 10, fl=0, ad=0xFFFFFF)]])])
    yield scene("single_side_culled", [dict(flags=SINGLE_SIDE, tris=[tri, [tri[0], tri[2], tri[1]]])])
    yield scene("clipped_by_view", [dict(flags=0, tris=[[vtx(-30, -25, 10, fl=0, ad=0xFF0000), vtx(40, -20, 10, fl=0x808080, ad=0x00FF00),
                                                          vtx(-5, 30, 10, fl=0, ad=0x0000FF)]])])


def h(x):
    return float(x).hex()


def main():
    for s in scenes():
        print("SCENE", s["name"], s["w"], s["h"], int(s["zbuffer"]), s["clear"], s["transparency"], h(s["near"]),
              h(s["f"]), h(s["cx"]), h(s["cy"]))
        tex = s["texture"]
        if tex:
            print("TEXTURE", tex["w"], tex["h"], tex["format"], 0, " ".join(str(t) for t in tex["texels"]))
        else:
            print("TEXTURE 0 0 0 0")
        for prim in s["prims"]:
            words = ["TRIANGLES", str(prim["flags"]), str(len(prim["tris"]))]
            for tri in prim["tris"]:
                for p in tri:
                    words += [h(p[0]), h(p[1]), h(p[2]), h(p[3]), h(p[4]), str(p[5]), str(p[6])]
            print(" ".join(words))
        print("PIXELS", " ".join(str(p) for p in render(s)))


main()
