"""Reference results of script expressions on Numbers, Integers, booleans and Strings.

A small model of the value kinds, written from their rules rather than from
the engine: a Number is an int32 (integer mode) or a double (real mode), an
Integer a 64-bit value normalised to its sub-type, a boolean a Number holding
0 or 1 that reads as -1 or 0 when taken as an integer. Prints one line per
case: the group ("number" or "string"), a tab, the script expression, a tab
and the text of its result ("raised: " and the message when it raises).
"""
import math
import struct
import sys

INT64_MIN = -(1 << 63)

# Sub-types: name -> (mask, sign bit).
SUBTYPES = {
    "boolean": (0, 1),
    "int8": (0x7F, 0x80),
    "uint8": (0xFF, 0),
    "int16": (0x7FFF, 0x8000),
    "uint16": (0xFFFF, 0),
    "int32": (0x7FFFFFFF, 0x80000000),
    "uint32": (0xFFFFFFFF, 0),
    "int64": (0xFFFFFFFFFFFFFFFF, 0),
}
CLASS_SUBTYPES = {"Integer": "int64", "byte": "int8", "short": "int16", "char": "uint16", "int": "int32",
                  "long": "int64"}


class Raised(Exception):
    pass


def wrap64(v):
    v &= 0xFFFFFFFFFFFFFFFF
    return v - (1 << 64) if v >> 63 else v


def low32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >> 31 else v


def normalise(v, subtype):
    mask, sign = SUBTYPES[subtype]
    v = wrap64(v)
    return wrap64((v & mask) | -(v & sign))


def round_even(x):
    return wrap64(round(x))


# Values: ("N", True, int32) / ("N", False, double), ("B", 0|1), ("I", value, subtype), ("S", text), None.
def number(v):
    return ("N", True, v) if -2147483647 <= v <= 2147483647 else ("N", False, float(v))


def real(x):
    return ("N", False, float(x))


def integer(v, subtype="int64"):
    return ("I", normalise(v, subtype), subtype)


def boolean(truth):
    return ("B", 1 if truth else 0)


def string(text):
    return ("S", text)


def literal(v):
    """A numeric literal: digits make an int64 Integer, a fraction or exponent a real-mode Number."""
    return real(v) if isinstance(v, float) else integer(v)


def as_integer(text, radix=10):
    """Digits 0-9, A-F, a-f below the radix; blanks (<= 0x20) skipped anywhere; one leading sign."""
    value, negative, sign_allowed, seen = 0, False, True, False
    for ch in text:
        u = ord(ch)
        digit = None
        if "0" <= ch <= "9":
            digit = u - 48
        elif "A" <= ch <= "F":
            digit = u - 55
        elif "a" <= ch <= "f":
            digit = u - 87
        if digit is not None:
            if digit >= radix:
                break
            value = wrap64(value * radix + digit)
            sign_allowed, seen = False, True
        elif ch in "+-" and sign_allowed:
            negative = ch == "-"
            sign_allowed = False
        elif u > 0x20:
            break
    return (wrap64(-value) if negative else value), seen


def as_real(text):
    mantissa, seen, fraction, weight, sign = 0.0, False, False, 1.0, 1.0
    for ch in text:
        if ch.isdigit():
            d = ord(ch) - 48
            if fraction:
                weight /= 10
                mantissa += d * weight
            else:
                mantissa = mantissa * 10 + d
            seen = True
        elif ch == "." and not fraction:
            fraction = True
        elif ch == "-" and not seen:
            sign = -1.0
        elif ord(ch) > 0x20:
            break
    return sign * mantissa


def is_integer(v):
    return v[0] in ("B", "I") or (v[0] == "N" and v[1])


def get_integer(v):
    kind = v[0]
    if kind == "N":
        return v[2] if v[1] else low32(round_even(v[2]))
    if kind == "B":
        return -1 if v[1] else 0
    if kind == "I":
        return v[1]
    value, seen = as_integer(v[1])
    return value if seen else INT64_MIN


def get_real(v):
    kind = v[0]
    if kind == "N":
        return float(v[2])
    if kind == "B":
        return -1.0 if v[1] else 0.0
    if kind == "I":
        return float(v[1])
    return as_real(v[1])


def truth(v):
    kind = v[0]
    if kind == "S":
        return v[1] != ""
    return (v[2] if kind == "N" else v[1]) != 0


def from_real(value):
    if value != value:
        return "nan"
    if math.isinf(value):
        return "-inf" if value < 0 else "inf"
    text = ""
    if value < 0 or (value == 0 and struct.pack("<d", value)[7] & 0x80):
        text, value = "-", -value
    n, e = 9, 0
    if value != 0:
        exponent = math.floor(math.log10(value))
        if exponent > 9 or exponent < -4:
            e, n = exponent, 12
            value = value / 10.0 ** e
    scaled = int(value * 10.0 ** n + 0.5)
    whole = scaled // 10 ** n
    text += str(whole) + "."
    rest = int((value - whole) * 10.0 ** n + 0.5)
    place = 10 ** (n - 1)
    while rest > 0 and place > 0:
        text += str(rest // place)
        rest %= place
        place //= 10
    if e != 0:
        text += "E" + ("+" if e > 0 else "-") + str(abs(e))
    return text


def text_of(v):
    if v is None:
        return "null"
    kind = v[0]
    if kind == "N":
        return str(v[2]) if v[1] else from_real(v[2])
    if kind == "B":
        return "true" if v[1] else "false"
    if kind == "I":
        return str(v[1])
    return v[1]


def shift(op, left, count):
    count &= 0xFF
    if op == "<<":
        return wrap64(left << count) if count < 64 else 0
    if op == ">>":
        return left >> count if count < 64 else (-1 if left < 0 else 0)
    return (left & 0xFFFFFFFFFFFFFFFF) >> count if count < 64 else 0


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return wrap64(q if (a < 0) == (b < 0) else -q)


def trunc_mod(a, b):
    return wrap64(a - trunc_div(a, b) * b)


def integer_ops(op, left, right):
    if op in ("+", "-", "*"):
        return integer({"+": left + right, "-": left - right, "*": left * right}[op])
    if op in ("/", "%"):
        if right == 0:
            raise Raised("零除算エラー")
        return integer(trunc_div(left, right) if op == "/" else trunc_mod(left, right))
    if op in ("<<", ">>", ">>>"):
        return integer(shift(op, left, right))
    return integer({"&": left & right, "|": left | right, "^": left ^ right}[op])


def arithmetic(op, a, b):
    """Double arithmetic with IEEE results for a zero divisor."""
    if op == "/":
        if b == 0:
            return float("nan") if a == 0 or a != a else math.copysign(float("inf"), a) * math.copysign(1.0, b)
        return a / b
    return {"+": a + b, "-": a - b, "*": a * b}[op]


def binary(op, left, right):
    """A binary operator with a Number, boolean or Integer left operand."""
    if right[0] == "S" and op == "+" and (left[0] == "I" or not is_integer(right)):
        return string(text_of(left) + right[1])
    if left[0] == "I":
        value = left[1]
        if op in ("<<", ">>", ">>>", "&", "|", "^") or is_integer(right):
            return integer_ops(op, value, get_integer(right))
        if op == "%":
            return integer_ops(op, value, get_integer(right))
        return real(arithmetic(op, float(value), get_real(right)))
    mine = left[2] if left[0] == "N" else left[1]
    if op == "/":
        return real(arithmetic(op, get_real(left), get_real(right)))
    if op in ("%", "<<", ">>", ">>>", "&", "|", "^"):
        return integer_ops(op, get_integer(left), get_integer(right))
    if is_integer(left) and is_integer(right):
        return integer_ops(op, mine, get_integer(right))
    return real(arithmetic(op, get_real(left), get_real(right)))


def compare(op, left, right):
    if is_integer(left) and is_integer(right):
        a = left[2] if left[0] == "N" else left[1]
        b = get_integer(right)
    else:
        a, b = get_real(left), get_real(right)
    return boolean({"==": a == b, "!=": a != b, "<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b}[op])


def negate(v):
    if v[0] == "I":
        return ("I", normalise(-v[1], v[2]), v[2])
    if v[1]:
        return integer(low32(-v[2]))
    return real(-v[2])


def new_integer_class(name, *args):
    if len(args) > 1:
        raise Raised(name + " の構築引数が多すぎます")
    if not args:
        return integer(0, CLASS_SUBTYPES[name])
    if args[0] is None:
        raise Raised(name + " の初期値が不正です")
    return integer(get_integer(args[0]), CLASS_SUBTYPES[name])


def new_number_class(name, *args):
    if len(args) > 1:
        raise Raised(name + " の構築引数が多すぎます")
    if not args:
        return real(0.0)
    if args[0] is None:
        raise Raised(name + " の初期値が不正です")
    value = args[0]
    # An Integer past 32 bits keeps its value, as a real.
    return number(get_integer(value)) if is_integer(value) else real(get_real(value))


def cast_integer(name, v):
    if is_integer(v):
        return integer(get_integer(v), CLASS_SUBTYPES[name])
    return integer(round_even(get_real(v)), CLASS_SUBTYPES[name])


def cast_number(v):
    return ("N", True, low32(get_integer(v))) if is_integer(v) else real(get_real(v))


def float_bits(x):
    return struct.unpack("<i", struct.pack("<f", x))[0]


def double_bits(x):
    return struct.unpack("<q", struct.pack("<d", x))[0]


def bits_double(v):
    return struct.unpack("<d", struct.pack("<q", v))[0]


def bits_float(v):
    return struct.unpack("<f", struct.pack("<I", v & 0xFFFFFFFF))[0]


L = literal
NUMBER_CASES = [
    ("new Integer(5)", lambda: new_integer_class("Integer", L(5))),
    ("new byte(300)", lambda: new_integer_class("byte", L(300))),
    ("new byte(-129)", lambda: new_integer_class("byte", negate(L(129)))),
    ("new char(-1)", lambda: new_integer_class("char", negate(L(1)))),
    ("new short(32768)", lambda: new_integer_class("short", L(32768))),
    ("new int(2.5)", lambda: new_integer_class("int", L(2.5))),
    ("new int(4294967297)", lambda: new_integer_class("int", L(4294967297))),
    ("new long(\"12\")", lambda: new_integer_class("long", string("12"))),
    ("new Number(7)", lambda: new_number_class("Number", L(7))),
    ("new Number(5000000000)", lambda: new_number_class("Number", L(5000000000))),
    ("new double(-2147483648)", lambda: new_number_class("double", negate(L(2147483648)))),
    ("new double(-2147483647)", lambda: new_number_class("double", negate(L(2147483647)))),
    ("new double(\"2.5\")", lambda: new_number_class("double", string("2.5"))),
    ("new boolean(5)", lambda: boolean(truth(L(5)))),
    ("new boolean(0)", lambda: boolean(truth(L(0)))),
    ("new Integer()", lambda: new_integer_class("Integer")),
    ("new Number()", lambda: new_number_class("Number")),
    ("new Integer(1, 2)", lambda: new_integer_class("Integer", L(1), L(2))),
    ("new Number(1, 2)", lambda: new_number_class("Number", L(1), L(2))),
    ("new int(null)", lambda: new_integer_class("int", None)),
    ("new Number(null)", lambda: new_number_class("Number", None)),
    ("(byte)300", lambda: cast_integer("byte", L(300))),
    ("(byte)128", lambda: cast_integer("byte", L(128))),
    ("(short)70000", lambda: cast_integer("short", L(70000))),
    ("(char)-2", lambda: cast_integer("char", negate(L(2)))),
    ("(int)2.5", lambda: cast_integer("int", L(2.5))),
    ("(int)3.5", lambda: cast_integer("int", L(3.5))),
    ("(int)-2.5", lambda: cast_integer("int", negate(L(2.5)))),
    ("(long)true", lambda: cast_integer("long", boolean(True))),
    ("(boolean)0", lambda: boolean(truth(L(0)))),
    ("(boolean)\"\"", lambda: boolean(truth(string("")))),
    ("(boolean)\"a\"", lambda: boolean(truth(string("a")))),
    ("(Number)3000000000", lambda: cast_number(L(3000000000))),
    ("(Number)2.5", lambda: cast_number(L(2.5))),
    ("-new char(1)", lambda: negate(new_integer_class("char", L(1)))),
    ("-new byte(-128)", lambda: negate(new_integer_class("byte", negate(L(128))))),
    ("-2147483647 - 1", lambda: binary("-", negate(L(2147483647)), L(1))),
    ("2147483647 + 1", lambda: binary("+", L(2147483647), L(1))),
    ("65536 * 65536", lambda: binary("*", L(65536), L(65536))),
    ("2 * 2.5", lambda: binary("*", L(2), L(2.5))),
    ("6 / 3", lambda: binary("/", L(6), L(3))),
    ("1 / 4", lambda: binary("/", L(1), L(4))),
    ("new Number(6) / 3", lambda: binary("/", new_number_class("Number", L(6)), L(3))),
    ("new Number(1) / 4", lambda: binary("/", new_number_class("Number", L(1)), L(4))),
    ("new Number(-1) / 0 < -1e300", lambda: compare("<", binary("/", new_number_class("Number", negate(L(1))), L(0)),
                                                     L(-1e300))),
    ("new Number(2147483647) + 1", lambda: binary("+", new_number_class("Number", L(2147483647)), L(1))),
    ("new Number(65536) * 65536", lambda: binary("*", new_number_class("Number", L(65536)), L(65536))),
    ("new Number(7) % 2.5", lambda: binary("%", new_number_class("Number", L(7)), L(2.5))),
    ("new Number(-8) >> 64", lambda: binary(">>", new_number_class("Number", negate(L(8))), L(64))),
    ("new Number(1) << 32", lambda: binary("<<", new_number_class("Number", L(1)), L(32))),
    ("-new Number(-2147483647)", lambda: negate(new_number_class("Number", negate(L(2147483647))))),
    ("~new Number(0)", lambda: integer(low32(~get_integer(new_number_class("Number", L(0)))))),
    ("new Number(2) == new Number(2.0)", lambda: compare("==", new_number_class("Number", L(2)),
                                                          new_number_class("Number", L(2.0)))),
    ("new Integer(7) % 2.5", lambda: binary("%", new_integer_class("Integer", L(7)), L(2.5))),
    ("new Integer(7) / 2", lambda: binary("/", new_integer_class("Integer", L(7)), L(2))),
    ("new Integer(-7) / 2", lambda: binary("/", new_integer_class("Integer", negate(L(7))), L(2))),
    ("new Integer(-7) % 2", lambda: binary("%", new_integer_class("Integer", negate(L(7))), L(2))),
    ("new Integer(7) / 0", lambda: binary("/", new_integer_class("Integer", L(7)), L(0))),
    ("new Integer(7) % 0.4", lambda: binary("%", new_integer_class("Integer", L(7)), L(0.4))),
    ("new Integer(1) / 4.0", lambda: binary("/", new_integer_class("Integer", L(1)), L(4.0))),
    ("7 % 0", lambda: binary("%", L(7), L(0))),
    ("7.5 % 2", lambda: binary("%", L(7.5), L(2))),
    ("6.5 % 4", lambda: binary("%", L(6.5), L(4))),
    ("-7 % 3", lambda: binary("%", negate(L(7)), L(3))),
    ("true + 1", lambda: binary("+", boolean(True), L(1))),
    ("1 + true", lambda: binary("+", L(1), boolean(True))),
    ("true + true", lambda: binary("+", boolean(True), boolean(True))),
    ("true + 2.5", lambda: binary("+", boolean(True), L(2.5))),
    ("true / 2", lambda: binary("/", boolean(True), L(2))),
    ("true % 2", lambda: binary("%", boolean(True), L(2))),
    ("1 + \"a\"", lambda: binary("+", L(1), string("a"))),
    ("new Integer(2) + \"a\"", lambda: binary("+", new_integer_class("Integer", L(2)), string("a"))),
    ("1 << 64", lambda: binary("<<", L(1), L(64))),
    ("-8 >> 64", lambda: binary(">>", negate(L(8)), L(64))),
    ("1 << 256", lambda: binary("<<", L(1), L(256))),
    ("1 << 63", lambda: binary("<<", L(1), L(63))),
    ("-8 >> 1", lambda: binary(">>", negate(L(8)), L(1))),
    ("-8 >>> 60", lambda: binary(">>>", negate(L(8)), L(60))),
    ("-1 >>> 64", lambda: binary(">>>", negate(L(1)), L(64))),
    ("new Integer(1) << 65", lambda: binary("<<", new_integer_class("Integer", L(1)), L(65))),
    ("new byte(1) << 7", lambda: binary("<<", new_integer_class("byte", L(1)), L(7))),
    ("6 & 3", lambda: binary("&", L(6), L(3))),
    ("6 | 3", lambda: binary("|", L(6), L(3))),
    ("6 ^ 3", lambda: binary("^", L(6), L(3))),
    ("2 == 2.0", lambda: compare("==", L(2), L(2.0))),
    ("new Integer(2) == 2", lambda: compare("==", new_integer_class("Integer", L(2)), L(2))),
    ("true == 1", lambda: compare("==", boolean(True), L(1))),
    ("new Integer(-1) < 0.5", lambda: compare("<", new_integer_class("Integer", negate(L(1))), L(0.5))),
    ("Number.doubleToLongBits(1.0)", lambda: integer(double_bits(1.0))),
    ("double.doubleToLongBits(-2.5)", lambda: integer(double_bits(-2.5))),
    ("Number.floatToIntBits(1.5)", lambda: integer(float_bits(1.5))),
    ("float.floatToIntBits(-0.1)", lambda: integer(float_bits(-0.1))),
    ("Integer.longBitsToDouble(4611686018427387904)", lambda: real(bits_double(4611686018427387904))),
    ("long.intBitsToFloat(1078530011)", lambda: real(bits_float(1078530011))),
    ("Number.intBitsToFloat(0xBF800000)", lambda: real(bits_float(0xBF800000))),
    ("0.5 + 0.25", lambda: binary("+", L(0.5), L(0.25))),
    ("1e12 * 1.099511627776", lambda: binary("*", L(1e12), L(1.099511627776))),
    ("-0.00001 * 1", lambda: binary("*", negate(L(0.00001)), L(1))),
]


def repeat(text, count):
    count = low32(count)
    if count < 0:
        return text[::-1] * -count
    return text * count


def ordinal(a, b):
    for x, y in zip(a, b):
        if x != y:
            return ord(x) - ord(y)
    return len(a) - len(b)


def char_at(text, index):
    if not 0 <= index < len(text):
        raise Raised("指標が範囲を超えています")
    return text[index]


def char_code_at(text, index):
    return ord(text[index]) if 0 <= index < len(text) else 0


def substring(text, begin=0, end=-1):
    n = len(text)
    if begin < 0:
        begin = 0
    elif begin >= n:
        return ""
    if end < 0 or end > n:
        end = n
    if end < begin:
        raise Raised("指標が範囲外です")
    return text[begin:end]


def index_of(text, what, first=0):
    if first < 0 or first >= len(text):
        return -1
    return text.find(what, first)


def replace(text, old, new):
    if old == "":
        return text
    return text.replace(old, new)


def chop_right(text, count=1):
    count &= 0xFFFFFFFF
    return "" if count >= len(text) else text[:len(text) - count]


def blank(ch):
    return ord(ch) <= 32


def trim_left(text):
    i = 0
    while i < len(text) and blank(text[i]):
        i += 1
    return text[i:]


def trim_right(text):
    i = len(text)
    while i > 0 and blank(text[i - 1]):
        i -= 1
    return text[:i]


def upper(text):
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in text)


def lower(text):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in text)


def mapping_filter(text, pairs):
    """Selection-sorted keys, then a bisection per position for a key that prefixes the rest."""
    pairs = list(pairs)
    for i in range(len(pairs)):
        smallest = i
        for j in range(i + 1, len(pairs)):
            if ordinal(pairs[j][0], pairs[smallest][0]) < 0:
                smallest = j
        pairs[i], pairs[smallest] = pairs[smallest], pairs[i]
    out, pending, pos = "", "", 0
    while pos < len(text):
        low, high, match = 0, len(pairs) - 1, None
        while low <= high:
            middle = (low + high) // 2
            key = pairs[middle][0]
            difference = 0
            for k, unit in enumerate(key):
                have = text[pos + k] if pos + k < len(text) else "\0"
                if have != unit:
                    difference = ord(have) - ord(unit)
                    break
            if difference == 0:
                match = pairs[middle]
                break
            if difference < 0:
                high = middle - 1
            else:
                low = middle + 1
        if match is None:
            pending += text[pos]
            pos += 1
            continue
        out += pending + match[1]
        pending = ""
        pos += len(match[0])
    return out + pending


def separators(sep):
    return ("/", "\\", sep)


def name_part(path, sep="\\"):
    last = max(path.rfind(c) for c in separators(sep))
    return path[last + 1:]


def extension_part(path, sep="\\"):
    name = name_part(path, sep).split("\0")[0]
    dot = name.rfind(".")
    return name[dot + 1:] if dot >= 0 else ""


def title_part(path, sep="\\"):
    name = name_part(path, sep)
    dot = name.rfind(".")
    return name[:dot] if dot >= 0 else name


def directory_part(path, sep="\\"):
    last = max(path.rfind(c) for c in separators(sep))
    directory = path[:last + 1]
    while directory and directory[-1] in separators(sep):
        directory = directory[:-1]
    return directory


def drive_part(path, sep="\\"):
    for i, ch in enumerate(path):
        if ch in separators(sep):
            return ""
        if ch == ":":
            return path[:i + 1]
    return ""


def normalize_path(path, sep="\\"):
    components, start = [], 0
    for i, ch in enumerate(path):
        if ch in separators(sep):
            components.append(path[start:i + 1])
            start = i + 1
    out = []
    for component in components:
        if component[:-1] == ".":
            continue
        if component[:-1] == "..":
            if out:
                out.pop()
            continue
        out.append(component)
    return "".join(out) + path[start:]


def combine_path(base, offset, sep="\\"):
    if offset == "":
        return base
    if drive_part(offset, sep):
        return offset
    if offset[0] in separators(sep):
        drive = drive_part(base)
        if offset[0] == "/" and base[len(drive):len(drive) + 2] == "//":
            return drive + "/" + offset
        return drive + offset
    if base and base[-1] not in separators(sep):
        base += sep
    return base + offset


def encode_csv(text):
    if any(ord(c) < 32 or c in '",' for c in text):
        return '"' + text.replace('"', '""') + '"'
    return text


def encode_c(text):
    out = ""
    for c in text:
        u = ord(c)
        if 7 <= u <= 13:
            out += "\\" + "abtnvfr"[u - 7]
        elif c in "\\\"'":
            out += "\\" + c
        elif u < 32:
            out += "\\x%02X" % u
        else:
            out += c
    return out


BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def decode_base64(text):
    out, pos = b"", 0
    while True:
        while pos < len(text) and ord(text[pos]) <= 32:
            pos += 1
        group = text[pos:pos + 4]
        if len(group) < 4:
            return out
        pos += 4
        padding = len(group) - len(group.rstrip("="))
        body = group[:4 - padding]
        if padding > 2 or any(c not in BASE64 for c in body):
            return out
        bits = 0
        for c in body:
            bits = bits * 64 + BASE64.index(c)
        bits <<= 6 * padding
        out += bits.to_bytes(3, "big")[:3 - padding]
        if padding:
            return out


def hex_text(data):
    return "".join("%02X" % b for b in data)


def byte_range(data, length=-1):
    if length < 0:
        zero = data.find(b"\0")
        return data if zero < 0 else data[:zero]
    if length > len(data):
        raise Raised("引数がバッファ長を超えています")
    return data[:length]


def decode_utf8_bom(data):
    if data[:3] == b"\xef\xbb\xbf":
        data = data[3:]
    return data.decode("utf-8", "replace").split("\0")[0]


def relative_path(base, path, limit=5, sep="\\"):
    """Shared leading components skipped, one ".." per remaining level of the base, up to limit."""
    if path == "":
        return ""
    seps = separators(sep)
    p = d = start = 0
    while True:
        i = start
        while i < len(path) and path[i] not in seps:
            i += 1
        if len(base) < i or base[:i] != path[:i] or (i < len(base) and base[i] not in seps):
            break
        if i < len(path):
            p = d = start = i + 1
            continue
        p = i
        d = i + 1 if i < len(base) and base[i] in seps else i
        break
    prefix, levels = "", 0
    while d < len(base):
        if levels == limit:
            return path
        end = d
        while end < len(base) and base[end] not in seps:
            end += 1
        prefix += ".." + sep
        levels += 1
        d = end + 1
    return prefix + path[p:]


def analyze_encoding(data):
    """Candidates Shift_JIS, UTF-8, ISO-2022-JP and EUC-JP ruled out byte by byte."""
    if not data or data[:3] == b"\xef\xbb\xbf":
        return 1
    if data[:2] == b"\xff\xfe":
        return 4
    sjis = utf8 = iso = euc = True
    parity = lead = False
    pending = 0
    shift = False
    for i, byte in enumerate(data):
        if sum((sjis, utf8, iso, euc)) <= 1:
            break
        if byte >= 0x80:
            iso = False
            if byte in (0x8E, 0x8F) or byte >= 0xA0:
                parity = not parity
            else:
                euc = False
            if lead:
                sjis = sjis and byte < 0xFD
                lead = False
            else:
                sjis = sjis and byte < 0xF0
                lead = 0x80 <= byte <= 0x9F or byte >= 0xE0
            if utf8:
                if pending:
                    pending -= 1
                else:
                    pending = 1
                    bit = 5
                    while bit >= 1 and byte & (1 << bit):
                        pending += 1
                        bit -= 1
        else:
            if lead and byte < 0x40:
                sjis = False
            if parity:
                euc = False
            if pending:
                utf8 = False
            if iso and byte == 0x1B and data[i + 1:i + 3] == b"$B":
                shift = True
            parity = lead = False
    if iso and shift:
        return 2
    # The scan only counts continuation bytes, so Japanese UTF-8 would rank
    # as Shift_JIS: a surviving UTF-8 candidate is decided by whether the
    # bytes are well-formed UTF-8 (surrogates written as three bytes allowed).
    if utf8:
        try:
            data.decode("utf-8", "surrogatepass")
            return 1
        except UnicodeDecodeError:
            utf8 = False
    if euc:
        return 3
    if sjis:
        return 0
    return 1 if utf8 else -1


CHARSET_NAMES = ["shift_jis", "utf-8", "iso-2022-jp", "euc-jp", "utf-16"]


def encoding_type(name):
    lowered = lower(name)
    return CHARSET_NAMES.index(lowered) if lowered in CHARSET_NAMES else -1


def string_result(function):
    return lambda: string(function())


def integer_result(function):
    return lambda: integer(function())


def parse_int(text, radix=10):
    return as_integer(text, radix)[0]


S = string_result
I = integer_result
STRING_CASES = [
    ("\"abc\".length()", I(lambda: len("abc"))),
    ("\"abc\".charCodeAt(-1)", I(lambda: char_code_at("abc", -1))),
    ("\"abc\".charCodeAt(3)", I(lambda: char_code_at("abc", 3))),
    ("\"abc\".charCodeAt(1)", I(lambda: char_code_at("abc", 1))),
    ("\"abc\".charLastCodeAt(0)", I(lambda: char_code_at("abc", 2))),
    ("\"abc\".charLastCodeAt(2)", I(lambda: char_code_at("abc", 0))),
    ("\"abc\".charLastCodeAt(3)", I(lambda: char_code_at("abc", -1))),
    ("\"abc\".charAt(1)", S(lambda: char_at("abc", 1))),
    ("\"abc\".charAt(3)", S(lambda: char_at("abc", 3))),
    ("\"abc\".charAt(-1)", S(lambda: char_at("abc", -1))),
    ("\"abc\".substring(-5)", S(lambda: substring("abc", -5))),
    ("\"abc\".substring(3)", S(lambda: substring("abc", 3))),
    ("\"abc\".substring(7)", S(lambda: substring("abc", 7))),
    ("\"abc\".substring(1)", S(lambda: substring("abc", 1))),
    ("\"abc\".substring(2, 1)", S(lambda: substring("abc", 2, 1))),
    ("\"abc\".substring(1, -1)", S(lambda: substring("abc", 1, -1))),
    ("\"abc\".substring(0, 2)", S(lambda: substring("abc", 0, 2))),
    ("\"abc\".substring(1, 9)", S(lambda: substring("abc", 1, 9))),
    ("\"abc\".substring(2, 2)", S(lambda: substring("abc", 2, 2))),
    ("\"abc\".indexOf(\"c\", -1)", I(lambda: index_of("abc", "c", -1))),
    ("\"abcabc\".indexOf(\"bc\", 2)", I(lambda: index_of("abcabc", "bc", 2))),
    ("\"abcabc\".indexOf(\"bc\")", I(lambda: index_of("abcabc", "bc"))),
    ("\"abc\".indexOf(\"\", 1)", I(lambda: index_of("abc", "", 1))),
    ("\"abc\".indexOf(\"\", 3)", I(lambda: index_of("abc", "", 3))),
    ("\"abc\".indexOf(\"c\", 3)", I(lambda: index_of("abc", "c", 3))),
    ("\"abc\".indexOf(\"z\")", I(lambda: index_of("abc", "z"))),
    ("\"aXbXc\".replace(\"X\", \"--\")", S(lambda: replace("aXbXc", "X", "--"))),
    ("\"aaa\".replace(\"aa\", \"b\")", S(lambda: replace("aaa", "aa", "b"))),
    ("\"abab\".replace(\"ab\", \"\")", S(lambda: replace("abab", "ab", ""))),
    ("\"abc\".replace(\"z\", \"y\")", S(lambda: replace("abc", "z", "y"))),
    ("\"abc\".replace(\"\", \"y\")", S(lambda: replace("abc", "", "y"))),
    ("\"ab\" * 3", S(lambda: repeat("ab", 3))),
    ("\"ab\" * -2", S(lambda: repeat("ab", -2))),
    ("\"ab\" * 0", S(lambda: repeat("ab", 0))),
    ("\"ab\" * 4294967297", S(lambda: repeat("ab", 4294967297))),
    ("-\"abc\"", S(lambda: "abc"[::-1])),
    ("\"a\" + 1", S(lambda: "a" + text_of(L(1)))),
    ("\"a\" + 2.5", S(lambda: "a" + text_of(L(2.5)))),
    ("\"a\" + true", S(lambda: "a" + text_of(boolean(True)))),
    ("\"ab\" < \"abc\"", lambda: boolean(ordinal("ab", "abc") < 0)),
    ("\"b\" > \"abc\"", lambda: boolean(ordinal("b", "abc") > 0)),
    ("\"abc\" >= \"abc\"", lambda: boolean(ordinal("abc", "abc") >= 0)),
    ("\"B\" <= \"a\"", lambda: boolean(ordinal("B", "a") <= 0)),
    ("\"A\".compareToIgnoreCase(\"a\")", I(lambda: ordinal(upper("A"), upper("a")))),
    ("\"a\".compareTo(\"b\")", I(lambda: ordinal("a", "b"))),
    ("\"ab\".compareTo(\"abcd\")", I(lambda: ordinal("ab", "abcd"))),
    ("\"b\".compareTo(\"B\")", I(lambda: ordinal("b", "B"))),
    ("\"\".asInteger()", lambda: integer(get_integer(string("")))),
    ("\"12abc\".asInteger()", lambda: integer(get_integer(string("12abc")))),
    ("\" -7\".asInteger()", lambda: integer(get_integer(string(" -7")))),
    ("\"1 2\".asInteger()", lambda: integer(get_integer(string("1 2")))),
    ("\"abc\".asInteger()", lambda: integer(get_integer(string("abc")))),
    ("\"2.5\".asNumber()", lambda: real(get_real(string("2.5")))),
    ("\"-0.5x\".asNumber()", lambda: real(get_real(string("-0.5x")))),
    ("\"ff\".parseInt(16)", I(lambda: parse_int("ff", 16))),
    ("\"-FF\".parseInt(16)", I(lambda: parse_int("-FF", 16))),
    ("\"12\".parseInt(3)", I(lambda: parse_int("12", 3))),
    ("\"12\".parseInt(2)", I(lambda: parse_int("12", 2))),
    ("\"12\".parseInt()", I(lambda: parse_int("12"))),
    ("\"1f\".parseInt()", I(lambda: parse_int("1f"))),
    ("\"abc\".parseInt()", I(lambda: parse_int("abc"))),
    ("\"  x  \".trim()", S(lambda: trim_left(trim_right("  x  ")))),
    ("\"  x  \".trimLeft()", S(lambda: trim_left("  x  "))),
    ("\"  x  \".trimRight()", S(lambda: trim_right("  x  "))),
    ("\"\".chopRight()", S(lambda: chop_right(""))),
    ("\"abc\".chopRight(-1)", S(lambda: chop_right("abc", -1))),
    ("\"abc\".chopRight()", S(lambda: chop_right("abc"))),
    ("\"abc\".chopRight(2)", S(lambda: chop_right("abc", 2))),
    ("\"abc\".chopRight(3)", S(lambda: chop_right("abc", 3))),
    ("\"aBc1\".toUpperCase()", S(lambda: upper("aBc1"))),
    ("\"AbC1\".toLowerCase()", S(lambda: lower("AbC1"))),
    ("\"abc\".mappingFilter({a: \"1\", ab: \"2\"})", S(lambda: mapping_filter("abc", [("a", "1"), ("ab", "2")]))),
    ("\"abc\".mappingFilter({a: \"1\", ab: \"2\", b: \"3\"})",
     S(lambda: mapping_filter("abc", [("a", "1"), ("ab", "2"), ("b", "3")]))),
    ("\"xax\".mappingFilter({a: 5, x: \"y\"})", S(lambda: mapping_filter("xax", [("x", "y")]))),
    ("\"abcb\".mappingFilter({c: \"3\", b: \"2\", a: \"1\"})",
     S(lambda: mapping_filter("abcb", [("c", "3"), ("b", "2"), ("a", "1")]))),
    ("\"abc\".mappingFilter({})", S(lambda: mapping_filter("abc", []))),
    ("String.format(\"%d-%s\", 5)", S(lambda: "%d-%s" % (5, "(null)"))),
    ("\"C:\\\\dir\\\\file.tar.gz\".getFileNamePart()", S(lambda: name_part("C:\\dir\\file.tar.gz"))),
    ("\"C:\\\\dir\\\\file.tar.gz\".getFileExtensionPart()", S(lambda: extension_part("C:\\dir\\file.tar.gz"))),
    ("\"C:\\\\dir\\\\file.tar.gz\".getFileTitlePart()", S(lambda: title_part("C:\\dir\\file.tar.gz"))),
    ("\"C:\\\\dir\\\\file.tar.gz\".getFileDirectoryPart()", S(lambda: directory_part("C:\\dir\\file.tar.gz"))),
    ("\"C:\\\\dir\\\\file.tar.gz\".getFileDrivePart()", S(lambda: drive_part("C:\\dir\\file.tar.gz"))),
    ("\"a/b.c/name\".getFileExtensionPart()", S(lambda: extension_part("a/b.c/name"))),
    ("\"a/b//\".getFileDirectoryPart()", S(lambda: directory_part("a/b//"))),
    ("\"a|b|c.txt\".getFileNamePart('|')", S(lambda: name_part("a|b|c.txt", "|"))),
    ("\"dir/x:y\".getFileDrivePart()", S(lambda: drive_part("dir/x:y"))),
    ("\"a/b/./c/../d/\".normalizeFilePath('/')", S(lambda: normalize_path("a/b/./c/../d/", "/"))),
    ("\"../a/./b/..\".normalizeFilePath('/')", S(lambda: normalize_path("../a/./b/..", "/"))),
    ("\"dir\".offsetFilePath(\"f.txt\", '/')", S(lambda: combine_path("dir", "f.txt", "/"))),
    ("\"a/b/c/\".relativeFilePath(\"a/x.txt\", 5, '/')", S(lambda: relative_path("a/b/c/", "a/x.txt", 5, "/"))),
    ("\"a/b/c/\".relativeFilePath(\"a/x.txt\", 1, '/')", S(lambda: relative_path("a/b/c/", "a/x.txt", 1, "/"))),
    ("\"a/b/c/\".relativeFilePath(\"a/x.txt\", 2, '/')", S(lambda: relative_path("a/b/c/", "a/x.txt", 2, "/"))),
    ("\"a/b/\".relativeFilePath(\"a/z\", 5, '/')", S(lambda: relative_path("a/b/", "a/z", 5, "/"))),
    ("\"a/b\".relativeFilePath(\"a/b\", 5, '/')", S(lambda: relative_path("a/b", "a/b", 5, "/"))),
    ("\"a/b\".relativeFilePath(\"a/b/c.txt\", 5, '/')", S(lambda: relative_path("a/b", "a/b/c.txt", 5, "/"))),
    ("\"a/bc/\".relativeFilePath(\"a/b/x\", 5, '/')", S(lambda: relative_path("a/bc/", "a/b/x", 5, "/"))),
    ("\"a\\\\b\".relativeFilePath(\"a\\\\c\")", S(lambda: relative_path("a\\b", "a\\c"))),
    ("\"a/b\".relativeFilePath(\"\", 5, '/')", S(lambda: relative_path("a/b", "", 5, "/"))),
    ("\"dir/\".offsetFilePath(\"f.txt\", '/')", S(lambda: combine_path("dir/", "f.txt", "/"))),
    ("\"dir\".offsetFilePath(\"\")", S(lambda: combine_path("dir", ""))),
    ("\"C:\\\\dir\".offsetFilePath(\"\\\\f.txt\")", S(lambda: combine_path("C:\\dir", "\\f.txt"))),
    ("\"C:\\\\dir\".offsetFilePath(\"D:\\\\x\")", S(lambda: combine_path("C:\\dir", "D:\\x"))),
    ("\"a,b\".encodeCSVString()", S(lambda: encode_csv("a,b"))),
    ("\"say \\\"hi\\\"\".encodeCSVString()", S(lambda: encode_csv("say \"hi\""))),
    ("\"plain\".encodeCSVString()", S(lambda: encode_csv("plain"))),
    ("\"x\\\"\\\"y\".decodeCSVString()", S(lambda: "x\"\"y".replace("\"\"", "\""))),
    ("\"a\\tb\\\"\\x01'\\\\\".encodeCLangString()", S(lambda: encode_c("a\tb\"\x01'\\"))),
    ("\"\\\\x41\\\\101\\\\q\\\\?\".decodeCLangString()", S(lambda: "A" + chr(0o101) + "\\q?")),
    ("String.encodeHex(\"YQ==YQ==\".decodeBase64(), 1)", S(lambda: hex_text(byte_range(decode_base64("YQ==YQ=="), 1)))),
    ("String.encodeHex(\"YWJj\".decodeBase64(), 3)", S(lambda: hex_text(byte_range(decode_base64("YWJj"), 3)))),
    ("String.encodeHex(\"YW!j\".decodeBase64())", S(lambda: hex_text(byte_range(decode_base64("YW!j"))))),
    ("String.encodeHex(\"A\".encodeTo(String.encodingUTF16), 4)",
     S(lambda: hex_text(byte_range(b"\xff\xfe" + "A".encode("utf-16-le"), 4)))),
    ("String.encodeHex(\"A\".encodeTo(String.encodingUTF16), 5)",
     S(lambda: hex_text(byte_range(b"\xff\xfe" + "A".encode("utf-16-le"), 5)))),
    ("String.encodeHex(\"A\".encodeTo(String.encodingUTF16))",
     S(lambda: hex_text(byte_range(b"\xff\xfe" + "A".encode("utf-16-le"))))),
    ("String.encodeHex(\"00AB\".decodeHex(), 2)", S(lambda: hex_text(byte_range(b"\x00\xab", 2)))),
    ("String.encodeHex(\"abz1\".decodeHex(), 2)", S(lambda: hex_text(byte_range(b"\xab\x01", 2)))),
    ("String.decode(1, \"EFBBBF410042\".decodeHex())",
     S(lambda: decode_utf8_bom(byte_range(b"\xef\xbb\xbfA\x00B")))),
    ("String.decode(1, \"EFBBBF410042\".decodeHex(), 6)",
     S(lambda: decode_utf8_bom(byte_range(b"\xef\xbb\xbfA\x00B", 6)))),
    ("String.analyzeEncoding(\"616263\".decodeHex())", I(lambda: analyze_encoding(byte_range(bytes.fromhex("616263"))))),
    ("String.analyzeEncoding(\"1B244230211B2842\".decodeHex())", I(lambda: analyze_encoding(byte_range(bytes.fromhex("1B244230211B2842"))))),
    ("String.analyzeEncoding(\"00\".decodeHex())", I(lambda: analyze_encoding(byte_range(bytes.fromhex("00"))))),
    ("String.analyzeEncoding(\"FFFE4100\".decodeHex())", I(lambda: analyze_encoding(byte_range(bytes.fromhex("FFFE4100"))))),
    ("String.analyzeEncoding(\"EFBBBF41\".decodeHex())", I(lambda: analyze_encoding(byte_range(bytes.fromhex("EFBBBF41"))))),
    ("String.analyzeEncoding(\"C6FCCBDCB8EC\".decodeHex())", I(lambda: analyze_encoding(byte_range(bytes.fromhex("C6FCCBDCB8EC"))))),
    ("String.analyzeEncoding(\"93FA967B8CEA\".decodeHex())", I(lambda: analyze_encoding(byte_range(bytes.fromhex("93FA967B8CEA"))))),
    ("String.analyzeEncoding(\"E697A5E69CACE8AA9E\".decodeHex())", I(lambda: analyze_encoding(byte_range(bytes.fromhex("E697A5E69CACE8AA9E"))))),
    ("String.analyzeEncoding(\"41C3\".decodeHex())", I(lambda: analyze_encoding(byte_range(bytes.fromhex("41C3"))))),
    ("String.analyzeEncoding(\"8E\".decodeHex())", I(lambda: analyze_encoding(byte_range(bytes.fromhex("8E"))))),
    ("String.analyzeEncoding(\"C3A9\".decodeHex())", I(lambda: analyze_encoding(byte_range(bytes.fromhex("C3A9"))))),
    ("String.analyzeEncoding(\"FE41\".decodeHex())", I(lambda: analyze_encoding(byte_range(bytes.fromhex("FE41"))))),
    ("String.analyzeEncoding(\"1B244230\".decodeHex())", I(lambda: analyze_encoding(byte_range(bytes.fromhex("1B244230"))))),
    ("String.analyzeEncoding(\"E38141\".decodeHex())", I(lambda: analyze_encoding(byte_range(bytes.fromhex("E38141"))))),
    ("String.getEncodingType(\"UTF-8\")", I(lambda: encoding_type("UTF-8"))),
    ("String.getEncodingType(\"Euc-JP\")", I(lambda: encoding_type("Euc-JP"))),
    ("String.getEncodingType(\"utf8\")", I(lambda: encoding_type("utf8"))),
    ("String.getEncodingName(2)", S(lambda: CHARSET_NAMES[2])),
]


def main():
    if hasattr(sys.stdout, "reconfigure"):
        sys.stdout.reconfigure(encoding="utf-8", newline="\n")
    for group, cases in (("number", NUMBER_CASES), ("string", STRING_CASES)):
        for source, compute in cases:
            try:
                value = text_of(compute())
            except Raised as raised:
                value = "raised: " + str(raised)
            print(group + "\t" + source + "\t" + value)


if __name__ == "__main__":
    main()
