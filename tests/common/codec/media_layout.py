#!/usr/bin/env python3
"""An independent writer of the engine's media container, written from its
stored layout alone (no engine code), so that the tests can check the reader
against it.

  media_layout.py OUT KIND

KIND:
  full             FileHdr, ImageInf, SoundInf, a 20-byte Sequence, an
                   unknown sub-chunk, a UTF-16 "descript" (FF FE) and a UTF-8
                   "cpyright" (with EF BB BF); a Stream of two records
  utf8             as full, but "descript" in UTF-8 without a mark
  future-version   FileHdr version 0x00020101
  no-information   FileHdr and "descript" only
  short-header     a FileHdr of 12 bytes
"""
import struct
import sys

FILE_TYPE = 0x03000100
DESCRIPTION = b"Moving Kelto Image"


def chunk(cid, data):
    assert len(cid) == 8
    return cid + struct.pack("<Q", len(data)) + data


def file_header(version=0x00020100, flags=0x101, interval=10, frames=2, total=1234):
    return struct.pack("<5I", version, flags, interval, frames, total)


def image_information():
    # version, transformation (lossless), architecture -1, format 1, 48 x -32,
    # 32 bits, then zeros, block degree 3 at field 13.
    fields = [0x00020200, 0x03020000, 0xFFFFFFFF, 1, 48, (-32) & 0xFFFFFFFF, 32, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0]
    return struct.pack("<17I", *fields)


def sound_information():
    # version, lapped transform, OXMIR coder, 2 channels, 22050 Hz, 0, degree 10,
    # 44100 samples, lapped degree 1, 16 bits.
    return struct.pack("<10I", 0x00020300, 5, (-16) & 0xFFFFFFFF, 2, 22050, 0, 10, 44100, 1, 16)


def main():
    out, kind = sys.argv[1], sys.argv[2]
    description = "#title\r\nA movie \u3042\r\n#comment\r\n##not a tag\r\n"
    if kind == "short-header":
        header = chunk(b"FileHdr ", file_header()[:12]) + chunk(b"ImageInf", image_information())
    elif kind == "future-version":
        header = chunk(b"FileHdr ", file_header(version=0x00020101)) + chunk(b"ImageInf", image_information())
    elif kind == "no-information":
        header = chunk(b"FileHdr ", file_header()) + chunk(b"descript", description.encode("utf-8"))
    else:
        text = (description.encode("utf-8") if kind == "utf8"
                else b"\xff\xfe" + description.encode("utf-16-le"))
        header = (chunk(b"FileHdr ", file_header())
                  + chunk(b"ImageInf", image_information())
                  + chunk(b"Unknown!", b"\x01\x02\x03")
                  + chunk(b"SoundInf", sound_information())
                  + chunk(b"Sequence", struct.pack("<5I", 0, 40, 1, 60, 0xDEADBEEF))
                  + chunk(b"cpyright", b"\xef\xbb\xbf(c) K\xc3\xa9lto")
                  + chunk(b"descript", text))
    stream = chunk(b"Palette ", struct.pack("<4I", 1, 2, 3, 4)) + chunk(b"ImageFrm", b"\x55" * 9)
    body = chunk(b"Header  ", header) + chunk(b"Stream  ", stream)
    top = b"Kelto\x1a\x00\x00" + struct.pack("<II", FILE_TYPE, 0) + DESCRIPTION.ljust(48, b"\0")
    with open(out, "wb") as f:
        f.write(top + body)


if __name__ == "__main__":
    main()
