#!/usr/bin/env python3
"""An independent writer and checker of the engine's enciphered files and
archive files, written from their stored layouts alone (no engine code), so
that the tests can check the library against it in both directions.

  write-scpd OUT KEY DATA            enciphered file holding DATA's bytes
  read-scpd IN KEY EXPECTED          check an enciphered file against EXPECTED
  write-archive OUT MANIFEST         archive of the entries MANIFEST lists,
                                     names in the order given
  read-archive IN MANIFEST           check an archive against MANIFEST

MANIFEST (JSON): {"key": text, "root": [entry, ...]}; an entry is
  {"name": text, "file": path, "encoding": number, "time": [7 numbers]}
  or {"name": text, "dir": [entry, ...], "time": [...]}; the writer also
  stores {"name", "chunk": path, "encoding", "size", "extra": hex} as given
  (data coded elsewhere, any extra data).
Compressed entries cannot be decoded here: their sizes, CRC-32 and XOR
checksum are checked against the expected bytes instead, and an entry
compressed then enciphered may name ("code_of") a compressed sibling written
in the same pieces, whose code its deciphered data must equal.
Exit status 0 when everything holds; otherwise the faults are printed.
"""
import json
import random
import struct
import sys
import zlib

FILE_TYPE = 0x02000400
DESCRIPTION = b"OXMIR archive file"
SIGNATURE = b"Kelto\x1a\x00\x00"
PLAIN, COMPRESSED, ENCIPHERED, BOTH = 0, 0x80000010, 0x20000000, 0xA0000010
DIRECTORY = 0x10
MASK = 0xFFFFFFFF


# --- the 32-bit stream cipher --------------------------------------------

def key_schedule(key):
    data = key.encode("utf-8")
    check = zlib.crc32(data) & MASK
    block = bytearray(32)
    for i, c in enumerate(data):
        block[i % 32] ^= ~c & 0xFF
    if data:
        factor, following = 0xA7, 0
        for position in range(len(data) % 32, 32):
            block[position] ^= ((~data[following] & 0xFF) * factor) & 0xFF
            following += 1
            if following == len(data):
                following = 0
                factor = (factor * 0x25 + 0x3B) & 0xFF
    return struct.unpack("<8I", bytes(block)), check


def inverse32(value):
    return pow(value, -1, 1 << 32)


def padded_words(data):
    data = data + b"\0" * (-len(data) % 4)
    return list(struct.unpack("<%dI" % (len(data) // 4), data))


def encipher(data, key, rng):
    words, check = key_schedule(key)
    e = rng.getrandbits(32) | 1
    m = inverse32(e)
    out = [((w ^ words[i % 8]) * m) & MASK for i, w in enumerate(padded_words(data))]
    return struct.pack("<%dI" % len(out), *out), e ^ check


def decipher(data, key, stream_word):
    words, check = key_schedule(key)
    m = stream_word ^ check
    out = [((w * m) & MASK) ^ words[i % 8] for i, w in enumerate(padded_words(data))]
    return struct.pack("<%dI" % len(out), *out)


def xor32(data):
    value = 0
    for word in padded_words(data):
        value ^= word
    return value


# --- enciphered files ----------------------------------------------------

def write_scpd(out_path, key, data_path):
    data = open(data_path, "rb").read()
    body, word = encipher(data, key, random.Random(len(data)))
    with open(out_path, "wb") as out:
        out.write(b"scpd" + struct.pack("<IQQ", word, len(data), 0) + body)


def read_scpd(in_path, key, expected_path, faults):
    raw = open(in_path, "rb").read()
    expected = open(expected_path, "rb").read()
    if raw[:4] != b"scpd":
        faults.append("signature %r" % raw[:4])
        return
    word, length, reserved = struct.unpack("<IQQ", raw[4:24])
    body = raw[24:]
    if length != len(expected):
        faults.append("plain length %d, expected %d" % (length, len(expected)))
    if reserved != 0:
        faults.append("reserved field %d" % reserved)
    if len(body) != (length + 3) // 4 * 4:
        faults.append("body of %d bytes for plain length %d" % (len(body), length))
    if decipher(body, key, word)[:length] != expected:
        faults.append("deciphered bytes differ")


# --- chunk files and archives --------------------------------------------

def chunk(identifier, data):
    return identifier.ljust(8, b" ") + struct.pack("<Q", len(data)) + data


def fold(name):
    return bytes(c + 32 if 65 <= c <= 90 else c for c in name)


def time_fields(entry):
    return entry.get("time", [0, 0, 0, 0, 1, 1, 2000])


def record(entry, size, encoding, offset, extra):
    name = entry["name"].encode("utf-8") + b"\0"
    sec, minute, hour, dow, day, month, year = time_fields(entry)
    attributes = DIRECTORY if "dir" in entry else 0
    info = struct.pack("<QIIQBBBBBBH", size, attributes, encoding, offset,
                       sec, minute, hour, dow, day, month, year)
    return info + struct.pack("<I", len(extra)) + extra + struct.pack("<I", len(name)) + name


def entry_data(entry, key, rng):
    """The chunk data, plain size, encoding and extra data of an entry."""
    if "dir" in entry:
        level = build_level(entry["dir"], key, rng)
        return level, 0, PLAIN, b"\0" * 8
    if "chunk" in entry:
        data = open(entry["chunk"], "rb").read()
        return data, entry["size"], entry["encoding"], bytes.fromhex(entry.get("extra", ""))
    data = open(entry["file"], "rb").read()
    encoding = entry.get("encoding", PLAIN)
    if encoding == PLAIN:
        return data, len(data), PLAIN, b"\0" * 8
    if encoding != ENCIPHERED:
        raise SystemExit("the writer stores plain and enciphered entries only")
    body, word = encipher(data, key, rng)
    return body, len(data), ENCIPHERED, struct.pack("<II", zlib.crc32(data) & MASK, word)


def build_level(entries, key, rng):
    parts = [entry_data(entry, key, rng) for entry in entries]
    # The table's size does not depend on the offsets: lay it out first.
    table_size = 16 + 4 + sum(len(record(e, 0, 0, 0, p[3])) for e, p in zip(entries, parts))
    records, chunks, offset = [], [], table_size
    for entry, (data, size, encoding, extra) in zip(entries, parts):
        records.append(record(entry, size, encoding, offset, extra))
        chunks.append(chunk(b"filedata", data))
        offset += len(chunks[-1])
    table = struct.pack("<I", len(entries)) + b"".join(records)
    return chunk(b"DirEntry", table) + b"".join(chunks)


def write_archive(out_path, manifest):
    header = SIGNATURE + struct.pack("<II", FILE_TYPE, 0) + DESCRIPTION.ljust(48, b"\0")
    level = build_level(manifest["root"], manifest.get("key", ""), random.Random(7))
    with open(out_path, "wb") as out:
        out.write(header + level)


class Checker:
    def __init__(self, raw, key, faults):
        self.raw, self.key, self.faults = raw, key, faults

    def fault(self, path, text):
        self.faults.append("%s: %s" % (path or "<root>", text))

    def chunk_at(self, position, end, path):
        if position + 16 > end:
            self.fault(path, "chunk header at %d outside the level" % position)
            return None, b""
        identifier = self.raw[position:position + 8]
        (length,) = struct.unpack("<Q", self.raw[position + 8:position + 16])
        if position + 16 + length > end:
            self.fault(path, "chunk at %d of %d bytes passes the level's end" % (position, length))
            return None, b""
        return identifier, self.raw[position + 16:position + 16 + length]

    def check_level(self, start, end, expected, path):
        identifier, table = self.chunk_at(start, end, path)
        if identifier != b"DirEntry":
            self.fault(path, "level does not start with its table")
            return
        (count,) = struct.unpack("<I", table[:4])
        p, names = 4, []
        self.codes, self.pending = {}, []
        for _ in range(count):
            size, attributes, encoding, offset = struct.unpack("<QIIQ", table[p:p + 24])
            time = list(struct.unpack("<BBBBBBH", table[p + 24:p + 32]))
            (extra_length,) = struct.unpack("<I", table[p + 32:p + 36])
            extra = table[p + 36:p + 36 + extra_length]
            (name_length,) = struct.unpack("<I", table[p + 36 + extra_length:p + 40 + extra_length])
            name = table[p + 40 + extra_length:p + 40 + extra_length + name_length]
            p += 40 + extra_length + name_length
            if not name.endswith(b"\0") or extra_length < 8:
                self.fault(path, "entry %r: name without zero or extra under 8 bytes" % name)
                continue
            names.append(name[:-1])
            self.check_entry(start, end, path, name[:-1].decode("utf-8"), size, attributes,
                             encoding, offset, time, extra, expected)
        for here, code, sibling in self.pending:
            if self.codes.get(sibling.lower()) != code:
                self.fault(here, "deciphered code differs from the code of %s" % sibling)
        if p != len(table):
            self.fault(path, "table of %d bytes holds %d" % (len(table), p))
        if names != sorted(names, key=fold):
            self.fault(path, "names not in order: %r" % names)
        wanted = sorted(fold(e["name"].encode("utf-8")) for e in expected)
        if sorted(fold(n) for n in names) != wanted:
            self.fault(path, "names %r, expected %r" % (names, wanted))

    def check_entry(self, start, end, path, name, size, attributes, encoding, offset, time,
                    extra, expected):
        here = (path + "\\" if path else "") + name
        match = [e for e in expected if e["name"].lower() == name.lower()]
        if not match:
            return
        entry = match[0]
        if time != time_fields(entry):
            self.fault(here, "time %r, expected %r" % (time, time_fields(entry)))
        identifier, data = self.chunk_at(start + offset, end, here)
        if identifier != b"filedata":
            self.fault(here, "offset %d does not lead to its data" % offset)
            return
        crc, word = struct.unpack("<II", extra[:8])
        if "dir" in entry:
            if attributes & DIRECTORY == 0:
                self.fault(here, "directory without its attribute")
            position = start + offset + 16
            codes, pending = self.codes, self.pending
            self.check_level(position, position + len(data), entry["dir"], here)
            self.codes, self.pending = codes, pending
            return
        expected_bytes = open(entry["file"], "rb").read()
        if attributes & DIRECTORY:
            self.fault(here, "file marked as directory")
        if encoding != entry.get("encoding", PLAIN):
            self.fault(here, "encoding %#x, expected %#x" % (encoding, entry.get("encoding", 0)))
        if size != len(expected_bytes):
            self.fault(here, "plain size %d, expected %d" % (size, len(expected_bytes)))
        expected_crc = zlib.crc32(expected_bytes) & MASK
        if encoding == PLAIN:
            if data != expected_bytes or crc != 0 or word != 0:
                self.fault(here, "plain data or its zero checksum words differ")
            return
        if crc != expected_crc:
            self.fault(here, "CRC-32 %#x, expected %#x" % (crc, expected_crc))
        if len(data) % 4 != 0:
            self.fault(here, "coded data of %d bytes is no whole number of words" % len(data))
        if encoding == ENCIPHERED:
            if decipher(data, self.key, word)[:size] != expected_bytes:
                self.fault(here, "deciphered bytes differ")
        elif encoding == COMPRESSED:
            if word != 0 or len(data) < 8:
                self.fault(here, "compressed entry with a stream word or without code")
            elif struct.unpack("<I", data[-4:])[0] != xor32(expected_bytes):
                self.fault(here, "XOR checksum differs")
            self.codes[name.lower()] = data[:-4]
        elif encoding == BOTH:
            if "code_of" in entry:
                self.pending.append((here, decipher(data, self.key, word), entry["code_of"]))
        else:
            self.fault(here, "unknown encoding %#x" % encoding)


def read_archive(in_path, manifest, faults):
    raw = open(in_path, "rb").read()
    if raw[:8] != SIGNATURE:
        faults.append("chunk file signature %r" % raw[:8])
        return
    file_type, reserved = struct.unpack("<II", raw[8:16])
    if file_type != FILE_TYPE or reserved != 0:
        faults.append("file type %#x, reserved %d" % (file_type, reserved))
    if raw[16:64] != DESCRIPTION.ljust(48, b"\0"):
        faults.append("description %r" % raw[16:64].rstrip(b"\0"))
    checker = Checker(raw, manifest.get("key", ""), faults)
    checker.check_level(64, len(raw), manifest["root"], "")


def main(argv):
    faults = []
    command = argv[1] if len(argv) > 1 else ""
    if command == "write-scpd" and len(argv) == 5:
        write_scpd(argv[2], argv[3], argv[4])
    elif command == "read-scpd" and len(argv) == 5:
        read_scpd(argv[2], argv[3], argv[4], faults)
    elif command == "write-archive" and len(argv) == 4:
        write_archive(argv[2], json.load(open(argv[3], encoding="utf-8")))
    elif command == "read-archive" and len(argv) == 4:
        read_archive(argv[2], json.load(open(argv[3], encoding="utf-8")), faults)
    else:
        print(__doc__)
        return 2
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
