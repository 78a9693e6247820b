"""An independent reference of the camera controllers' pose math, written
with numpy from their definitions (column vectors; the look-at rotation
maps the viewing direction onto +z and the up vector onto -y; rotations
about an axis are right-handed).

Each argument is one case, its fields separated by commas; one output line
per case, reals as float.hex() (exact):
  wiggle,EYE(3),TARGET(3),UP(3),AX,FX,AY,FY,MS...
      the live target and up after updates of MS milliseconds each
      -> TARGET(3) UP(3)
  offset,EYE(3),TARGET(3),UP(3),R(9),OFFSET(3),LEVELROT,LEVELOFFSET
      -> EYE(3) TARGET(3) UP(3)
  space,EYE(3),TARGET(3),UP(3),L(9),OFFSET(3)
      the camera-relative space's local transformation -> M(9) P(3)
  follow,CAMERA(3),ITEM(3),UNIT(3),BASE(3),FX,FY,FZ
      the camera-relative controller's new global position -> P(3)
"""
import math
import sys

import numpy as np


def hexes(values):
    return " ".join(float(v).hex() for v in np.ravel(values))


def look_at(eye, target, up):
    z = target - eye
    z = z / np.linalg.norm(z)
    across = up - np.dot(up, z) * z
    y = -across / np.linalg.norm(across)
    x = np.cross(y, z)
    return np.array([x, y, z])


def axis_rotation(axis, degrees):
    n = np.linalg.norm(axis)
    k = axis / n if n > 0 else np.array([0.0, 0.0, 1.0])
    t = math.radians(degrees)
    cross = np.array([[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]])
    return math.cos(t) * np.eye(3) + math.sin(t) * cross + (1 - math.cos(t)) * np.outer(k, k)


def f32(x):
    return float(np.float32(x))


def wiggle(f):
    eye, target, up = np.array(f[0:3]), np.array(f[3:6]), np.array(f[6:9])
    ax, fx, ay, fy = f[9:13]
    px = py = 0.0
    for ms in f[13:]:
        dt = ms * 0.001
        px += 2 * math.pi * dt * fx
        py += 2 * math.pi * dt * fy
    yaw, pitch = f32(math.cos(px) * ax), f32(math.cos(py) * ay)
    if abs(yaw) <= 0.001 and abs(pitch) <= 0.001:
        return np.concatenate([target, up])
    d = target - eye
    side = np.cross(d, up)
    r = axis_rotation(side, pitch) @ axis_rotation(up, yaw)
    return np.concatenate([eye + r @ d, r @ up])


def offset(f):
    eye, target, up = np.array(f[0:3]), np.array(f[3:6]), np.array(f[6:9])
    r = np.array(f[9:18]).reshape(3, 3)
    o = np.array(f[18:21])
    level_rotation, level_offset = f[21] != 0, f[22] != 0
    v = look_at(eye, target, up)
    w = v.T @ r @ v
    e = v.T
    if level_rotation or level_offset:
        level = np.array([target[0], eye[1], target[2]])
        flat = look_at(eye, level, np.array([0.0, -1.0, 0.0]))
        if level_rotation:
            w = flat.T @ r @ flat
            target, up = level, np.array([0.0, -1.0, 0.0])
        if level_offset:
            e = flat.T
    new_eye = eye + e @ o
    return np.concatenate([new_eye, new_eye + w @ (target - eye), w @ up])


def space(f):
    eye, target, up = np.array(f[0:3]), np.array(f[3:6]), np.array(f[6:9])
    local = np.array(f[9:18]).reshape(3, 3)
    o = np.array(f[18:21])
    v = look_at(eye, target, up)
    vi = np.linalg.inv(v)
    return np.concatenate([np.ravel(vi @ local), vi @ (v @ eye + o)])


def follow(f):
    camera, item, unit, base = (np.array(f[i:i + 3]) for i in (0, 3, 6, 9))
    out = item.copy()
    for axis in range(3):
        if f[12 + axis] != 0:
            u = unit[axis]
            out[axis] = math.floor(camera[axis] / u) * u + base[axis] if abs(u) > 1e-7 else base[axis] + camera[axis]
    return out


def main():
    kinds = {"wiggle": wiggle, "offset": offset, "space": space, "follow": follow}
    for case in sys.argv[1:]:
        fields = case.split(",")
        print(hexes(kinds[fields[0]]([float(x) for x in fields[1:]])))


if __name__ == "__main__":
    main()
