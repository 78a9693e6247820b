#!/usr/bin/env python3
"""Writes the seeds of the avi_reader fuzz target (fuzz/corpus/avi_reader/):
small AVI files that the ffmpeg program writes (uncompressed 16-, 24- and
32-bit and palette video, compressed video, PCM, ADPCM and float sound,
several streams), shrunk by dropping their padding, and variants of them:
without an index, with a palette change chunk, with an index or a chunk cut
off. Each seed is named by the SHA-1 of its bytes.
    scripts/gen_avi_seeds.py [output folder]
"""
import hashlib
import os
import struct
import subprocess
import sys
import tempfile

SOURCES = {
    "raw24": ["-f", "lavfi", "-i", "testsrc=size=4x3:rate=10", "-frames:v", "3", "-c:v", "rawvideo",
              "-pix_fmt", "bgr24"],
    "raw32": ["-f", "lavfi", "-i", "testsrc=size=3x2:rate=10", "-frames:v", "2", "-c:v", "rawvideo",
              "-pix_fmt", "bgra"],
    "raw16": ["-f", "lavfi", "-i", "testsrc=size=4x2:rate=10", "-frames:v", "2", "-c:v", "rawvideo",
              "-pix_fmt", "rgb555le"],
    "pal8": ["-f", "lavfi", "-i", "testsrc=size=4x4:rate=10", "-frames:v", "3", "-vf", "format=pal8",
             "-c:v", "rawvideo", "-pix_fmt", "pal8"],
    "msvideo1": ["-f", "lavfi", "-i", "testsrc=size=8x8:rate=10", "-frames:v", "3", "-c:v", "msvideo1"],
    "mjpeg": ["-f", "lavfi", "-i", "testsrc=size=8x8:rate=10", "-frames:v", "2", "-c:v", "mjpeg", "-q:v", "20"],
    "av_pcm": ["-f", "lavfi", "-i", "testsrc=size=4x4:rate=10", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=8000:duration=0.3", "-frames:v", "3", "-c:v", "rawvideo",
               "-pix_fmt", "bgr24", "-c:a", "pcm_s16le", "-ac", "1", "-shortest"],
    "adpcm": ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.1", "-c:a", "adpcm_ms",
              "-ac", "1"],
    "u8": ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.05", "-c:a", "pcm_u8",
           "-ac", "2"],
    "f32": ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.05", "-c:a", "pcm_f32le",
            "-ac", "1"],
    "multi": ["-f", "lavfi", "-i", "testsrc=size=4x4:rate=10", "-f", "lavfi", "-i", "testsrc=size=2x2:rate=5",
              "-f", "lavfi", "-i", "sine=sample_rate=8000:duration=0.2", "-f", "lavfi", "-i",
              "sine=frequency=600:sample_rate=11025:duration=0.2", "-map", "0:v", "-map", "1:v", "-map", "2:a",
              "-map", "3:a", "-frames:v", "2", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le",
              "-t", "0.2"],
}


def chunks(data, start, end):
    """(id, body start, body end) of the chunks from start to end."""
    at = start
    while at + 8 <= end:
        cid = data[at:at + 4]
        size = struct.unpack_from("<I", data, at + 4)[0]
        body = at + 8
        yield cid, body, min(body + size, end)
        at = body + size + (size & 1)


def rebuild(data, start, end, keep):
    """The chunks from start to end again, lists rebuilt, those keep refuses left out."""
    out = bytearray()
    for cid, body, stop in chunks(data, start, end):
        if not keep(cid, data[body:body + 4]):
            continue
        if cid in (b"RIFF", b"LIST"):
            inner = data[body:body + 4] + rebuild(data, body + 4, stop, keep)
        else:
            inner = data[body:stop]
        out += cid + struct.pack("<I", len(inner)) + inner
        if len(inner) & 1:
            out += b"\0"
    return bytes(out)


def no_padding(data):
    return rebuild(data, 0, len(data), lambda cid, form: cid != b"JUNK")


def no_index(data):
    stripped = bytearray(rebuild(data, 0, len(data), lambda cid, form: cid != b"idx1"))
    at = stripped.find(b"avih")
    if at >= 0:  # the main header's flags no longer announce an index
        flags = struct.unpack_from("<I", stripped, at + 8 + 12)[0]
        struct.pack_into("<I", stripped, at + 8 + 12, flags & ~0x10)
    return bytes(stripped)


def with_palette_change(data):
    """A "00pc" chunk before the second frame: entries 1 and 2 become red and blue."""
    first = data.find(b"00db", data.find(b"movi"))
    second = data.find(b"00db", first + 8)
    if first < 0 or second < 0:
        return None
    change = bytes([1, 2, 0, 0]) + bytes([0, 0, 255, 0, 255, 0, 0, 0])
    chunk = b"00pc" + struct.pack("<I", len(change)) + change
    spliced = bytearray(data[:second] + chunk + data[second:])
    for cid in (b"RIFF", b"movi"):  # the enclosing sizes grow; the index is left pointing before it
        at = spliced.find(cid) if cid == b"RIFF" else spliced.find(cid) - 8
        struct.pack_into("<I", spliced, at + 4, struct.unpack_from("<I", spliced, at + 4)[0] + len(chunk))
    return bytes(spliced)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus",
                                                                "avi_reader")
    os.makedirs(out, exist_ok=True)
    seeds = []
    with tempfile.TemporaryDirectory() as work:
        for name, args in SOURCES.items():
            path = os.path.join(work, name + ".avi")
            subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y"] + args + [path], check=True)
            with open(path, "rb") as f:
                data = no_padding(f.read())
            seeds.append(data)
            if name in ("raw24", "av_pcm", "multi"):
                seeds.append(no_index(data))
                seeds.append(data[:data.find(b"idx1") + 20])  # the index cut
                seeds.append(data[:data.find(b"movi") + 30])  # a chunk cut
            if name == "pal8":
                seeds.append(with_palette_change(data))
    for data in seeds:
        if data:
            with open(os.path.join(out, hashlib.sha1(data).hexdigest()), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
