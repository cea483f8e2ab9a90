#!/usr/bin/env python3
"""Makes the app bundle's images and sounds from code, so the bundle needs nothing downloaded.

Run from the repository root: python3 tools/make-resources.py
"""
import math
import os
import random
import struct
import wave
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a) in 0..255."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def blend(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(4))


def round_button(size, glyph):
    """A round dark button with a light glyph; glyph(u, v) -> coverage 0..1 for u, v in -1..1."""
    def pixel(x, y):
        u = (x + 0.5) / size * 2 - 1
        v = (y + 0.5) / size * 2 - 1
        r = math.hypot(u, v)
        if r > 1:
            return (0, 0, 0, 0)
        edge = max(0.0, min(1.0, (1 - r) * size / 2))
        base = blend((40, 48, 60, 255), (20, 24, 32, 255), (v + 1) / 2)
        base = (base[0], base[1], base[2], int(255 * edge))
        cover = glyph(u, v)
        return blend(base, (235, 240, 245, base[3]), cover)
    return pixel


def play_glyph(u, v):
    # a triangle pointing right
    return 1.0 if -0.3 <= u <= 0.45 and abs(v) <= (0.45 - u) * 0.6 else 0.0


def pause_glyph(u, v):
    return 1.0 if abs(v) <= 0.42 and (0.12 <= abs(u) <= 0.36) else 0.0


def icon(size):
    """The app icon: a field needle over a dark dial."""
    def pixel(x, y):
        u = (x + 0.5) / size * 2 - 1
        v = (y + 0.5) / size * 2 - 1
        bg = blend((18, 60, 96, 255), (8, 20, 36, 255), (v + 1) / 2)
        r = math.hypot(u, v)
        if abs(r - 0.72) < 0.06:
            return blend(bg, (200, 220, 235, 255), 0.8)
        # needle from lower left to upper right
        d = abs(u + v) / math.sqrt(2)
        if d < 0.07 and r < 0.66:
            return (230, 60, 50, 255) if u > -v else (235, 235, 240, 255)
        return bg
    return pixel


def pinstripes(x, y):
    """The settings screen's background tile: soft blue-grey vertical pinstripes."""
    return (197, 204, 212, 255) if x % 7 < 4 else (206, 212, 219, 255)


def write_wav(path, samples, rate=22050):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767))))
                               for s in samples))


def extended80(value):
    """IEEE 754 80-bit extended encoding of a positive integer (AIFF sample rate)."""
    exponent = value.bit_length() - 1
    mantissa = value << (63 - exponent)
    return struct.pack(">HQ", 16383 + exponent, mantissa)


def write_aiff(path, samples, rate=22050):
    data = b"".join(struct.pack(">h", max(-32767, min(32767, int(s * 32767)))) for s in samples)
    comm = struct.pack(">hIh", 1, len(samples), 16) + extended80(rate)
    ssnd = struct.pack(">II", 0, 0) + data
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm
    body += b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    with open(path, "wb") as f:
        f.write(b"FORM" + struct.pack(">I", len(body)) + body)


def tone(freqs, seconds, decay, rate=22050, noise=0.0):
    rnd = random.Random(7)
    out = []
    for i in range(int(seconds * rate)):
        t = i / rate
        env = math.exp(-t * decay) * min(1.0, t * 400)
        s = sum(math.sin(2 * math.pi * f * t) for f in freqs) / len(freqs)
        s += noise * (rnd.random() * 2 - 1)
        out.append(0.6 * env * s)
    return out


def main():
    images = os.path.join(ROOT, "images")
    sounds = os.path.join(ROOT, "sounds")
    os.makedirs(images, exist_ok=True)
    os.makedirs(sounds, exist_ok=True)
    write_png(os.path.join(images, "countdown-on.png"), 64, 64, round_button(64, pause_glyph))
    write_png(os.path.join(images, "countdown-off.png"), 64, 64, round_button(64, play_glyph))
    write_png(os.path.join(images, "57IconNEW.png"), 57, 57, icon(57))
    write_png(os.path.join(images, "Icon.png"), 29, 29, icon(29))
    write_png(os.path.join(images, "backImage.png"), 14, 14, pinstripes)
    write_wav(os.path.join(sounds, "pop.wav"), tone([880, 1320], 0.12, 40, noise=0.05))
    write_wav(os.path.join(sounds, "ding.wav"), tone([1568, 2093], 0.6, 6))
    write_aiff(os.path.join(sounds, "Sound.aiff"), tone([660], 0.15, 25))


if __name__ == "__main__":
    main()
