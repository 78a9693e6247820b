"""An independent reference of the instance data text, written from its
description: standard Base64 of a 16-byte header {256, 0, record size, 0}
and the record {u32 n; per instance 16 float32 of the matrix in rows, the
u32 multiplier and the u32 adder}, every field little-endian.

  instancing_reference.py data SEED COUNT   random instances and their text
  instancing_reference.py cases             hand-made texts, good and bad

Lines of "data":
  inst M0 … M15 MUL ADD   one instance: the matrix as float32 bit patterns
                          and the colour words, all in hexadecimal
  record HEX              the record (count and instances)
  text BASE64             the instance data text
Lines of "cases":
  case NAME ACCEPTED COUNT TEXT   (TEXT "-" for the empty text)
"""
import base64
import random
import struct
import sys


def record_of(instances):
    out = struct.pack("<I", len(instances))
    for matrix, mul, add in instances:
        out += struct.pack("<16f", *matrix)
        out += struct.pack("<II", mul, add)
    return out


def text_of(record, tag=256, size=None):
    header = struct.pack("<IIII", tag, 0, len(record) if size is None else size, 0)
    return base64.b64encode(header + record).decode("ascii")


def bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def random_instance(rng):
    matrix = [rng.uniform(-100.0, 100.0) for _ in range(16)]
    matrix = [struct.unpack("<f", struct.pack("<f", v))[0] for v in matrix]
    return matrix, rng.getrandbits(32), rng.getrandbits(32)


def data(seed, count):
    rng = random.Random(seed)
    instances = [random_instance(rng) for _ in range(count)]
    for matrix, mul, add in instances:
        print("inst " + " ".join("%08x" % bits(v) for v in matrix) + " %08x %08x" % (mul, add))
    record = record_of(instances)
    print("record " + record.hex())
    print("text " + text_of(record))


def cases():
    rng = random.Random(7)
    one = [random_instance(rng)]
    two = one + [random_instance(rng)]
    rows = []
    rows.append(("empty", 0, 0, ""))
    rows.append(("no_instances", 0, 0, text_of(record_of([]))))
    rows.append(("one", 1, 1, text_of(record_of(one))))
    rows.append(("two", 1, 2, text_of(record_of(two))))
    rows.append(("trailing_bytes", 1, 1, text_of(record_of(one) + b"\x01\x02\x03\x04")))
    rows.append(("size_field_ignored", 1, 1, text_of(record_of(one), size=12345)))
    rows.append(("tag_257", 0, 0, text_of(record_of(one), tag=257)))
    rows.append(("count_two_bytes_one", 0, 0, text_of(struct.pack("<I", 2) + record_of(one)[4:])))
    # 20 + 72·n wraps to 52 in 32 bits: a 32-bit size check would pass it.
    rows.append(("count_wraps_32_bits", 0, 0, text_of(struct.pack("<I", 59652324) + record_of(one)[4:])))
    rows.append(("count_top_bit", 0, 0, text_of(struct.pack("<I", 0x80000000) + record_of(one)[4:])))
    rows.append(("short_header", 0, 0, base64.b64encode(struct.pack("<III", 256, 0, 4)).decode("ascii")))
    good = text_of(record_of(one))
    rows.append(("blanks_between_groups", 1, 1, " ".join(good[i:i + 4] for i in range(0, len(good), 4))))
    rows.append(("not_base64", 0, 0, "!!!!" + good[4:]))
    for name, accepted, count, text in rows:
        print("case %s %d %d %s" % (name, accepted, count, text.replace(" ", "_") if text else "-"))


def main():
    if sys.argv[1] == "data":
        data(int(sys.argv[2]), int(sys.argv[3]))
    elif sys.argv[1] == "cases":
        cases()
    else:
        raise SystemExit("unknown command")


if __name__ == "__main__":
    main()
