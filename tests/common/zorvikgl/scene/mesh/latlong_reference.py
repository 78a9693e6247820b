#!/usr/bin/env python3
"""Reference of the latitude and longitude surface generator, written from
its formulas alone: for every case it prints the parameters it applies, then
the expected grid (position, normal, texture coordinates, colour pair of
every vertex) and the indices.

  case NAME
  set KEY VALUE...        (parameters, as the test applies them)
  mesh VERTICES INDICES   (one triangle list; none when nothing is built)
  v PX PY PZ NX NY NZ U V MUL ADD
  i INDEX...
  end
"""
import math
import struct

from reference_cases import print_cases

PLANE, CYLINDER, SPHERE, TORUS, PARABOLA = range(5)
MAX_DIVISIONS = 4096
MAX_VERTICES = 1 << 22


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def defaults():
    return dict(shape=SPHERE, back_face=0, position=(0.0, 0.0, 0.0),
                rotation=(1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0), zoom=(1.0, 1.0, 1.0),
                radius=1.0, div=(16, 16), start_lat=0.0, range_lat=360.0, start_lon=0.0,
                range_lon=180.0, atlas=(0, 0, 1, 1), uv_scale=(1.0, 1.0), uv_offset=(0.0, 0.0),
                color_mul=0xFFFFFF, color_add=0, alpha=(1.0, 1.0, 1.0, 1.0, 1.0, 1.0))


def unit(x, y, z):
    n = math.sqrt(x * x + y * y + z * z)
    return (x / n, y / n, z / n) if n > 0 else (x, y, z)


def vertex(p, i, j, a, b):
    r = p["radius"]
    zx, zy, zz = p["zoom"]
    th = j * p["range_lat"] * math.pi / (a * 180) + p["start_lat"] * math.pi / 180
    ph = i * p["range_lon"] * math.pi / (b * 180) + p["start_lon"] * math.pi / 180
    s = p["shape"]
    if s == PLANE:
        x = j * r * zx * p["range_lat"] / (a * 360) + (p["start_lat"] - 180) * r * zx / 360
        z = (b - i) * r * zz * p["range_lon"] / (b * 180) + (p["start_lon"] - 90) * r * zz / 180
        return (x, 0.0, z), (0.0, -1.0, 0.0)
    if s == CYLINDER:
        x, z = r * zx * math.cos(th), r * zz * math.sin(th)
        y = i * r * zy * p["range_lon"] / (b * 180) + (p["start_lon"] - 90) * r * zy / 180
        return (x, y, z), unit(x, 0.0, z)
    if s == SPHERE:
        x = r * zx * math.cos(th) * math.sin(ph)
        y = -r * zy * math.cos(ph)
        z = r * zz * math.sin(th) * math.sin(ph)
        return (x, y, z), unit(x, y, z)
    if s == TORUS:
        t = r * zx * math.sin(ph)
        y = -r * zy * math.cos(ph)
        return ((math.cos(th) * (r * zz + t), y, math.sin(th) * (r * zz + t)),
                unit(t * math.cos(th), y, t * math.sin(th)))
    v = (b - i) * p["range_lon"] / (b * 180) + p["start_lon"] / 180
    return ((r * zx * v * math.cos(th), -v * v * r * zy, r * zz * v * math.sin(th)),
            unit(r * zy * v * math.cos(th), 1.0, r * zy * v * math.sin(th)))


def alpha(p, i, b, j, a):
    # Single precision throughout, rounding to nearest with ties to even.
    master, centre, top, bottom, left, right = (f32(x) for x in p["alpha"])
    g = f32(2 * i / b)
    l = f32(2 * j / a)
    if g < 1:
        vert = f32(top + f32(f32(centre - top) * g))
    else:
        vert = f32(centre + f32(f32(bottom - centre) * f32(g - 1)))
    if l < 1:
        horz = f32(left + f32(f32(centre - left) * l))
    else:
        horz = f32(centre + f32(f32(right - centre) * f32(l - 1)))
    value = round(f32(f32(f32(vert + horz) - centre) * f32(master * 255)))
    return 0 if value < 0 else 255 if value >= 255 else value


def build(p):
    a = min(max(p["div"][0], 1), MAX_DIVISIONS)
    b = min(max(p["div"][1], 1), MAX_DIVISIONS)
    if (a + 1) * (b + 1) > MAX_VERTICES:
        return None
    R = p["rotation"]
    px, py, pz = p["position"]
    ax, ay, aw, ah = p["atlas"]
    sx, sy = p["uv_scale"]
    ox, oy = p["uv_offset"]
    out = []
    for i in range(b + 1):
        for j in range(a + 1):
            pos, nrm = vertex(p, i, j, a, b)
            if p["back_face"]:
                nrm = tuple(-c for c in nrm)
            pos = tuple(sum(R[3 * k + m] * pos[m] for m in range(3)) + (px, py, pz)[k] for k in range(3))
            nrm = tuple(sum(R[3 * k + m] * nrm[m] for m in range(3)) for k in range(3))
            u = ax + ox + (sx / a) * aw * j
            v = ay + oy + (sy / b) * ah * i
            mul = (p["color_mul"] & 0xFFFFFF) | (alpha(p, i, b, j, a) << 24)
            out.append(pos + nrm + (u, v, mul, p["color_add"]))
    idx = []
    for r in range(b):
        for c in range(a):
            v00 = r * (a + 1) + c
            v01, v10, v11 = v00 + 1, v00 + a + 1, v00 + a + 2
            if p["back_face"]:
                idx += [v00, v01, v10, v01, v11, v10]
            else:
                idx += [v00, v10, v01, v01, v10, v11]
    return out, idx


def turn(axis, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    if axis == "x":
        return (1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c)
    return (c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c)


CASES = [
    ("default_sphere", {}),
    ("alpha_top_0", {"alpha": (1.0, 1.0, 0.0, 1.0, 1.0, 1.0)}),
    ("alpha_blend_all", {"div": (6, 4), "alpha": (0.8, 0.5, 0.1, 0.9, 0.3, 0.7)}),
    ("alpha_master_2", {"div": (4, 4), "alpha": (2.0, 1.0, 1.0, 1.0, 1.0, 1.0)}),
    ("alpha_master_negative", {"div": (4, 4), "alpha": (-0.5, 1.0, 1.0, 1.0, 1.0, 1.0)}),
    ("default_plane", {"shape": PLANE, "div": (4, 2)}),
    ("plane_scaled_back", {"shape": PLANE, "div": (3, 2), "radius": 1.5, "zoom": (2.0, 1.0, 3.0),
                           "back_face": 1, "start_lat": -30.0, "range_lat": 200.0, "start_lon": 20.0,
                           "range_lon": 90.0}),
    ("default_torus", {"shape": TORUS, "div": (8, 4)}),
    ("half_cylinder", {"shape": CYLINDER, "div": (4, 3), "range_lat": 180.0, "zoom": (1.0, 2.0, 0.5)}),
    ("parabola_atlas", {"shape": PARABOLA, "div": (5, 3), "atlas": (10, 20, 30, 40), "uv_scale": (0.5, 2.0),
                        "uv_offset": (0.25, -1.0), "color_mul": 0x123456, "color_add": 0x00102030,
                        "start_lon": 30.0, "range_lon": 120.0}),
    ("sphere_turned_moved", {"div": (3, 5), "rotation": turn("x", 30.0), "position": (1.0, -2.0, 0.5),
                             "back_face": 1, "start_lat": 45.0, "range_lat": 270.0, "start_lon": 10.0,
                             "range_lon": 150.0, "radius": 0.75, "zoom": (1.0, 0.5, 2.0)}),
    ("torus_turned", {"shape": TORUS, "div": (6, 3), "rotation": turn("y", 60.0), "zoom": (0.5, 1.0, 2.0)}),
    ("divisions_negative", {"shape": CYLINDER, "div": (-3, 0)}),
    ("divisions_past_cap", {"shape": PLANE, "div": (5000, 1)}),
    ("grid_past_vertex_cap", {"shape": PLANE, "div": (4096, 4096)}),
]


def lists(p):
    result = build(p)
    return [] if result is None else [result]


print_cases(CASES, defaults(), lists)
