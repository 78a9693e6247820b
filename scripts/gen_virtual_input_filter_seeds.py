#!/usr/bin/env python3
"""Writes the seeds of the palimor_virtual_input_filter fuzz target
(fuzz/corpus/palimor_virtual_input_filter/): filter documents with every
kind of input and output the reader knows (named keys, numbered keys,
"code:", "ascii:" and "button:" keys, context bits, device numbers, command
and signal outputs), chains, a loop, entries the reader skips and documents
without a filter. Each seed is named by the SHA-1 of its bytes.
    scripts/gen_virtual_input_filter_seeds.py [output folder]
"""
import hashlib
import os
import sys


def side(tag, device, **attributes):
    text = " ".join(f'{name}="{value}"' for name, value in attributes.items())
    return f'<{tag} device="{device}" {text}/>'


def assign(source, target):
    return f"<key_assign>{source}{target}</key_assign>"


def filter_document(*assignments, declaration=True):
    head = '<?xml version="1.0" encoding="utf-8"?>\n' if declaration else ""
    return head + "<filter>" + "".join(assignments) + "</filter>\n"


KEYS = filter_document(
    assign(side("input", "keyboard", key="A"), side("output", "command", command="ID_A")),
    assign(side("input", "keyboard", key="code:0x100041"), side("output", "command", command="ID_SHIFT_A")),
    assign(side("input", "keyboard", key="Return"), side("output", "command", command="ID_RETURN")),
    assign(side("input", "keyboard", key="Shift"), side("output", "signal", command="ID_SHIFT")),
    assign(side("input", "keyboard", key="NumPad7"), side("output", "keyboard", key="Function12")),
    assign(side("input", "keyboard", key="ascii:z"), side("output", "keyboard", key="code:-1")),
)
MOUSE_AND_PADS = filter_document(
    assign(side("input", "mouse", key="LClick"), side("output", "command", command="ID_LEFT")),
    assign(side("input", "mouse", key="RButton"), side("output", "joystick", device_number="2", key="button:8")),
    assign(side("input", "joystick", device_number="2", key="button:9"), side("output", "command", command="fire")),
    assign(side("input", "joystick", device_number="0", key="Left"), side("output", "keyboard", key="Left")),
    assign(side("input", "joystick", device_number="9", key="button:31"), side("output", "mouse", key="MClick")),
)
CHAINS = filter_document(
    assign(side("input", "keyboard", key="Space"), side("output", "keyboard", key="Up")),
    assign(side("input", "keyboard", key="Up"), side("output", "keyboard", key="Space")),
    assign(side("input", "command", command="ok"), side("output", "command", command="menu")),
    assign(side("input", "signal", command="menu"), side("output", "command", command="ok")),
    declaration=False,
)
SKIPPED = filter_document(
    assign(side("input", "keyboard", key="NoSuchKey"), side("output", "command", command="x")),
    assign(side("input", "tablet", key="A"), side("output", "command", command="x")),
    assign(side("input", "joystick", key="button:40"), side("output", "command", command="x")),
    assign(side("input", "keyboard", key="A"), side("input", "keyboard", key="A")),
    "<key_assign><input device=\"keyboard\" key=\"B\"/></key_assign><other/>text",
)
SEEDS = [KEYS, MOUSE_AND_PADS, CHAINS, SKIPPED, "<keys/>", "<filter/>", "<?xml version=\"1.0\"?>"]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "palimor_virtual_input_filter")
    os.makedirs(folder, exist_ok=True)
    for seed in SEEDS:
        data = seed.encode("utf-8")
        with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
