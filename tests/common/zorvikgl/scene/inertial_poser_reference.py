#!/usr/bin/env python3
"""An independent model of the inertial poser's damped-spring step, for
the tests: a chain of three bones hanging along -y (each a unit long, its
handle (0, -1, 0)), the first bone swinging in the animation, the item
turning about z and x, stepped for a number of frames. Prints one line per
frame: the model-space tips of the three bones after the step (nine
numbers). Plain Python, no libraries.

usage: inertial_poser_reference.py FRAMES
"""
import math
import sys


def mat_mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(3)) for c in range(3)] for r in range(3)]


def mat_vec(a, v):
    return [a[r][0] * v[0] + a[r][1] * v[1] + a[r][2] * v[2] for r in range(3)]


def transpose(a):
    return [[a[c][r] for c in range(3)] for r in range(3)]


def add(a, b):
    return [a[i] + b[i] for i in range(3)]


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def scale(a, s):
    return [x * s for x in a]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def length(a):
    return math.sqrt(dot(a, a))


def unit(a):
    n = length(a)
    return scale(a, 1.0 / n) if n > 0.0 else a


IDENTITY = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]


def turn_z(a):
    c, s = math.cos(a), math.sin(a)
    return [[c, -s, 0.0], [s, c, 0.0], [0.0, 0.0, 1.0]]


def turn_x(a):
    c, s = math.cos(a), math.sin(a)
    return [[1.0, 0.0, 0.0], [0.0, c, -s], [0.0, s, c]]


def rotation_between(f, t):
    """The rotation that turns direction f into direction t (column
    vectors), by Rodrigues' formula about f x t."""
    f, t = unit(f), unit(t)
    axis = cross(f, t)
    s = length(axis)
    c = dot(f, t)
    if s < 1e-300:
        return [row[:] for row in IDENTITY]
    k = scale(axis, 1.0 / s)
    kx = [[0.0, -k[2], k[1]], [k[2], 0.0, -k[0]], [-k[1], k[0], 0.0]]
    kx2 = mat_mul(kx, kx)
    return [[IDENTITY[r][col] + kx[r][col] * s + kx2[r][col] * (1.0 - c) for col in range(3)] for r in range(3)]


FREE_ANGLE = 5.0
ATTENUATION = 0.2
HARDNESS = 0.05
EFFECT = 0.3
HANDLE = [0.0, -1.0, 0.0]
OFFSETS = [[0.0, 0.0, 0.0], [0.0, -1.0, 0.0], [0.0, -1.0, 0.0]]


def item_rotation(frame):
    return mat_mul(turn_z(0.6 * math.sin(frame * 0.1)), turn_x(0.3 * math.sin(frame * 0.07)))


def animation(frame):
    """The local rotations the animation gives the three bones."""
    return [turn_z(0.2 * math.sin(frame * 0.05)), [r[:] for r in IDENTITY], [r[:] for r in IDENTITY]]


def elapsed(frame):
    return 1.0 / 30.0 if frame % 7 == 3 else 1.0 / 60.0


def global_transform(local, index):
    g = [r[:] for r in IDENTITY]
    p = [0.0, 0.0, 0.0]
    for i in range(index + 1):
        p = add(p, mat_vec(g, OFFSETS[i]))
        g = mat_mul(g, local[i])
    return g, p


def main():
    frames = int(sys.argv[1])
    local = animation(0)
    frame_rot = item_rotation(0)
    prev_frame = frame_rot
    states = []
    for i in range(3):
        g, p = global_transform(local, i)
        states.append({"tip": HANDLE[:], "v": [0.0] * 3, "s": [0.0] * 3, "pg": g, "pp": p, "local": local[i]})
    for frame in range(frames):
        local = animation(frame)
        dt = elapsed(frame)
        prev_frame = frame_rot
        frame_rot = item_rotation(frame)
        R, Rp = frame_rot, prev_frame
        for i in range(3):
            st = states[i]
            G, p = global_transform(local, i)
            W = mat_mul(R, G)
            Wp = mat_mul(Rp, st["pg"])
            Rxp = mat_vec(R, p)
            c = add(mat_vec(W, st["tip"]), Rxp)
            r = add(mat_vec(W, HANDLE), Rxp)
            q = add(mat_vec(Wp, st["tip"]), mat_vec(Rp, st["pp"]))
            k = [0.0] * 3
            if dt > 1e-5:
                u = scale(sub(c, q), 1.0 / dt)
                J = min(dt / 0.05, 0.5)
                st["s"] = add(scale(u, J), scale(st["s"], 1.0 - J))
                k = sub(st["s"], u)
            v_prev = st["v"]
            damping = (1.0 - min(max(ATTENUATION, 0.0), 1.0)) ** (60.0 * dt)
            st["v"] = scale(add(add(v_prev, scale(sub(r, c), HARDNESS * 60.0)), scale(k, EFFECT)), damping)
            t = mat_vec(transpose(W), sub(add(scale(v_prev, dt), c), Rxp))
            d = length(t)
            if d != 0.0:
                e = unit(HANDLE)
                n = scale(t, 1.0 / d)
                fa = math.radians(FREE_ANGLE)
                along = dot(e, n)
                if math.cos(fa) > along:
                    a = unit(sub(n, scale(e, along)))
                    t = scale(add(scale(a, math.sin(fa)), scale(e, math.cos(fa))), d)
                    w = unit(sub(add(mat_vec(W, t), Rxp), r))
                    st["v"] = sub(st["v"], scale(w, dot(w, st["v"])))
                st["tip"] = scale(unit(t), length(HANDLE))
            st["pg"], st["pp"] = G, p
            st["local"] = mat_mul(local[i], rotation_between(HANDLE, st["tip"]))
            local[i] = st["local"]
        tips = []
        for i in range(3):
            g, p = global_transform(local, i)
            tips += add(mat_vec(g, HANDLE), p)
        print(" ".join("%.17g" % x for x in tips))


if __name__ == "__main__":
    main()
