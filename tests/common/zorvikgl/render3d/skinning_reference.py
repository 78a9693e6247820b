#!/usr/bin/env python3
"""Linear blend skinning as an independent reference for the render buffer's
CPU skinning: reads one JSON object (positions, per-bone weight maps, bone
matrices as three rows of three, translations) from the first argument and
prints every skinned position as "x y z", one a line."""
import json
import sys


def skin(positions, weights, matrices, translations):
    out = []
    for v, p in enumerate(positions):
        acc = [0.0, 0.0, 0.0]
        for b, m in enumerate(matrices):
            w = weights[b][v]
            if w == 0:
                continue
            t = translations[b]
            for r in range(3):
                acc[r] += w * (m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + t[r])
        out.append(acc)
    return out


def main():
    data = json.loads(sys.argv[1])
    for x, y, z in skin(data["positions"], data["weights"], data["matrices"], data["translations"]):
        print(f"{x:.9g} {y:.9g} {z:.9g}")


if __name__ == "__main__":
    main()
