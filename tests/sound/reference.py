#!/usr/bin/env python3
"""Reference values for the sound tests, computed independently of the C++
code: the loudness band of a history (single-precision arithmetic emulated
with struct) and the spectrum (direct DFT sums in double precision).

Writes one case per line to the file named on the command line:
  band <106 levels> <band>
  spectrum <106 levels> <54 values>
"""
import math
import random
import struct
import sys

N = 106
M = 54


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def ftrunc(x):
    return int(x)  # toward zero


def band(history):
    s = sorted(history)
    total = sum(s[3:103])
    if total < 200:
        return 0
    t = total // 100
    w = (s[104] + s[105]) // 2
    c = (s[0] + s[1]) // 2
    u = history[0]
    v = history[1] if (t >= 83 and history[0] >= history[1]) else u

    def position(scale, num, den):
        if den == 0:
            return None  # a flat history: no position, band 1
        return ftrunc(f32(f32(float(scale * num)) / f32(float(den))))

    if t <= 10:
        raw = ftrunc(f32(f32(f32(u) / f32(w + 3)) * f32(5.0))) if w + 3 >= u else 1
    elif t <= 25:
        wp = w + 5
        raw = 1 + position(7, v - c, wp - c) if v <= wp else 1
    elif t <= 50:
        p = position(9, v - c, w - c) if v <= w else None
        raw = 1 + p if p is not None else 1
    elif t <= 75:
        p = position(8, v - c, w - c) if v <= w else None
        raw = 2 + p if p is not None else 1
    else:
        p = position(7, v - c, w - c)
        raw = 3 + p if p is not None else 1
    return max(1, min(11, raw))


def spectrum(history):
    x = [history[i] * (0.54 - 0.46 * math.cos(2 * math.pi * i / (N - 1))) for i in range(N)]
    # Forward real DFT, bins 0..27 (the only ones the inverse reads).
    bins = []
    for k in range(M // 2 + 1):
        re = sum(x[n] * math.cos(2 * math.pi * k * n / N) for n in range(N))
        im = -sum(x[n] * math.sin(2 * math.pi * k * n / N) for n in range(N))
        bins.append((re, im))
    # Unnormalised inverse of a Hermitian spectrum of length 54: the
    # imaginary parts of bin 0 and bin 27 do not count.
    y = []
    for j in range(M):
        v = bins[0][0] + bins[M // 2][0] * (-1) ** j
        for k in range(1, M // 2):
            re, im = bins[k]
            a = 2 * math.pi * k * j / M
            v += 2 * (re * math.cos(a) - im * math.sin(a))
        y.append(v)
    out = []
    for i in range(M):
        terms = [y[j] for j in range(i - 2, i + 3) if 0 <= j < M]
        out.append(sum(terms) / len(terms))
    return out


def push(history, level):
    history[0] = level
    history[1:] = history[:-1]


def histories():
    rng = random.Random(20261213)
    yield [0] * N                           # silence
    yield [1] * N                           # near silence, S < 200
    yield [2] * N                           # S = 200 exactly, flat
    for level in (5, 20, 40, 60, 80, 90, 100):
        yield [level] * N                   # steady tones: W == C
    h = [0] * N
    for step in range(1, 120):              # a steady tone arriving from silence
        push(h, 60)
        if step in (3, 4, 5, 6, 8, 12, 30, 104, 105, 106, 110):
            yield list(h)
    for lo, hi in ((0, 8), (0, 20), (5, 30), (0, 60), (20, 80), (40, 100), (70, 100), (85, 100), (0, 100)):
        for _ in range(12):
            yield [rng.randint(lo, hi) for _ in range(N)]
    for _ in range(8):                      # loud, newest at or above the one before
        h = [rng.randint(80, 100) for _ in range(N)]
        h[1] = rng.randint(80, 95)
        h[0] = rng.randint(h[1], 100)
        yield h
    for _ in range(6):                      # a spike well above the rest
        h = [rng.randint(5, 15) for _ in range(N)]
        h[0] = h[1] = 100
        yield h
    for _ in range(6):                      # a loud newest level beyond the loudest pair: band 11
        h = [rng.randint(76, 82) for _ in range(N)]
        h[0], h[1] = 100, 70
        yield h
    for _ in range(4):                      # quiet, one newest level far above the rest
        h = [rng.randint(1, 6) for _ in range(N)]
        h[0] = 100
        yield h
    for _ in range(6):                      # newest far below the rest
        h = [rng.randint(30, 60) for _ in range(N)]
        h[0] = h[1] = 0
        yield h


def main():
    lines = []
    for h in histories():
        lines.append("band " + " ".join(map(str, h)) + " " + str(band(h)))
    rng = random.Random(7)
    spectra = [[0] * N, [50] * N, list(range(N)), [100 if i % 2 else 0 for i in range(N)]]
    spectra += [[rng.randint(0, 100) for _ in range(N)] for _ in range(6)]
    for h in spectra:
        lines.append("spectrum " + " ".join(map(str, h)) + " " + " ".join("%.6f" % v for v in spectrum(h)))
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
