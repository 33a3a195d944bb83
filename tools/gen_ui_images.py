#!/usr/bin/python3
"""Writes the main window's icons and pictures and the resource list that
compiles them into the program.

    tools/gen_ui_images.py [repo_root]

Output (committed; the build needs no Python):
  scripts/ui_main/data/icons/*.png     40 icons, 20 x 20 (16 x 16 ticks, 30 x 30 language)
  scripts/ui_main/data/images/*.png    10 pictures: logo, potions, scrolls
  scripts/ui_main/resources.qrc        prefixes /icons and /images
  data/icons/*.png, data/images/*.png  copies of the pictures that the program
                                       also reads from the data folder at run
                                       time (real files: the folder is copied
                                       on its own, e.g. with cp -a)

Flat shapes in the window's theme colours, drawn at four times the size and
scaled down for smooth edges. The two large logos are drawn flat in a palette
image so that they stay small on disk.
Needs Debian's python3-pil.
"""
import math
import os
import shutil
import sys

from PIL import Image, ImageDraw, ImageFont

# Pictures the program also loads from the data folder at run time.
DATA_COPIES = {
    "icons": ["check.png", "translate.png", "window_maximize.png", "window_restore.png"],
    "images": ["Base.png", "Blue.png", "HP_0.png", "HP_1.png", "HP_2.png", "ONLY_APP_LOGO.png", "TP.png",
               "White.png"],
}

SS = 4  # supersampling factor of the small pictures

# Theme colours of the main window
FG = (210, 210, 210, 255)        # text and icon strokes
DIM = (130, 130, 130, 255)       # disabled
BG = (40, 44, 52, 255)           # window body
MENU = (33, 37, 43, 255)         # left menu, title bar
LINE = (44, 49, 58, 255)         # bottom bar, separators
CTRL = (52, 59, 72, 255)         # control background
VIOLET = (189, 147, 249, 255)
PINK = (255, 121, 198, 255)
GREEN = (110, 200, 85, 255)
RED = (235, 90, 135, 255)
BLUE = (90, 130, 255, 255)
WHITE = (255, 255, 255, 255)

FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"


def font(path, px):
    try:
        return ImageFont.truetype(path, px)
    except OSError:
        return ImageFont.load_default()


class Canvas:
    """A transparent picture drawn in units of the final pixel size."""

    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS, h * SS), bg)
        self.d = ImageDraw.Draw(self.img)

    def s(self, v):
        return v * SS

    def pts(self, pts):
        return [(x * SS, y * SS) for x, y in pts]

    def line(self, pts, col=FG, w=1.6):
        p = self.pts(pts)
        self.d.line(p, fill=col, width=int(w * SS), joint="curve")
        r = w * SS / 2
        for x, y in (p[0], p[-1]):
            self.d.ellipse((x - r, y - r, x + r, y + r), fill=col)

    def poly(self, pts, fill=None, outline=None, w=1.6):
        self.d.polygon(self.pts(pts), fill=fill)
        if outline:
            self.line(pts + [pts[0]], outline, w)

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, w=1.6, r=0):
        box = (x0 * SS, y0 * SS, x1 * SS, y1 * SS)
        self.d.rounded_rectangle(box, radius=r * SS, fill=fill, outline=outline,
                                 width=int(w * SS) if outline else 0)

    def circle(self, cx, cy, r, fill=None, outline=None, w=1.6):
        box = ((cx - r) * SS, (cy - r) * SS, (cx + r) * SS, (cy + r) * SS)
        self.d.ellipse(box, fill=fill, outline=outline, width=int(w * SS) if outline else 0)

    def arc(self, cx, cy, r, a0, a1, col=FG, w=1.6):
        box = ((cx - r) * SS, (cy - r) * SS, (cx + r) * SS, (cy + r) * SS)
        self.d.arc(box, a0, a1, fill=col, width=int(w * SS))

    def text(self, cx, cy, s, px, col=FG, path=FONT_BOLD):
        f = font(path, int(px * SS))
        self.d.text((cx * SS, cy * SS), s, font=f, fill=col, anchor="mm")

    def save(self, path):
        out = self.img.resize((self.w, self.h), Image.LANCZOS)
        out.save(path, optimize=True)


# ----------------------------------------------------------------- icons 20x20
def ic_menu(c):
    for y in (5.5, 10, 14.5):
        c.line([(3.5, y), (16.5, y)])

def ic_home(c):
    c.line([(2.5, 10), (10, 3), (17.5, 10)])
    c.line([(4.5, 8.5), (4.5, 17), (15.5, 17), (15.5, 8.5)])
    c.rect(8.3, 11.5, 11.7, 17, fill=FG)

def ic_help(c):
    c.circle(10, 10, 8, outline=FG)
    c.text(10, 10.4, "?", 11)

def ic_info(c):
    c.circle(10, 10, 8, outline=FG)
    c.circle(10, 6.2, 1.1, fill=FG)
    c.line([(10, 9), (10, 14.5)], w=1.9)

def ic_map(c):
    c.poly([(2.5, 5), (7.5, 3), (12.5, 5), (17.5, 3), (17.5, 15), (12.5, 17), (7.5, 15), (2.5, 17)], outline=FG)
    c.line([(7.5, 3), (7.5, 15)])
    c.line([(12.5, 5), (12.5, 17)])

def ic_keyboard(c):
    c.rect(1.5, 5, 18.5, 15.5, outline=FG, r=2)
    for y in (8, 10.7):
        for x in (4.5, 7.5, 10.5, 13.5, 16):
            c.rect(x - 0.7, y - 0.7, x + 0.7, y + 0.7, fill=FG)
    c.line([(6, 13.2), (14, 13.2)], w=1.4)

def ic_layers(c):
    c.poly([(10, 2.5), (18, 6.5), (10, 10.5), (2, 6.5)], outline=FG)
    c.line([(2, 10), (10, 14), (18, 10)])
    c.line([(2, 13.5), (10, 17.5), (18, 13.5)])

def ic_settings(c):
    for k in range(8):
        a = math.radians(k * 45)
        x, y = 10 + 7.3 * math.cos(a), 10 + 7.3 * math.sin(a)
        c.line([(10 + 4.5 * math.cos(a), 10 + 4.5 * math.sin(a)), (x, y)], w=2.6)
    c.circle(10, 10, 5.3, fill=FG)
    c.circle(10, 10, 2.3, fill=(0, 0, 0, 0))

def ic_minimize(c):
    c.line([(4, 14), (16, 14)], w=1.8)

def ic_maximize(c):
    c.rect(4, 4, 16, 16, outline=FG, w=1.6, r=1)

def ic_restore(c):
    c.rect(3.5, 7, 13, 16.5, outline=FG, r=1)
    c.line([(7, 7), (7, 3.5), (16.5, 3.5), (16.5, 13), (13, 13)])

def ic_close(c):
    c.line([(4.5, 4.5), (15.5, 15.5)], w=1.8)
    c.line([(15.5, 4.5), (4.5, 15.5)], w=1.8)

def ic_reload(c):
    c.arc(10, 10, 6.5, 40, 330, w=1.8)
    c.poly([(16.5, 2.8), (17.2, 9.2), (11.4, 7.0)], fill=FG)

def ic_running(c):
    c.circle(12.5, 3.5, 2, fill=FG)
    c.line([(11.5, 6.5), (9, 12)], w=2.2)           # body
    c.line([(11, 7.5), (14, 9.5), (16.5, 8.5)])     # front arm
    c.line([(10.5, 7.5), (7, 8.5), (5, 11)])        # back arm
    c.line([(9, 12), (12, 14.5), (11, 18)])         # front leg
    c.line([(9, 12), (6.5, 15.5), (3, 16)])         # back leg

def ic_chevron_down(c):
    c.line([(4.5, 7.5), (10, 13), (15.5, 7.5)], w=2)

def ic_chevron_left(c):
    c.line([(12.5, 4.5), (7, 10), (12.5, 15.5)], w=2)

def ic_chevron_right(c):
    c.line([(7.5, 4.5), (13, 10), (7.5, 15.5)], w=2)

def ic_link(c):
    c.rect(2, 7, 11, 13, outline=FG, r=3)
    c.rect(9, 7, 18, 13, outline=FG, r=3)

def ic_user_setting(c):
    c.circle(8, 6, 3.3, outline=FG)
    c.arc(8, 17, 6.5, 180, 360)
    c.circle(15.5, 14.5, 2.6, outline=VIOLET, w=1.4)
    c.circle(15.5, 14.5, 0.8, fill=VIOLET)

def cloud(c, col=FG):
    c.arc(7, 10, 4, 90, 270, col)
    c.arc(10.5, 8, 5, 190, 340, col)
    c.arc(14.5, 11, 3.5, 270, 90, col)
    c.line([(7, 14), (14.5, 14.5)], col)

def ic_upload_cloud(c):
    cloud(c)
    c.line([(10.5, 18.5), (10.5, 10)])
    c.line([(8, 12.5), (10.5, 10), (13, 12.5)])

def ic_upload_cloud_fast(c):
    ic_upload_cloud(c)
    c.line([(1, 17), (5, 17)], VIOLET, 1.3)
    c.line([(2.5, 19), (6.5, 19)], VIOLET, 1.3)

def ic_upload(c):
    c.line([(3, 13), (3, 17), (17, 17), (17, 13)])
    c.line([(10, 14), (10, 3)])
    c.line([(6, 7), (10, 3), (14, 7)])

def ic_download(c):
    c.line([(3, 13), (3, 17), (17, 17), (17, 13)])
    c.line([(10, 3), (10, 13.5)])
    c.line([(6, 9.5), (10, 13.5), (14, 9.5)])

def ic_ai(c):
    for k in range(6):
        a0 = math.radians(k * 60 - 90)
        a1 = math.radians(k * 60 - 30)
        c.line([(10 + 8 * math.cos(a0), 10 + 8 * math.sin(a0)), (10 + 8 * math.cos(a1), 10 + 8 * math.sin(a1))])
    c.text(10, 10.3, "AI", 7.5)

def trash(c, col):
    c.line([(3, 5), (17, 5)], col)
    c.line([(8, 5), (8, 2.8), (12, 2.8), (12, 5)], col)
    c.line([(4.8, 5), (6, 17.5), (14, 17.5), (15.2, 5)], col)
    c.line([(8.5, 8.5), (8.5, 14.5)], col, 1.3)
    c.line([(11.5, 8.5), (11.5, 14.5)], col, 1.3)

def eye(c):
    c.arc(10, 16, 10, 215, 325)
    c.arc(10, 4, 10, 35, 145)
    c.circle(10, 10, 2.8, fill=FG)

def ic_eye_off(c):
    eye(c)
    c.line([(3.5, 3.5), (16.5, 16.5)], w=1.8)

def ic_copy(c):
    c.rect(7, 7, 17.5, 17.5, outline=FG, r=2)
    c.line([(4.5, 13), (2.5, 13), (2.5, 2.5), (13, 2.5), (13, 4.5)])

def ic_file_text(c):
    c.poly([(4, 2), (12, 2), (16, 6), (16, 18), (4, 18)], outline=FG)
    c.line([(12, 2), (12, 6), (16, 6)])
    for y in (9.5, 12.5, 15):
        c.line([(7, y), (13, y)], w=1.2)

def ic_debug(c):
    c.circle(10, 11.5, 5, outline=FG)
    c.line([(10, 7), (10, 16.5)], w=1.2)
    c.circle(10, 5, 2.3, fill=FG)
    for y, dx in ((9, 4), (12, 4.5), (15, 4)):
        c.line([(5, y), (5 - dx + 1.5, y - 1)], w=1.3)
        c.line([(15, y), (15 + dx - 1.5, y - 1)], w=1.3)

def ic_folder(c):
    c.poly([(2, 4), (8, 4), (10, 6.5), (18, 6.5), (18, 16.5), (2, 16.5)], outline=FG)

def ic_check(c, col=FG):
    c.line([(3.5, 10.5), (8, 15), (16.5, 5.5)], col, 2.2)

def ic_stereo(c):
    for x, y in ((5, 7), (10, 13), (15, 9)):
        c.line([(x, 3), (x, 17)], w=1.3)
        c.rect(x - 2.2, y - 1.6, x + 2.2, y + 1.6, fill=FG, r=0.8)

def send(c, col):
    c.poly([(2.5, 9), (17.5, 2.5), (11, 17.5), (9, 11)], outline=col)
    c.line([(9, 11), (17.5, 2.5)], col)

def ic_guide(c):
    c.poly([(10, 5), (3, 3), (3, 15.5), (10, 17.5)], outline=FG)
    c.poly([(10, 5), (17, 3), (17, 15.5), (10, 17.5)], outline=FG)

ICONS20 = {
    "menu": ic_menu, "home": ic_home, "help-circle": ic_help, "info": ic_info, "map": ic_map,
    "keyboard": ic_keyboard, "layers": ic_layers, "settings": ic_settings,
    "window_minimize": ic_minimize, "window_maximize": ic_maximize, "window_restore": ic_restore,
    "window_close": ic_close, "reload": ic_reload, "running": ic_running,
    "chevron-down": ic_chevron_down, "chevron-left": ic_chevron_left, "chevron-right": ic_chevron_right,
    "link": ic_link, "user_setting": ic_user_setting, "upload-cloud-fast": ic_upload_cloud_fast,
    "upload-cloud": ic_upload_cloud, "upload": ic_upload, "download": ic_download, "openai": ic_ai,
    "trash": lambda c: trash(c, FG), "trash_disable": lambda c: trash(c, DIM),
    "eye_on": eye, "eye_off": ic_eye_off, "copy": ic_copy, "file_text": ic_file_text,
    "debug": ic_debug, "folder": ic_folder, "check": ic_check, "stereo_setting": ic_stereo,
    "send": lambda c: send(c, FG), "send_disable": lambda c: send(c, DIM), "guide": ic_guide,
}


def tick16(col):
    c = Canvas(16, 16)
    c.line([(3, 8.5), (6.5, 12), (13, 4.5)], col, 2.2)
    return c


def translate30():
    c = Canvas(30, 30)
    c.rect(1, 1, 19, 19, fill=CTRL, r=3)
    c.text(10, 9.6, "文", 13, FG, FONT_CJK)
    c.rect(11, 11, 29, 29, fill=VIOLET, r=3)
    c.text(20, 20.2, "A", 13, MENU)
    return c


# ----------------------------------------------------------- item pictures 50x50
def potion(liquid, size_k=1.0, mark=None):
    c = Canvas(50, 50)
    r = 14 * size_k
    cy = 30
    c.rect(25 - 4.5, cy - r - 9, 25 + 4.5, cy - r + 2, fill=(150, 110, 70, 255), r=1.5)  # cork
    c.rect(25 - 6, cy - r - 1, 25 + 6, cy - r + 4, fill=(200, 205, 215, 255), r=1)       # neck
    c.circle(25, cy, r, fill=(200, 205, 215, 255))                                          # glass
    c.circle(25, cy, r - 2.2, fill=liquid)
    c.circle(25 - r * 0.4, cy - r * 0.35, r * 0.22, fill=(255, 255, 255, 170))             # gloss
    if mark:
        c.text(25, cy + 1.5, mark, 11 * size_k, (255, 255, 255, 230))
    return c


def scroll(seal, symbol):
    c = Canvas(50, 50)
    paper = (232, 214, 170, 255)
    edge = (170, 140, 90, 255)
    c.rect(9, 12, 41, 38, fill=paper)
    c.circle(9, 25, 4, fill=edge)
    c.circle(41, 25, 4, fill=edge)
    c.rect(8, 10, 11, 40, fill=edge, r=1.5)
    c.rect(39, 10, 42, 40, fill=edge, r=1.5)
    for y in (17, 21):
        c.line([(15, y), (35, y)], (150, 130, 100, 255), 1.2)
    c.circle(25, 30, 7, fill=seal)
    symbol(c)
    return c


def tp_symbol(c):
    c.arc(25, 30, 4, 0, 300, WHITE, 1.6)
    c.circle(25, 30, 1.2, fill=WHITE)


def base_symbol(c):
    c.poly([(20.5, 30.5), (25, 26), (29.5, 30.5)], fill=WHITE)
    c.rect(22, 30, 28, 34, fill=WHITE)


# ----------------------------------------------------------------- logos
def logo_circle(size):
    """The round program logo: a dusk sky disc with a crescent moon and a 'D'."""
    c = Canvas(size, size)
    k = size / 40.0
    c.circle(20 * k, 20 * k, 19.5 * k, fill=(60, 52, 96, 255))
    c.circle(20 * k, 20 * k, 19.5 * k, outline=VIOLET, w=1.6 * k)
    c.circle(14 * k, 15 * k, 8 * k, fill=(255, 214, 140, 255))
    c.circle(17.5 * k, 12.5 * k, 7 * k, fill=(60, 52, 96, 255))
    c.text(24.5 * k, 23.5 * k, "D", 19 * k, WHITE)
    return c


def big_logo(w, h, path, with_name):
    """Flat palette picture: stays small on disk at any size."""
    pal_cols = [MENU[:3], (60, 52, 96), VIOLET[:3], (255, 214, 140), WHITE[:3], FG[:3], PINK[:3]]
    img = Image.new("P", (w, h), 0)
    pal = []
    for col in pal_cols:
        pal += list(col)
    img.putpalette(pal + [0] * (768 - len(pal)))
    d = ImageDraw.Draw(img)
    d.fontmode = "1"
    side = min(w, h) if not with_name else int(h * 0.8)
    cx, cy = (w // 2, h // 2) if not with_name else (int(h * 0.55), h // 2)
    r = side // 2
    d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=2)
    ri = int(r * 0.94)
    d.ellipse((cx - ri, cy - ri, cx + ri, cy + ri), fill=1)
    mr = int(r * 0.40)
    mx, my = cx - int(r * 0.30), cy - int(r * 0.25)
    d.ellipse((mx - mr, my - mr, mx + mr, my + mr), fill=3)
    sx, sy, sr = mx + int(mr * 0.45), my - int(mr * 0.32), int(mr * 0.88)
    d.ellipse((sx - sr, sy - sr, sx + sr, sy + sr), fill=1)
    f = font(FONT_BOLD, int(r * 0.95))
    d.text((cx + int(r * 0.22), cy + int(r * 0.18)), "D", font=f, fill=4, anchor="mm")
    if with_name:
        x0 = cx + r + int(h * 0.12)
        # Fit the name into the width right of the disc.
        room = w - x0 - int(h * 0.08)
        px = int(h * 0.26)
        f1 = font(FONT_BOLD, px)
        while px > 8 and d.textlength("Duskmere", font=f1) > room:
            px = int(px * 0.95)
            f1 = font(FONT_BOLD, px)
        d.text((x0, int(h * 0.42)), "Duskmere", font=f1, fill=4, anchor="lm")
        f2 = font(FONT_BOLD, int(px * 0.6))
        d.text((x0 + int(h * 0.01), int(h * 0.66)), "AUTO", font=f2, fill=2, anchor="lm")
        d.rectangle((x0, int(h * 0.78), x0 + int(room * 0.6), int(h * 0.78) + max(2, h // 90)), fill=6)
    img.save(path, optimize=True)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    base = os.path.join(root, "scripts", "ui_main")
    icons = os.path.join(base, "data", "icons")
    images = os.path.join(base, "data", "images")
    os.makedirs(icons, exist_ok=True)
    os.makedirs(images, exist_ok=True)

    icon_files, image_files = [], []

    def put(folder, files, name, canvas):
        canvas.save(os.path.join(folder, name))
        files.append(name)

    for name, draw in ICONS20.items():
        c = Canvas(20, 20)
        draw(c)
        put(icons, icon_files, name + ".png", c)
    put(icons, icon_files, "check_small.png", tick16(WHITE))
    put(icons, icon_files, "check_small_disable.png", tick16(DIM))
    put(icons, icon_files, "translate.png", translate30())

    put(images, image_files, "app_logo_circle_2.png", logo_circle(40))
    put(images, image_files, "HP_0.png", potion((220, 50, 60, 255), 0.78, "S"))
    put(images, image_files, "HP_1.png", potion((220, 50, 60, 255), 0.9, "M"))
    put(images, image_files, "HP_2.png", potion((220, 50, 60, 255), 1.0, "L"))
    put(images, image_files, "Blue.png", potion((60, 110, 235, 255), 0.9))
    put(images, image_files, "White.png", potion((235, 235, 240, 255), 0.9))
    put(images, image_files, "TP.png", scroll((70, 110, 230, 255), tp_symbol))
    put(images, image_files, "Base.png", scroll((80, 170, 70, 255), base_symbol))
    big_logo(1223, 1223, os.path.join(images, "ONLY_APP_LOGO.png"), False)
    image_files.append("ONLY_APP_LOGO.png")
    big_logo(9385, 4725, os.path.join(images, "app_logo_long.png"), True)
    image_files.append("app_logo_long.png")

    with open(os.path.join(base, "resources.qrc"), "w", encoding="utf-8") as f:
        f.write("<RCC>\n")
        for prefix, folder, files in (("icons", "icons", icon_files), ("images", "images", image_files)):
            f.write(f'  <qresource prefix="/{prefix}">\n')
            for name in sorted(files):
                f.write(f"    <file>data/{folder}/{name}</file>\n")
            f.write("  </qresource>\n")
        f.write("</RCC>\n")
    for folder, names in DATA_COPIES.items():
        out = os.path.join(root, "data", folder)
        os.makedirs(out, exist_ok=True)
        for name in names:
            target = os.path.join(out, name)
            if os.path.islink(target):
                os.remove(target)
            shutil.copyfile(os.path.join(base, "data", folder, name), target)
    print(f"{len(icon_files)} icons, {len(image_files)} pictures")


if __name__ == "__main__":
    main()
