#!/usr/bin/python3
"""Writes the sample pictures of the loading window and the shell's icons.

    /usr/bin/python3 tools/gen_sample_images.py [repo_root]

Standard library only (PNG written with zlib + struct). Output, relative to
the repository root:
  data/images/open_app_animation/open_small/000.png ...   opening frames
  data/images/open_app_animation/loop_small/000.png ...   loop frames
  data/images/open_app_animation/end_small/000.png ...    end frames
  data/icons/window_close.png                             close button icon
  data/Tarnvellisk_48_48_circle.ico                       application icon
Frames are played in file-name order. The sets are deliberately short: the
window repeats a short loop set and holds the last end frame.
"""
import math
import os
import struct
import sys
import zlib

W, H = 400, 320
BG = (34, 39, 53)
ACCENT = (115, 223, 101)
DIM = (70, 78, 98)


def write_png(path, width, height, rows, alpha):
    """rows: list of bytes objects, one per row (RGB or RGBA)."""
    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    color_type = 6 if alpha else 2
    raw = b"".join(b"\x00" + r for r in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def spinner_frame(phase, lit, fade=1.0):
    """A ring of 12 dots on the window background; `lit` dots are bright,
    the brightest at `phase`. `fade` scales the dots towards the background."""
    pixels = [bytearray(bytes(BG) * W) for _ in range(H)]
    cx, cy, radius, dot = W // 2, H // 2 - 10, 60, 9
    for k in range(12):
        ang = 2 * math.pi * k / 12 - math.pi / 2
        x0, y0 = cx + radius * math.cos(ang), cy + radius * math.sin(ang)
        age = (phase - k) % 12
        if age < lit:
            w = 1.0 - age / max(lit, 1)
            col = tuple(int(d + (a - d) * w) for a, d in zip(ACCENT, DIM))
        else:
            col = DIM
        col = tuple(int(b + (c - b) * fade) for c, b in zip(col, BG))
        for y in range(int(y0 - dot), int(y0 + dot) + 1):
            for x in range(int(x0 - dot), int(x0 + dot) + 1):
                if (x - x0) ** 2 + (y - y0) ** 2 <= dot * dot and 0 <= x < W and 0 <= y < H:
                    pixels[y][3 * x:3 * x + 3] = bytes(col)
    return [bytes(r) for r in pixels]


def close_icon(size=18):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            on = 3 <= x < size - 3 and (abs(x - y) <= 1 or abs(x - (size - 1 - y)) <= 1)
            row += bytes((200, 200, 200, 255)) if on else bytes((0, 0, 0, 0))
        rows.append(bytes(row))
    return rows


def app_icon(size=64):
    rows = []
    c = (size - 1) / 2
    for y in range(size):
        row = bytearray()
        for x in range(size):
            d = math.hypot(x - c, y - c)
            if d <= size / 2 - 1:
                col = ACCENT if abs(d - size / 4) < 4 else BG
                row += bytes(col) + b"\xff"
            else:
                row += b"\x00\x00\x00\x00"
        rows.append(bytes(row))
    return rows


def write_ico(path, size, rows_rgba):
    """One 32-bit image in an ICO container (bitmap form, bottom-up rows)."""
    xor = b"".join(
        b"".join(bytes((r[4 * x + 2], r[4 * x + 1], r[4 * x], r[4 * x + 3])) for x in range(size))
        for r in reversed(rows_rgba))
    and_row = ((size + 31) // 32) * 4
    mask = bytes(and_row * size)  # all zero: the alpha channel decides
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    ico = struct.pack("<HHH", 0, 1, 1)
    ico += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(ico + image)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    anim = os.path.join(root, "data", "images", "open_app_animation")
    sets = {
        "open_small": [spinner_frame(0, 0)],
        "loop_small": [spinner_frame(i, 5) for i in range(12)],
        "end_small": [spinner_frame(0, 12, fade=1.0 - i / 6) for i in range(7)],
    }
    for name, frames in sets.items():
        folder = os.path.join(anim, name)
        os.makedirs(folder, exist_ok=True)
        for old in os.listdir(folder):
            if old.endswith(".png"):
                os.remove(os.path.join(folder, old))
        for i, rows in enumerate(frames):
            write_png(os.path.join(folder, "%03d.png" % i), W, H, rows, alpha=False)
    write_png(os.path.join(root, "data", "icons", "window_close.png"), 18, 18, close_icon(), alpha=True)
    write_ico(os.path.join(root, "data", "Tarnvellisk_48_48_circle.ico"), 48, app_icon(48))


if __name__ == "__main__":
    main()
