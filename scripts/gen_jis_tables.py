#!/usr/bin/env python3
"""Writes common/system/s_charset_tables.cpp: the JIS/Unicode tables of the
Shift_JIS, EUC-JP and ISO-2022-JP coders.

The mappings come from glibc's CP932 converter (through iconv in libc, called
with ctypes), so they follow code page 932 (Windows-31J). Two-byte codes are
stored in JIS form (row << 8 | cell, the Shift_JIS rule undone); single bytes
stand in row 0. A few entries glibc leaves out are added by hand below.

Run once and commit the output:  scripts/gen_jis_tables.py
Counts and the spot checks are printed to standard error.
"""

import ctypes
import os
import sys

OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common", "system",
                      "s_charset_tables.cpp")

# Single bytes that code page 932 maps but glibc's converter rejects: 0x80
# passes through, 0xA0 and 0xFD-0xFF go to private-use characters. Each is
# also mapped back.
HAND_SINGLE_BYTES = {
    0x80: 0x0080,
    0xA0: 0xF8F0,
    0xFD: 0xF8F1,
    0xFE: 0xF8F2,
    0xFF: 0xF8F3,
}

# Entries that must hold in the result (JIS form -> Unicode, Unicode -> JIS form).
CHECK_FORWARD = {0x2121: 0x3000, 0x2140: 0xFF3C, 0x2422: 0x3042, 0x3021: 0x4E9C, 0x2D21: 0x2460,
                 0x7F21: 0xE000, 0x7F7E: 0xE05D, 0x00A1: 0xFF61, 0x00DF: 0xFF9F,
                 0x00A0: 0xF8F0, 0x0080: 0x0080}
CHECK_REVERSE = {0x00A5: 0x5C, 0x2015: 0x213D, 0xFF61: 0xA1, 0xE000: 0x7F21}

libc = ctypes.CDLL("libc.so.6", use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
libc.iconv_close.argtypes = [ctypes.c_void_p]
FAILED = ctypes.c_size_t(-1).value


class Converter:
    def __init__(self, to, source):
        self.cd = libc.iconv_open(to.encode(), source.encode())
        if self.cd in (None, FAILED):
            sys.exit(f"iconv cannot convert {source} to {to}")

    def __call__(self, data):
        """The converted bytes, or None when glibc rejects the input."""
        libc.iconv(self.cd, None, None, None, None)
        source = ctypes.create_string_buffer(data, len(data))
        target = ctypes.create_string_buffer(16)
        in_ptr = ctypes.c_void_p(ctypes.addressof(source))
        out_ptr = ctypes.c_void_p(ctypes.addressof(target))
        in_left = ctypes.c_size_t(len(data))
        out_left = ctypes.c_size_t(16)
        result = libc.iconv(self.cd, ctypes.byref(in_ptr), ctypes.byref(in_left),
                            ctypes.byref(out_ptr), ctypes.byref(out_left))
        if result == FAILED or in_left.value != 0:
            return None
        return target.raw[:16 - out_left.value]


def jis_form(lead, trail):
    """The JIS row and cell of a Shift_JIS byte pair (rows past 0x7E included)."""
    t = trail - 1 if trail >= 0x80 else trail
    row = (2 * lead - 0x60 - (0x80 if lead < 0xA0 else 0) - (1 if t < 0x9E else 0)) % 256
    cell = t - 0x1F if t < 0x9E else t - 0x7D
    return row << 8 | cell


def single_unit(utf16):
    if utf16 is None or len(utf16) != 2:
        return None
    return int.from_bytes(utf16, "little")


def build():
    decode = Converter("UTF-16LE", "CP932")
    encode = Converter("CP932", "UTF-16LE")
    forward = {}
    for byte in range(1, 256):
        unit = single_unit(decode(bytes([byte])))
        if unit is not None:
            forward[byte] = unit
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            unit = single_unit(decode(bytes([lead, trail])))
            if unit is not None:
                forward[jis_form(lead, trail)] = unit
    glibc_forward = len(forward)
    forward.update(HAND_SINGLE_BYTES)

    reverse = {}
    for unit in range(1, 0x10000):
        if 0xD800 <= unit <= 0xDFFF:
            continue
        encoded = encode(unit.to_bytes(2, "little"))
        if encoded is None:
            continue
        if len(encoded) == 1:
            reverse[unit] = encoded[0]
        elif len(encoded) == 2:
            reverse[unit] = jis_form(encoded[0], encoded[1])
    glibc_reverse = len(reverse)
    for byte, unit in HAND_SINGLE_BYTES.items():
        reverse[unit] = byte

    for code, unit in CHECK_FORWARD.items():
        if forward.get(code) != unit:
            sys.exit(f"JIS {code:04X} maps to {forward.get(code, 0):04X}, not {unit:04X}")
    for unit, code in CHECK_REVERSE.items():
        if reverse.get(unit) != code:
            sys.exit(f"U+{unit:04X} maps to {reverse.get(unit, 0):04X}, not {code:04X}")

    rows = {}
    for code in forward:
        rows.setdefault(code >> 8, 0)
        rows[code >> 8] += 1
    in_0x21_0x74 = sum(n for row, n in rows.items() if 0x21 <= row <= 0x74)
    print(f"JIS to Unicode: {len(forward)} codes ({glibc_forward} from glibc); "
          f"rows 0x21-0x74: {in_0x21_0x74}, row 0x7F: {rows.get(0x7F, 0)}, "
          f"row 0: {rows.get(0, 0)}, rows used: {len(rows)}", file=sys.stderr)
    print(f"Unicode to JIS: {len(reverse)} units ({glibc_reverse} from glibc)", file=sys.stderr)
    return forward, reverse


def table_source(name, mapping, comment):
    rows = sorted({key >> 8 for key in mapping})
    lines = [f"// {comment}"]
    for row in rows:
        lines.append(f"const uint16_t k{name}Row{row:02X}[256] = {{")
        for start in range(0, 256, 12):
            cells = [mapping.get(row << 8 | cell, 0) for cell in range(start, min(start + 12, 256))]
            lines.append("    " + ", ".join(f"0x{value:04X}" for value in cells) + ",")
        lines.append("};")
    lines.append("")
    return lines, rows


def write(forward, reverse):
    out = ["// Generated by scripts/gen_jis_tables.py from glibc's CP932 converter; do not edit.",
           '#include "common/system/s_charset.h"', "", "namespace SSystem {", "", "namespace {", ""]
    forward_lines, forward_rows = table_source(
        "JIS", forward, "JIS code (row, cell; single bytes in row 0) to UTF-16.")
    reverse_lines, reverse_rows = table_source(
        "Unicode", reverse, "UTF-16 unit (high byte, low byte) to JIS code.")
    out += forward_lines + reverse_lines
    out += ["}  // namespace", ""]
    for name, rows, table in (("JISToUnicode", forward_rows, "JIS"),
                              ("UnicodeToJIS", reverse_rows, "Unicode")):
        out.append(f"const uint16_t* const g_p{name}[256] = {{")
        for start in range(0, 256, 4):
            cells = [f"k{table}Row{row:02X}" if row in rows else "nullptr"
                     for row in range(start, start + 4)]
            out.append("    " + ", ".join(cells) + ",")
        out.append("};")
        out.append("")
    out.append("}  // namespace SSystem")
    with open(OUTPUT, "w", encoding="ascii") as file:
        file.write("\n".join(out) + "\n")


if __name__ == "__main__":
    write(*build())
