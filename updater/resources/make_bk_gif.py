#!/usr/bin/env python3
"""Draws the updater's background animation bk.gif (400 x 300): a dark panel with a slow band of light moving
across it. Run once by hand; the GIF is kept beside this script."""
import math
import struct
import sys

W, H, FRAMES, COLOURS = 400, 300, 16, 64


def palette():
    # From the dark panel grey (#2b2f33) to a muted teal glow (#76c7c0), as the progress bar's colour.
    a, b = (0x2B, 0x2F, 0x33), (0x76, 0xC7, 0xC0)
    out = bytearray()
    for i in range(COLOURS):
        t = i / (COLOURS - 1)
        out += bytes(int(a[k] + (b[k] - a[k]) * t * 0.55) for k in range(3))
    return bytes(out)


def frame(n):
    phase = n / FRAMES
    pixels = bytearray(W * H)
    for y in range(H):
        for x in range(W):
            base = 0.25 + 0.35 * (1 - y / H)
            d = (x + 0.6 * y) / (W + 0.6 * H) - phase
            d -= round(d)
            glow = math.exp(-(d * 6.0) ** 2)
            v = min(1.0, base * 0.6 + 0.55 * glow)
            pixels[y * W + x] = int(v * (COLOURS - 1))
    return pixels


def lzw(data, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    table = {bytes([i]): i for i in range(clear)}
    size, nxt = min_size + 1, end + 1
    bits, nbits, out = 0, 0, bytearray()

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    emit(clear)
    w = b""
    for byte in data:
        wc = w + bytes([byte])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        if nxt < 4096:
            table[wc] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            size, nxt = min_size + 1, end + 1
        w = bytes([byte])
    if w:
        emit(table[w])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out + b"\x00")


def main(path):
    depth = int(math.log2(COLOURS))
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", W, H, 0x80 | ((depth - 1) << 4) | (depth - 1), 0, 0)
    gif += palette()
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # repeat for ever
    for n in range(FRAMES):
        gif += b"\x21\xF9\x04\x00" + struct.pack("<H", 12) + b"\x00\x00"  # 120 ms a frame
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0)
        gif += bytes([depth]) + blocks(lzw(frame(n), depth))
    gif += b"\x3B"
    with open(path, "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "bk.gif")
