#!/usr/bin/env python3
"""Draws the gems example's pictures and sounds; run it from this folder to make them again.

hero.png   four 32 x 32 frames of a walking figure, edges softened with alpha
gem.png    four 16 x 16 frames of a twinkling gem with a translucent rim
light.png  a 64 x 64 glow whose alpha falls off from the centre (drawn additively)
shadow.png a 28 x 10 soft shadow (black, alpha at most 120)
pickup.wav a short rising chime (22050 Hz, 16-bit mono)
win.ogg    a three-note fanfare, encoded from win.wav with oggenc (vorbis-tools)
"""
import math
import struct
import subprocess
import wave
import zlib


def png(name, width, height, pixel):
    """Writes an RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y))
                    for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def clamp(v):
    return max(0, min(255, int(round(v))))


def hero(x, y):
    frame, x = divmod(x, 32)
    bob = (0, 1, 0, -1)[frame]
    cx, cy = 16, 12 + bob
    if (x - cx) ** 2 + (y - cy) ** 2 <= 25:                      # head
        return (240, 200, 160, 255)
    if 10 <= x <= 22 and 17 + bob <= y <= 25 + bob:               # tunic
        return (40, 90, 200, 255)
    leg = (1, 0, -1, 0)[frame]
    if 25 + bob < y <= 30 and (12 + leg <= x <= 14 + leg or 18 - leg <= x <= 20 - leg):
        return (90, 60, 30, 255)
    d = math.hypot(x - cx, y - 20 - bob)                          # a faint aura
    return (120, 160, 255, clamp(70 - 7 * d)) if d < 10 else (0, 0, 0, 0)


def gem(x, y):
    frame, x = divmod(x, 16)
    d = abs(x - 7.5) + abs(y - 7.5)
    if d <= 5:
        shine = 60 if (x + y + 2 * frame) % 8 < 2 else 0
        return (clamp(60 + shine), clamp(220 + shine / 2), clamp(120 + shine), 255)
    if d <= 7.5:
        return (120, 255, 170, clamp(200 - 60 * (d - 5)))
    return (0, 0, 0, 0)


def light(x, y):
    d = math.hypot(x - 31.5, y - 31.5) / 32
    return (255, 240, 180, clamp(140 * (1 - d) ** 2)) if d < 1 else (0, 0, 0, 0)


def shadow(x, y):
    d = math.hypot((x - 13.5) / 14, (y - 4.5) / 5)
    return (0, 0, 0, clamp(120 * (1 - d * d))) if d < 1 else (0, 0, 0, 0)


def wav(name, notes, rate=22050):
    samples = []
    for freq, length in notes:
        n = int(rate * length)
        for i in range(n):
            env = min(1, i / 200) * (1 - i / n)
            samples.append(int(9000 * env * math.sin(2 * math.pi * freq * i / rate)))
    with wave.open(name, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


png("hero.png", 128, 32, hero)
png("gem.png", 64, 16, gem)
png("light.png", 64, 64, light)
png("shadow.png", 28, 10, shadow)
wav("pickup.wav", [(880, 0.05), (1320, 0.08)])
wav("win.wav", [(523, 0.15), (659, 0.15), (784, 0.3)])
subprocess.run(["oggenc", "-Q", "-q", "2", "-o", "win.ogg", "win.wav"], check=True)
subprocess.run(["rm", "win.wav"], check=True)
