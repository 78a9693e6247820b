"""An independent reference of the software renderer's per-vertex colour
arithmetic (base colours, lights, fading, fog lights, distance fog), written
from its rules, for the lighting test's table.

  lighting_reference.py [COUNT]    prints one line per case:
      NAME SURFACE(10) FOG(4) NLIGHTS LIGHT(13)... VERTEX(6) HASIN INMUL INADD OUTMUL OUTADD
  floats as float.hex() (exact single-precision values), integers in decimal.
  Named edge cases first, then COUNT (default 300) random ones from a fixed
  seed.

Geometry is single precision: every sum, product, quotient and square root
is rounded to single precision (f32) in the engine's order; dot products are
(x*x + y*y) + z*z; rounding to an integer goes half away from zero. Colour
arithmetic is integer per channel, 256 full scale.
"""
import math
import random
import struct
import sys

AMBIENT, VECTOR, POINT, SPOT, FOG = 1, 2, 4, 6, 8
SINGLE_SIDE, TEXTURE_MAPPING, NO_FOG = 0x10000, 0x1000, 0x10000000


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def rnd(x):
    return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)


def dot(a, b):
    return f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2]))


def length(a):
    return f32(math.sqrt(dot(a, a)))


def normalised(a):
    n = length(a)
    return [f32(v / n) for v in a] if n > 0 else list(a)


def sub(a, b):
    return [f32(x - y) for x, y in zip(a, b)]


def split(w):
    return [(w >> 16) & 255, (w >> 8) & 255, w & 255]


def join(top, ch):
    return (top & 0xFF000000) | ch[0] << 16 | ch[1] << 8 | ch[2]


def sat(v):
    return max(0, min(255, v))


def set_lights(entries):
    amb = [0, 0, 0]
    vec, pnt, fog = [], [], []
    for kind, rgb, bright, exp, pos, d, angle, grad in entries:
        col = split(rgb)
        if kind == AMBIENT:
            amb = [a + c for a, c in zip(amb, col)]
            continue
        rec = dict(kind=kind, pos=pos, dir=normalised(d), bright=bright, exp=exp, cut=angle, soft=grad, col=col)
        if kind == VECTOR:
            rec["col"] = [max(0, min(256, rnd(f32(c * bright)))) for c in col]
            vec.append(rec)
        elif kind in (POINT, SPOT):
            pnt.append(rec)
        elif kind == FOG:
            rec["bright"] = f32(1.0 / bright)
            fog.append(rec)
    return amb, vec, pnt, fog


def accumulate(t, l, col, n, e, s, diff, spec):
    b = dot(l, n)
    if not (b < 0 or (t["two"] and s >= 0)):
        return
    k = abs(b)
    for c in range(3):
        diff[c] += rnd(f32(f32(col[c] * k) * t["diff"]))
    if t["spec"] == 0:
        return
    tw = f32(2.0 * b)
    r_ = [f32(l[i] - f32(tw * n[i])) for i in range(3)]
    r = dot(r_, e)
    if r < 0:
        r2 = f32(r * r)
        for c in range(3):
            spec[c] += rnd(f32(f32(col[c] * r2) * t["spec"]))


def fog_blend(mul, add, colour, y):
    if not y > 0:
        return mul, add
    if y < 1:
        w = rnd(f32(y * 256.0))
        f, a, tc = split(mul), split(add), split(colour)
        f = [x * (256 - w) >> 8 for x in f]
        a = [sat((x * (256 - w) >> 8) + (c * w >> 8)) for x, c in zip(a, tc)]
        return join(mul, f), join(add, a)
    return mul & 0xFF000000, (add & 0xFF000000) | (colour & 0xFFFFFF)


def apply_lighting(surf, lights, fogset, normal, pos, mul, add):
    flags, bmul, badd, smul, sadd, ambient, diffusion, specular, transparency, deepness = surf
    if flags & 0xFF == 0:
        return mul, add
    amb, vec, pnt, fogl = lights
    t = dict(diff=f32(diffusion / 256.0), spec=f32(specular / 256.0), deep=f32(deepness / 256.0),
             two=(flags & SINGLE_SIDE) == 0)
    opacity = max(0, min(256, 256 - transparency))
    fade = deepness != 0 or ((flags & TEXTURE_MAPPING) == 0 and transparency != 0)
    n = normalised(normal)
    e = normalised(pos)
    s = dot(n, e)
    diff = [ambient] * 3
    spec = [0, 0, 0]
    for l in vec:
        accumulate(t, l["dir"], l["col"], n, e, s, diff, spec)
    for l in pnt:
        d = sub(pos, l["pos"])
        dist = length(d)
        if dist < f32(0.00001):
            continue
        d = [f32(v / dist) for v in d]
        v = f32(f32(math.pow(f32(1.0 / dist), l["exp"])) * l["bright"])
        if l["kind"] == SPOT:
            x = dot(d, l["dir"])
            if l["cut"] >= x:
                continue
            v = min(v, 1.0)
            if l["soft"] >= f32(x - l["cut"]):
                v = f32(v * f32(f32(x - l["cut"]) / l["soft"]))
        elif v > 1:
            v = min(f32(math.sqrt(v)), 2.0)
        col = [rnd(f32(c * v)) for c in l["col"]]
        accumulate(t, d, col, n, e, s, diff, spec)
    f, a = split(mul), split(add)
    sm, sa = split(smul), split(sadd)
    for c in range(3):
        level = amb[c] + diff[c]
        a[c] = sat(spec[c] + (level * a[c] >> 8) + sa[c])
        f[c] = sat(sm[c] + (f[c] * level >> 8))
    if fade:
        u = opacity
        if deepness != 0:
            w = rnd(f32(f32(abs(s) * t["deep"]) * 256.0))
            u = max(0, min(255, u - w)) + 1
        a = [x * u >> 8 for x in a]
        f = [255 - ((255 - x) * u >> 8) for x in f]
    mul, add = join(mul, f), join(add, a)
    if flags & NO_FOG == 0:
        for l in fogl:
            u = normalised(sub(pos, l["pos"]))
            y = dot(u, l["dir"])
            if not y > 0:
                continue
            if dot(l["pos"], l["dir"]) < 0:
                y = pos[2]
            y = f32(y * l["bright"])
            mul, add = fog_blend(mul, add, join(0, l["col"]), y)
    on, rgb, start, scale = fogset
    if on:
        v = f32(f32(pos[2] - start) * scale)
        if v > 0:
            mul, add = fog_blend(mul, add, rgb, v)
    return mul, add


def compute(surf, entries, fogset, normal, pos, inpair):
    flags, bmul, badd, smul, sadd = surf[:5]
    md = [max(0, x - y) for x, y in zip(split(bmul), split(smul))]
    ad = [max(0, x - y) for x, y in zip(split(badd), split(sadd))]
    if inpair is None:
        mul, add = join(0, md), join(0, ad)
    elif flags & 0xFF == 0:
        return inpair
    else:
        f, a = split(inpair[0]), split(inpair[1])
        a = [sat(((m + 1) * x >> 8) + d) for m, x, d in zip(md, a, ad)]
        f = [(m + 1) * x >> 8 for m, x in zip(md, f)]
        mul, add = join(inpair[0], f), join(inpair[1], a)
    return apply_lighting(surf, set_lights(entries), fogset, normal, pos, mul, add)


def surface(flags=2, bmul=0xFFFFFF, badd=0, smul=0, sadd=0, ambient=0, diffusion=256, specular=0,
            transparency=0, deepness=0):
    return [flags, bmul, badd, smul, sadd, ambient, diffusion, specular, transparency, deepness]


def light(kind, rgb, bright=1.0, exp=0.0, pos=(0, 0, 0), d=(0, 0, 1), angle=0.0, grad=0.0):
    return (kind, rgb, f32(bright), f32(exp), [f32(v) for v in pos], [f32(v) for v in d], f32(angle), f32(grad))


NOFOG = (0, 0, 0.0, 0.0)
FACING = ((0, 0, -1), (0, 0, 10))  # normal toward the eye at the origin


def cases():
    yield "method0_vertex_colours_pass", surface(flags=0, smul=0x102030), [light(VECTOR, 0xFFFFFF, d=(0, 0, 1))], \
        NOFOG, FACING, (0x80123456, 0x00654321)
    yield "no_lights_gives_shade", surface(smul=0x112233, sadd=0x030201, bmul=0xFFFFFF, badd=0x404040), [], \
        NOFOG, FACING, None
    yield "unlit_base_difference", surface(flags=0, bmul=0x80FF20, badd=0x102030, smul=0x90F010, sadd=0x050505), \
        [light(VECTOR, 0xFFFFFF)], NOFOG, FACING, None
    yield "directional_full", surface(), [light(VECTOR, 0xFFFFFF, d=(0, 0, 1))], NOFOG, FACING, None
    yield "directional_half_diffusion", surface(diffusion=128, badd=0x808080), \
        [light(VECTOR, 0xFF8040, bright=0.75, d=(0, 0, 1))], NOFOG, FACING, (0xFFFFFFFF, 0x00FFFFFF)
    yield "directional_bright_limited_256", surface(badd=0xFFFFFF), [light(VECTOR, 0xFFFFFF, bright=4.0, d=(0, 0, 1))], \
        NOFOG, FACING, None
    yield "back_light_single_side_dark", surface(flags=2 | SINGLE_SIDE, badd=0xFFFFFF), \
        [light(VECTOR, 0xFFFFFF, d=(0, 0, -1))], NOFOG, FACING, None
    yield "back_light_two_sided_seen_from_behind", surface(badd=0xFFFFFF), [light(VECTOR, 0xFFFFFF, d=(0, 0, 1))], \
        NOFOG, ((0, 0, 1), (0, 0, 10)), None
    yield "oblique_with_specular", surface(specular=200, badd=0x808080), \
        [light(VECTOR, 0xC0C0C0, d=(1, 0, 1))], NOFOG, ((0, 0, -1), (1, 0, 10)), None
    yield "ambient_lights_sum", surface(ambient=32, badd=0xFFFFFF), [light(AMBIENT, 0x102030), light(AMBIENT, 0x203040)], \
        NOFOG, FACING, None
    yield "point_light_on_vertex_skipped", surface(badd=0xFFFFFF), [light(POINT, 0xFFFFFF, pos=(0, 0, 10))], \
        NOFOG, FACING, None
    yield "point_light_exp1", surface(badd=0xFFFFFF), [light(POINT, 0xFFFFFF, bright=2.0, exp=1.0, pos=(0, 0, 6))], \
        NOFOG, FACING, None
    yield "point_light_exp2_capped", surface(badd=0xFFFFFF), [light(POINT, 0x804020, bright=64.0, exp=2.0, pos=(0, 0, 8))], \
        NOFOG, FACING, None
    yield "point_light_sqrt_cap_2", surface(badd=0xFFFFFF), [light(POINT, 0xFFFFFF, bright=16.0, exp=0.0, pos=(0, 0, 2))], \
        NOFOG, FACING, None
    yield "spot_at_cutoff_dark", surface(badd=0xFFFFFF), \
        [light(SPOT, 0xFFFFFF, bright=1.0, pos=(0, 0, 2), d=(0, 0, 1), angle=1.0, grad=0.1)], NOFOG, FACING, None
    yield "spot_inside_soft_edge", surface(badd=0xFFFFFF), \
        [light(SPOT, 0xFFFFFF, bright=1.0, pos=(0, 0, 2), d=(0, 0.5, 1), angle=0.8, grad=0.25)], NOFOG, FACING, None
    yield "spot_inside_full", surface(badd=0xFFFFFF), \
        [light(SPOT, 0xFFFFFF, bright=3.0, pos=(0, 0, 2), d=(0, 0, 1), angle=0.5, grad=0.25)], NOFOG, FACING, None
    yield "transparency_fades_untextured", surface(transparency=128, badd=0xFFFFFF, smul=0x202020), \
        [light(VECTOR, 0xFFFFFF, d=(0, 0, 1))], NOFOG, FACING, None
    yield "transparency_textured_no_fade", surface(flags=2 | TEXTURE_MAPPING, transparency=128, badd=0xFFFFFF), \
        [light(VECTOR, 0xFFFFFF, d=(0, 0, 1))], NOFOG, FACING, None
    yield "transparency_negative_opaque", surface(transparency=-20, badd=0xFFFFFF), \
        [light(VECTOR, 0xFFFFFF, d=(0, 0, 1))], NOFOG, FACING, None
    yield "deepness_fade", surface(deepness=200, badd=0xFFFFFF), [light(VECTOR, 0xFFFFFF, d=(0, 0, 1))], \
        NOFOG, ((0, 0.6, -0.8), (0, 0, 10)), None
    yield "fog_light_behind_plane_unchanged", surface(badd=0x808080), \
        [light(VECTOR, 0xFFFFFF, d=(0, 0, 1)), light(FOG, 0xFF0000, bright=8.0, pos=(0, 0, 20), d=(0, 0, 1))], \
        NOFOG, FACING, None
    yield "fog_light_partial", surface(badd=0x808080), \
        [light(VECTOR, 0xFFFFFF, d=(0, 0, 1)), light(FOG, 0xFF0000, bright=8.0, pos=(0, 0, 5), d=(0, 0, 1))], \
        NOFOG, FACING, None
    yield "fog_light_plane_behind_eye_uses_depth", surface(badd=0x808080), \
        [light(VECTOR, 0xFFFFFF, d=(0, 0, 1)), light(FOG, 0x00FF00, bright=40.0, pos=(0, 0, -5), d=(0, 0, 1))], \
        NOFOG, FACING, None
    yield "fog_light_full", surface(badd=0x808080), \
        [light(VECTOR, 0xFFFFFF, d=(0, 0, 1)), light(FOG, 0x0000FF, bright=1.0, pos=(0, 0, 5), d=(0, 0, 1))], \
        NOFOG, FACING, None
    yield "fog_light_material_opts_out", surface(flags=2 | NO_FOG, badd=0x808080), \
        [light(VECTOR, 0xFFFFFF, d=(0, 0, 1)), light(FOG, 0x0000FF, bright=1.0, pos=(0, 0, 5), d=(0, 0, 1))], \
        NOFOG, FACING, None
    yield "fog_before_start", surface(badd=0x808080), [light(VECTOR, 0xFFFFFF, d=(0, 0, 1))], \
        (1, 0x204060, f32(20.0), f32(1 / 10.0)), FACING, None
    yield "fog_middle", surface(badd=0x808080), [light(VECTOR, 0xFFFFFF, d=(0, 0, 1))], \
        (1, 0x204060, f32(5.0), f32(1 / 8.0)), FACING, None
    yield "fog_beyond_end", surface(badd=0x808080), [light(VECTOR, 0xFFFFFF, d=(0, 0, 1))], \
        (1, 0x204060, f32(2.0), f32(1 / 4.0)), FACING, None
    yield "fog_switch_off", surface(badd=0x808080), [light(VECTOR, 0xFFFFFF, d=(0, 0, 1))], \
        (0, 0x204060, f32(2.0), f32(1 / 4.0)), FACING, None
    yield "input_pairs_scaled", surface(bmul=0x80C0FF, badd=0x102030, smul=0x001000), \
        [light(VECTOR, 0xFFFFFF, d=(0, 0, 1))], NOFOG, FACING, (0xFF8040C0, 0x00404040)
    yield "saturation", surface(badd=0xFFFFFF, specular=256, sadd=0x808080), \
        [light(VECTOR, 0xFFFFFF, bright=2.0, d=(0, 0, 1)), light(AMBIENT, 0xFFFFFF), light(AMBIENT, 0xFFFFFF)], \
        NOFOG, FACING, None
    yield "zero_normal_used_as_is", surface(badd=0xFFFFFF), [light(VECTOR, 0xFFFFFF, d=(0, 0, 1))], \
        NOFOG, ((0, 0, 0), (0, 0, 10)), None


def random_cases(count):
    rng = random.Random(82)

    def vec(scale):
        return tuple(f32(rng.uniform(-scale, scale)) for _ in range(3))

    for i in range(count):
        flags = rng.choice([2, 4, 2 | SINGLE_SIDE, 2 | TEXTURE_MAPPING, 2 | NO_FOG])
        surf = surface(flags, rng.getrandbits(24), rng.getrandbits(24), rng.getrandbits(24) & 0x3F3F3F,
                       rng.getrandbits(24) & 0x3F3F3F, rng.randrange(0, 64), rng.randrange(0, 300),
                       rng.choice([0, rng.randrange(0, 300)]), rng.choice([0, 0, rng.randrange(-10, 300)]),
                       rng.choice([0, 0, rng.randrange(0, 256)]))
        entries = []
        for _ in range(rng.randrange(0, 5)):
            kind = rng.choice([AMBIENT, VECTOR, VECTOR, POINT, SPOT, FOG])
            entries.append(light(kind, rng.getrandbits(24), rng.uniform(0.1, 3.0), rng.choice([0.0, 1.0]),
                                 vec(20), vec(1), rng.uniform(0.3, 0.95), rng.uniform(0.0, 0.3)))
        fog = rng.choice([NOFOG, (1, rng.getrandbits(24), f32(rng.uniform(0, 20)), f32(rng.uniform(0.01, 0.2)))])
        pos = (f32(rng.uniform(-10, 10)), f32(rng.uniform(-10, 10)), f32(rng.uniform(1, 40)))
        inpair = rng.choice([None, (rng.getrandbits(32), rng.getrandbits(32))])
        yield "random%d" % i, surf, entries, fog, (vec(1), pos), inpair


def h(x):
    return float(x).hex()


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 300
    for name, surf, entries, fog, (normal, pos), inpair in list(cases()) + list(random_cases(count)):
        normal = [f32(v) for v in normal]
        pos = [f32(v) for v in pos]
        out = compute(surf, entries, fog, normal, pos, inpair)
        words = [name] + [str(v) for v in surf] + [str(fog[0]), str(fog[1]), h(fog[2]), h(fog[3])]
        words.append(str(len(entries)))
        for kind, rgb, bright, exp, lp, ld, angle, grad in entries:
            words += [str(kind), str(rgb), h(bright), h(exp)] + [h(v) for v in lp] + [h(v) for v in ld] + \
                [h(angle), h(grad)]
        words += [h(v) for v in normal] + [h(v) for v in pos]
        words += ["1", str(inpair[0]), str(inpair[1])] if inpair else ["0", "0", "0"]
        words += [str(out[0]), str(out[1])]
        print(" ".join(words))


main()
