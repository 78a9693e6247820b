"""An independent reference of the head-mounted display camera and the VR
item-set space's placement, with numpy, from their definitions (column
vectors; y points down; the camera's look-at rotation maps the view onto +z
and the up vector onto -y).

Each argument is one case, its fields separated by commas; one output line
per case, reals as float.hex():
  hmd,EYE(3),TARGET(3),UP(3),MODE,STANDING,HEIGHT,REFROT(9),REFPOS(3),
      HEADROT(9),HEADPOS(3),TOHEAD0(16),VIEW0(4),TOHEAD1(16),VIEW1(4),
      SCREEN(4: centre x, centre y, screen z, zoom)
      -> EYE(3) TARGET(3) UP(3) OFFSETROT(9) OFFSETPOS(3)
         then per eye ROT(9) OFFSET(3) DELTAS(4)
  space,EYE(3),TARGET(3),UP(3),MODE,STANDING,HEIGHT,M(9),T(3)
      the item-set space's view from the authored pose and the camera's
      parent transformation -> VIEW(9) VIEW·EYE(3)
"""
import sys

import numpy as np

from camera_reference import hexes, look_at

DOWN = np.array([0.0, -1.0, 0.0])


def floor(eye, target, standing, height):
    h = 0.0 if standing else height
    target = np.array([target[0], target[1] + h - eye[1], target[2]])
    return np.array([eye[0], h, eye[2]]), target


def compose(eye, target, up, r, p, level):
    """Turns the view by r and moves the eye by p, both in the camera's axes
    (the level axes with level, which also levels the pose)."""
    if level:
        target = np.array([target[0], eye[1], target[2]])
        up = DOWN
    v = look_at(eye, target, up)
    w = v.T @ r @ v
    new_eye = eye + v.T @ p
    return new_eye, new_eye + w @ (target - eye), w @ up


def hmd(f):
    eye, target, up = np.array(f[0:3]), np.array(f[3:6]), np.array(f[6:9])
    mode, standing, height = int(f[9]), f[10] != 0, f[11]
    ref_rot = np.array(f[12:21]).reshape(3, 3)
    ref_pos = np.array(f[21:24])
    head_rot = np.array(f[24:33]).reshape(3, 3)
    head_pos = np.array(f[33:36])
    eyes = [(np.array(f[36:52]).reshape(4, 4), np.array(f[52:56])),
            (np.array(f[56:72]).reshape(4, 4), np.array(f[72:76]))]
    screen = np.array(f[76:80], dtype=np.float32)
    if mode & 0x6 == 0x2:
        eye, target = floor(eye, target, standing, height)
    offset_rot, offset_pos = np.eye(3), np.zeros(3)
    if mode & 0x8:
        offset_rot = (head_rot.astype(np.float32) @ ref_rot.astype(np.float32)).astype(np.float64)
        head_rot = np.eye(3)
    if mode & 0x4:
        offset_pos = head_pos - offset_rot[:, 1] * np.float32(eye[1])
        head_pos = np.zeros(3)
    r = head_rot @ ref_rot
    p = head_pos - ref_pos
    eye, target, up = compose(eye, target, up, r, p, mode & 0x1 != 0)
    out = [eye, target, up, offset_rot, offset_pos]
    for to_head, view in eyes:
        out += [to_head[0:3, 0:3], to_head[3, 0:3], view.astype(np.float32) - screen]
    return np.concatenate([np.ravel(x) for x in out])


def space(f):
    eye, target, up = np.array(f[0:3]), np.array(f[3:6]), np.array(f[6:9])
    mode, standing, height = int(f[9]), f[10] != 0, f[11]
    m = np.array(f[12:21]).reshape(3, 3)
    t = np.array(f[21:24])
    if mode & 0x2:
        eye, target = floor(eye, target, standing, height)
    if mode & 0x1:
        target = np.array([target[0], eye[1], target[2]])
        up = DOWN if up[1] < 0 else -DOWN
    eye, target, up = m @ eye + t, m @ target + t, m @ up
    v = look_at(eye, target, up)
    return np.concatenate([np.ravel(v), v @ eye])


def main():
    kinds = {"hmd": hmd, "space": space}
    for case in sys.argv[1:]:
        fields = case.split(",")
        print(hexes(kinds[fields[0]]([float(x) for x in fields[1:]])))


if __name__ == "__main__":
    main()
