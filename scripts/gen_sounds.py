#!/usr/bin/env python3
"""Writes the main window's two result sounds as RIFF WAVE files (8-bit unsigned mono PCM).

    gen_sounds.py OUTPUT_DIR

Sound_ring5.wav   success chime, 22050 samples/s, 29312 sample bytes (about 1.3 s)
Sound_alarm1.wav  failure buzzer, 11025 samples/s, 6368 sample bytes (about 0.6 s)

The output is a pure function of this script, so every build embeds the same bytes.
"""

import math
import os
import struct
import sys


def wave_file(rate, samples):
    """RIFF/WAVE image of 8-bit mono PCM samples given as floats in -1..1."""
    data = bytes(max(0, min(255, int(round(128 + 127 * s)))) for s in samples)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate, 1, 8)  # PCM, mono, byte rate, align 1, 8 bit
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data
    if len(data) % 2:
        body += b"\0"  # chunks are word aligned
    return b"RIFF" + struct.pack("<I", len(body)) + body


def envelope(t, attack, decay):
    """Fast rise, exponential fall: a struck bell."""
    return min(1.0, t / attack) * math.exp(-t / decay)


def ring(rate=22050, count=29312):
    """Two bell strokes, high then low (E6, C6), each with a few inharmonic partials."""
    strokes = [(0.00, 1318.5), (0.42, 1046.5)]
    partials = [(1.0, 1.0), (2.76, 0.35), (5.40, 0.15)]
    out = []
    for n in range(count):
        t = n / rate
        v = 0.0
        for start, f in strokes:
            dt = t - start
            if dt < 0:
                continue
            env = envelope(dt, 0.004, 0.28)
            v += env * sum(a * math.sin(2 * math.pi * f * k * dt) for k, a in partials)
        tail = min(1.0, (count - 1 - n) / (0.02 * rate))  # no click at the end
        out.append(0.5 * v * tail)
    return rate, out


def alarm(rate=11025, count=6368):
    """Three short low buzzes, alternating two pitches."""
    beep = count // 3
    out = []
    for n in range(count):
        i, k = divmod(n, beep)
        if i > 2:
            out.append(0.0)
            continue
        t = k / rate
        on = k < int(beep * 0.75)
        f = 440.0 if i % 2 == 0 else 330.0
        square = 1.0 if math.sin(2 * math.pi * f * t) >= 0 else -1.0
        edge = min(1.0, k / 40.0, max(0.0, (int(beep * 0.75) - k) / 40.0))
        out.append(0.6 * square * edge if on else 0.0)
    return rate, out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for name, make in (("Sound_ring5.wav", ring), ("Sound_alarm1.wav", alarm)):
        rate, samples = make()
        path = os.path.join(outdir, name)
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(wave_file(rate, samples))
        os.replace(tmp, path)


if __name__ == "__main__":
    main()
