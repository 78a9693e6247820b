#!/usr/bin/env python3
"""An independent model of the IK bone track and the chain solve it calls,
for the tests: bones b0 -> b1 -> b2 -> b3 along x, each a unit long (its
rest vector (1, 0, 0)), each child at the end of its parent, b0 at the
origin. Every frame the track drives b3's handle tip toward a moving target
with two effect joints, an IK weight of 0.8, a bone stability of 0.3 (the
chain pulled back toward the identity first), no gimbal (twist) weight and
no tip-bone weight; the bones keep what the last frame left. Prints one
line per frame: the model-space tips of b1, b2 and b3 after the frame (nine
numbers). Plain Python, no libraries.

usage: ik_bone_track_reference.py FRAMES
"""
import math
import sys

IK_WEIGHT = 0.8
STABILITY = 0.3
JOINTS = 2
BONE_IK_WEIGHT = 1.0  # the bones' own IK parameter


def target(frame):
    return [2.0 + 0.8 * math.cos(0.07 * frame), 1.2 * math.sin(0.11 * frame), 0.6 * math.sin(0.05 * frame)]


def mat_mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(3)) for c in range(3)] for r in range(3)]


def mat_vec(a, v):
    return [sum(a[r][k] * v[k] for k in range(3)) for r in range(3)]


def inverse(m):
    a, b, c = m[0]
    d, e, f = m[1]
    g, h, i = m[2]
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    return [[(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det],
            [(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det],
            [(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det]]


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


IDENTITY = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]


def rotation_between(u, v):
    """The smallest turn taking direction u onto direction v."""
    lu, lv = length(u), length(v)
    if lu == 0.0 or lv == 0.0:
        return [row[:] for row in IDENTITY]
    u, v = scale(u, 1.0 / lu), scale(v, 1.0 / lv)
    axis = cross(u, v)
    s = length(axis)
    c = dot(u, v)
    if s < 1e-12:
        return [row[:] for row in IDENTITY]
    x, y, z = scale(axis, 1.0 / s)
    t = 1.0 - c
    return [[c + x * x * t, x * y * t - z * s, x * z * t + y * s],
            [y * x * t + z * s, c + y * y * t, y * z * t - x * s],
            [z * x * t - y * s, z * y * t + x * s, c + z * z * t]]


def quaternion_of(m):
    """(w, x, y, z) of a rotation matrix."""
    trace = m[0][0] + m[1][1] + m[2][2]
    if trace > 0.0:
        s = math.sqrt(trace + 1.0) * 2.0
        return [0.25 * s, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s]
    if m[0][0] > m[1][1] and m[0][0] > m[2][2]:
        s = math.sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2.0
        return [(m[2][1] - m[1][2]) / s, 0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s]
    if m[1][1] > m[2][2]:
        s = math.sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2.0
        return [(m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s]
    s = math.sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2.0
    return [(m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s]


def matrix_of(q):
    w, x, y, z = q
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
            [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
            [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]]


class Bone:
    def __init__(self, parent, position):
        self.parent = parent
        self.rotation = [row[:] for row in IDENTITY]
        self.position = position
        self.rest = [1.0, 0.0, 0.0]

    def global_transform(self):
        if self.parent is None:
            return [row[:] for row in self.rotation], self.position[:]
        m, p = self.parent.global_transform()
        return mat_mul(m, self.rotation), add(mat_vec(m, self.position), p)

    def set_global_rotation(self, g):
        """The local rotation that gives g in model space (no limit)."""
        if self.parent is None:
            self.rotation = g
        else:
            self.rotation = mat_mul(inverse(self.parent.global_transform()[0]), g)

    def rotate_toward(self, point, goal):
        m, root = self.global_transform()
        r = rotation_between(sub(point, root), sub(goal, root))
        self.set_global_rotation(mat_mul(r, m))

    def tip(self):
        m, p = self.global_transform()
        return add(mat_vec(m, self.rest), p)


def effector(end, offset):
    m, p = end.global_transform()
    return add(mat_vec(m, offset), p)


def step(end, q, goal, e, wa):
    """One two-bone step of q and its parent s; True when finished."""
    if q is end:
        return True
    f = 1.0 - 2.0 * BONE_IK_WEIGHT * wa
    s = q.parent
    smat, u = s.global_transform()
    b_pos = add(mat_vec(smat, q.position), u)
    a, b, m = length(sub(b_pos, u)), length(sub(e, b_pos)), length(sub(goal, u))
    if m >= a + b:
        s.rotate_toward(b_pos, goal)
        q.rotate_toward(end.global_transform()[1], goal)
        return False
    x = (b * b - a * a - m * m) / (-2.0 * m)
    h = math.sqrt(max(a * a - x * x, 0.0))
    clamped = False
    if m < a + b - min(a, b) and x < a * f:
        x = min(a, b) * f
        h = math.sqrt(max(a * a - x * x, 0.0))
        clamped = True
    uhat = scale(sub(goal, u), 1.0 / m) if m > 0.0 else [0.0, 0.0, 0.0]
    w = sub(sub(b_pos, u), scale(uhat, dot(sub(b_pos, u), uhat)))
    n = scale(w, -1.0) if dot(w, w) >= 1e-8 else [-smat[0][2], -smat[1][2], -smat[2][2]]
    # No twist weight: the twisted frame is s's own matrix.
    an = mat_vec(smat, n)
    n2 = sub(an, scale(uhat, dot(an, uhat)))
    ln = length(n2)
    if ln > 0.0:
        n2 = scale(n2, 1.0 / ln)
    elbow = sub(add(u, scale(uhat, x)), scale(n2, h))
    s.rotate_toward(b_pos, elbow)
    snew, unew = s.global_transform()
    moved = add(mat_vec(mat_mul(snew, inverse(smat)), sub(e, u)), unew)
    q.rotate_toward(moved, goal)
    return not clamped


def solve(end, goal, offset):
    for _ in range(2):
        wa, i, p = IK_WEIGHT, 0, end
        while p.parent is not None:
            q = p.parent
            if step(end, q, goal, effector(end, offset), wa):
                return
            wa *= IK_WEIGHT
            i += 1
            if i >= JOINTS:
                break
            p = q


def restore(end):
    """The chain pulled toward the identity by the stability."""
    joint, count = end.parent, 0
    while joint is not None and count < JOINTS + 1:
        q = quaternion_of(joint.rotation)
        r = [1.0, 0.0, 0.0, 0.0]
        sign = -1.0 if sum(q[k] * r[k] for k in range(4)) < 0.0 else 1.0
        blended = [r[k] * STABILITY + sign * q[k] * (1.0 - STABILITY) for k in range(4)]
        norm = math.sqrt(sum(c * c for c in blended))
        if norm >= 1e-10:
            blended = [c / norm for c in blended]
        joint.rotation = matrix_of(blended)
        joint, count = joint.parent, count + 1


def main():
    frames = int(sys.argv[1])
    bones = [Bone(None, [0.0, 0.0, 0.0])]
    for _ in range(3):
        bones.append(Bone(bones[-1], [1.0, 0.0, 0.0]))
    end = bones[3]
    for frame in range(frames):
        restore(end)
        solve(end, target(frame), end.rest)
        print(" ".join("%.12f" % c for i in (1, 2, 3) for c in bones[i].tip()))


if __name__ == "__main__":
    main()
