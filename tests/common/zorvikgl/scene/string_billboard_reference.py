#!/usr/bin/env python3
"""An independent model of the string billboard's text layout, for the
tests. The scenario (the same numbers are in the test): glyphs 'A' 10 x 12,
'B' 7 x 16 and 'C' 12 x 9 pixels, a kerning of 3, a line pitch of 20, the
two-line text "AB" line break "CBA" with an unknown character 'x' after
it. For each alignment pair (horizontal, vertical) in the order
center/center, right/bottom, left/top, right/center prints one line: the
origin (x, y) of each quad in order, in pixels from the glyph's top-left
corner to the anchor. Plain Python, no libraries.

usage: string_billboard_reference.py
"""
GLYPHS = {"A": (10, 12), "B": (7, 16), "C": (12, 9)}
KERNING = 3
PITCH = 20
TEXT = "AB\nCBAx"


def layout(horizontal, vertical):
    pen_x = pen_y = 0
    width = height = 0
    origins = []
    for c in TEXT:
        if c == "\n":
            pen_y += PITCH
            pen_x = 0
            continue
        if c in GLYPHS:
            w, h = GLYPHS[c]
            origins.append([-pen_x, -pen_y])
            width = max(width, pen_x + w)
            height = max(height, pen_y + h)
            pen_x += w
        pen_x += KERNING
    dx = {"center": width * 0.5, "right": width, "left": 0}[horizontal]
    dy = {"center": height * 0.5, "bottom": height, "top": 0}[vertical]
    return [(x + dx, y + dy) for x, y in origins]


for pair in (("center", "center"), ("right", "bottom"), ("left", "top"), ("right", "center")):
    print(" ".join("%g %g" % o for o in layout(*pair)))
