"""What the generator references share: printing their cases in the format
of generator_test_support.h."""


def _text(x):
    return repr(float(x)) if isinstance(x, float) else str(x)


def print_cases(cases, defaults, build):
    """cases: (name, changes) pairs; defaults: the parameters of a new
    generator; build(parameters): the triangle lists [(vertices, indices)],
    each vertex a tuple of ten numbers."""
    lines = []
    for name, changes in cases:
        p = dict(defaults)
        p.update(changes)
        lines.append("case " + name)
        for key, value in changes.items():
            values = value if isinstance(value, tuple) else (value,)
            lines.append("set %s %s" % (key, " ".join(_text(v) for v in values)))
        for verts, idx in build(p):
            lines.append("mesh %d %d" % (len(verts), len(idx)))
            for v in verts:
                lines.append("v " + " ".join(_text(c) for c in v))
            lines.append("i " + " ".join(str(k) for k in idx))
        lines.append("end")
    print("\n".join(lines))
