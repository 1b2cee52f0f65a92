#!/usr/bin/env python3
"""Writes the built-in firmware image: 262,144 bytes for 0xFFFC0000..0xFFFFFFFF.

A stand-in for the product firmware that looks like one to the tool: code-like bytes in the lower
part with a few blank pages between the sections, constant tables and texts after the code, and
0xFF everywhere else, including the top 16 KiB (0xFFFFC000..), which an update leaves alone.
The output depends only on the seed, so every build embeds the same bytes.

usage: gen_firmware_image.py OUTPUT [--seed N]
"""
import argparse
import os
import random
import struct

IMAGE_SIZE = 0x40000     # 0xFFFC0000..0xFFFFFFFF
TOP_KEPT = 0x4000        # 0xFFFFC000..0xFFFFFFFF: never written by an update
PAGE = 256

# Bytes that are frequent in compiled RX code (moves, branches, pushes, returns, immediates).
OPCODE_BYTES = [0xFB, 0xEF, 0xE7, 0xEC, 0xF9, 0x66, 0x75, 0x7F, 0x6E, 0x6F, 0x02, 0x05, 0x04,
                0x2E, 0x21, 0x3C, 0x3E, 0x71, 0x61, 0x62, 0xCE, 0xCF, 0xE3, 0xA0, 0xA8, 0x81, 0x89]


def code(rng, size):
    out = bytearray()
    while len(out) < size:
        out.append(rng.choice(OPCODE_BYTES))
        # operands: register pairs, small immediates, now and then a 32-bit address
        r = rng.random()
        if r < 0.45:
            out.append(rng.randrange(16) << 4 | rng.randrange(16))
        elif r < 0.7:
            out.append(rng.randrange(0x40))
        elif r < 0.8:
            out += struct.pack("<I", 0xFFFC0000 + rng.randrange(0x30000))
        elif r < 0.85:
            out.append(0x02)  # rts: a function ends
    return bytes(out[:size])


def crc_table():
    table = []
    for n in range(256):
        reg = n
        for _ in range(8):
            reg = (reg >> 1) ^ 0x8408 if reg & 1 else reg >> 1
        table.append(reg)
    return struct.pack("<256H", *table)


def texts():
    lines = ["VQ7X-N417W4", "ROM Ver 1.09", "READER/WRITER", "CMD ERROR", "SUM ERROR",
             "TIMEOUT", "CARD NOT FOUND", "ANTENNA OFF", "BUZZER", "LED", "(C) VQ7"]
    return b"".join(s.encode("ascii") + b"\0" for s in lines)


def build(seed):
    rng = random.Random(seed)
    image = bytearray(b"\xFF" * IMAGE_SIZE)
    pos = 0
    # Code sections, each page-aligned, with blank pages between some of them.
    for size in (0x5A00, 0x3480, 0x7F10, 0x1C40, 0x4B00, 0x2210, 0x6800):
        image[pos:pos + size] = code(rng, size)
        pos = (pos + size + PAGE - 1) // PAGE * PAGE
        pos += PAGE * rng.choice((0, 1, 1, 2, 4))
    # Constant data: CRC table, texts, a lookup table.
    for block in (crc_table(), texts(), bytes(rng.randrange(256) for _ in range(0x600))):
        image[pos:pos + len(block)] = block
        pos += len(block)
    assert pos < IMAGE_SIZE - TOP_KEPT
    assert image[IMAGE_SIZE - TOP_KEPT:] == b"\xFF" * TOP_KEPT
    return bytes(image)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("output")
    ap.add_argument("--seed", type=int, default=0x5617)
    args = ap.parse_args()
    image = build(args.seed)
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    tmp = args.output + ".tmp"
    with open(tmp, "wb") as f:
        f.write(image)
    os.replace(tmp, args.output)


if __name__ == "__main__":
    main()
