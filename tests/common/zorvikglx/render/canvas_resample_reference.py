#!/usr/bin/env python3
"""The audio track's 16-bit resampler, written from its rule: output frame m
takes input frame i = floor(q / 256) with q = trunc(m * pitch * 256) and the
8-bit fraction w = q mod 256 towards frame i + 1 (none at the last frame);
each channel is s(i0) + trunc((s(i1) - s(i0)) * w / 256), with trunc(e / pitch)
output frames for e input frames.

Arguments: pitch, channels, and the input samples (interleaved) separated by
commas. Prints the output samples, comma separated."""
import math
import sys


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def resample(samples, channels, pitch):
    e = len(samples) // channels
    if e == 0:
        return []
    out = []
    for m in range(math.trunc(e / pitch)):
        q = math.trunc(m * pitch * 256.0)
        i = q >> 8
        w = q & 0xFF if i < e - 1 else 0
        i0 = min(i, e - 1)
        i1 = i + 1 if i < e - 1 else e - 1
        for c in range(channels):
            s0 = samples[i0 * channels + c]
            s1 = samples[i1 * channels + c]
            out.append(s0 + trunc_div((s1 - s0) * w, 256))
    return out


def main():
    pitch = float(sys.argv[1])
    channels = int(sys.argv[2])
    samples = [int(v) for v in sys.argv[3].split(",")]
    print(",".join(str(v) for v in resample(samples, channels, pitch)))


if __name__ == "__main__":
    main()
