"""The pictures of everything a player names: the shops' goods, the upgrades, the expeditions'
active and toolbar items, their scene objects, decoys and scene parts, the two expedition scenes
and the buildings of the campaign map; the picking masks made from those pictures' alpha; and a
sheet of every nameable object with its name under it.

The objects are glyphs of the Noto Color Emoji font (Debian fonts-noto-color-emoji, SIL Open
Font License 1.1) drawn by Pillow (Debian python3-pil) at the font's own strike and shrunk with a
Lanczos filter, alone or composed (a captain's log is a book with an anchor on it), recoloured
where an item's colour asks for it; what the font lacks (a starfish, a spring, a watering can) is
drawn here with Pillow's shapes. Pillow and the font give the same pixels for the same package
versions, so the same run writes the same bytes; TOOLS names those versions, and the content
check says which it needs when this machine has others.

Pillow is imported only when a picture is drawn, so the checks that read the tables (and never
draw) run on an interpreter without it.
"""

import hashlib
import math
import os
import subprocess

from make_assets import Canvas

EMOJI_FONT = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
EMOJI_STRIKE = 109        # the font's one bitmap size
LABEL_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
UNIT = 128                # a layer's box: a glyph at its own strike fills it
WORK = 256                # the working square a recipe is composed on, the box at its middle

# The Debian packages whose versions decide the pictures' bytes.
PACKAGES = ["fonts-noto-color-emoji", "python3-pil"]


# ---- Pillow, the font and the versions -----------------------------------------------------

_cache = {}


def pil():
    """The Pillow modules (Image, ImageDraw, ImageFont), imported on first use."""
    if "pil" not in _cache:
        try:
            from PIL import Image, ImageDraw, ImageFont
        except ImportError:
            raise SystemExit("pictures: Pillow is missing: run scripts/setup (Debian python3-pil) "
                             "and run the generator with /usr/bin/python3")
        if not os.path.isfile(EMOJI_FONT):
            raise SystemExit("pictures: %s is missing: run scripts/setup (Debian "
                             "fonts-noto-color-emoji)" % EMOJI_FONT)
        _cache["pil"] = (Image, ImageDraw, ImageFont)
    return _cache["pil"]


def emoji_font():
    if "font" not in _cache:
        _cache["font"] = pil()[2].truetype(EMOJI_FONT, EMOJI_STRIKE)
    return _cache["font"]


def label_font(size):
    key = "label%d" % size
    if key not in _cache:
        _cache[key] = pil()[2].truetype(LABEL_FONT, size)
    return _cache[key]


def package_version(name):
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], capture_output=True,
                             text=True, check=False)
    except OSError:
        return "unknown"
    return out.stdout.strip() if out.returncode == 0 and out.stdout.strip() else "none"


def tools_text():
    """What the pictures were drawn with: the packages' versions, Pillow's and FreeType's own
    versions and the font file's hash. The generator writes it beside the data folder."""
    from PIL import __version__ as pillow_version, features
    with open(EMOJI_FONT, "rb") as f:
        font_hash = hashlib.sha256(f.read()).hexdigest()
    lines = ["# The pictures of content/data were drawn with these; another version draws other",
             "# bytes. Written by tools/content/make_content.py."]
    lines += ["%s %s" % (name, package_version(name)) for name in PACKAGES]
    lines += ["Pillow %s" % pillow_version, "FreeType %s" % features.version("freetype2"),
              "NotoColorEmoji.ttf sha256:%s" % font_hash]
    return "\n".join(lines) + "\n"


# ---- Glyphs and layers ---------------------------------------------------------------------


def glyph(text):
    """The emoji at the font's strike, cut to its opaque box."""
    key = "glyph:" + text
    if key not in _cache:
        Image, ImageDraw, _ = pil()
        im = Image.new("RGBA", (180, 160))
        ImageDraw.Draw(im).text((20, 10), text, font=emoji_font(), embedded_color=True)
        _cache[key] = im.crop(im.getbbox())
    return _cache[key]


def colourised(im, colour, amount=0.85):
    """The picture in another colour: each pixel takes the colour scaled by the pixel's own
    lightness, mixed with the original by amount, so shading and outlines stay."""
    Image = pil()[0]
    r, g, b, a = im.split()
    grey = Image.merge("RGB", (r, g, b)).convert("L")
    # lightness around the middle grey keeps the colour; darker and lighter shade it
    tints = [grey.point(lambda v, c=c: min(255, int(c * (v / 160.0) ** 0.9))) for c in colour]
    painted = Image.merge("RGB", tints)
    mixed = Image.blend(Image.merge("RGB", (r, g, b)), painted, amount)
    out = mixed.convert("RGBA")
    out.putalpha(a)
    return out


class Layer:
    """One part of a picture: an emoji (text) or a drawing (a function that draws on a UNIT
    square), scaled, placed with its centre at (x, y) of the box (0..1), turned by angle
    degrees and recoloured."""

    def __init__(self, what, scale=1.0, x=0.5, y=0.5, angle=0.0, tint=None, amount=0.85):
        self.what, self.scale, self.x, self.y = what, scale, x, y
        self.angle, self.tint, self.amount = angle, tint, amount

    def image(self):
        Image, ImageDraw, _ = pil()
        if isinstance(self.what, str):
            im = glyph(self.what)
        else:
            im = Image.new("RGBA", (UNIT, UNIT))
            self.what(ImageDraw.Draw(im))
            im = im.crop(im.getbbox())
        if self.tint:
            im = colourised(im, self.tint, self.amount)
        w = max(1, int(round(im.width * self.scale)))
        h = max(1, int(round(im.height * self.scale)))
        im = im.resize((w, h), Image.LANCZOS)
        if self.angle:
            im = im.rotate(self.angle, resample=Image.BICUBIC, expand=True)
        return im


def E(text, scale=1.0, x=0.5, y=0.5, angle=0.0, tint=None, amount=0.85):
    return Layer(text, scale, x, y, angle, tint, amount)


def D(draw, scale=1.0, x=0.5, y=0.5, angle=0.0, tint=None):
    return Layer(draw, scale, x, y, angle, tint)


def composed(layers):
    """The layers drawn in order on the working square, cut to what they cover."""
    Image = pil()[0]
    out = Image.new("RGBA", (WORK, WORK))
    margin = (WORK - UNIT) / 2.0
    for layer in layers:
        im = layer.image()
        cx, cy = margin + layer.x * UNIT, margin + layer.y * UNIT
        part = Image.new("RGBA", (WORK, WORK))
        part.paste(im, (int(round(cx - im.width / 2.0)), int(round(cy - im.height / 2.0))))
        out = Image.alpha_composite(out, part)
    return out.crop(out.getbbox())


def fitted(im, w, h):
    """The picture shrunk (never grown past twice) to fit w x h, keeping its shape."""
    Image = pil()[0]
    k = min(w / float(im.width), h / float(im.height), 2.0)
    size = (max(1, int(round(im.width * k))), max(1, int(round(im.height * k))))
    return im.resize(size, Image.LANCZOS)


def centred(im, w, h):
    Image = pil()[0]
    out = Image.new("RGBA", (w, h))
    out.paste(im, ((w - im.width) // 2, (h - im.height) // 2))
    return out


def canvas_of(im):
    """A Pillow picture as the generator's canvas (8-bit RGBA, straight alpha)."""
    im = im.convert("RGBA")
    c = Canvas(im.width, im.height)
    c.pixels = bytearray(im.tobytes())
    return c


def image_of(canvas):
    Image = pil()[0]
    return Image.frombytes("RGBA", (canvas.width, canvas.height), bytes(canvas.pixels))


# ---- Drawings of what the font lacks (each on a UNIT square) -------------------------------

OUTLINE = (70, 46, 28, 255)


def starfish(d):
    pts = []
    for k in range(10):
        r = 60 if k % 2 == 0 else 24
        a = -math.pi / 2 + k * math.pi / 5
        pts.append((64 + r * math.cos(a), 66 + r * math.sin(a)))
    d.polygon(pts, fill=(240, 120, 60, 255), outline=(150, 60, 30, 255), width=4)
    for k in range(5):
        a = -math.pi / 2 + k * 2 * math.pi / 5
        for t in (14, 26, 38):
            x, y = 64 + t * math.cos(a), 66 + t * math.sin(a)
            d.ellipse((x - 3, y - 3, x + 3, y + 3), fill=(255, 210, 150, 255))


def spring(d):
    # a coil seen from the side: slanted loops along a line
    for k in range(7):
        x = 20 + k * 14
        d.arc((x - 10, 24, x + 18, 104), 100, 260, fill=(150, 70, 30, 255), width=7)
        d.arc((x - 10, 24, x + 18, 104), 280, 80, fill=(220, 120, 60, 255), width=7)
    d.line((4, 64, 14, 64), fill=(190, 100, 50, 255), width=6)
    d.line((114, 64, 124, 64), fill=(190, 100, 50, 255), width=6)


def watering_can(d):
    body = (210, 120, 60, 255)
    dark = (140, 70, 30, 255)
    d.line((86, 70, 122, 30), fill=dark, width=11)            # spout
    d.line((86, 70, 122, 30), fill=body, width=7)
    d.ellipse((110, 18, 126, 40), fill=dark)                    # its rose
    d.arc((24, 14, 78, 70), 180, 360, fill=dark, width=8)     # handle
    d.rounded_rectangle((14, 44, 92, 118), 12, fill=body, outline=dark, width=4)
    d.rectangle((22, 56, 30, 108), fill=(240, 170, 110, 255))


def spinning_top(d):
    d.polygon([(14, 50), (114, 50), (66, 124)], fill=(190, 196, 210, 255),
              outline=(90, 96, 110, 255))
    d.ellipse((10, 34, 118, 66), fill=(220, 226, 236, 255), outline=(90, 96, 110, 255), width=3)
    d.rectangle((58, 4, 70, 44), fill=(120, 126, 140, 255))
    d.line((30, 66, 98, 66), fill=(200, 60, 60, 255), width=5)


def cuckoo_house(d):
    wood, dark = (150, 100, 60, 255), (90, 56, 30, 255)
    d.polygon([(6, 52), (64, 6), (122, 52)], fill=dark)
    d.rectangle((20, 46, 108, 124), fill=wood, outline=dark, width=3)
    d.ellipse((38, 64, 90, 116), fill=(250, 244, 226, 255), outline=dark, width=3)
    d.line((64, 90, 64, 72), fill=dark, width=4)
    d.line((64, 90, 78, 94), fill=dark, width=4)
    d.rectangle((54, 28, 74, 44), fill=(40, 26, 16, 255))


def packet(colour):
    def draw(d):
        d.rounded_rectangle((18, 8, 110, 124), 8, fill=colour, outline=OUTLINE, width=4)
        d.rectangle((18, 8, 110, 24), fill=(230, 214, 170, 255), outline=OUTLINE, width=4)
    return draw


def fishing_net(d):
    d.line((90, 90, 124, 124), fill=(150, 100, 60, 255), width=10)
    d.ellipse((6, 6, 100, 100), outline=(110, 80, 50, 255), width=7)
    for k in range(-3, 4):
        d.line((53 + k * 13 - 40, 12, 53 + k * 13 + 40, 94), fill=(200, 190, 160, 255), width=2)
        d.line((53 + k * 13 + 40, 12, 53 + k * 13 - 40, 94), fill=(200, 190, 160, 255), width=2)


def brass_tube(d):
    # a plain length of brass pipe, one body from end to end, its near end open and dark inside:
    # a part, not yet the spyglass
    for k in range(34):
        t = k / 33.0
        shade = tuple(int(v * (0.62 + 0.55 * math.sin(math.pi * t))) for v in (214, 170, 80))
        d.line((22, 34 + k * 2, 112, 34 + k * 2), fill=tuple(min(255, v) for v in shade) + (255,),
               width=2)
    d.ellipse((100, 32, 124, 102), fill=(170, 130, 50, 255), outline=(110, 80, 30, 255), width=3)
    d.ellipse((10, 32, 34, 102), fill=(214, 176, 90, 255), outline=(110, 80, 30, 255), width=3)
    d.ellipse((15, 40, 29, 94), fill=(50, 36, 20, 255))


def message_bottle(d):
    # a clear bottle lying on its side, corked, a rolled letter tied with a red string inside
    glass, rim, paper, edge = (176, 222, 214, 150), (70, 130, 120, 255), (246, 232, 196, 255), (170, 140, 90, 255)
    d.rounded_rectangle((6, 40, 92, 104), 28, fill=glass, outline=rim, width=4)
    d.polygon([(86, 52), (104, 62), (104, 82), (86, 92)], fill=glass, outline=rim)
    d.rectangle((100, 60, 116, 84), fill=glass, outline=rim, width=3)
    d.rounded_rectangle((112, 58, 126, 86), 4, fill=(170, 120, 70, 255), outline=(100, 66, 30, 255), width=2)
    d.rounded_rectangle((20, 56, 80, 88), 12, fill=paper, outline=edge, width=2)
    d.ellipse((14, 56, 32, 88), fill=(236, 216, 170, 255), outline=edge, width=2)
    d.arc((17, 62, 29, 82), 0, 360, fill=(190, 160, 110, 255), width=2)
    d.line((52, 54, 52, 90), fill=(200, 40, 40, 255), width=4)
    d.line((30, 48, 72, 48), fill=(255, 255, 255, 200), width=4)       # its shine


def beach_grass(d):
    # marram: a tuft of long thin blades bending in the wind over a little sand, no ears of grain
    d.ellipse((14, 104, 118, 126), fill=(226, 200, 140, 255), outline=(190, 160, 100, 255), width=2)
    for n, dx in enumerate((-46, -30, -12, 6, 22, 38, 54)):
        k = n / 6.0
        top = (8, 2, 0, 4, 10, 20, 34)[n]
        points = [(64 + dx * 0.25 * (1 - t) + dx * t + 18 * t * t, 112 - (112 - top) * t)
                  for t in (s / 10.0 for s in range(11))]
        d.line(points, fill=(int(96 + 60 * k), int(150 + 30 * k), int(80 + 20 * k), 255), width=5,
               joint="curve")


def folded_note(d):
    # a small note folded in two, its flap half open on a few lines of writing
    d.polygon([(12, 30), (98, 18), (104, 110), (18, 120)], fill=(250, 246, 232, 255),
              outline=(150, 130, 100, 255))
    for k in range(5):
        y = 42 + k * 14
        d.line((26, y + 1, 88, y - 8 + k * 0.5), fill=(90, 90, 120, 255), width=3)
    d.polygon([(98, 18), (104, 110), (124, 96), (118, 24)], fill=(226, 218, 196, 255),
              outline=(150, 130, 100, 255))


def constellation_sheet(d):
    # a torn sheet with a constellation drawn on it: seven stars joined in a dipper, no words
    d.polygon([(10, 14), (114, 6), (120, 116), (22, 124), (16, 96), (8, 60)],
              fill=(250, 246, 232, 255), outline=(150, 130, 100, 255))
    stars = [(22, 40), (42, 46), (60, 56), (76, 70), (104, 64), (108, 96), (80, 102)]
    d.line(stars + [stars[3]], fill=(60, 70, 140, 255), width=3)
    for x, y in stars:
        d.polygon([(x + (8 if k % 2 == 0 else 3.5) * math.cos(-math.pi / 2 + k * math.pi / 5),
                    y + (8 if k % 2 == 0 else 3.5) * math.sin(-math.pi / 2 + k * math.pi / 5))
                   for k in range(10)], fill=(240, 190, 40, 255), outline=(150, 100, 20, 255))


def sea_chart(d):
    # a sailor's chart: a sheet of sea with a coast and a course ruled across it (the ship and
    # the compass are laid over it)
    d.rectangle((4, 14, 124, 114), fill=(236, 222, 180, 255), outline=(140, 110, 70, 255), width=3)
    d.rectangle((12, 22, 116, 106), fill=(150, 200, 226, 255))
    d.polygon([(12, 22), (60, 22), (52, 40), (30, 52), (22, 74), (12, 82)], fill=(226, 206, 150, 255))
    for x, y in ((70, 44), (92, 56), (80, 74), (102, 90), (60, 94)):
        d.arc((x - 6, y - 4, x, y + 2), 200, 340, fill=(60, 100, 150, 255), width=2)
        d.arc((x, y - 2, x + 6, y + 4), 20, 160, fill=(60, 100, 150, 255), width=2)
    d.line([(36, 96), (60, 80), (84, 60), (106, 34)], fill=(200, 40, 40, 255), width=2)


def lens(cracked):
    def draw(d):
        d.ellipse((10, 10, 118, 118), fill=(90, 70, 40, 255))
        d.ellipse((20, 20, 108, 108), fill=(190, 220, 240, 255))
        d.ellipse((32, 30, 60, 52), fill=(240, 250, 255, 255))
        if cracked:
            d.line([(40, 96), (62, 64), (54, 50), (80, 28)], fill=(60, 70, 90, 255), width=3)
            d.line([(62, 64), (92, 70)], fill=(60, 70, 90, 255), width=3)
    return draw


def cloth(d):
    d.polygon([(8, 40), (90, 14), (120, 80), (36, 116)], fill=(246, 214, 120, 255),
              outline=(170, 130, 60, 255))
    d.line((20, 70, 104, 46), fill=(220, 180, 90, 255), width=3)


def stone_stair(d):
    for k in range(4):
        d.rectangle((8 + k * 28, 96 - k * 28, 120, 124 - k * 28), fill=(150 + k * 12,) * 3 + (255,),
                    outline=(80, 80, 86, 255), width=3)


def sundial(d):
    d.ellipse((6, 56, 122, 116), fill=(200, 190, 170, 255), outline=(110, 100, 90, 255), width=3)
    for k in range(12):
        a = math.pi + k * math.pi / 11
        d.line((64, 86, 64 + 52 * math.cos(a), 86 + 26 * math.sin(a)), fill=(110, 100, 90, 255),
               width=2)
    d.polygon([(64, 86), (64, 16), (96, 86)], fill=(120, 110, 100, 255))


def vane(d):
    dark = (40, 40, 50, 255)
    d.line((64, 40, 64, 126), fill=dark, width=6)
    d.line((14, 40, 114, 40), fill=dark, width=6)
    d.polygon([(114, 24), (126, 40), (114, 56)], fill=dark)
    d.polygon([(14, 26), (26, 40), (14, 54), (2, 54), (12, 40), (2, 26)], fill=dark)
    d.line((40, 90, 88, 90), fill=dark, width=4)


def tide_pool(d):
    d.ellipse((4, 40, 124, 120), fill=(120, 110, 96, 255))
    d.ellipse((14, 50, 114, 110), fill=(70, 150, 180, 255))
    d.ellipse((30, 60, 70, 76), fill=(150, 210, 230, 255))


def wallpaper(d):
    d.rectangle((18, 30, 96, 124), fill=(236, 214, 170, 255), outline=(150, 110, 70, 255), width=3)
    for x in range(26, 96, 18):
        d.line((x, 34, x, 120), fill=(200, 120, 120, 255), width=5)
    d.rounded_rectangle((10, 6, 122, 36), 14, fill=(220, 190, 140, 255),
                        outline=(150, 110, 70, 255), width=3)
    d.ellipse((102, 8, 122, 34), fill=(180, 140, 100, 255))


def trowel(d):
    d.rounded_rectangle((54, 70, 74, 126), 8, fill=(150, 100, 60, 255), outline=OUTLINE, width=3)
    d.rectangle((60, 58, 68, 74), fill=(120, 120, 126, 255))
    d.polygon([(64, 2), (100, 40), (90, 62), (38, 62), (28, 40)], fill=(240, 196, 60, 255),
              outline=(160, 120, 20, 255))
    d.line((64, 10, 64, 56), fill=(200, 150, 30, 255), width=3)


def rug(d):
    d.rectangle((10, 30, 118, 98), fill=(170, 40, 50, 255), outline=(110, 20, 30, 255), width=4)
    d.rectangle((24, 42, 104, 86), outline=(240, 200, 120, 255), width=4)
    d.polygon([(64, 48), (92, 64), (64, 80), (36, 64)], fill=(240, 200, 120, 255))
    for x in range(12, 118, 8):
        d.line((x, 98, x, 108), fill=(240, 220, 180, 255), width=2)
        d.line((x, 20, x, 30), fill=(240, 220, 180, 255), width=2)


def shelves(d):
    wood, dark = (170, 120, 70, 255), (100, 66, 36, 255)
    d.rectangle((8, 6, 120, 124), fill=(120, 80, 46, 255), outline=dark, width=3)
    for y in (44, 84, 120):
        d.rectangle((8, y - 6, 120, y), fill=wood, outline=dark)


def star_frame(d):
    d.rectangle((6, 10, 122, 118), fill=(170, 120, 50, 255), outline=(100, 66, 20, 255), width=3)
    d.rectangle((18, 22, 110, 106), fill=(30, 34, 80, 255))
    for x, y in ((34, 40), (60, 52), (84, 36), (96, 70), (48, 84), (74, 92)):
        d.ellipse((x - 3, y - 3, x + 3, y + 3), fill=(250, 240, 180, 255))
    d.line([(34, 40), (60, 52), (84, 36)], fill=(150, 160, 220, 255), width=1)
    d.line([(60, 52), (96, 70), (74, 92), (48, 84)], fill=(150, 160, 220, 255), width=1)


def fog(d):
    for x, y, r in ((30, 50, 26), (64, 40, 30), (98, 54, 26), (46, 78, 28), (86, 82, 28)):
        d.ellipse((x - r, y - r, x + r, y + r), fill=(236, 240, 244, 190))


def ledger(d):
    # a fancy ledger: a thick book bound in black leather, gold corners and spine bands, a gilt
    # label on its cover and the pages' edge below
    black, dark = (48, 46, 52, 255), (20, 18, 24, 255)
    gold, gold_dark = (226, 180, 60, 255), (150, 110, 30, 255)
    d.rectangle((24, 110, 110, 120), fill=(240, 232, 210, 255), outline=dark, width=3)
    d.rounded_rectangle((16, 6, 112, 114), 8, fill=black, outline=dark, width=4)
    d.rectangle((16, 8, 36, 112), fill=dark)
    for y in (22, 94):
        d.rectangle((18, y, 34, y + 8), fill=gold, outline=gold_dark, width=1)
    for corner in (((112, 6), (88, 6), (112, 30)), ((112, 114), (88, 114), (112, 90))):
        d.polygon(list(corner), fill=gold, outline=gold_dark)
    d.rectangle((50, 36, 96, 64), fill=(244, 236, 214, 255), outline=gold, width=4)
    for y in (46, 54):
        d.line((58, y, 88, y), fill=(120, 100, 80, 255), width=3)


def seal(d):
    d.ellipse((14, 14, 114, 114), fill=(190, 30, 40, 255), outline=(120, 10, 20, 255), width=6)
    d.ellipse((44, 44, 84, 84), outline=(240, 120, 120, 255), width=6)


def orrery(d):
    # the sun on a stand, planets on brass arms around it, one ringed
    brass, dark = (200, 160, 70, 255), (110, 80, 30, 255)
    d.polygon([(46, 124), (82, 124), (70, 98), (58, 98)], fill=dark)
    d.line((64, 100, 64, 70), fill=dark, width=6)
    d.ellipse((14, 48, 114, 92), outline=brass, width=3)
    d.ellipse((32, 58, 96, 82), outline=brass, width=3)
    d.ellipse((50, 50, 78, 78), fill=(250, 190, 40, 255), outline=(200, 120, 20, 255), width=3)
    for x, y, r, colour in ((14, 70, 8, (90, 140, 220, 255)), (96, 64, 6, (200, 90, 60, 255)),
                            (104, 86, 10, (220, 190, 120, 255))):
        d.line((64, 64, x, y), fill=brass, width=2)
        d.ellipse((x - r, y - r, x + r, y + r), fill=colour, outline=dark, width=2)
    d.ellipse((88, 82, 120, 90), outline=(150, 120, 70, 255), width=2)   # the ringed one


def astrolabe(d):
    # a brass disc hung from a ring, with its star net and the turning rule across it
    brass, dark = (206, 166, 76, 255), (110, 80, 30, 255)
    d.ellipse((52, 2, 76, 26), outline=dark, width=5)
    d.rectangle((58, 20, 70, 32), fill=dark)
    d.ellipse((10, 26, 118, 134 - 8), fill=brass, outline=dark, width=5)
    d.ellipse((26, 42, 102, 110), outline=dark, width=2)
    d.ellipse((40, 54, 88, 98), outline=dark, width=2)
    for k in range(24):
        a = k * math.pi / 12
        d.line((64 + 46 * math.cos(a), 76 + 46 * math.sin(a), 64 + 52 * math.cos(a), 76 + 52 * math.sin(a)),
               fill=dark, width=2)
    d.line((22, 112, 106, 40), fill=dark, width=6)
    d.ellipse((58, 70, 70, 82), fill=dark)


def lamp_glass(d):
    # the lantern's glass chimney: a tall narrow neck over a round belly, a brass collar below
    glass, rim = (200, 230, 246, 210), (90, 130, 160, 255)
    d.rectangle((52, 4, 76, 56), fill=glass, outline=rim, width=3)
    d.ellipse((26, 40, 102, 106), fill=glass, outline=rim, width=3)
    d.rectangle((55, 38, 73, 50), fill=glass)
    d.rectangle((38, 98, 90, 112), fill=glass)
    d.line((38, 98, 38, 112), fill=rim, width=3)
    d.line((90, 98, 90, 112), fill=rim, width=3)
    d.rounded_rectangle((30, 110, 98, 126), 4, fill=(200, 160, 70, 255), outline=(110, 80, 30, 255), width=3)
    d.line((44, 56, 38, 86), fill=(255, 255, 255, 235), width=6)       # its shine
    d.line((58, 10, 58, 40), fill=(255, 255, 255, 235), width=3)


def drawer(d):
    # a chest of drawers, its top drawer pulled out and open
    wood, dark, inside = (170, 116, 66, 255), (90, 56, 30, 255), (80, 50, 26, 255)
    d.rectangle((14, 44, 114, 126), fill=(140, 92, 52, 255), outline=dark, width=4)
    d.rectangle((22, 92, 106, 118), fill=wood, outline=dark, width=3)
    d.ellipse((58, 99, 70, 111), fill=(220, 190, 110, 255), outline=dark, width=2)
    d.polygon([(8, 22), (120, 22), (126, 52), (2, 52)], fill=inside, outline=dark)
    d.rectangle((2, 52, 126, 84), fill=wood, outline=dark, width=4)
    d.ellipse((54, 58, 74, 78), fill=(220, 190, 110, 255), outline=dark, width=3)


def quill_box(d):
    # an open writing box: the front of the box (the quills are laid over it)
    wood, dark = (140, 92, 52, 255), (80, 50, 26, 255)
    d.polygon([(6, 70), (122, 70), (112, 124), (16, 124)], fill=wood, outline=dark)
    d.line((10, 84, 118, 84), fill=dark, width=3)


def ink_pot(d):
    # a round pot of black ink with its open neck and a shine
    d.ellipse((20, 60, 108, 124), fill=(36, 36, 56, 255), outline=(16, 16, 26, 255), width=4)
    d.rectangle((44, 38, 84, 70), fill=(50, 50, 70, 255), outline=(16, 16, 26, 255), width=3)
    d.ellipse((44, 30, 84, 46), fill=(10, 10, 20, 255), outline=(16, 16, 26, 255), width=3)
    d.line((38, 80, 36, 104), fill=(150, 150, 200, 255), width=5)


def meteor(d):
    # a scorched stone falling, its fire streaming out behind it
    for k, colour in enumerate(((250, 220, 90, 120), (250, 150, 40, 180), (230, 70, 30, 230))):
        spread = 22 - 7 * k
        d.polygon([(4 + 8 * k, 4 + 8 * k), (88 - spread, 62 - spread), (90, 90), (62 - spread, 88 - spread)],
                  fill=colour)
    d.ellipse((58, 58, 122, 122), fill=(96, 80, 74, 255), outline=(50, 40, 36, 255), width=4)
    for x, y in ((76, 80), (98, 96), (84, 106)):
        d.ellipse((x - 5, y - 5, x + 5, y + 5), fill=(60, 50, 46, 255))
    d.arc((58, 58, 122, 122), 190, 270, fill=(250, 140, 40, 255), width=6)


def planks(d):
    for k in range(4):
        d.rectangle((2, 8 + k * 30, 126, 34 + k * 30), fill=(150 + 8 * k, 104, 60, 255),
                    outline=(90, 60, 30, 255), width=3)


# ---- What each object is -------------------------------------------------------------------
#
# A recipe is a list of layers drawn in order; a badge is a small glyph in a lower corner that
# says what the main glyph alone does not (the tide of an atlas, the herbs of a primer).

TINTS = {
    "red": (214, 50, 50), "blue": (50, 100, 220), "green": (60, 170, 80), "black": (64, 60, 66),
    "yellow": (250, 206, 40), "white": (250, 248, 240), "purple": (150, 80, 200),
    "orange": (246, 130, 30), "silver": (200, 206, 220), "brass": (214, 170, 70),
    "wood": (160, 104, 60), "tin": (160, 172, 176), "gold": (246, 190, 30),
    "crimson": (186, 20, 56), "jade": (60, 180, 130), "pearl": (246, 238, 228),
}


def badge(text, x=0.78, y=0.78, scale=0.45, **kw):
    return E(text, scale, x, y, **kw)


def main(text, scale=0.92, tint=None, **kw):
    return E(text, scale, 0.45 if kw.pop("left", False) else 0.5, 0.5, tint=tint, **kw)


T = TINTS

# The shops' goods, by item id.
ITEMS = {
    # Inkwell & Quire: books, pens and paper in red, blue, green and black
    "pocket_almanac": [main("\U0001F4D5", 0.8)],
    "tide_atlas": [main("\U0001F4D8"), badge("\U0001F30A")],
    "herbal_primer": [main("\U0001F4D7"), badge("\U0001F33F")],
    "bound_ledger": [D(ledger, 0.92)],
    "crimson_quill": [main("\U0001FAB6", tint=T["red"], amount=0.7)],
    "cobalt_fountain_pen": [main("\U0001F58A")],
    # a pocket pen: a ballpoint with its clip
    "jade_pencil": [main("\U0001F58A", tint=T["green"], amount=0.8)],
    "ebony_dip_pen": [main("\u2712")],
    "sealed_letter": [main("\u2709"), D(seal, 0.36, 0.5, 0.55)],
    "sky_notepad": [main("\U0001F5D2", tint=(120, 180, 250), amount=0.55)],
    "leaf_stationery": [main("\U0001F4C4", tint=(150, 220, 140), amount=0.5), badge("\U0001F343")],
    "charcoal_sketchpad": [main("\U0001F5D2", tint=T["black"], amount=0.75),
                           badge("\u270F", 0.75, 0.7, 0.5, angle=30)],
    # Fernhollow Greenhouse: plants, seeds and garden tools in yellow, white, purple, orange
    "sunflower_sprout": [main("\U0001F33B")],
    "white_orchid": [main("\U0001F338", tint=T["white"], amount=0.8)],
    "lavender_bush": [main("\U0001FABB")],
    "marigold_pot": [E("\U0001FAB4", 0.9, 0.5, 0.58), E("\U0001F33C", 0.55, 0.5, 0.3,
                                                        tint=T["orange"], amount=0.8)],
    "sunseed_packet": [D(packet(T["yellow"] + (255,)), 0.9), E("\U0001F33B", 0.45, 0.5, 0.6)],
    "moonflower_seeds": [D(packet((236, 236, 246, 255)), 0.9), E("\U0001F319", 0.45, 0.5, 0.6)],
    "violet_bulbs": [main("\U0001F9C4", tint=T["purple"], amount=0.8)],
    "pumpkin_seeds": [D(packet(T["orange"] + (255,)), 0.9), E("\U0001F383", 0.45, 0.5, 0.6)],
    "golden_trowel": [D(trowel, 0.9, angle=-35)],
    "linen_gloves": [main("\U0001F9E4", tint=T["white"], amount=0.8)],
    "violet_shears": [main("\u2702", tint=T["purple"], amount=0.6)],
    "copper_watering_can": [D(watering_can, 0.9)],
    # Cogwheel Corner: clocks, toys and gadgets in silver, brass, wood and tin
    "silver_pocket_watch": [main("\u23F1", tint=T["silver"], amount=0.5)],
    "brass_mantel_clock": [main("\U0001F570", tint=T["brass"], amount=0.5)],
    "cuckoo_clock": [D(cuckoo_house, 0.9), E("\U0001F426", 0.32, 0.5, 0.2)],
    "tin_alarm_clock": [main("\u23F0", tint=T["tin"], amount=0.75)],
    "silver_spinning_top": [D(spinning_top, 0.85)],
    "brass_music_box": [main("\U0001F4E6", tint=T["brass"], amount=0.6),
                        badge("\U0001F3B5", 0.7, 0.25, 0.5)],
    "wooden_train": [main("\U0001F682", tint=T["wood"], amount=0.6)],
    "tin_robot": [main("\U0001F916")],
    "silver_compass": [main("\U0001F9ED", tint=T["silver"], amount=0.6)],
    "brass_barometer": [main("\U0001F321", tint=T["brass"], amount=0.5)],
    "wooden_abacus": [main("\U0001F9EE")],
    "clockwork_lantern": [main("\U0001F3EE", tint=T["tin"], amount=0.75),
                          badge("\u2699", tint=T["brass"], amount=0.6)],
    # Nightjar Bazaar: jewels, masks and curios in gold, crimson, jade and pearl
    "gold_ring": [main("\U0001F48D", tint=T["gold"], amount=0.6)],
    "crimson_brooch": [main("\U0001F3F5", tint=T["crimson"], amount=0.75)],
    "jade_bracelet": [main("\U0001F4FF", tint=T["jade"], amount=0.8)],
    "pearl_necklace": [main("\U0001F4FF", tint=T["pearl"], amount=0.85)],
    "gold_festival_mask": [main("\U0001F3AD", tint=T["gold"], amount=0.75)],
    "crimson_dragon_mask": [main("\U0001F479")],
    "jade_spirit_mask": [main("\U0001F47A", tint=T["jade"], amount=0.7)],
    "pearl_masquerade_mask": [main("\U0001F3AD", tint=T["pearl"], amount=0.75)],
    "gold_scarab": [main("\U0001FAB2", tint=T["gold"], amount=0.7)],
    "crimson_lantern": [main("\U0001F3EE", tint=T["crimson"], amount=0.4)],
    "jade_frog": [main("\U0001F438")],
    "pearl_shell_box": [main("\U0001F41A")],
}

# The upgrades and rewards, by bonus kind.
BONUSES = {
    "same_customers_served": [main("\U0001F465")],
    "several_assistants_served_customer": [main("\U0001F91D")],
    "coffee_device": [main("\u2615")],
    "journal_table": [main("\U0001F4F0")],
    "assistant_items_capacity": [main("\U0001F9FA")],
    "number_of_assistants": [main("\U0001F9D1\u200D\U0001F4BC")],
    "wallpaper": [D(wallpaper), badge("\U0001F58C", 0.8, 0.75, 0.5)],
    "adrenalin_device": [main("\U0001F964"), badge("\u26A1")],
    "makeup_set": [main("\U0001F484")],
    "advertising_courses": [main("\U0001F4E3")],
    "shop_items_quantity": [D(shelves), E("\U0001F4E6", 0.28, 0.3, 0.15), E("\U0001F4DA", 0.28, 0.7, 0.15),
                            E("\U0001F9F8", 0.28, 0.5, 0.47)],
    "carpet": [D(rug)],
}

# The expeditions' things, by item id: scene objects, decoys and scene parts, toolbar items and
# the active items sold for them.
THINGS = {
    # the lighthouse
    "rope_coil": [main("\U0001FAA2", tint=(196, 160, 100), amount=0.8)],
    "ship_bell": [main("\U0001F514", tint=T["brass"], amount=0.4)],
    "sea_chart": [D(sea_chart), badge("\u26F5", 0.52, 0.5, 0.3), badge("\U0001F9ED", 0.74, 0.72, 0.42)],
    "starfish": [D(starfish)],
    "gull_feather": [main("\U0001FAB6", tint=(236, 236, 240), amount=0.75)],
    "lantern_base": [main("\U0001F3EE", tint=(90, 90, 100), amount=0.8)],
    "lantern_glass": [D(lamp_glass)],
    "locked_chest": [main("\U0001F4E6", tint=(150, 96, 50), amount=0.6), badge("\U0001F512", 0.5, 0.62)],
    "captain_log": [main("\U0001F4D6"), badge("\u2693", 0.72, 0.72, 0.5)],
    "brass_tube": [D(brass_tube)],
    "cracked_lens": [D(lens(True))],
    "fog_window": [main("\U0001FA9F"), D(fog, 0.9)],
    "distant_ship": [main("\u26F5")],
    "treasure_map": [main("\U0001F4DC"), E("\u274C", 0.4, 0.55, 0.55)],
    "old_anchor": [main("\u2693", tint=(96, 110, 130), amount=0.6)],
    "tide_pool": [D(tide_pool), E("\U0001F41A", 0.3, 0.35, 0.62), E("\U0001F980", 0.3, 0.68, 0.6)],
    "keeper_hat": [main("\U0001F9E2", tint=(40, 50, 110), amount=0.7)],
    "message_bottle": [D(message_bottle, angle=20)],
    "secret_note": [D(folded_note), badge("\U0001F92B", 0.7, 0.72, 0.5)],
    "stone_stair": [D(stone_stair)],
    "weather_vane": [D(vane), E("\U0001F413", 0.42, 0.5, 0.14, tint=(40, 40, 50), amount=0.8)],
    "spyglass": [main("\U0001F52D")],
    "oil_can": [main("\U0001F6E2"), badge("\U0001F4A7", 0.74, 0.28, 0.5)],
    "brass_key": [main("\U0001F5DD", tint=T["brass"], amount=0.7)],
    "fishing_net": [D(fishing_net)],
    # lighthouse decoys and scene parts
    "sea_shell": [main("\U0001F41A")],
    "red_crab": [main("\U0001F980")],
    "tin_bucket": [main("\U0001FAA3", tint=T["tin"], amount=0.6)],
    "life_ring": [main("\U0001F6DF")],
    "silver_fish": [main("\U0001F41F", tint=T["silver"], amount=0.5)],
    "shore_rock": [main("\U0001FAA8")],
    "beach_grass": [D(beach_grass)],
    "pier_planks": [D(planks)],
    "oil_drum": [main("\U0001F6E2", tint=(150, 100, 60), amount=0.7)],
    # the observatory
    "orrery": [D(orrery)],
    "moon_globe": [main("\U0001F315")],
    "owl_figurine": [main("\U0001F989")],
    "telescope_base": [main("\U0001F52D")],
    "comet_view": [main("\u2604")],
    "star_chart_frame": [D(star_frame)],
    "constellation_note": [D(constellation_sheet)],
    "brass_gear": [main("\u2699", tint=T["brass"], amount=0.75)],
    "copper_spring": [D(spring)],
    "clockwork_door": [main("\U0001F6AA"), badge("\u2699", 0.62, 0.5, 0.5, tint=T["brass"], amount=0.7)],
    "hidden_drawer": [D(drawer)],
    "meteor_stone": [D(meteor)],
    # quills in their box, one more standing in a pot of ink beside it
    "quill_box": [E("\U0001FAB6", 0.7, 0.36, 0.34, angle=18, tint=(244, 244, 248), amount=0.6),
                  E("\U0001FAB6", 0.7, 0.58, 0.30, angle=-14, tint=(250, 236, 200), amount=0.5),
                  D(quill_box), E("\U0001FAB6", 0.62, 0.96, 0.42, angle=-30, tint=(244, 244, 248), amount=0.6),
                  D(ink_pot, 0.42, 0.86, 0.74)],
    "sundial": [D(sundial)],
    "astrolabe": [D(astrolabe)],
    "night_lamp": [main("\U0001FA94")],
    "sleeping_cat": [main("\U0001F408"), badge("\U0001F4A4", 0.8, 0.15, 0.45)],
    "gear_train": [E("\u2699", 0.7, 0.35, 0.4, tint=T["brass"], amount=0.75),
                   E("\u2699", 0.55, 0.7, 0.68, angle=20, tint=(200, 110, 60), amount=0.75)],
    "star_atlas": [main("\U0001F4D4", tint=(40, 60, 140), amount=0.6), badge("\u2B50")],
    "lens_cloth": [D(cloth), badge("\U0001F453", 0.5, 0.5, 0.6)],
    "tin_whistle": [main("\U0001FA88", tint=T["tin"], amount=0.7, angle=35)],
    # observatory decoys and scene parts
    "hourglass": [main("\u231B")],
    "candle": [main("\U0001F56F")],
    "book_pile": [main("\U0001F4DA")],
    "globe": [main("\U0001F30D")],
    "test_tube": [main("\U0001F9EA")],
    "desk_lamp": [main("\U0001FA94", tint=(120, 120, 130), amount=0.5)],
    "wooden_chair": [main("\U0001FA91")],
    "potted_fern": [main("\U0001FAB4")],
}


# Names where an id does not read as one.
NAMES = {
    "same_customers_served": "Regular customers",
    "several_assistants_served_customer": "Teamwork",
    "coffee_device": "Coffee machine", "journal_table": "Magazine table",
    "assistant_items_capacity": "Bigger baskets", "number_of_assistants": "Another assistant",
    "wallpaper": "Wallpaper", "adrenalin_device": "Energy drink", "makeup_set": "Make-up set",
    "advertising_courses": "Advertising", "shop_items_quantity": "More shelves",
    "carpet": "Carpet", "captain_log": "Captain's log",
}


def name_of(name):
    return NAMES.get(name, name.replace("_", " ").capitalize())


# ---- Finished pictures ---------------------------------------------------------------------

ITEM_SIDE = 48            # a shop's goods (within "game/@item_image_lx")
PLATE_SIDE = 56           # a toolbar or active item on its round plate
ICON_SIDE = 44            # a bought active item's icon (the screen's slots are 56 apart)
BONUS_SIDE = 64


def recipe(name):
    for table in (ITEMS, THINGS, BONUSES):
        if name in table:
            return table[name]
    raise KeyError("pictures: no recipe for %s" % name)


def drawn(name):
    key = "drawn:" + name
    if key not in _cache:
        _cache[key] = composed(recipe(name))
    return _cache[key]


def item_picture(item_id):
    """A shop's goods: the object fitted into the item square, on nothing."""
    return canvas_of(centred(fitted(drawn(item_id), ITEM_SIDE - 2, ITEM_SIDE - 2),
                             ITEM_SIDE, ITEM_SIDE))


def plate(side, face):
    Image, ImageDraw, _ = pil()
    big = Image.new("RGBA", (side * 4, side * 4))
    d = ImageDraw.Draw(big)
    d.ellipse((2, 2, side * 4 - 3, side * 4 - 3), fill=(70, 46, 28, 255))
    d.ellipse((10, 10, side * 4 - 11, side * 4 - 11), fill=face)
    return big.resize((side, side), Image.LANCZOS)


def plated(name, side, face):
    out = plate(side, face)
    thing = fitted(drawn(name), int(side * 0.72), int(side * 0.72))
    out.alpha_composite(thing, ((side - thing.width) // 2, (side - thing.height) // 2))
    return out


def toolbar_picture(name):
    """A toolbar item: the object on a light round plate."""
    return canvas_of(plated(name, PLATE_SIDE, (255, 250, 240, 255)))


def active_item_picture(name):
    """An active item in the active items screen's list: the object on a cream plate."""
    return canvas_of(plated(name, PLATE_SIDE, (250, 238, 214, 255)))


def active_item_icon(name):
    return canvas_of(plated(name, ICON_SIDE, (250, 238, 214, 255)))


def scene_picture(name, size, angle=0.0):
    """A scene object at its size (its longer side) and turned by angle degrees, cut to what
    it covers, with a one-pixel clear border."""
    key = "scene:%s:%s:%s" % (name, size, angle)
    if key not in _cache:
        _cache[key] = _scene_picture(name, size, angle)
    return _cache[key]


def _scene_picture(name, size, angle):
    Image = pil()[0]
    im = drawn(name)
    if angle:
        im = im.rotate(angle, resample=Image.BICUBIC, expand=True)
        im = im.crop(im.getbbox())
    im = fitted(im, size, size)
    return canvas_of(centred(im, im.width + 2, im.height + 2))


def on_square(square, kind):
    """A device as the level draws it in the hall: its square with the upgrade's object."""
    side = min(square.width, square.height)
    thing = fitted(drawn(kind), int(side * 0.8), int(side * 0.8))
    square.alpha_composite(thing, ((square.width - thing.width) // 2,
                                   (square.height - thing.height) // 2))
    return square


def locked_picture(side, tone):
    """An upgrade the player's respect does not reach yet: a grey token with a padlock."""
    Image, ImageDraw, _ = pil()
    big = Image.new("RGBA", (side * 4, side * 4))
    d = ImageDraw.Draw(big)
    s = side * 4
    d.rounded_rectangle((4, 4, s - 8, s - 10), s // 4, fill=tone + (255,), outline=(70, 46, 28, 255),
                        width=8)
    out = big.resize((side, side), Image.LANCZOS)
    lock = fitted(glyph("\U0001F512"), int(side * 0.5), int(side * 0.5))
    out.alpha_composite(lock, ((side - lock.width) // 2, (side - lock.height) // 2))
    return canvas_of(out)


# What a shop shows in its two windows on the campaign map: its own goods.
SHOP_WINDOWS = {
    "shop-0": ("\U0001F4DA", "\U0001F58B"), "shop-1": ("\U0001FAB4", "\U0001F33B"),
    "shop-2": ("\U0001F570", "\U0001F9F8"), "shop-3": ("\U0001F48D", "\U0001F3AD"),
}


def shop_windows(canvas, shop_id, windows):
    """A shop's front with its goods in its windows (rectangles x, y, w, h)."""
    out = image_of(canvas)
    for text, (x, y, w, h) in zip(SHOP_WINDOWS[shop_id], windows):
        thing = fitted(glyph(text), w - 4, h - 2)
        out.alpha_composite(thing, (x + (w - thing.width) // 2, y + (h - thing.height) // 2))
    return canvas_of(out)


def tower_sign(canvas, kind):
    """An expedition's building on the map: the lighthouse's beam, the observatory's telescope
    and stars."""
    out = image_of(canvas)
    if kind == "lighthouse":
        Image, ImageDraw, _ = pil()
        beam = Image.new("RGBA", out.size)
        ImageDraw.Draw(beam).polygon([(40, 17), (0, 0), (0, 30)], fill=(255, 240, 160, 150))
        ImageDraw.Draw(beam).polygon([(40, 17), (80, 0), (80, 30)], fill=(255, 240, 160, 150))
        out = Image.alpha_composite(beam, out)
    else:
        scope = fitted(glyph("\U0001F52D"), 34, 34)
        out.alpha_composite(scope, (40, 2))
        star = fitted(glyph("\u2B50"), 14, 14)
        out.alpha_composite(star, (6, 2))
    return canvas_of(out)


def scene_size(exp_id, name):
    """The width and height of a scene object's picture."""
    size, angle = SCENE_LOOKS[exp_id][name]
    picture = scene_picture(name, size, angle)
    return picture.width, picture.height


def bonus_picture(kind, level, side, tone):
    """An upgrade: the object on the house's rounded token in the kind's tone, one pip per
    level under it."""
    Image, ImageDraw, _ = pil()
    big = Image.new("RGBA", (side * 4, side * 4))
    d = ImageDraw.Draw(big)
    s = side * 4
    d.rounded_rectangle((8, 12, s - 4, s - 2), s // 4, fill=(60, 36, 20, 70))
    d.rounded_rectangle((4, 4, s - 8, s - 10), s // 4, fill=tone + (255,), outline=(70, 46, 28, 255),
                        width=8)
    d.rounded_rectangle((20, 20, s - 24, s - 26), s // 5, fill=(255, 250, 240, 215))
    for k in range(level + 1):
        x = s // 2 - (level + 1) * 16 + k * 32
        d.ellipse((x, s - 58, x + 24, s - 34), fill=(196, 112, 34, 255), outline=(70, 46, 28, 255),
                  width=4)
    out = big.resize((side, side), Image.LANCZOS)
    thing = fitted(drawn(kind), int(side * 0.62), int(side * 0.56))
    out.alpha_composite(thing, ((side - thing.width) // 2, int(side * 0.42) - thing.height // 2))
    return canvas_of(out)


# ---- The bought upgrades as they stand in the hall -----------------------------------------
#
# Each is drawn four times as large and shrunk. A higher upgrade is the same thing, larger and
# finer: the device a customer sees grows with the shop.

# The papers of the back wall, one per upgrade: the paper, its pattern and the border along the
# ceiling and above the skirting.
WALLPAPERS = [
    ((238, 224, 194), (206, 150, 140), (150, 104, 80)),    # cream with rose stripes
    ((196, 214, 180), (150, 172, 130), (92, 112, 76)),     # sage with a trellis of leaves
    ((150, 54, 60), (224, 180, 96), (96, 30, 36)),         # deep red with gold flowers
]


def hall_wallpaper(upgrade, width, height, holes=()):
    """The hall's back wall papered from the ceiling down to the skirting: width x height, clear
    in the rectangles `holes` (x, y, w, h: the wall shelves, which stand out of the wall)."""
    Image, ImageDraw, _ = pil()
    paper, pattern, border = WALLPAPERS[min(upgrade, len(WALLPAPERS) - 1)]
    k = 2
    big = Image.new("RGBA", (width * k, height * k), paper + (255,))
    d = ImageDraw.Draw(big)
    if upgrade == 0:
        for x in range(0, width * k, 48 * k // 2):
            d.rectangle((x, 0, x + 6 * k, height * k), fill=pattern + (255,))
            d.rectangle((x + 10 * k, 0, x + 11 * k, height * k), fill=pattern + (255,))
    elif upgrade == 1:
        step = 28 * k
        for x in range(-height * k, width * k + height * k, step):
            d.line((x, 0, x + height * k, height * k), fill=pattern + (255,), width=2 * k)
            d.line((x, height * k, x + height * k, 0), fill=pattern + (255,), width=2 * k)
        for y in range(step // 2, height * k, step):
            for x in range(0, width * k + step, step):
                d.ellipse((x - 4 * k, y - 3 * k, x + 4 * k, y + 3 * k), fill=border + (255,))
    else:
        step = 36 * k
        for row, y in enumerate(range(step // 2, height * k, step)):
            for x in range((row % 2) * step // 2, width * k + step, step):
                for a in range(4):
                    ang = a * math.pi / 2
                    cx, cy = x + 6 * k * math.cos(ang), y + 6 * k * math.sin(ang)
                    d.ellipse((cx - 4 * k, cy - 4 * k, cx + 4 * k, cy + 4 * k), fill=pattern + (255,))
                d.ellipse((x - 3 * k, y - 3 * k, x + 3 * k, y + 3 * k), fill=border + (255,))
    # the borders: a frieze along the ceiling and a rail above the skirting
    d.rectangle((0, 0, width * k, 7 * k), fill=border + (255,))
    d.rectangle((0, 8 * k, width * k, 9 * k), fill=pattern + (255,))
    d.rectangle((0, (height - 9) * k, width * k, (height - 8) * k), fill=pattern + (255,))
    d.rectangle((0, (height - 7) * k, width * k, height * k), fill=border + (255,))
    out = big.resize((width, height), Image.LANCZOS)
    clear = Image.new("RGBA", (width, height))
    for x, y, w, h in holes:
        out.paste(clear.crop((0, 0, w, h)), (x, y))
    return canvas_of(out)


def coffee_machine(upgrade):
    """The coffee machine on its cabinet: a cup under the spout, steam over it, a gauge; the
    higher upgrade a wider copper machine with two spouts."""
    Image, ImageDraw, _ = pil()
    k = 4
    w, h = (48, 64) if upgrade == 0 else (58, 70)
    big = Image.new("RGBA", (w * k, h * k))
    d = ImageDraw.Draw(big)
    wood, wood_dark = (150, 100, 60, 255), (90, 56, 30, 255)
    body, body_dark = ((190, 196, 206, 255), (96, 102, 114, 255)) if upgrade == 0 else \
        ((206, 128, 74, 255), (120, 66, 36, 255))
    W, H = w * k, h * k
    cab = int(H * 0.58)   # the cabinet's top
    d.rounded_rectangle((2 * k, cab, W - 2 * k, H - 2), 3 * k, fill=wood, outline=wood_dark, width=k)
    d.line((W // 2, cab + 4 * k, W // 2, H - 4 * k), fill=wood_dark, width=k)
    for x in (W // 2 - 5 * k, W // 2 + 3 * k):
        d.rectangle((x, cab + 10 * k, x + 2 * k, cab + 14 * k), fill=(230, 200, 120, 255))
    # the machine on it
    top = 8 * k
    d.rounded_rectangle((6 * k, top, W - 6 * k, cab), 4 * k, fill=body, outline=body_dark, width=k)
    d.rectangle((6 * k, top + 10 * k, W - 6 * k, top + 12 * k), fill=body_dark)
    gauge = (W // 2, top + 6 * k)
    d.ellipse((gauge[0] - 4 * k, gauge[1] - 4 * k, gauge[0] + 4 * k, gauge[1] + 4 * k),
              fill=(250, 246, 236, 255), outline=body_dark, width=k)
    d.line((gauge[0], gauge[1], gauge[0] + 3 * k, gauge[1] - 2 * k), fill=(200, 40, 40, 255), width=k)
    spouts = [W // 2] if upgrade == 0 else [W // 2 - 10 * k, W // 2 + 10 * k]
    tray = cab - 4 * k
    d.rectangle((10 * k, tray, W - 10 * k, cab - k), fill=body_dark)
    for x in spouts:
        d.rectangle((x - 3 * k, top + 13 * k, x + 3 * k, top + 16 * k), fill=(50, 50, 56, 255))
        d.rectangle((x - k, top + 16 * k, x + k, top + 20 * k), fill=(50, 50, 56, 255))
        # a cup of coffee under it, and its steam
        d.rounded_rectangle((x - 5 * k, tray - 8 * k, x + 5 * k, tray), 2 * k, fill=(252, 250, 244, 255),
                            outline=(120, 110, 100, 255), width=k)
        d.ellipse((x - 4 * k, tray - 8 * k, x + 4 * k, tray - 6 * k), fill=(110, 64, 30, 255))
    for n, x in enumerate(spouts):
        for s in range(3):
            y = top - s * 3 * k
            d.arc((x - 6 * k + (s % 2) * 4 * k, y - 3 * k, x + (s % 2) * 4 * k, y + 3 * k), 200, 340,
                  fill=(255, 255, 255, 200), width=k)
    # cups kept warm on top
    for x in ((W // 2 - 9 * k, W // 2 + 3 * k) if upgrade == 0 else (W // 2 - 16 * k, W // 2 - 3 * k,
                                                                     W // 2 + 10 * k)):
        d.rounded_rectangle((x, top - 5 * k, x + 6 * k, top), k, fill=(250, 246, 236, 255),
                            outline=(140, 130, 120, 255), width=k // 2 or 1)
    return canvas_of(big.resize((w, h), Image.LANCZOS))


def drinks_cooler(upgrade):
    """The cooler of energy drinks: a glass door over shelves of cans, a lightning sign on top;
    the higher upgrade a taller cooler with a row more."""
    Image, ImageDraw, _ = pil()
    k = 4
    w, h = (40, 60) if upgrade == 0 else (44, 72)
    big = Image.new("RGBA", (w * k, h * k))
    d = ImageDraw.Draw(big)
    W, H = w * k, h * k
    frame, dark = (200, 50, 50, 255), (110, 24, 24, 255)
    d.rounded_rectangle((2 * k, 10 * k, W - 2 * k, H - 2), 3 * k, fill=frame, outline=dark, width=k)
    d.rectangle((6 * k, 14 * k, W - 6 * k, H - 8 * k), fill=(200, 230, 240, 255), outline=dark, width=k)
    rows = 3 if upgrade == 0 else 4
    inner = (H - 8 * k) - (14 * k)
    colours = [(60, 160, 220, 255), (250, 200, 40, 255), (120, 200, 80, 255), (240, 120, 40, 255)]
    for r in range(rows):
        y1 = 14 * k + (r + 1) * inner // rows
        d.line((6 * k, y1 - k, W - 6 * k, y1 - k), fill=(150, 170, 180, 255), width=k)
        for n, x in enumerate(range(8 * k, W - 10 * k, 6 * k)):
            d.rounded_rectangle((x, y1 - 9 * k, x + 4 * k, y1 - 2 * k), k,
                                fill=colours[(r + n) % len(colours)])
    d.rectangle((W - 9 * k, 24 * k, W - 7 * k, 36 * k), fill=(230, 230, 236, 255))   # the handle
    # the sign: a yellow bolt on the cooler's crown
    d.rounded_rectangle((4 * k, 0, W - 4 * k, 11 * k), 3 * k, fill=dark)
    cx = W // 2
    d.polygon([(cx + 2 * k, k), (cx - 4 * k, 6 * k), (cx, 6 * k), (cx - 2 * k, 10 * k), (cx + 4 * k, 5 * k),
               (cx, 5 * k)], fill=(250, 220, 60, 255))
    return canvas_of(big.resize((w, h), Image.LANCZOS))


def magazine_table(upgrade):
    """The magazine table by the waiting customers: a low table with magazines fanned on it;
    the higher upgrade a longer table with a second pile and a lamp."""
    Image, ImageDraw, _ = pil()
    k = 4
    w, h = (72, 48) if upgrade == 0 else (76, 54)
    big = Image.new("RGBA", (w * k, h * k))
    d = ImageDraw.Draw(big)
    W, H = w * k, h * k
    wood, dark = (160, 108, 64, 255), (90, 56, 30, 255)
    top = H - 22 * k
    # legs, then the top seen a little from above
    for x in (6 * k, W - 10 * k):
        d.rectangle((x, top + 4 * k, x + 4 * k, H - 2), fill=dark)
    d.rectangle((10 * k, H - 10 * k, W - 10 * k, H - 8 * k), fill=dark)
    d.rounded_rectangle((2 * k, top - 4 * k, W - 2 * k, top + 6 * k), 3 * k, fill=wood, outline=dark, width=k)
    # magazines fanned on it, their covers in bright colours
    covers = [(220, 70, 70, 255), (70, 130, 210, 255), (240, 190, 60, 255), (90, 170, 100, 255)]
    piles = [(W // 2 - 6 * k,)] if upgrade == 0 else [(W // 3,), (2 * W // 3 - 4 * k,)]
    for (cx,) in piles:
        for n, colour in enumerate(covers):
            m = Image.new("RGBA", (19 * k, 13 * k))
            md = ImageDraw.Draw(m)
            md.rectangle((0, 0, 19 * k - 1, 13 * k - 1), fill=colour, outline=dark, width=k // 2 or 1)
            md.rectangle((2 * k, 2 * k, 17 * k, 5 * k), fill=(255, 255, 255, 220))
            m = m.rotate(-24 + n * 16, resample=Image.BICUBIC, expand=True)
            big.alpha_composite(m, (cx - m.width // 2 + (n - 1) * 3 * k, top - m.height // 2 - 4 * k))
    news = fitted(glyph("\U0001F4F0"), 14 * k, 14 * k)
    big.alpha_composite(news, (W - 12 * k - news.width if upgrade else W - 6 * k - news.width,
                               top - news.height + 2 * k))
    if upgrade:
        # a little lamp at the end of the table
        d.rectangle((6 * k, top - 14 * k, 7 * k, top - 4 * k), fill=dark)
        d.polygon([(2 * k, top - 14 * k), (11 * k, top - 14 * k), (9 * k, top - 22 * k), (4 * k, top - 22 * k)],
                  fill=(250, 214, 120, 255), outline=dark)
    return canvas_of(big.resize((w, h), Image.LANCZOS))


def hall_device(kind, upgrade):
    """A device the seller walks to, as the hall and the upgrades screen show it (the level's
    button for it is the picture itself)."""
    return {"coffee_device": coffee_machine, "adrenalin_device": drinks_cooler}[kind](upgrade)


# ---- Picking masks -------------------------------------------------------------------------


def hit_mask(picture):
    """The picking mask of a picture (same size): opaque white where the picture shows its
    shape (alpha of at least 100, the game's own alpha test) and in the holes the shape encloses,
    opaque black around it. The game picks an item where the mask is not black, so a click in
    a ring's middle or between a plant's leaves still takes the item, and one in the free
    corners of its square does not."""
    w, h = picture.width, picture.height
    alpha = picture.pixels[3::4]
    solid = [a >= 100 for a in alpha]
    # Everything outside the shape that the picture's border reaches is around it.
    around = [False] * (w * h)
    todo = [i for i in range(w * h)
            if not solid[i] and (i % w in (0, w - 1) or i // w in (0, h - 1))]
    for i in todo:
        around[i] = True
    while todo:
        i = todo.pop()
        x, y = i % w, i // w
        for n in ((i - 1) if x > 0 else -1, (i + 1) if x < w - 1 else -1,
                  (i - w) if y > 0 else -1, (i + w) if y < h - 1 else -1):
            if n >= 0 and not solid[n] and not around[n]:
                around[n] = True
                todo.append(n)
    mask = Canvas(w, h, (0, 0, 0, 255))
    white = bytes((255, 255, 255, 255))
    for i in range(w * h):
        if not around[i]:
            mask.pixels[i * 4:i * 4 + 4] = white
    return mask


# ---- The expeditions' scenes ---------------------------------------------------------------
#
# Each scene is drawn twice as large and shrunk, so that its edges are smooth. The objects lie
# where the expedition's data places them (content_tables.EXPEDITIONS); here each has its size
# (its longer side in pixels) and its angle, so that the objects of one scene differ in size and
# lie at their own angles. Scene parts (rocks, grass, a drum, a chair) are items the game draws
# over the objects behind them but lets clicks through (their "transparent" flag).

SCENE_LOOKS = {
    "lighthouse": {
        "rope_coil": (54, 12), "ship_bell": (40, -8), "sea_chart": (58, -14), "starfish": (38, 24),
        "gull_feather": (40, -55), "lantern_base": (40, 0), "lantern_glass": (30, 0),
        "locked_chest": (58, 0), "captain_log": (46, -6), "brass_tube": (58, 18),
        "cracked_lens": (32, 0), "fog_window": (62, 0), "distant_ship": (36, 0),
        "treasure_map": (50, 10), "old_anchor": (60, -18),
        "tide_pool": (70, 0), "keeper_hat": (44, -10), "message_bottle": (50, 0),
        "secret_note": (40, 8), "stone_stair": (64, 0), "weather_vane": (56, 0),
        "sea_shell": (34, -20), "red_crab": (38, 6), "tin_bucket": (42, 4), "life_ring": (50, 0),
        "silver_fish": (34, -30), "shore_rock": (62, 0), "beach_grass": (44, 0),
        "oil_drum": (56, 0),
    },
    "observatory": {
        "orrery": (60, -6), "moon_globe": (42, 0), "owl_figurine": (42, 0),
        "telescope_base": (88, 0), "comet_view": (54, 0), "star_chart_frame": (72, 0),
        "constellation_note": (38, 12), "brass_gear": (36, 15), "copper_spring": (40, -20),
        "clockwork_door": (84, 0), "hidden_drawer": (48, 0), "meteor_stone": (38, 0),
        "quill_box": (46, -8),
        "sundial": (56, 0), "astrolabe": (44, 10), "night_lamp": (44, 0), "sleeping_cat": (56, 0),
        "hourglass": (40, 10), "candle": (36, 0), "book_pile": (50, 0), "globe": (44, 0),
        "test_tube": (36, -30), "wooden_chair": (70, 0), "potted_fern": (56, 0),
    },
}

SCENE = (800, 600)


def gradient(d, box, top, bottom):
    x0, y0, x1, y1 = box
    for y in range(y0, y1):
        t = (y - y0) / float(max(y1 - y0 - 1, 1))
        d.line((x0, y, x1, y), fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,))


def lighthouse_scene(d, k):
    """A rocky cove at day: sky and sea, the striped lighthouse on its rock, the keeper's
    cottage with its window and door, a bell post and the wooden pier in front."""
    W, H = SCENE[0] * k, SCENE[1] * k
    gradient(d, (0, 0, W, 280 * k), (150, 196, 226), (226, 236, 238))
    gradient(d, (0, 270 * k, W, 370 * k), (70, 130, 170), (50, 100, 140))
    for n in range(12):
        y = (284 + n * 7) * k
        x = (n * 131) % 760 * k
        d.arc((x, y, x + 40 * k, y + 8 * k), 200, 340, fill=(200, 226, 240, 255), width=2 * k)
    # the far headland
    d.polygon([(520 * k, 275 * k), (640 * k, 240 * k), (800 * k, 250 * k), (800 * k, 280 * k)],
              fill=(120, 140, 130, 255))
    # the lighthouse's rock and tower
    d.polygon([(130 * k, 370 * k), (190 * k, 300 * k), (280 * k, 284 * k), (380 * k, 300 * k),
               (430 * k, 370 * k)], fill=(120, 112, 104, 255))
    d.polygon([(244 * k, 300 * k), (262 * k, 88 * k), (318 * k, 88 * k), (336 * k, 300 * k)],
              fill=(244, 240, 232, 255), outline=(150, 140, 130, 255), width=2 * k)
    for y0 in (120, 190, 256):
        t0, t1 = (y0 - 88) / 212.0, (y0 + 26 - 88) / 212.0
        d.polygon([(int((262 - 18 * t0) * k), y0 * k), (int((318 + 18 * t0) * k), y0 * k),
                   (int((318 + 18 * t1) * k), (y0 + 26) * k), (int((262 - 18 * t1) * k), (y0 + 26) * k)],
                  fill=(200, 60, 50, 255))
    d.rectangle((250 * k, 80 * k, 330 * k, 90 * k), fill=(60, 60, 70, 255))        # the gallery
    d.rectangle((266 * k, 44 * k, 314 * k, 80 * k), fill=(250, 226, 140, 255),
                outline=(60, 60, 70, 255), width=3 * k)                           # the lamp room
    d.polygon([(260 * k, 46 * k), (290 * k, 22 * k), (320 * k, 46 * k)], fill=(170, 50, 40, 255))
    d.rectangle((280 * k, 250 * k, 300 * k, 298 * k), fill=(110, 80, 50, 255))    # its door
    # the keeper's cottage
    d.rectangle((560 * k, 170 * k, 790 * k, 380 * k), fill=(236, 222, 196, 255),
                outline=(140, 110, 80, 255), width=2 * k)
    d.polygon([(546 * k, 176 * k), (675 * k, 100 * k), (800 * k, 176 * k)], fill=(120, 70, 50, 255))
    d.rectangle((686 * k, 186 * k, 758 * k, 262 * k), fill=(90, 70, 50, 255))    # window frame
    d.rectangle((600 * k, 270 * k, 650 * k, 380 * k), fill=(110, 76, 46, 255),
                outline=(70, 46, 28, 255), width=2 * k)                           # door
    d.ellipse((638 * k, 322 * k, 646 * k, 330 * k), fill=(220, 180, 80, 255))
    # the bell post
    d.rectangle((486 * k, 160 * k, 494 * k, 380 * k), fill=(110, 76, 46, 255))
    d.rectangle((486 * k, 160 * k, 540 * k, 168 * k), fill=(110, 76, 46, 255))
    # the pier and the beach
    gradient(d, (0, 370 * k, W, H), (200, 180, 140), (180, 150, 110))
    for n in range(8):
        y = (380 + n * 28) * k
        d.rectangle((0, y, W, y + 24 * k), fill=(170 - n * 3, 120 - n * 2, 72, 255))
        d.line((0, y + 24 * k, W, y + 24 * k), fill=(110, 76, 46, 255), width=3 * k)
        for x in range((n * 97) % 200, 800, 200):
            d.line((x * k, y, x * k, y + 24 * k), fill=(120, 84, 50, 255), width=2 * k)
    for x in (40, 760):
        d.rectangle(((x - 8) * k, 330 * k, (x + 8) * k, 400 * k), fill=(100, 68, 40, 255))


def observatory_scene(d, k):
    """An astronomer's room at night: the arched window on the starry sky, the wall with its
    shelf, the clockwork door's frame and the desk, on a wooden floor."""
    W, H = SCENE[0] * k, SCENE[1] * k
    gradient(d, (0, 0, W, 400 * k), (44, 52, 96), (70, 70, 120))                 # the walls
    # the arched window
    d.rectangle((40 * k, 90 * k, 300 * k, 380 * k), fill=(110, 90, 70, 255))
    d.ellipse((40 * k, 0, 300 * k, 190 * k), fill=(110, 90, 70, 255))
    d.rectangle((54 * k, 96 * k, 286 * k, 366 * k), fill=(18, 22, 56, 255))
    d.ellipse((54 * k, 14 * k, 286 * k, 178 * k), fill=(18, 22, 56, 255))
    for n in range(60):
        x, y = 60 + (n * 97) % 220, 30 + (n * 53) % 330
        r = 1 + n % 3
        d.ellipse(((x - r) * k // 1, (y - r) * k, (x + r) * k, (y + r) * k), fill=(250, 246, 210, 255))
    d.line((170 * k, 14 * k, 170 * k, 366 * k), fill=(110, 90, 70, 255), width=6 * k)
    d.line((54 * k, 200 * k, 286 * k, 200 * k), fill=(110, 90, 70, 255), width=6 * k)
    # the wall shelf
    d.rectangle((340 * k, 150 * k, 520 * k, 162 * k), fill=(150, 100, 60, 255))
    # the clockwork door's frame
    d.rectangle((604 * k, 240 * k, 720 * k, 420 * k), fill=(70, 50, 40, 255))
    # the floor
    gradient(d, (0, 400 * k, W, H), (150, 100, 62), (110, 72, 44))
    for x in range(0, 800, 60):
        d.line((x * k, 400 * k, (x - 40) * k, H), fill=(96, 62, 38, 255), width=2 * k)
    # the desk
    d.rectangle((330 * k, 330 * k, 560 * k, 350 * k), fill=(130, 84, 48, 255),
                outline=(80, 50, 28, 255), width=2 * k)
    for x in (340, 540):
        d.rectangle((x * k, 350 * k, (x + 12) * k, 460 * k), fill=(110, 70, 40, 255))


SCENE_DRAWINGS = {"lighthouse": lighthouse_scene, "observatory": observatory_scene}

# What else lies about in each scene, painted into its background: (emoji, size, top-left,
# angle, tint). None of it is on an order, and none of it looks like what is.
SCENE_CLUTTER = {
    "lighthouse": [
        ("\u2601", 70, (60, 40), 0, None), ("\u2601", 50, (420, 70), 0, None),
        ("\u2601", 60, (640, 20), 0, None), ("\U0001F54A", 30, (380, 130), -10, None),
        ("\U0001F54A", 24, (150, 160), 10, None), ("\U0001F6F6", 90, (390, 300), 0, None),
        ("\U0001F4E6", 44, (510, 334), 0, None), ("\U0001F4E6", 36, (516, 300), 8, None),
        ("\U0001FA9C", 110, (748, 250), 0, None), ("\U0001FAB4", 38, (656, 340), 0, None),
        ("\U0001F3A3", 70, (440, 300), -20, None), ("\U0001FAB5", 50, (290, 392), 80, None),
        ("\U0001F9FA", 44, (70, 452), 0, None), ("\U0001F33F", 34, (150, 340), 0, None),
        ("\U0001F6E2", 46, (686, 380), 0, (150, 100, 60)),
    ],
    "observatory": [
        ("\U0001F4DA", 40, (480, 112), 0, None), ("\U0001F5FA", 70, (360, 190), -4, None),
        ("\U0001F570", 48, (560, 170), 0, None), ("\U0001F4DC", 40, (330, 300), 20, None),
        ("\U0001F52C", 44, (396, 286), 0, None), ("\u2615", 28, (534, 306), 0, None),
        ("\U0001F9F3", 64, (40, 440), -6, None), ("\U0001F5C3", 50, (740, 350), 0, None),
        ("\U0001FAB6", 30, (150, 500), 60, None), ("\U0001F9F6", 34, (450, 470), 0, None),
        ("\U0001F3FA", 48, (740, 200), 0, None),
    ],
}


def scene_background(exp_id):
    Image, ImageDraw, _ = pil()
    k = 2
    big = Image.new("RGBA", (SCENE[0] * k, SCENE[1] * k), (0, 0, 0, 255))
    SCENE_DRAWINGS[exp_id](ImageDraw.Draw(big), k)
    out = big.resize(SCENE, Image.LANCZOS)
    for text, size, (x, y), angle, tint in SCENE_CLUTTER[exp_id]:
        im = composed([E(text, angle=angle, tint=tint, amount=0.6)])
        out.alpha_composite(fitted(im, size, size), (x, y))
    return canvas_of(out)


# ---- The sheet of names --------------------------------------------------------------------


def nameable(shops, expeditions):
    """[(section title, [(picture file under the data folder, name)])]: every object the game
    names, as the game shows it."""
    sections = []
    for shop in shops:
        sections.append(("%s: goods" % shop["name"],
                         [("gui/items/%s.png" % item[0], name_of(item[0])) for item in shop["items"]]))
    sections.append(("Upgrades", [("images/bonuses/%s-0.png" % kind, name_of(kind))
                                  for kind in sorted(BONUSES) if kind in UPGRADES_ON_SALE]))
    sections.append(("The map", [("images/screens/campaign_%s_normal.png" % shop["id"], shop["name"])
                                 for shop in shops] +
                     [("images/screens/campaign_%s_normal.png" % exp["id"], name_of(exp["id"]))
                      for exp in expeditions]))
    for exp in expeditions:
        riddles = {item_id for item_id, _, riddle in exp["active_items"] if riddle}
        sections.append(("%s: active items" % name_of(exp["id"]),
                         [("gui/expedition-active-items/%s.png" % item_id,
                           name_of(item_id) + (" (riddle)" if item_id in riddles else ""))
                          for item_id, _, _ in exp["active_items"]]))
        toolbar = [result for _, _, result in exp["toolbar"]]
        sections.append(("%s: made in the toolbar" % name_of(exp["id"]),
                         [("gui/expedition-toolbar-items/%s.png" % name, name_of(name))
                          for name in sorted(set(toolbar))]))
        for n, party in enumerate(exp["parties"]):
            asked = {name for request in party["requests"]
                     for name in request["item_ids"].replace(",", " ").split()}
            entries = []
            for item in party["items"]:
                name = item["file_name"]
                kind = ("" if name in asked else " (scene part)" if item.get("transparent") == "true"
                        else " (decoy)" if name not in party["actions"] and not item.get("is_active")
                        and not item.get("fit_item") else "")
                entries.append(("gui/expedition-items/%s/%s.png" % (exp["id"], name),
                                name_of(name) + kind))
            sections.append(("%s, party %d: scene objects" % (name_of(exp["id"]), n), entries))
    return sections


# The kinds the bonuses screen sells (the two rewards are earned in play, never shown).
UPGRADES_ON_SALE = set(BONUSES) - {"same_customers_served", "several_assistants_served_customer"}


def name_sheet(root, shops, expeditions, width=960):
    """The sheet: each section's title, then its objects with their names under them."""
    from make_assets import read_png
    Image, ImageDraw, _ = pil()
    cell_w, cell_h, pic = 118, 112, 72
    rows = []
    for title, entries in nameable(shops, expeditions):
        rows.append(("title", title))
        per_line = (width - 16) // cell_w
        for k in range(0, len(entries), per_line):
            rows.append(("cells", entries[k:k + per_line]))
    height = 8 + sum(26 if kind == "title" else cell_h for kind, _ in rows) + 8
    out = Image.new("RGBA", (width, height), (236, 230, 220, 255))
    d = ImageDraw.Draw(out)
    y = 8
    for kind, row in rows:
        if kind == "title":
            d.text((8, y + 6), row, font=label_font(15), fill=(70, 46, 28, 255))
            y += 26
            continue
        for n, (rel, name) in enumerate(row):
            x = 8 + n * cell_w
            d.rounded_rectangle((x, y, x + cell_w - 6, y + cell_h - 6), 8, fill=(255, 250, 240, 255))
            im = image_of(read_png(os.path.join(root, rel)))
            im = fitted(im, pic, pic)
            out.alpha_composite(im, (x + (cell_w - 6 - im.width) // 2, y + 4 + (pic - im.height) // 2))
            words, lines = name.split(), [""]
            for word in words:
                if lines[-1] and d.textlength(lines[-1] + " " + word, font=label_font(11)) > cell_w - 12:
                    lines.append(word)
                else:
                    lines[-1] = (lines[-1] + " " + word).strip()
            for k, line in enumerate(lines[:2]):
                w = d.textlength(line, font=label_font(11))
                d.text((x + (cell_w - 6 - w) / 2, y + pic + 8 + k * 13), line, font=label_font(11),
                       fill=(40, 30, 20, 255))
        y += cell_h
    return canvas_of(out)
