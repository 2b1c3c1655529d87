"""Pictures, sounds, music, particle definitions and the resource description of Varnwick.

Everything is drawn and synthesised here, in plain Python, so the bytes depend on nothing but
this file: the same run gives the same files on every machine. Ogg Vorbis files are encoded by
sox and then given a fixed stream serial number (sox picks a random one), which makes them
reproducible too.

The look is defined once, in PALETTE and the STYLE constants below: warm cream panels with
rounded corners and a soft shadow, brown text colour, an amber accent and clearly different
button states.
"""

import bisect
import io
import math
import os
import struct
import subprocess
import tempfile
import wave
import zlib

# ---- The look ------------------------------------------------------------------------------

PALETTE = {
    "cream": (250, 238, 214),
    "cream_dark": (236, 216, 182),
    "paper": (255, 250, 240),
    "brown": (104, 70, 44),
    "brown_dark": (70, 46, 28),
    "amber": (238, 156, 60),
    "amber_light": (252, 198, 110),
    "amber_dark": (196, 112, 34),
    "teal": (64, 148, 140),
    "teal_light": (120, 196, 184),
    "grey": (184, 176, 166),
    "grey_light": (220, 214, 206),
    "shadow": (60, 36, 20),
    "white": (255, 255, 255),
    "sky_top": (250, 214, 160),
    "sky_bottom": (214, 128, 86),
}

RADIUS = 8          # corner radius of panels and buttons
BORDER = 2          # outline width
SHADOW_ALPHA = 70   # strongest shadow alpha


def rgba(name, alpha=255):
    return PALETTE[name] + (alpha,)


# ---- A small RGBA canvas -------------------------------------------------------------------


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.pixels = bytearray(bytes(fill) * (width * height))

    def put(self, x, y, colour, coverage=1.0):
        """Blends colour over the pixel with its alpha scaled by coverage."""
        if x < 0 or y < 0 or x >= self.width or y >= self.height or coverage <= 0:
            return
        a = colour[3] * min(coverage, 1.0) / 255.0
        if a <= 0:
            return
        i = (y * self.width + x) * 4
        self.pixels[i:i + 4] = blended(colour, a, self.pixels[i:i + 4])

    def span(self, x0, x1, y, colour):
        """Fills pixels x0..x1-1 of row y; opaque colours are copied, others blended."""
        x0 = max(x0, 0)
        x1 = min(x1, self.width)
        if y < 0 or y >= self.height or x1 <= x0:
            return
        if colour[3] == 255:
            i = (y * self.width + x0) * 4
            self.pixels[i:i + (x1 - x0) * 4] = bytes(colour) * (x1 - x0)
        else:
            # A run of one colour meets few distinct pixels (a shadow over a flat face): each
            # distinct pixel is blended once.
            a = colour[3] / 255.0
            if a <= 0:
                return
            done, p = {}, self.pixels
            for i in range((y * self.width + x0) * 4, (y * self.width + x1) * 4, 4):
                under = bytes(p[i:i + 4])
                over = done.get(under)
                if over is None:
                    over = done[under] = blended(colour, a, under)
                p[i:i + 4] = over

    def rounded_rect(self, x, y, w, h, r, colour, bottom=None):
        """A rounded rectangle with smooth edges; with bottom, a vertical gradient to it."""
        r = min(r, w / 2.0, h / 2.0)
        for row in range(y, y + h):
            t = (row - y) / max(h - 1, 1)
            c = colour if bottom is None else tuple(
                int(round(colour[k] + (bottom[k] - colour[k]) * t)) for k in range(4))
            cy = row + 0.5
            if cy < y + r:
                dy = y + r - cy
            elif cy > y + h - r:
                dy = cy - (y + h - r)
            else:
                dy = 0.0
            if dy == 0.0:
                self.span(x, x + w, row, c)
                continue
            half = math.sqrt(max(r * r - dy * dy, 0.0))
            inner0 = int(math.ceil(x + r - half + 0.5))
            inner1 = int(math.floor(x + w - r + half - 0.5))
            self.span(inner0, inner1, row, c)
            for col in list(range(x, inner0)) + list(range(max(inner1, inner0), x + w)):
                cx = col + 0.5
                dx = max(x + r - cx, cx - (x + w - r), 0.0)
                coverage = r - math.hypot(dx, dy) + 0.5
                self.put(col, row, c, coverage)

    def panel(self, x, y, w, h, top, bottom, edge, r=RADIUS, shadow=True):
        """The house panel: a soft shadow, an outline and a gradient face."""
        if shadow:
            for grow, alpha in ((3, SHADOW_ALPHA // 3), (2, SHADOW_ALPHA // 2), (1, SHADOW_ALPHA)):
                self.rounded_rect(x - grow + 1, y - grow + 3, w + 2 * grow - 2, h + 2 * grow - 3,
                                  r + grow, rgba("shadow", alpha))
            h -= 3
            w -= 1
        self.rounded_rect(x, y, w, h, r, edge)
        self.rounded_rect(x + BORDER, y + BORDER, w - 2 * BORDER, h - 2 * BORDER,
                          max(r - BORDER, 1), top, bottom)

    def polygon(self, points, colour):
        """Fills a polygon, sampling each pixel four times for smooth edges."""
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        for row in range(int(min(ys)), int(math.ceil(max(ys))) + 1):
            # the edges' crossings of the row's two sampling lines, worked out once for the row
            lines = [crossings(points, row + sy) for sy in (0.25, 0.75)]
            for col in range(int(min(xs)), int(math.ceil(max(xs))) + 1):
                hits = 0
                for sx in (0.25, 0.75):
                    for line in lines:
                        # inside where an odd number of crossings lies to the right
                        if (len(line) - bisect.bisect_right(line, col + sx)) % 2:
                            hits += 1
                if hits:
                    self.put(col, row, colour, hits / 4.0)

    def line(self, x0, y0, x1, y1, width, colour):
        """A thick line with round ends."""
        lo_x, hi_x = int(min(x0, x1) - width), int(max(x0, x1) + width) + 1
        lo_y, hi_y = int(min(y0, y1) - width), int(max(y0, y1) + width) + 1
        length2 = (x1 - x0) ** 2 + (y1 - y0) ** 2
        for row in range(lo_y, hi_y):
            for col in range(lo_x, hi_x):
                px, py = col + 0.5, row + 0.5
                t = 0.0 if length2 == 0 else max(0.0, min(1.0, (
                    (px - x0) * (x1 - x0) + (py - y0) * (y1 - y0)) / length2))
                d = math.hypot(px - (x0 + t * (x1 - x0)), py - (y0 + t * (y1 - y0)))
                self.put(col, row, colour, width / 2.0 - d + 0.5)

    def blit(self, other, x, y, scale=1):
        """Draws other over this canvas at (x, y), shrunk by an integer factor."""
        # A row of opaque pixels inside the canvas is copied as it is (drawing opaque over
        # anything gives the pixel itself). Elsewhere pictures repeat their pixels over repeated
        # backgrounds: each distinct pair is blended once.
        done, p = {}, self.pixels
        columns = other.width // scale
        whole_rows = x >= 0 and x + columns <= self.width
        opaque = b"\xff" * columns
        with memoryview(other.pixels).cast("I") as source:
            for row in range(other.height // scale):
                if not 0 <= y + row < self.height:
                    continue
                start = row * scale * other.width
                line = source[start:start + columns * scale:scale].tobytes()
                if whole_rows and line[3::4] == opaque:
                    j = ((y + row) * self.width + x) * 4
                    p[j:j + columns * 4] = line
                    continue
                for col in range(columns):
                    px = line[col * 4:col * 4 + 4]
                    if not px[3] or not 0 <= x + col < self.width:
                        continue
                    j = ((y + row) * self.width + x + col) * 4
                    pair = (px, bytes(p[j:j + 4]))
                    over = done.get(pair)
                    if over is None:
                        over = done[pair] = blended(px, px[3] / 255.0, pair[1])
                    p[j:j + 4] = over

    def png(self):
        raw = bytearray()
        stride = self.width * 4
        for row in range(self.height):
            raw.append(0)
            raw += self.pixels[row * stride:(row + 1) * stride]

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def blended(colour, a, under):
    """The pixel `under` (RGBA bytes) with colour drawn over it at opacity a (0 < a <= 1)."""
    da = under[3] / 255.0
    oa = a + da * (1 - a)
    return bytes([int(round((colour[c] * a + under[c] * da * (1 - a)) / oa)) for c in range(3)] +
                 [int(round(oa * 255))])


def crossings(points, y):
    """The x of every point where the polygon's edges cross the line at y, in order: a point
    (x, y) is inside where an odd number of them lie beyond x (the even-odd rule)."""
    out = []
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y):
            out.append((xj - xi) * (y - yi) / (yj - yi) + xi)
        j = i
    return sorted(out)


# ---- The pictures --------------------------------------------------------------------------
#
# Each entry: resource id (also the skin path) -> (drawing, extra Image attributes). Cel strips
# are laid out left to right; the button states are normal, active, selected, disabled.

BUTTON_STATES = [
    ("amber_light", "amber", "amber_dark"),
    ("amber", "amber_dark", "brown_dark"),
    ("teal_light", "teal", "brown_dark"),
    ("grey_light", "grey", "grey"),
]


def button_strip(w, h):
    c = Canvas(w * 4, h)
    for n, (top, bottom, edge) in enumerate(BUTTON_STATES):
        c.panel(n * w + 2, 1, w - 4, h - 2, rgba(top), rgba(bottom), rgba(edge))
    return c


def check_box():
    size = 20
    c = Canvas(size * 4, size)
    for n, (top, bottom, edge) in enumerate(BUTTON_STATES):
        c.panel(n * size + 1, 1, size - 2, size - 2, rgba("paper"), rgba("cream"), rgba(edge),
                r=4, shadow=False)
    # cels 2 and 3 are checked (normal, disabled)
    for n, colour in ((2, "teal"), (3, "grey")):
        c.line(n * size + 5, 10, n * size + 9, 14, 3, rgba(colour))
        c.line(n * size + 9, 14, n * size + 15, 5, 3, rgba(colour))
    return c


def nine_slice(w, h, top, bottom, edge, r=RADIUS, shadow=True):
    c = Canvas(w, h)
    c.panel(3, 1, w - 6, h - 3, top, bottom, edge, r=r, shadow=shadow)
    return c


def slider_track():
    c = Canvas(160, 12)
    c.rounded_rect(0, 2, 160, 8, 4, rgba("brown"))
    c.rounded_rect(1, 3, 158, 6, 3, rgba("cream_dark"), rgba("paper"))
    return c


def slider_thumb():
    c = Canvas(18 * 2, 22)
    for n, (top, bottom, edge) in enumerate(BUTTON_STATES[:2]):
        c.panel(n * 18 + 1, 1, 16, 21, rgba(top), rgba(bottom), rgba(edge), r=6)
    return c


def scroll_arrow(direction):
    size = 18
    c = Canvas(size * 4, size)
    for n, (top, bottom, edge) in enumerate(BUTTON_STATES):
        c.panel(n * size + 1, 1, size - 2, size - 2, rgba(top), rgba(bottom), rgba(edge),
                r=4, shadow=False)
        ox = n * size
        tri = [(ox + 5, 11), (ox + 13, 11), (ox + 9, 6)] if direction == "up" else \
              [(ox + 5, 7), (ox + 13, 7), (ox + 9, 12)]
        c.polygon(tri, rgba("brown_dark" if n < 3 else "grey"))
    return c


def scroll_track():
    c = Canvas(18, 64)
    c.rounded_rect(3, 0, 12, 64, 6, rgba("cream_dark"), rgba("cream"))
    return c


def scroll_thumb():
    c = Canvas(18, 40)
    c.panel(2, 0, 14, 40, rgba("amber_light"), rgba("amber"), rgba("amber_dark"), r=6,
            shadow=False)
    return c


POINTER = [(1, 1), (1, 22), (6, 17), (10, 26), (14, 24), (10, 16), (17, 16)]

# Each cursor picture's hot spot, the pixel that stands where a click lands: the arrow's tip, the
# pointing finger's tip, the middle of the gripping hand.
CURSOR_HOT_SPOTS = {"pointer": POINTER[0], "hand": (10, 1), "dragging": (17, 17)}


def cursor_hot_spot(kind, dx=0, dy=0):
    """The skin value of a cursor's hot spot, in a picture that holds it at (dx, dy)."""
    x, y = CURSOR_HOT_SPOTS[kind]
    return "%d;%d" % (x + dx, y + dy)


def cursor(kind):
    c = Canvas(32, 32)
    if kind == "pointer":
        c.polygon([(x + 1, y + 1) for x, y in POINTER], rgba("shadow", 90))
        c.polygon(POINTER, rgba("brown_dark"))
        c.polygon([(3, 5), (3, 18), (6.5, 14.5), (10.5, 23), (12, 22.3), (8.3, 14), (13, 14)],
                  rgba("paper"))
    else:
        # a hand: palm and fingers, open for pointing, closed for dragging
        fingers = [(9, 2, 13)] if kind == "hand" else [(9, 9, 6)]
        fingers += [(13, 8, 7), (17, 9, 6), (21, 10, 5)] if kind == "hand" else \
                   [(13, 9, 6), (17, 9, 6), (21, 10, 5)]
        for x, y, h in fingers:
            c.rounded_rect(x - 1, y - 1, 6, h + 9, 3, rgba("brown_dark"))
            c.rounded_rect(x, y, 4, h + 8, 2, rgba("paper"))
        c.rounded_rect(7, 15, 20, 14, 6, rgba("brown_dark"))
        c.rounded_rect(8, 16, 18, 12, 5, rgba("paper"), rgba("cream"))
    return c


def loading_background():
    c = Canvas(800, 600)
    for row in range(600):
        t = row / 599.0
        colour = tuple(int(round(PALETTE["sky_top"][k] + (PALETTE["sky_bottom"][k] -
                                                           PALETTE["sky_top"][k]) * t))
                       for k in range(3)) + (255,)
        c.span(0, 800, row, colour)
    # a row of shop roofs along the high street
    for n in range(5):
        x = 40 + n * 150
        c.rounded_rect(x, 380, 120, 150, 6, rgba("cream_dark"), rgba("cream"))
        c.polygon([(x - 10, 384), (x + 60, 330 - (n % 2) * 20), (x + 130, 384)],
                  rgba("brown" if n % 2 else "amber_dark"))
        c.rounded_rect(x + 40, 450, 40, 80, 4, rgba("brown"))
    c.rounded_rect(0, 530, 800, 70, 0, rgba("brown_dark"), rgba("shadow"))
    c.panel(200, 150, 400, 90, rgba("paper"), rgba("cream"), rgba("brown"), r=16)
    return c


def progress_bar():
    c = Canvas(300, 24 * 2)
    c.rounded_rect(0, 0, 300, 24, 10, rgba("brown"))
    c.rounded_rect(2, 2, 296, 20, 8, rgba("cream_dark"), rgba("cream"))
    c.rounded_rect(2, 26, 296, 20, 8, rgba("teal_light"), rgba("teal"))
    return c


def icon():
    c = Canvas(32, 32)
    c.panel(2, 1, 28, 30, rgba("amber_light"), rgba("amber"), rgba("brown_dark"), r=7)
    c.polygon([(8, 14), (16, 7), (24, 14)], rgba("brown"))
    c.rounded_rect(10, 14, 12, 10, 1, rgba("paper"))
    c.rounded_rect(14, 17, 4, 7, 1, rgba("brown"))
    return c


def icon_at(side):
    """The icon drawn at twice its size and more: the shop sign of an animation."""
    c = Canvas(side, side)
    k = side / 32.0
    c.panel(int(2 * k), int(k), int(28 * k), int(30 * k), rgba("amber_light"), rgba("amber"),
            rgba("brown_dark"), r=int(7 * k))
    c.polygon([(8 * k, 14 * k), (16 * k, 7 * k), (24 * k, 14 * k)], rgba("brown"))
    c.rounded_rect(int(10 * k), int(14 * k), int(12 * k), int(10 * k), 1, rgba("paper"))
    c.rounded_rect(int(14 * k), int(17 * k), int(4 * k), int(7 * k), 1, rgba("brown"))
    return c


def coin_face(side):
    c = Canvas(side, side)
    c.rounded_rect(1, 1, side - 2, side - 2, side / 2.0 - 1, rgba("amber_dark"))
    c.rounded_rect(3, 3, side - 6, side - 6, side / 2.0 - 3, rgba("amber_light"), rgba("amber"))
    c.line(side / 2.0, side / 4.0, side / 2.0, side * 3 / 4.0, 3, rgba("amber_dark"))
    return c


def sparkle():
    c = Canvas(16, 16)
    for row in range(16):
        for col in range(16):
            d = math.hypot(col + 0.5 - 8, row + 0.5 - 8)
            c.put(col, row, rgba("white"), max(0.0, 1.0 - d / 8.0) ** 2)
    return c


def coin_spin():
    """A coin turning round, eight cels for an animated spot."""
    size = 32
    c = Canvas(size * 8, size)
    for n in range(8):
        half = max(abs(math.cos(n * math.pi / 8)) * 13, 2)
        w = int(round(half * 2))
        x = n * size + (size - w) // 2
        c.rounded_rect(x, 3, w, 26, min(w / 2.0, 13), rgba("amber_dark"))
        if w > 6:
            c.rounded_rect(x + 2, 5, w - 4, 22, min((w - 4) / 2.0, 11), rgba("amber_light"),
                           rgba("amber"))
    return c


def burst_frame(n):
    """Frame n of eight of a sparkle burst in a 48-pixel cell: a star that opens and fades."""
    c = Canvas(48, 48)
    grow = (n + 1) / 8.0
    alpha = int(255 * (1.0 - max(0.0, n - 4) / 4.0))
    for k in range(8):
        angle = k * math.pi / 4 + n * 0.1
        reach = (6 + 16 * grow) * (1.0 if k % 2 == 0 else 0.6)
        c.line(24, 24, 24 + math.cos(angle) * reach, 24 + math.sin(angle) * reach,
               2.5 if k % 2 == 0 else 1.5, rgba("amber_light", alpha))
    c.rounded_rect(24 - 3, 24 - 3, 6, 6, 3, rgba("white", alpha))
    return c


def opaque_box(canvas, x0, y0, w, h):
    """The smallest rectangle (left, top, right, bottom) around the visible pixels of a cell."""
    xs, ys = [], []
    for row in range(y0, y0 + h):
        for col in range(x0, x0 + w):
            if canvas.pixels[(row * canvas.width + col) * 4 + 3]:
                xs.append(col)
                ys.append(row)
    if not xs:
        return (x0, y0, x0 + 1, y0 + 1)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1)


def anim_dat(frames, size):
    """A frame table: a version byte, the count, per frame a byte and the trimmed rectangle in
    the sheet with its offset inside the untrimmed frame, then the untrimmed frame size."""
    out = struct.pack("<BI", 0, len(frames))
    for (left, top, right, bottom), (dx, dy) in frames:
        out += struct.pack("<B6i", 0, left, top, right, bottom, dx, dy)
    return out + struct.pack("<2i", *size)


def trimmed_grid(canvas, cell, count):
    """The frame table of a sheet of count cells side by side, each frame trimmed to what shows."""
    frames = []
    for n in range(count):
        box = opaque_box(canvas, n * cell, 0, cell, canvas.height)
        frames.append((box, (box[0] - n * cell, box[1])))
    return anim_dat(frames, (cell, canvas.height))


def packed_burst():
    """The burst's frames trimmed and packed side by side; the table says where each lies."""
    cells = [burst_frame(n) for n in range(8)]
    boxes = [opaque_box(c, 0, 0, 48, 48) for c in cells]
    sheet = Canvas(sum(b[2] - b[0] for b in boxes), max(b[3] - b[1] for b in boxes))
    frames, x = [], 0
    for cell, (left, top, right, bottom) in zip(cells, boxes):
        for row in range(top, bottom):
            i = (row * 48 + left) * 4
            j = ((row - top) * sheet.width + x) * 4
            sheet.pixels[j:j + (right - left) * 4] = cell.pixels[i:i + (right - left) * 4]
        frames.append(((x, 0, x + right - left, bottom - top), (left, top)))
        x += right - left
    return sheet, anim_dat(frames, (48, 48))


def sparkle_burst():
    return packed_burst()[0]


# Frame tables written beside their sheets ("<name>_anim.dat"): picture id -> table maker.
FRAME_TABLES = {
    "data/images/anim/coin_spin": lambda canvas: trimmed_grid(canvas, 32, 8),
    "data/images/anim/sparkle_burst": lambda canvas: packed_burst()[1],
}


PICTURES = [
    ("data/images/ui/panel", lambda: nine_slice(96, 96, rgba("paper"), rgba("cream"),
                                                rgba("brown")), {}),
    ("data/images/ui/dialog", lambda: nine_slice(128, 128, rgba("cream"), rgba("cream_dark"),
                                                 rgba("brown_dark"), r=14), {}),
    ("data/images/ui/button", lambda: button_strip(120, 36), {"cols": "4"}),
    ("data/images/ui/button_small", lambda: button_strip(64, 28), {"cols": "4"}),
    ("data/images/ui/check_box", check_box, {"cols": "4"}),
    ("data/images/ui/slider_track", slider_track, {}),
    ("data/images/ui/slider_thumb", slider_thumb, {"cols": "2"}),
    ("data/images/ui/scroll_up", lambda: scroll_arrow("up"), {"cols": "4"}),
    ("data/images/ui/scroll_down", lambda: scroll_arrow("down"), {"cols": "4"}),
    ("data/images/ui/scroll_track", scroll_track, {}),
    ("data/images/ui/scroll_thumb", scroll_thumb, {}),
    ("data/images/ui/list_back", lambda: nine_slice(64, 64, rgba("paper"), rgba("paper"),
                                                    rgba("cream_dark"), r=4, shadow=False), {}),
    ("data/images/ui/edit_back", lambda: nine_slice(64, 28, rgba("white"), rgba("paper"),
                                                    rgba("brown"), r=4, shadow=False), {}),
    ("data/images/ui/tooltip", lambda: nine_slice(48, 32, rgba("paper"), rgba("paper"),
                                                  rgba("brown_dark"), r=5), {}),
    ("data/images/cursors/pointer", lambda: cursor("pointer"), {}),
    ("data/images/cursors/hand", lambda: cursor("hand"), {}),
    ("data/images/cursors/dragging", lambda: cursor("dragging"), {}),
    ("data/images/loading/background", loading_background, {}),
    ("data/images/loading/progress", progress_bar, {"rows": "2"}),
    ("data/images/icon", icon, {}),
    ("data/images/particles/sparkle", sparkle, {}),
    ("data/images/anim/coin_spin", coin_spin,
     {"cols": "8", "anim": "loop", "framedelay": "8"}),
    ("data/images/anim/sparkle_burst", sparkle_burst, {"anim": "once", "framedelay": "4"}),
]


# ---- The logo video ------------------------------------------------------------------------
#
# A two-second clip: the shop icon drops onto a warm sky and settles while a rounded window opens
# around it. The colour goes into an Ogg Theora and a VP8 (IVF) video; the window's shape is the
# alpha, the grey "_" companion of the IVF video.

VIDEO_SIZE = (160, 96)
VIDEO_RATE = 12
VIDEO_FRAMES = 24
VIDEO_NAME = "data/videos/logo"


def logo_frame(n):
    """Frame n of the logo clip: colour and alpha in one canvas."""
    w, h = VIDEO_SIZE
    t = n / float(VIDEO_FRAMES - 1)
    c = Canvas(w, h)
    for row in range(h):
        k = row / float(h - 1)
        c.span(0, w, row, tuple(int(round(PALETTE["sky_top"][i] + (PALETTE["sky_bottom"][i] -
                                                                  PALETTE["sky_top"][i]) * k))
                                for i in range(3)) + (255,))
    c.rounded_rect(0, h - 18, w, 18, 0, rgba("brown_dark"), rgba("shadow"))
    # the icon falls for the first half, bounces once and rests on the street
    rest = h - 18 - 44
    if t < 0.5:
        top = int(round(-44 + (rest + 44) * (t / 0.5) ** 2))
    else:
        top = rest - int(round(10 * math.sin(math.pi * min((t - 0.5) / 0.3, 1.0))))
    x = w // 2 - 22
    c.panel(x, top, 44, 44, rgba("amber_light"), rgba("amber"), rgba("brown_dark"), r=9)
    c.polygon([(x + 9, top + 20), (x + 22, top + 9), (x + 35, top + 20)], rgba("brown"))
    c.rounded_rect(x + 12, top + 20, 20, 15, 1, rgba("paper"))
    c.rounded_rect(x + 19, top + 25, 6, 10, 1, rgba("brown"))
    if t > 0.6:  # sparkles once it has landed
        for k, (sx, sy) in enumerate(((x - 10, top + 6), (x + 52, top + 12), (x + 46, top - 6))):
            glow = max(0.0, math.sin(math.pi * (t - 0.6) / 0.4 + k))
            c.line(sx - 4, sy, sx + 4, sy, 1.5, rgba("white", int(255 * glow)))
            c.line(sx, sy - 4, sx, sy + 4, 1.5, rgba("white", int(255 * glow)))
    # the window: grows from the middle in the first half second, then stays
    mask = Canvas(w, h)
    grow = min(1.0, t / 0.25)
    mw, mh = max(int(round((w - 8) * grow)), 2), max(int(round((h - 8) * grow)), 2)
    mask.rounded_rect((w - mw) // 2, (h - mh) // 2, mw, mh, min(16, mh // 2), rgba("white"))
    for i in range(w * h):
        c.pixels[i * 4 + 3] = mask.pixels[i * 4 + 3]
    return c


def write_video(root, written):
    maker = tool("VARNWICK_CONTENT_VIDEO", "tools/content/varnwick-content-video")
    frames = [logo_frame(n) for n in range(VIDEO_FRAMES)]
    base = VIDEO_NAME[len("data/"):]
    folder, name = os.path.split(os.path.join(root, base))
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        raw = os.path.join(scratch, "frames.rgba")
        with open(raw, "wb") as f:
            for frame in frames:
                f.write(frame.pixels)
        subprocess.run([maker, "--frames", raw, "--size", "%dx%d" % VIDEO_SIZE,
                        "--count", str(VIDEO_FRAMES), "--rate", str(VIDEO_RATE),
                        "--ogv", os.path.join(folder, name + ".ogv"),
                        "--ivf", os.path.join(folder, name + ".ivf"),
                        "--alpha-ivf", os.path.join(folder, "_" + name + ".ivf")], check=True)
    written += [base + ".ogv", base + ".ivf", os.path.join(os.path.dirname(base), "_" + name + ".ivf")]
    return frames


# ---- Sounds and music ----------------------------------------------------------------------

RATE = 22050


def tone(notes, volume=0.5):
    """Samples of a list of (frequency Hz, seconds, timbre) notes, each with a short envelope."""
    out = []
    for freq, seconds, timbre in notes:
        count = int(RATE * seconds)
        for n in range(count):
            t = n / RATE
            env = min(1.0, n / (RATE * 0.005)) * math.exp(-4.0 * t / max(seconds, 0.01))
            phase = 2 * math.pi * freq * t
            if timbre == "bell":
                v = math.sin(phase) + 0.4 * math.sin(2 * phase) + 0.2 * math.sin(3.01 * phase)
                v /= 1.6
            elif timbre == "click":
                v = math.sin(phase) * math.exp(-60 * t)
            else:
                v = math.sin(phase)
            out.append(v * env * volume)
    return out


def wav_bytes(samples):
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32000))
                               for s in samples))
    return buffer.getvalue()


SOUNDS = [
    ("data/sounds/buttons/simple_button_selected", [(880, 0.06, "click")]),
    ("data/sounds/buttons/simple_button_deselected", [(660, 0.05, "click")]),
    ("data/sounds/buttons/simple_button_activated", [(523, 0.06, "bell"), (784, 0.10, "bell")]),
    ("data/sounds/buttons/simple_button_deactivated", [(784, 0.06, "bell"), (523, 0.10, "bell")]),
    ("data/sounds/ui/coin", [(1318, 0.05, "bell"), (1760, 0.18, "bell")]),
    ("data/sounds/ui/open", [(392, 0.07, "sine"), (587, 0.12, "sine")]),
    ("data/sounds/ui/close", [(587, 0.07, "sine"), (392, 0.12, "sine")]),
    ("data/sounds/ui/error", [(220, 0.12, "bell"), (196, 0.18, "bell")]),
]

# The sounds shipped as Ogg Vorbis instead of WAV, so that both loaders are used.
OGG_SOUNDS = {"data/sounds/ui/coin", "data/sounds/ui/open"}

# A short, looping tune: C major, an amber-warm music-box feel.
MELODY = [60, 64, 67, 72, 67, 64, 65, 69, 72, 69, 65, 62, 67, 71, 74, 71, 64, 67, 72, 67]


def midi_freq(note):
    return 440.0 * 2 ** ((note - 69) / 12.0)


def music_samples():
    return tone([(midi_freq(n), 0.3, "bell") for n in MELODY], volume=0.4)


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def fixed_serial(ogg, serial=0x5661726E):
    """Rewrites every page's stream serial number and recomputes the page checksums."""
    data = bytearray(ogg)
    pos = 0
    while pos < len(data):
        if data[pos:pos + 4] != b"OggS":
            raise ValueError("not an Ogg page at byte %d" % pos)
        segments = data[pos + 26]
        body = sum(data[pos + 27:pos + 27 + segments])
        end = pos + 27 + segments + body
        struct.pack_into("<I", data, pos + 14, serial)
        struct.pack_into("<I", data, pos + 22, 0)
        struct.pack_into("<I", data, pos + 22, ogg_crc(bytes(data[pos:end])))
        pos = end
    return bytes(data)


def ogg_bytes(samples):
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "in.wav")
        target = os.path.join(scratch, "out.ogg")
        with open(source, "wb") as f:
            f.write(wav_bytes(samples))
        subprocess.run(["sox", "-D", "-V1", source, "-C", "2", target], check=True)
        with open(target, "rb") as f:
            return fixed_serial(f.read())


def mod_bytes():
    """A four-channel ProTracker module: one sine-bell sample and the melody over a bass line."""
    sample = []
    period = 32
    for n in range(period * 64):
        t = n / period
        sample.append(int(100 * math.sin(2 * math.pi * t) * math.exp(-n / 900.0)))
    out = bytearray(b"Varnwick theme".ljust(20, b"\0"))
    for n in range(31):
        if n == 0:
            name = b"bell".ljust(22, b"\0")
            out += name + struct.pack(">HbBHH", len(sample) // 2, 0, 64, 0, 1)
        else:
            out += bytes(22) + struct.pack(">HbBHH", 0, 0, 0, 0, 1)
    out += bytes([1, 127]) + bytes([0] + [0] * 127) + b"M.K."
    # ProTracker periods of octave 1..3 for C..B
    periods = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
               428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
               214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]

    def cell(note):
        if note is None:
            return bytes(4)
        p = periods[note - 48]
        return bytes([(p >> 8) & 0x0F, p & 0xFF, 0x10, 0x00])

    for row in range(64):
        melody = MELODY[(row // 3) % len(MELODY)] if row % 3 == 0 else None
        bass = MELODY[(row // 12 * 4) % len(MELODY)] - 12 if row % 12 == 0 else None
        out += cell(melody) + cell(bass) + bytes(8)
    out += bytes((s & 0xFF) for s in sample)
    return bytes(out)


# ---- Particle definitions ------------------------------------------------------------------


def particle_bytes(emission, lifetime, life, direction, spread, relative, speed, gravity,
                   radial, tangential, size, size_var, spin, spin_var, colour_start,
                   colour_end, colour_var, alpha_var):
    out = struct.pack("<Ii4f", 0, emission, lifetime, life[0], life[1], direction) + \
        struct.pack("<fB3x", spread, 1 if relative else 0)
    for low, high in (speed, gravity, radial, tangential):
        out += struct.pack("<2f", low * 100, high * 100)
    out += struct.pack("<3f", size[0], size[1], size_var)
    out += struct.pack("<3f", spin[0], spin[1], spin_var)
    out += struct.pack("<4f", *colour_start) + struct.pack("<4f", *colour_end)
    out += struct.pack("<2f", colour_var, alpha_var)
    assert len(out) == 128
    return out


PARTICLES = {
    "data/particles/cursor_sparkle.psi": particle_bytes(
        emission=40, lifetime=-1.0, life=(0.3, 0.6), direction=-math.pi / 2, spread=math.pi,
        relative=False, speed=(0.2, 0.6), gravity=(0.1, 0.3), radial=(0.0, 0.0),
        tangential=(0.0, 0.1), size=(1.0, 0.2), size_var=0.2, spin=(0.0, 2.0), spin_var=0.5,
        colour_start=(1.0, 0.9, 0.6, 1.0), colour_end=(0.95, 0.6, 0.25, 0.0), colour_var=0.1,
        alpha_var=0.1),
    "data/particles/available.psi": particle_bytes(
        emission=24, lifetime=-1.0, life=(0.6, 1.2), direction=-math.pi / 2, spread=0.6,
        relative=True, speed=(0.1, 0.3), gravity=(-0.05, 0.0), radial=(0.0, 0.05),
        tangential=(0.0, 0.0), size=(0.6, 1.0), size_var=0.1, spin=(0.0, 0.0), spin_var=0.0,
        colour_start=(0.5, 0.85, 0.75, 0.8), colour_end=(0.25, 0.58, 0.55, 0.0), colour_var=0.05,
        alpha_var=0.2),
    # What a click starts ends by itself: a short burst that emits for a fraction of a second
    # and is gone with its last particle. A wrong pick answers with a small white puff flying
    # apart, unlike the golden sparkles that show where something is; a click combination with a
    # teal burst.
    "data/particles/wrong_pick.psi": particle_bytes(
        emission=80, lifetime=0.25, life=(0.45, 0.7), direction=-math.pi / 2, spread=2 * math.pi,
        relative=False, speed=(0.2, 0.5), gravity=(0.0, 0.05), radial=(0.0, 0.0),
        tangential=(0.0, 0.0), size=(1.2, 0.6), size_var=0.1, spin=(0.0, 1.0), spin_var=0.5,
        colour_start=(1.0, 1.0, 1.0, 1.0), colour_end=(0.85, 0.8, 0.78, 0.0), colour_var=0.05,
        alpha_var=0.1),
    "data/particles/burst.psi": particle_bytes(
        emission=40, lifetime=0.5, life=(0.5, 1.0), direction=-math.pi / 2, spread=math.pi,
        relative=False, speed=(0.2, 0.5), gravity=(-0.05, 0.0), radial=(0.0, 0.05),
        tangential=(0.0, 0.0), size=(0.8, 0.4), size_var=0.1, spin=(0.0, 0.0), spin_var=0.0,
        colour_start=(0.5, 0.85, 0.75, 0.9), colour_end=(0.25, 0.58, 0.55, 0.0), colour_var=0.05,
        alpha_var=0.2),
}


# ---- Fonts and 3D animations, made by the project's own tools -------------------------------
#
# Image fonts come from varnwick-content-font (DejaVu rendered by FreeType), animations from
# varnwick-a3d; both are built with the project. Their paths are taken from the environment
# (VARNWICK_CONTENT_FONT, VARNWICK_A3D), otherwise from the test build folder.

DEJAVU = "/usr/share/fonts/truetype/dejavu/"

# The characters of the fonts that show players' names (the name field and the player list in
# body, "Not NAME?" in button): the letters of names in the languages of Latin and Cyrillic
# script. The name field takes only characters its font draws.
NAME_RANGES = ["--ranges", "0x20-0x7E,0xA0-0x17F,0x400-0x45F"]

# resource id -> (TrueType file, pixel size, shadow layer[, the maker's other options])
FONTS = [
    ("data/fonts/caption", "DejaVuSans-Bold.ttf", 20, True),
    ("data/fonts/button", "DejaVuSans-Bold.ttf", 15, True, NAME_RANGES),
    ("data/fonts/body", "DejaVuSans.ttf", 13, False, NAME_RANGES),
    ("data/fonts/numbers", "DejaVuSansMono-Bold.ttf", 16, False),
]

# System fonts the engine draws through the platform's face lookup: name -> (path, attributes).
SYSTEM_FONTS = {
    "system": ("!sys:DejaVu Sans", ' size="12"'),
    "system_bold": ("!sys:DejaVu Sans", ' size="12" bold="1"'),
}


def font_file(name):
    """The resource path and extra attributes of a font by its name."""
    if name in SYSTEM_FONTS:
        return SYSTEM_FONTS[name]
    assert any(font[0] == "data/fonts/" + name for font in all_fonts()), name
    return "data/fonts/%s.txt" % name, ""


# animation file -> (texture beside it, without extension, side in pixels, seconds for one
# turn). A texture is found in the animation's folder; "logo" there is the logo video.
ANIMATIONS = [
    ("data/animations/shop_sign.a3d", "shop_sign", 64, 4),
    ("data/animations/coin_turn.a3d", "coin_face", 32, 1),
    ("data/videos/logo.a3d", "logo", 96, 0),
]

# The animations' still textures, drawn here: file -> drawing.
ANIMATION_TEXTURES = [
    ("animations/shop_sign.png", lambda: icon_at(64)),
    ("animations/coin_face.png", lambda: coin_face(32)),
]


def tool(variable, relative):
    path = os.environ.get(variable)
    if not path:
        here = os.path.dirname(os.path.abspath(__file__))
        path = os.path.normpath(os.path.join(here, "..", "..", "build", "test", relative))
    if not os.access(path, os.X_OK):
        raise SystemExit("%s: not built; build it or name it in %s" % (path, variable))
    return path


def write_fonts(root, written):
    maker = tool("VARNWICK_CONTENT_FONT", "tools/content/varnwick-content-font")
    folder = os.path.join(root, "fonts")
    os.makedirs(folder, exist_ok=True)
    for rid, ttf, size, shadow, *options in all_fonts():
        name = os.path.basename(rid)
        command = [maker, "--ttf", DEJAVU + ttf, "--size", str(size), "--name", name,
                   "--out", folder] + (options[0] if options else [])
        if shadow:
            command.append("--shadow")
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        written += ["fonts/%s.txt" % name, "fonts/%s.png" % name]


def write_animations(root, written):
    maker = tool("VARNWICK_A3D", "tools/varnwick-a3d/varnwick-a3d")
    textures = []
    for rel, draw in ANIMATION_TEXTURES:
        canvas = draw()
        textures.append(canvas)
        write_bytes(root, rel, canvas.png(), written)
    for rel, texture, side, seconds in ANIMATIONS:
        path = os.path.join(root, rel[len("data/"):])
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run([maker, "quad", path, texture, str(side), str(seconds)], check=True,
                       stdout=subprocess.DEVNULL)
        written.append(rel[len("data/"):])
    return textures


def font_resources():
    """(id, path, attributes) of every Font resource: one per font element of the skins, whose id
    is the element's path, and the message boxes' font, which the screens ask for by name."""
    fonts = []
    for path, _, font, _ in all_skin_elements() + all_language_elements():
        if font:
            fonts.append(("root/%s/font" % path,) + font_file(font))
    return fonts + [("message-box-font",) + font_file("body")]


def image_resources():
    """(id, path, attributes) of every Image resource: one per picture element of the skins,
    whose id is the element's path."""
    attributes = {rid: extra for rid, _, extra in all_pictures()}
    images = [("root/" + path, image, attributes[image])
              for path, image, _, _ in all_skin_elements() + all_language_elements() if image]
    unused = set(rid for rid, _, _ in PICTURES) - set(image for _, image, _ in images)
    assert not unused, "pictures no skin element shows: %s" % sorted(unused)
    return images


# ---- Writing -------------------------------------------------------------------------------


def write_bytes(root, rel, data, written):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    written.append(rel)


# The loading screen shows its pictures and texts while the "Common" group loads: they are the
# "Loading" group, which the screen loads first.
LOADING_GROUP_PREFIX = "root/loading/"


def resources_xml():
    groups = {"Loading": [], "Common": []}

    def add(kind, rid, path, extra):
        group = "Loading" if rid.startswith(LOADING_GROUP_PREFIX) else "Common"
        groups[group].append('    <%s id="%s" path="%s"%s/>' % (kind, rid, path, extra))

    for rid, path, attributes in image_resources():
        add("Image", rid, path, "".join(' %s="%s"' % item for item in sorted(attributes.items())))
    for rid, _ in SOUNDS:
        add("Sound", rid, rid, "")
    for rid, path, extra in font_resources():
        add("Font", rid, path, extra)
    for kind, rid, path, attributes in module_resources():
        add(kind, rid, path, "".join(' %s="%s"' % item for item in sorted(attributes.items())))
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<ResourceManifest>"]
    for group in ("Loading", "Common"):
        lines.append('  <Resources id="%s">' % group)
        lines += groups[group]
        lines.append("  </Resources>")
    lines += ["</ResourceManifest>", ""]
    return "\n".join(lines).encode("ascii")


# ---- Skins and texts -----------------------------------------------------------------------
#
# A control's element (path P under "root") holds "path", its picture's file under the data
# folder, and the picture is also the Image resource with the id P; its font element P + "/font"
# holds "id", the id of its Font resource, which is P + "/font" itself. Buttons name their
# sounds by state; particle effects name their definition file in "psi".

SKIN_CONTROLS = [
    # (element path under root, picture file, font name or None, extra attributes)
    ("common/panel", "data/images/ui/panel", None, {}),
    ("common/dialog", "data/images/ui/dialog", "caption", {}),
    ("common/button", "data/images/ui/button", "button",
     {"sound_path": "data/sounds/buttons/simple_button_%state%"}),
    ("common/button_small", "data/images/ui/button_small", "button",
     {"sound_path": "data/sounds/buttons/simple_button_%state%"}),
    ("common/check_box", "data/images/ui/check_box", "body", {}),
    ("common/slider/track", "data/images/ui/slider_track", None, {}),
    ("common/slider/thumb", "data/images/ui/slider_thumb", None, {}),
    ("common/scroll_bar/up", "data/images/ui/scroll_up", None, {}),
    ("common/scroll_bar/down", "data/images/ui/scroll_down", None, {}),
    ("common/scroll_bar/track", "data/images/ui/scroll_track", None, {}),
    ("common/scroll_bar/thumb", "data/images/ui/scroll_thumb", None, {}),
    ("common/list", "data/images/ui/list_back", "body", {}),
    ("common/edit", "data/images/ui/edit_back", "body", {}),
    ("common/tooltip", "data/images/ui/tooltip", "body", {}),
    ("common/cursors/pointer", "data/images/cursors/pointer", None,
     {"hot-spot": cursor_hot_spot("pointer")}),
    ("common/cursors/hand", "data/images/cursors/hand", None,
     {"hot-spot": cursor_hot_spot("hand")}),
    ("common/cursors/dragging", "data/images/cursors/dragging", None,
     {"hot-spot": cursor_hot_spot("dragging")}),
    ("common/icon", "data/images/icon", None, {}),
    ("common/anim/coin_spin", "data/images/anim/coin_spin", None, {}),
    ("common/anim/sparkle_burst", "data/images/anim/sparkle_burst", None, {}),
    ("particles/cursor_sparkle", "data/images/particles/sparkle", None,
     {"psi": "particles/cursor_sparkle.psi"}),
    ("particles/available", "data/images/particles/sparkle", None,
     {"psi": "particles/available.psi"}),
    ("loading/background", "data/images/loading/background", "caption", {}),
    ("loading/progress", "data/images/loading/progress", "numbers", {}),
]

LANGUAGE_CONTROLS = [
    ("common/caption", None, "caption", {}),
    ("common/text", None, "body", {}),
    ("common/numbers", None, "numbers", {}),
    ("common/system_text", None, "system", {}),
    ("common/system_bold_text", None, "system_bold", {}),
]

TEXTS = {
    "common/buttons": {"ok": "OK", "cancel": "Cancel", "yes": "Yes", "no": "No",
                       "back": "Back", "close": "Close"},
    "loading": {"title": "Opening the shops...", "progress": "%percent%%"},
    "application": {"title": "Varnwick"},
}


# ---- Content modules -----------------------------------------------------------------------
#
# The screens and the world add to the skins through modules beside this file, which the
# generator hands over (use_content_modules); they import this file, never the other way round.
# A module offers, as plain data, any of:
#   pictures()           [(picture id "data/images/...", drawing -> Canvas, Image attributes)],
#                        written as the id's path + ".png"; an element that shows one makes its
#                        Image resource
#   fonts()              [(font id "data/fonts/NAME", TrueType file, pixel size, shadow layer
#                          [, further arguments of the font maker])]
#   skin_elements()      [(element path under root, picture id or None, font name or None,
#                          attributes)]: elements of common_skin.xml
#   language_elements()  the same for skin_en.xml
#   texts()              {element path under root: {attribute: text}}: en.xml
#   resources()          [(kind, id, path, attributes)]: further resources of the Common group
#   properties()         [(element path under root, attributes)]: properties.xml, the common
#                        property file (controls' positions and dimensions, the game's places)
#   language_properties() the same for properties_en.xml
#   files(root)          [(path under the data folder, bytes)]: further files (strips, tables);
#                        not the files the assembler writes
#   sheet()              [Canvas]: extra pictures for the contact sheet
# The assembler takes the engine's own part first, then the modules in the order they were
# handed over, so the same run writes the same bytes. A module's element may not repeat an element path of another part.

_CONTENT_MODULES = []


def use_content_modules(modules):
    """Sets the content modules whose hooks the assembler gathers, in this order (the generator
    hands over make_screens and make_world before it writes)."""
    _CONTENT_MODULES[:] = modules


def content_modules():
    return list(_CONTENT_MODULES)


def gathered(hook):
    """Every module's answer to hook, in module order (modules without it add nothing)."""
    out = []
    for module in content_modules():
        if hasattr(module, hook):
            out.append(getattr(module, hook)())
    return out


def all_pictures():
    return PICTURES + [p for part in gathered("pictures") for p in part]


def all_fonts():
    return FONTS + [f for part in gathered("fonts") for f in part]


def unique_elements(elements, where):
    seen = set()
    for path, _, _, _ in elements:
        assert path not in seen, "%s: element %s made twice" % (where, path)
        seen.add(path)
    return elements


def all_skin_elements():
    return unique_elements(SKIN_CONTROLS + [e for part in gathered("skin_elements") for e in part],
                           "common_skin.xml")


def all_language_elements():
    return unique_elements(
        LANGUAGE_CONTROLS + [e for part in gathered("language_elements") for e in part],
        "skin_en.xml")


def all_texts():
    texts = dict(TEXTS)
    for part in gathered("texts"):
        for path, attributes in part.items():
            texts.setdefault(path, {})
            texts[path] = dict(texts[path], **attributes)
    return texts


def all_properties(hook):
    entries = {}
    for part in gathered(hook):
        for path, attributes in part:
            entries.setdefault(path, {}).update(attributes)
    return sorted(entries.items())


ASSEMBLED = ("resources.xml", "common_skin.xml", "skin_en.xml", "en.xml", "properties.xml",
             "properties_en.xml")


def module_resources():
    return [r for part in gathered("resources") for r in part]



def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def xml_tree(entries):
    """Nested XML of (element path, attributes) under "root"; the attribute "#text" is the
    element's own text."""
    tree = {}
    for path, attributes in entries:
        node = tree
        for part in path.split("/"):
            node = node.setdefault(part, {"@": {}})
        node["@"].update(attributes)
    lines = ['<?xml version="1.0" encoding="utf-8"?>']

    def emit(name, node, depth):
        pad = "  " * depth
        attributes = "".join(' %s="%s"' % (k, escape(v).replace('"', "&quot;"))
                             for k, v in sorted(node["@"].items()) if k != "#text")
        children = [(k, v) for k, v in node.items() if k != "@"]
        text = node["@"].get("#text")
        if text is not None and not children:
            lines.append("%s<%s%s>%s</%s>" % (pad, name, attributes, escape(text), name))
            return
        if not children:
            lines.append("%s<%s%s/>" % (pad, name, attributes))
            return
        lines.append("%s<%s%s>" % (pad, name, attributes))
        if text is not None:
            lines.append("%s  %s" % (pad, escape(text)))
        for child, value in children:
            emit(child, value, depth + 1)
        lines.append("%s</%s>" % (pad, name))

    emit("root", {"@": {}, **tree}, 0)
    return ("\n".join(lines) + "\n").encode("utf-8")


def skin_xml(controls):
    entries = []
    for path, image, font, extra in controls:
        attributes = dict(extra)
        if image:
            attributes["path"] = image[len("data/"):]
        entries.append((path, attributes))
        if font:
            entries.append((path + "/font", {"id": "root/%s/font" % path}))
    return xml_tree(entries)


def write_assets(root, preview=None):
    """Writes every asset under root (the data folder); returns the paths written."""
    written = []
    drawn = []
    frames = []
    for rid, draw, _ in all_pictures():
        canvas = draw()
        drawn.append(canvas)
        write_bytes(root, rid[len("data/"):] + ".png", canvas.png(), written)
        if rid in FRAME_TABLES:
            table = FRAME_TABLES[rid](canvas)
            write_bytes(root, rid[len("data/"):] + "_anim.dat", table, written)
            frames.append(frames_of(canvas, table))
    for rid, notes in SOUNDS:
        samples = tone(notes)
        if rid in OGG_SOUNDS:
            write_bytes(root, rid[len("data/"):] + ".ogg", ogg_bytes(samples), written)
        else:
            write_bytes(root, rid[len("data/"):] + ".wav", wav_bytes(samples), written)
    write_bytes(root, "music/theme.ogg", ogg_bytes(music_samples()), written)
    write_bytes(root, "music/theme.mod", mod_bytes(), written)
    for rel, data in sorted(PARTICLES.items()):
        write_bytes(root, rel[len("data/"):], data, written)
    write_fonts(root, written)
    textures = write_animations(root, written)
    video = write_video(root, written)
    for module in content_modules():
        if hasattr(module, "files"):
            for rel, data in module.files(root):
                assert rel not in ASSEMBLED, "%s: %s is assembled from the modules' hooks" % (
                    module.__name__, rel)
                write_bytes(root, rel, data, written)
    write_bytes(root, "resources.xml", resources_xml(), written)
    write_bytes(root, "common_skin.xml", skin_xml(all_skin_elements()), written)
    write_bytes(root, "skin_en.xml", skin_xml(all_language_elements()), written)
    write_bytes(root, "en.xml", xml_tree(sorted(all_texts().items())), written)
    write_bytes(root, "properties.xml", xml_tree(all_properties("properties")), written)
    write_bytes(root, "properties_en.xml", xml_tree(all_properties("language_properties")), written)
    if preview:
        fonts = [tinted(read_png(os.path.join(root, "fonts", os.path.basename(rid) + ".png")))
                 for rid, *_ in all_fonts()]
        extra = [c for part in gathered("sheet") for c in part]
        sections = [drawn + textures, fonts] + frames + [video[::2]] + ([extra] if extra else [])
        sheet = contact_sheet(sections)
        os.makedirs(os.path.dirname(os.path.abspath(preview)), exist_ok=True)
        with open(preview, "wb") as f:
            f.write(sheet.png())
    return written


# ---- The contact sheet ---------------------------------------------------------------------


def png_rows(data):
    """The width, height, colour type and inflated row data of a non-interlaced 8-bit PNG, or
    None for anything else."""
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or interlace:
        return None
    return width, height, colour, zlib.decompress(idat)


def unfiltered_lines(raw, height, stride, n):
    """The rows of inflated PNG data with their filters undone; n bytes a pixel."""
    previous = bytearray(stride)
    for row in range(height):
        kind = raw[row * (stride + 1)]
        line = bytearray(raw[row * (stride + 1) + 1:(row + 1) * (stride + 1)])
        # Each filter in a loop of its own: a row without a filter (the common case) costs a copy.
        if kind == 1:
            for i in range(n, stride):
                line[i] = (line[i] + line[i - n]) & 0xFF
        elif kind == 2:
            line = bytearray((x + b) & 0xFF for x, b in zip(line, previous))
        elif kind == 3:
            for i in range(stride):
                a = line[i - n] if i >= n else 0
                line[i] = (line[i] + (a + previous[i]) // 2) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - n] if i >= n else 0
                b = previous[i]
                c = previous[i - n] if i >= n else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        yield line
        previous = line


def read_png(path):
    """A PNG file of 8-bit RGBA pixels, not interlaced (what the font tool writes)."""
    with open(path, "rb") as f:
        parts = png_rows(f.read())
    if parts is None or parts[2] != 6:
        raise ValueError("%s: not an 8-bit RGBA picture" % path)
    width, height, _, raw = parts
    stride = width * 4
    canvas = Canvas(width, height)
    for row, line in enumerate(unfiltered_lines(raw, height, stride, 4)):
        canvas.pixels[row * stride:(row + 1) * stride] = line
    return canvas


def tinted(canvas, colour="brown_dark"):
    """White glyphs in the text colour, so a font's layer shows on the light sheet."""
    out = Canvas(canvas.width, canvas.height)
    for i in range(canvas.width * canvas.height):
        a = canvas.pixels[i * 4 + 3]
        if a:
            out.pixels[i * 4:i * 4 + 4] = bytes(PALETTE[colour]) + bytes([a])
    return out


def frames_of(sheet, table):
    """The untrimmed frames a frame table cuts from its sheet."""
    count = struct.unpack_from("<I", table, 1)[0]
    width, height = struct.unpack_from("<2i", table, 5 + count * 25)
    out = []
    for n in range(count):
        left, top, right, bottom, dx, dy = struct.unpack_from("<6i", table, 5 + n * 25 + 1)
        frame = Canvas(width, height)
        for row in range(top, bottom):
            i = (row * sheet.width + left) * 4
            j = ((row - top + dy) * width + dx) * 4
            frame.pixels[j:j + (right - left) * 4] = sheet.pixels[i:i + (right - left) * 4]
        out.append(frame)
    return out


def contact_sheet(sections, width=832):
    """Every picture on one sheet, each section on rows of its own; large pictures are shrunk so
    the sheet stays small."""
    placed = []
    y = 8
    for canvases in sections:
        x, line = 8, 0
        for canvas in canvases:
            scale = 4 if canvas.width > 600 else 2 if canvas.width > 150 and canvas.height > 80 else 1
            w, h = canvas.width // scale, canvas.height // scale
            if x + w + 8 > width:
                x, y, line = 8, y + line + 8, 0
            placed.append((canvas, x, y, scale))
            x += w + 8
            line = max(line, h)
        y += line + 8
    sheet = Canvas(width, y, rgba("grey_light"))
    for canvas, px, py, scale in placed:
        sheet.blit(canvas, px, py, scale)
    return sheet
