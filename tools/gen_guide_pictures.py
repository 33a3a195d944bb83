#!/usr/bin/python3
"""Writes the sample pictures of the user guide (page guide).

    tools/gen_guide_pictures.py [repo_root]

Needs python3-pil. Output, relative to the repository root:
  data/images/<name>.png   one 480 x 240 picture per set-up screenshot that
                           the guide shows (bookmarks of each battlefield map
                           and of the Sanctuary map, in the Chinese and the
                           English game client; the radar settings; the
                           health-bar frame)

The pictures are placeholders: a dark panel with the name of the screenshot
that belongs there and the file to put it in, so that the guide shows what is
missing instead of a broken-image icon. Each run writes the same bytes.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

W, H = 480, 240
FONT_FILES = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
]

# File name (without .png) and what the real screenshot shows.
PICTURES = [
    ("map_bookmark_setting_ch", "BF1 map bookmarks (Chinese client)"),
    ("BF2_map_bookmark_setting_ch", "BF2 map bookmarks (Chinese client)"),
    ("BF3_map_bookmark_setting_ch", "BF3 map bookmarks (Chinese client)"),
    ("BF4_map_bookmark_setting_ch", "BF4 map bookmarks (Chinese client)"),
    ("BF5_map_bookmark_setting_ch", "BF5 map bookmarks (Chinese client)"),
    ("EPIC_HS_90_map_bookmark_setting_ch", "Sanctuary Lv90 bookmarks (Chinese client)"),
    ("map_bookmark_setting_en", "BF1 map bookmarks (English client)"),
    ("BF2_map_bookmark_setting_en", "BF2 map bookmarks (English client)"),
    ("BF3_map_bookmark_setting_en", "BF3 map bookmarks (English client)"),
    ("BF4_map_bookmark_setting_en", "BF4 map bookmarks (English client)"),
    ("BF5_map_bookmark_setting_en", "BF5 map bookmarks (English client)"),
    ("EPIC_HS_90_map_bookmark_setting_en", "Sanctuary Lv90 bookmarks (English client)"),
    ("radar_setting_ch", "Radar settings (Chinese client)"),
    ("radar_setting_en", "Radar settings (English client)"),
    ("hp_setting", "Health bar framed by the detection area"),
]


def font(size):
    for f in FONT_FILES:
        if os.path.exists(f):
            return ImageFont.truetype(f, size)
    return ImageFont.load_default()


def centred(d, y, text, f, fill):
    box = d.textbbox((0, 0), text, font=f)
    d.text(((W - (box[2] - box[0])) // 2, y), text, font=f, fill=fill)


def picture(name, caption, path):
    img = Image.new("RGB", (W, H), (40, 44, 52))
    d = ImageDraw.Draw(img)
    d.rectangle((6, 6, W - 7, H - 7), outline=(95, 98, 107), width=2)
    centred(d, 55, "Sample picture", font(18), (160, 164, 172))
    centred(d, 100, caption, font(16), (230, 230, 230))
    centred(d, 165, "data/images/%s.png" % name, font(13), (189, 147, 249))
    img.quantize(colors=16).save(path, optimize=True)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    images = os.path.join(root, "data", "images")
    os.makedirs(images, exist_ok=True)
    for name, caption in PICTURES:
        picture(name, caption, os.path.join(images, name + ".png"))
    print("wrote %d guide pictures to %s" % (len(PICTURES), images))


if __name__ == "__main__":
    main()
