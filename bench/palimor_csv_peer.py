#!/usr/bin/env python3
"""The peer of bench/palimor_csv.cpp: the same 10 MB text read with the csv
module, every field's length summed, median of five timed runs, in
milliseconds (the text is made once, outside the timing)."""
import csv
import io
import statistics
import time

WORDS = ["alpha", "beta", "gamma", "delta", "epsilon"]


def make_text():
    parts = []
    size = 0
    i = 0
    while size < 10 * 1000 * 1000:
        line = "%d,%s,\"%s, %s\",,%d.5,\"say \"\"%s\"\" twice\",%s%s%s,%s\r\n" % (
            i, WORDS[i % 5], WORDS[(i + 1) % 5], WORDS[(i + 2) % 5], i * 7 % 1000, WORDS[(i + 3) % 5],
            WORDS[i % 5], WORDS[(i + 4) % 5], WORDS[(i + 2) % 5], "odd" if i % 2 else "even")
        parts.append(line)
        size += len(line)
        i += 1
    return "".join(parts)


def read(text):
    total = 0
    for row in csv.reader(io.StringIO(text, newline="")):
        for field in row:
            total += len(field)
    return total


def main():
    text = make_text()
    times = []
    total = 0
    for _ in range(5):
        start = time.perf_counter()
        total = read(text)
        times.append((time.perf_counter() - start) * 1000)
    print("field units %d, csv.reader: %.3f ms" % (total, statistics.median(times)))


main()
