#!/usr/bin/env python3
"""Where a line of canvas text wraps, written from the rule itself.

Arguments: the line width, the UTF-16 code units of the text in hex (comma
separated) and the advance of each in pixels (comma separated). Prints the
index of the character each new line begins with, one a line.

A character that does not fit moves to a new line together with the one
before it when it must not begin a line; up to three such characters move
together (a run of them and the character in front), but a line keeps at
least one character. A Latin letter that does not fit moves with the
letters of its word in front of it and the character before the word.
"""
import sys

NO_LINE_START = (",.!?;:)]，．、。！？；：」】）〕｝〉》』"
                 "ぁぃぅぇぉっゃゅょァィゥェォッャュョー～")
MOVE_AT_MOST = 3
WORD_LETTERS = 7


def is_latin_letter(c):
    return "A" <= c <= "Z" or "a" <= c <= "z"


def breaks(limit, text, advances):
    placed = []  # text indices on the lines so far
    line_start = 0  # position in placed where the current line begins
    pen = 0
    k = 0
    found = []
    while k < len(text):
        placed.append(k)
        at = len(placed) - 1
        if pen + advances[k] <= limit or at == line_start:
            pen += advances[k]
            k += 1
            continue
        c = text[k]
        cut = at
        if c in NO_LINE_START:
            n = 1
            while (n < MOVE_AT_MOST and at >= n + 1 and text[placed[at - n]] in NO_LINE_START
                   and at - n > line_start + 1):
                n += 1
            cut = at - n
        elif is_latin_letter(c):
            j = 1
            while (j < WORD_LETTERS and at >= j + 1 and is_latin_letter(text[placed[at - j]])
                   and at - j > line_start + 1):
                j += 1
            if j >= WORD_LETTERS:
                sys.exit("a word long enough to be hyphenated")
            cut = at - j
        if cut <= line_start:
            cut = at
        resume = placed[cut]
        del placed[cut:]
        found.append(resume)
        line_start = len(placed)
        pen = 0
        k = resume
    return found


def main():
    limit = int(sys.argv[1])
    text = "".join(chr(int(h, 16)) for h in sys.argv[2].split(","))
    advances = [int(a) for a in sys.argv[3].split(",")]
    for index in breaks(limit, text, advances):
        print(index)


main()
