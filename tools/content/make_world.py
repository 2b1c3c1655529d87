"""The world of Varnwick: the characters of the shop scene, the items, the shops' halls with their
obstacle maps and scene sprites, the bought devices, the expeditions' pictures and sounds, and
the property files that place the trade hall.

A content module of make_assets.py: it offers its skin elements, texts and contact-sheet
pictures as plain data, and its picture and sound files through files(). Everything is drawn
with the canvas and palette of make_assets.py, with flat fills row by row so the whole world
costs a few seconds.

The layout of a shop's hall (800 x 600 scene pixels), shared by the obstacle maps, the property
files and the pictures:

    back wall   y 0 .. 180      shelves and the shop's sprites; furniture stands against it
    customers   y 180 .. 296    the customers' floor: an aisle along the back wall, and a step
                                down from it to each place at the counter
    counter     y 296 .. 336    the trade desk; slot i is centred at SLOT_X[i]
    staff       y 336 .. 600    the seller's and the assistants' floor, with the items shelf
    left side   x 0 .. 120      the lane where customers wait for the counter, along the left
                                wall, and beside it the corridor from the front door (in the
                                front wall, at the bottom left) up to the aisle

Customers come in by the front door, walk up the corridor and step aside into their waiting
place, or on along the aisle and down to their place at the counter; they leave the same way.
Nobody who walks passes over a customer who stands: the corridor runs beside the lane and the
aisle behind the counter's customers.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import content_tables  # noqa: E402
import make_assets as assets  # noqa: E402
from make_assets import Canvas, PALETTE  # noqa: E402
from game_names import CUSTOMER_KINDS, CUSTOMER_PLACE_STEP, CUSTOMER_PLACES, MOODS  # noqa: E402
import pictures as art  # noqa: E402

# ---- Sizes and the hall --------------------------------------------------------------------

SCENE = (800, 600)
CELL = 10                 # "game/@obstacle_cell_size"
MAX_SLOTS = 6             # "game/@max_slots_number"
MAX_ASSISTANTS = 3        # "game/@max_n_assistants"
FRAME = (40, 64)          # a character's frame

WALL_BOTTOM = 180
COUNTER_TOP, COUNTER_BOTTOM = 296, 336
COUNTER_LEFT, COUNTER_RIGHT = 180, 700
SLOT_X = [220 + 80 * i for i in range(MAX_SLOTS)]
CUSTOMER_Y = 276          # where a customer stands in front of a slot (feet)
SELLER_Y = 356            # where the seller stands behind a slot
RECYCLE_BIN = (752, 560)
SELLER_PARKING = (730, 372)
# The customers waiting for the counter stand one below the other, CUSTOMER_PLACE_STEP apart from
# the start down (the game's rule), in a lane along the left wall: the first at the top, nearest
# the counter, the last just above the front wall. A customer walks in from the front door up a
# corridor beside the lane and steps aside into its place; to the counter it steps back into the
# corridor, goes up to the aisle along the back wall and down to its place there. A character
# is drawn FRAME[0] wide about its place, so the lane (x 5 to 45) and the corridor (its walkers
# x 45 to 115) never overlap, and the aisle's walkers (their feet above y 210) pass above the
# heads of the customers at the counter (their feet at CUSTOMER_Y).
CUSTOMERS_START = (25, 190)
CORRIDOR = (60, 100)      # x range of the cells customers walk up and down in
AISLE = (180, 210)        # y range of the cells customers walk along the back wall in
AISLE_END = 660           # the aisle's right end, past the last place at the counter
FRONT_DOOR = (46, 114)    # the gap in the front wall: the corridor's walkers pass it
# The customers' obstacle map reaches STREET pixels beyond the picture on every side (the game
# centres a larger map on the scene): a strip left of the picture and one below it are the
# street, where customers come from and go to (the game sends them in from 90 pixels left of the
# picture and out to there), out of sight; the street meets the corridor below the front door.
STREET = 100
STREET_LEFT = -30         # the left strip ends here: its walkers are drawn left of the picture
STREET_BELOW = 660        # the strip below starts here: its walkers are drawn below the picture
STAFF_LEFT = 120          # the staff's floor starts right of the corridor
ASSISTANT_PARKING = [(150 + 60 * i, 560) for i in range(MAX_ASSISTANTS)]
# The items shelf: the items ranger lies over it (bonuses' items_ranger_bounds).
SHELF = (120, 380, 600, 150)
SHELF_STAMP = (420, 575)  # centre of the bought shelves in the staff's floor
FRONT_WALL = 590          # the front wall's top edge, along the picture's bottom
# The shelves on the back wall (left, top, width, height): a bought wallpaper leaves them clear.
WALL_SHELVES = [(120 + 220 * k, y, 160, 8) for k in range(3) for y in (60, 120)]

# The front door's picture: its posts and doormat, over the gap in the front wall.
FRONT_DOOR_SPRITE = (FRONT_DOOR[1] - FRONT_DOOR[0], 30)

SHOP_IDS = ["shop-%d" % n for n in range(4)]

# Each shop's hall colours: wall, wall trim, floor, floor line.
SHOP_LOOKS = {
    "shop-0": ((214, 190, 150), (150, 104, 64), (176, 132, 88), (150, 108, 70)),
    "shop-1": ((196, 222, 180), (96, 140, 88), (170, 150, 112), (140, 122, 88)),
    "shop-2": ((206, 196, 184), (120, 112, 104), (160, 140, 120), (128, 110, 94)),
    "shop-3": ((120, 60, 84), (222, 170, 80), (96, 52, 64), (74, 38, 50)),
}


def slot_places(i):
    """(customer's place, seller's place, balloon, payment) of trade slot i."""
    x = SLOT_X[i]
    return (x, CUSTOMER_Y), (x, SELLER_Y), (x - 36, CUSTOMER_Y - 150), (x - 12, COUNTER_TOP + 4)


# ---- Flat drawing --------------------------------------------------------------------------


def mix(a, b, t):
    return tuple(int(round(a[k] + (b[k] - a[k]) * t)) for k in range(3))


def shade(colour, k):
    return tuple(max(0, min(255, int(c * k))) for c in colour[:3]) + (255,)


def rect(c, x, y, w, h, colour):
    colour = tuple(colour) + ((255,) if len(colour) == 3 else ())
    for row in range(int(y), int(y + h)):
        c.span(int(x), int(x + w), row, colour)


def ellipse(c, cx, cy, rx, ry, colour):
    colour = tuple(colour) + ((255,) if len(colour) == 3 else ())
    for row in range(int(cy - ry), int(math.ceil(cy + ry)) + 1):
        dy = (row + 0.5 - cy) / ry
        if abs(dy) >= 1:
            continue
        half = rx * math.sqrt(1 - dy * dy)
        c.span(int(round(cx - half)), int(round(cx + half)), row, colour)


def triangle(c, a, b, d, colour):
    colour = tuple(colour) + ((255,) if len(colour) == 3 else ())
    pts = sorted([a, b, d], key=lambda p: p[1])
    for row in range(int(pts[0][1]), int(math.ceil(pts[2][1]))):
        y = row + 0.5
        xs = []
        for (x0, y0), (x1, y1) in ((pts[0], pts[1]), (pts[1], pts[2]), (pts[0], pts[2])):
            if y0 != y1 and min(y0, y1) <= y <= max(y0, y1):
                xs.append(x0 + (x1 - x0) * (y - y0) / (y1 - y0))
        if len(xs) >= 2:
            c.span(int(round(min(xs))), int(round(max(xs))), row, colour)


def mirrored(c):
    out = Canvas(c.width, c.height)
    stride = c.width * 4
    for row in range(c.height):
        line = c.pixels[row * stride:(row + 1) * stride]
        out.pixels[row * stride:(row + 1) * stride] = b"".join(
            bytes(line[i:i + 4]) for i in range(stride - 4, -4, -4))
    return out


def stacked(frames):
    """Frames one above the other: a strip of one column."""
    out = Canvas(frames[0].width, frames[0].height * len(frames))
    size = len(frames[0].pixels)
    for n, frame in enumerate(frames):
        out.pixels[n * size:(n + 1) * size] = frame.pixels
    return out


def side_by_side(frames):
    w, h = frames[0].width, frames[0].height
    out = Canvas(w * len(frames), h)
    for n, frame in enumerate(frames):
        for row in range(h):
            out.pixels[(row * out.width + n * w) * 4:(row * out.width + (n + 1) * w) * 4] = \
                frame.pixels[row * w * 4:(row + 1) * w * 4]
    return out


def grid(frames, cols):
    rows = [side_by_side(frames[r * cols:(r + 1) * cols]) for r in range(len(frames) // cols)]
    return stacked(rows)


# ---- Characters ----------------------------------------------------------------------------
#
# Every character is one figure: shoes, legs, a coat, arms, a head with hair or a hat. A look
# gives its colours and its hat; eight directions come from four views (front, back, side and
# the three-quarter views), the left-facing ones mirrored.

SKIN_TONES = [(246, 210, 176), (226, 180, 140), (196, 146, 104), (150, 104, 70)]

# kind: (coat, trousers, hair or hat colour, skin tone index, hat kind, height in pixels)
LOOKS = {
    "seller": ((64, 148, 140), (70, 46, 28), (104, 70, 44), 0, "hair", 56),
    "businessman": ((60, 64, 80), (40, 42, 52), (40, 30, 20), 0, "hair", 58),
    "aged": ((140, 120, 100), (90, 80, 70), (220, 220, 220), 1, "hair", 52),
    "boy": ((220, 80, 60), (60, 90, 160), (120, 70, 30), 0, "cap", 44),
    "policeman": ((40, 60, 120), (30, 40, 90), (30, 40, 90), 1, "cap", 58),
    "punk": ((40, 40, 40), (90, 40, 110), (230, 40, 160), 0, "mohawk", 56),
    "rapper": ((250, 190, 40), (60, 60, 60), (30, 30, 30), 3, "cap", 56),
    "mafioso": ((30, 30, 34), (20, 20, 24), (20, 20, 24), 1, "hat", 58),
    "grandmother": ((170, 90, 140), (120, 60, 100), (200, 200, 210), 0, "bun", 50),
    "oldwoman": ((110, 130, 90), (80, 90, 60), (180, 180, 180), 2, "scarf", 50),
    "lady": ((200, 60, 90), (200, 60, 90), (160, 90, 40), 0, "long", 56),
    "oldlady": ((150, 140, 200), (110, 100, 160), (230, 230, 240), 1, "bun", 52),
    "monk": ((190, 120, 50), (190, 120, 50), (196, 146, 104), 2, "bald", 54),
    "adviser": ((90, 110, 100), (50, 60, 56), (80, 50, 30), 1, "hair", 56),
    "chineseboy": ((200, 40, 40), (40, 40, 40), (20, 20, 20), 0, "hair", 44),
    "driver": ((110, 90, 60), (60, 50, 40), (80, 60, 40), 2, "cap", 56),
    "nightlady": ((60, 20, 80), (60, 20, 80), (20, 10, 30), 1, "long", 58),
}
ASSISTANT_COATS = [(238, 156, 60), (120, 196, 184), (196, 112, 34)]
for _n, _coat in enumerate(ASSISTANT_COATS):
    LOOKS["assistant-%d" % _n] = (_coat, (70, 46, 28), (90, 60, 36), (_n + 1) % 4, "hair", 54)

DIRECTIONS = ["up", "down", "left", "right", "up-left", "up-right", "down-left", "down-right"]
STAND_FRAMES = 4
MOVE_FRAMES = 8
FAKE_FRAMES = 12


def figure(look, view, pose, phase):
    """One frame. view: front, back, side (facing right), front3 or back3 (three-quarter to the
    right); pose: stand, move, wave or hop; phase in [0, 1)."""
    coat, trousers, hair, tone, hat, height = look
    skin = SKIN_TONES[tone]
    w, h = FRAME
    c = Canvas(w, h)
    cx = w / 2.0
    feet = h - 4
    bob = 0
    if pose == "stand":
        bob = 1 if phase >= 0.5 else 0
    elif pose == "hop":
        bob = -int(round(6 * math.sin(math.pi * phase)))
    swing = math.sin(2 * math.pi * phase) if pose == "move" else 0.0
    # shadow
    ellipse(c, cx, feet + 1, 11, 3, (60, 36, 20, 90))
    scale = height / 56.0
    leg = int(14 * scale)
    body = int(20 * scale)
    head = 7 * scale
    hip = feet - leg + bob
    shoulder = hip - body
    neck = shoulder - 1
    head_cy = neck - head + 1
    side = view == "side"
    # legs and shoes
    spread = 4 if not side else 2
    for k, sgn in enumerate((-1, 1)):
        dx = sgn * spread + (swing * 5 * sgn if side or view in ("front3", "back3") else 0)
        lift = int(abs(swing) * 3) if (swing * sgn) > 0 and not side else 0
        rect(c, cx + dx - 2.5, hip, 5, leg - lift + min(bob, 0) * -1 if bob < 0 else leg - lift,
             shade(trousers, 0.9 if k else 1.0))
        rect(c, cx + dx - 3 + (2 if side else 0), feet - lift - 3 + (bob if bob < 0 else 0), 7, 3,
             (50, 34, 24))
    # coat
    rect(c, cx - 8 * scale, shoulder + 2, 16 * scale, body - 1, coat)
    ellipse(c, cx, shoulder + 3, 8 * scale, 3, coat)
    rect(c, cx - 8 * scale, hip - 2, 16 * scale, 3, shade(coat, 0.75))
    if view in ("front", "front3"):
        rect(c, cx - 1, shoulder + 4, 2, body - 6, shade(coat, 0.8))
    # arms
    arm_len = body - 2
    for sgn in (-1, 1):
        ax = cx + sgn * 9.5 * scale
        if side and sgn < 0:
            continue
        if side:
            ax = cx + swing * 4
        if pose == "wave" and sgn > 0:
            lift = int(arm_len * (0.6 + 0.3 * math.sin(4 * math.pi * phase)))
            rect(c, ax - 2, shoulder + 2 - lift, 4, lift + 2, shade(coat, 0.85))
            ellipse(c, ax, shoulder + 1 - lift, 2.5, 2.5, skin)
            continue
        off = int(swing * 3 * sgn) if not side else 0
        rect(c, ax - 2, shoulder + 3 + off, 4, arm_len, shade(coat, 0.85))
        ellipse(c, ax, shoulder + 3 + off + arm_len, 2.5, 2.5, skin)
    # head
    hx = cx + (2 if side else 1 if view in ("front3", "back3") else 0)
    ellipse(c, hx, head_cy, head, head + 0.5, skin)
    top = head_cy - head
    if hat == "hair" or hat == "long":
        ellipse(c, hx, head_cy - head * 0.45, head + 0.5, head * 0.6, hair)
        if view in ("back", "back3"):
            ellipse(c, hx, head_cy, head, head, hair)
        if hat == "long":
            rect(c, hx - head - 0.5, head_cy - 2, 3, head + 6, hair)
            rect(c, hx + head - 2.5, head_cy - 2, 3, head + 6, hair)
    elif hat == "cap":
        ellipse(c, hx, head_cy - head * 0.5, head + 0.5, head * 0.55, hair)
        if view != "back":
            bx = hx + (head if side else 0)
            rect(c, bx - 5, head_cy - head * 0.3, 10 if view != "side" else 7, 2, shade(hair, 0.7))
    elif hat == "hat":
        rect(c, hx - head - 3, top + 3, 2 * head + 6, 2, hair)
        rect(c, hx - head + 1, top - 3, 2 * head - 2, 7, hair)
    elif hat == "mohawk":
        rect(c, hx - 1.5, top - 5, 3, 8, hair)
    elif hat == "bun":
        ellipse(c, hx, head_cy - head * 0.45, head + 0.5, head * 0.6, hair)
        ellipse(c, hx, top - 1, 3.5, 3, hair)
    elif hat == "scarf":
        ellipse(c, hx, head_cy - head * 0.2, head + 1.5, head * 0.95, hair)
        if view not in ("back", "back3"):
            ellipse(c, hx + (2 if side else 0), head_cy + 1, head * 0.7, head * 0.7, skin)
    # face
    eye = (40, 30, 24)
    ey = int(head_cy)
    if view == "front":
        rect(c, hx - 3, ey, 2, 2, eye)
        rect(c, hx + 2, ey, 2, 2, eye)
        rect(c, hx - 1.5, ey + 3, 3, 1, (170, 80, 70))
    elif view == "front3":
        rect(c, hx - 1, ey, 2, 2, eye)
        rect(c, hx + 3, ey, 2, 2, eye)
    elif view == "side":
        rect(c, hx + head - 3, ey, 2, 2, eye)
    return c


VIEWS = {
    "up": ("back", False), "down": ("front", False), "right": ("side", False),
    "left": ("side", True), "up-right": ("back3", False), "up-left": ("back3", True),
    "down-right": ("front3", False), "down-left": ("front3", True),
}


def strip(look, direction, pose, count):
    view, flip = VIEWS[direction]
    frames = [figure(look, view, pose, n / float(count)) for n in range(count)]
    if flip:
        frames = [mirrored(f) for f in frames]
    return stacked(frames)


# Where a character's frame is drawn from its position (the feet): the strips' offset.
STRIP_OFFSET = "%d;%d" % (-FRAME[0] // 2, -(FRAME[1] - 4))


def character_strips():
    """[(subject kind, animation name, strip)] of the seller, the assistants and every customer
    kind. Every strip loops: a character's animation plays on while it is current, and a
    customer's fake action goes on from where the last one left it, so a strip that stopped at its
    end would draw nothing."""
    out = []
    staff = ["seller"] + ["assistant-%d" % n for n in range(MAX_ASSISTANTS)]
    for kind in staff:
        for direction in DIRECTIONS:
            out.append((kind, "stand-" + direction, strip(LOOKS[kind], direction, "stand",
                                                          STAND_FRAMES)))
            out.append((kind, "move-" + direction, strip(LOOKS[kind], direction, "move",
                                                         MOVE_FRAMES)))
    for kind in CUSTOMER_KINDS:
        look = LOOKS[kind]
        out.append((kind, "stand-right", strip(look, "right", "stand", STAND_FRAMES)))
        for direction in DIRECTIONS:
            out.append((kind, "move-" + direction, strip(look, direction, "move", MOVE_FRAMES)))
        out.append((kind, "fake-action0-right", strip(look, "down-right", "wave", FAKE_FRAMES)))
        out.append((kind, "fake-action1-right", strip(look, "down", "hop", FAKE_FRAMES)))
    return out


def character_path(kind, animation):
    return "images/characters/%s/%s.png" % (kind, animation)


def character_elements(strips):
    elements = [("game/subject", None, None,
                 {"path": "images/characters/%subject-kind%/%action-direction%"})]
    for kind, animation, canvas in strips:
        if kind == "seller":
            base = "game/seller"
        elif kind.startswith("assistant-"):
            base = "game/assistant/" + kind
        else:
            base = "game/customer/" + kind
        attributes = {"n_rows": str(canvas.height // FRAME[1]), "offset": STRIP_OFFSET,
                      "loop": "true"}
        elements.append((base + "/" + animation, None, None, attributes))
    # The whole-character offsets the controllers subtract from the position.
    elements.append(("game/seller", None, None, {"offset": "0;0"}))
    elements.append(("game/assistant", None, None, {"offset": "0;0"}))
    for kind in CUSTOMER_KINDS:
        elements.append(("game/customer/" + kind, None, None, {"offset": "0;0"}))
    return elements


# ---- Moods, coins, stars and the clock -----------------------------------------------------

MOOD_COLOURS = [(96, 180, 80), (170, 200, 70), (240, 200, 60), (240, 140, 50), (220, 60, 50)]


def smile(mood):
    n = MOODS.index(mood)
    c = Canvas(22, 22)
    ellipse(c, 11, 11, 10.5, 10.5, (70, 46, 28))
    ellipse(c, 11, 11, 9, 9, MOOD_COLOURS[n])
    rect(c, 7, 7, 2, 3, (70, 46, 28))
    rect(c, 13, 7, 2, 3, (70, 46, 28))
    # the mouth bends from a smile (mood 0: its middle lower than its corners) to a frown
    # (mood 4: its middle higher); y grows downwards
    bend = 2 - n
    for k in range(9):
        x = 7 + k
        y = 14 + int(round(bend * (1 - ((k - 4) / 4.0) ** 2)))
        rect(c, x, y, 1, 2, (70, 46, 28))
    return c


def mood_effect(mood, count=6):
    n = MOODS.index(mood)
    frames = []
    for k in range(count):
        c = Canvas(32, 32)
        r = 4 + k * 2.2
        colour = MOOD_COLOURS[n] + (255,)
        for a in range(8):
            ang = a * math.pi / 4 + k * 0.2
            ellipse(c, 16 + r * math.cos(ang), 16 + r * math.sin(ang), 2.2 - k * 0.25,
                    2.2 - k * 0.25, colour)
        frames.append(c)
    return stacked(frames)


def coin_strip(count=8):
    frames = []
    for k in range(count):
        c = Canvas(24, 24)
        half = max(1.0, 10 * abs(math.cos(math.pi * k / count)))
        ellipse(c, 12, 12, half + 1, 11, PALETTE["amber_dark"])
        ellipse(c, 12, 12, half, 10, PALETTE["amber"])
        if half > 4:
            ellipse(c, 12, 12, half * 0.55, 5.5, PALETTE["amber_light"])
        frames.append(c)
    return stacked(frames)


def star_strip(count=4):
    frames = []
    for k in range(count):
        c = Canvas(16, 16)
        r = 7 - k * 1.5
        col = mix(PALETTE["amber_light"], PALETTE["white"], k / 4.0) + (255,)
        triangle(c, (8, 8 - r), (8 - r * 0.35, 8), (8 + r * 0.35, 8), col)
        triangle(c, (8, 8 + r), (8 - r * 0.35, 8), (8 + r * 0.35, 8), col)
        triangle(c, (8 - r, 8), (8, 8 - r * 0.35), (8, 8 + r * 0.35), col)
        triangle(c, (8 + r, 8), (8, 8 - r * 0.35), (8, 8 + r * 0.35), col)
        frames.append(c)
    return stacked(frames)


def clock_strip(count=12):
    """The working day's clock: the hand goes once round in count frames, the face darkening."""
    frames = []
    for k in range(count):
        c = Canvas(40, 40)
        ellipse(c, 20, 20, 19, 19, PALETTE["brown_dark"])
        ellipse(c, 20, 20, 16.5, 16.5, mix(PALETTE["paper"], PALETTE["amber"], k / float(count)))
        ang = 2 * math.pi * k / (count - 1) - math.pi / 2
        for s in range(13):
            t = s / 12.0
            ellipse(c, 20 + 13 * t * math.cos(ang), 20 + 13 * t * math.sin(ang), 1.5, 1.5,
                    PALETTE["brown_dark"])
        ellipse(c, 20, 20, 2.5, 2.5, PALETTE["amber_dark"])
        frames.append(c)
    return stacked(frames)


# ---- Items ----------------------------------------------------------------------------------
#
# The goods, their masks and every expedition picture are drawn by pictures.py.

OUTLINE = (70, 46, 28)

# ---- Shops: halls, obstacle maps, sprites, devices -----------------------------------------


def hall_background(shop_id):
    wall, trim, floor, line = SHOP_LOOKS[shop_id]
    w, h = SCENE
    c = Canvas(w, h)
    for row in range(WALL_BOTTOM):
        c.span(0, w, row, mix(shade(wall, 1.08), wall, row / float(WALL_BOTTOM)) + (255,))
    rect(c, 0, WALL_BOTTOM - 10, w, 10, trim)
    for row in range(WALL_BOTTOM, h):
        t = (row - WALL_BOTTOM) / float(h - WALL_BOTTOM)
        c.span(0, w, row, mix(floor, shade(floor, 0.85), t) + (255,))
    for row in range(WALL_BOTTOM + 20, h, 28):
        rect(c, 0, row, w, 2, line)
    for x in range(0, w, 120):
        for row in range(WALL_BOTTOM, h, 56):
            rect(c, x + (60 if (row // 56) % 2 else 0), row, 2, 28, line)
    # the left wall, seen edge on, and the front wall along the bottom with the front door's gap
    rect(c, 0, WALL_BOTTOM - 10, 6, h - WALL_BOTTOM + 10, shade(trim, 0.8))
    left, right = FRONT_DOOR
    rect(c, 0, FRONT_WALL, left, h - FRONT_WALL, shade(trim, 0.8))
    rect(c, right, FRONT_WALL, w - right, h - FRONT_WALL, shade(trim, 0.8))
    rect(c, 0, FRONT_WALL, left, 2, trim)
    rect(c, right, FRONT_WALL, w - right, 2, trim)
    # wall shelves
    for sx, sy, sw, sh in WALL_SHELVES:
        rect(c, sx, sy, sw, sh, trim)
    # the counter
    rect(c, COUNTER_LEFT - 2, COUNTER_TOP - 2, COUNTER_RIGHT - COUNTER_LEFT + 4,
         COUNTER_BOTTOM - COUNTER_TOP + 6, PALETTE["brown_dark"])
    rect(c, COUNTER_LEFT, COUNTER_TOP, COUNTER_RIGHT - COUNTER_LEFT, 12, PALETTE["amber_light"])
    rect(c, COUNTER_LEFT, COUNTER_TOP + 12, COUNTER_RIGHT - COUNTER_LEFT,
         COUNTER_BOTTOM - COUNTER_TOP - 12, shade(trim, 1.0))
    for x in SLOT_X:
        rect(c, x - 30, COUNTER_TOP + 2, 60, 8, PALETTE["paper"])
    # the items shelf
    sx, sy, sw, sh = SHELF
    rect(c, sx, sy + sh - 18, sw, 18, shade(trim, 0.8))
    rect(c, sx, sy + 40, sw, 6, shade(trim, 0.9))
    # the recycle bin
    bx, by = RECYCLE_BIN
    rect(c, bx - 16, by - 30, 32, 34, (90, 96, 100))
    rect(c, bx - 18, by - 34, 36, 6, (120, 126, 130))
    return c


def obstacle_map(who):
    """Opaque white floor where `who` may stand, opaque black elsewhere. The customers' map is
    STREET pixels larger than the picture on every side; the staff's maps are the picture's
    size."""
    w, h = SCENE
    white = (255, 255, 255, 255)
    if who != "customer":
        c = Canvas(w, h, (0, 0, 0, 255))
        # the staff's floor behind the counter, right of the customers' corridor
        rect(c, STAFF_LEFT, COUNTER_BOTTOM, w - STAFF_LEFT, h - COUNTER_BOTTOM, white)
        if who == "assistant":
            # assistants walk round the counter's right end to hand items over
            rect(c, COUNTER_RIGHT + 10, WALL_BOTTOM, w - COUNTER_RIGHT - 10, h - WALL_BOTTOM,
                 white)
        return c
    c = Canvas(w + 2 * STREET, h + 2 * STREET, (0, 0, 0, 255))

    def floor(x, y, fw, fh):
        rect(c, x + STREET, y + STREET, fw, fh, white)

    # the street, out of sight left of the picture and below it
    floor(-STREET, -STREET, STREET + STREET_LEFT, h + 2 * STREET)
    floor(-STREET, STREET_BELOW, STREET + CORRIDOR[1], h + STREET - STREET_BELOW)
    # the front door and the corridor up to the aisle, and the aisle to the last counter place
    floor(CORRIDOR[0], AISLE[0], CORRIDOR[1] - CORRIDOR[0], STREET_BELOW - AISLE[0])
    floor(CORRIDOR[0], AISLE[0], AISLE_END - CORRIDOR[0], AISLE[1] - AISLE[0])
    # a step aside from the corridor into each waiting place
    for i in range(CUSTOMER_PLACES):
        x, y = CUSTOMERS_START[0], CUSTOMERS_START[1] + CUSTOMER_PLACE_STEP * i
        floor(x - x % CELL, y - y % CELL, CORRIDOR[0] - (x - x % CELL), CELL)
    # a step down from the aisle to each place at the counter
    for x in SLOT_X:
        floor(x - CELL, AISLE[1], 2 * CELL, CUSTOMER_Y - CUSTOMER_Y % CELL + CELL - AISLE[1])
    return c


SHOP_SPRITES = {
    # sprite id: (width, height, cells per row, rows) for animated sprites, (w, h) for still ones
}


def sprite_picture(sprite_id, n_cols=1, n_rows=1):
    """A scene sprite, drawn from the kind of thing its id names; animated ones get n_cols x
    n_rows frames."""
    name = sprite_id.split("/")[-1]
    shop = sprite_id.split("/")[0]
    trim = SHOP_LOOKS.get(shop, SHOP_LOOKS["shop-0"])[1]
    count = n_cols * n_rows
    frames = []
    size = {"front": (160, 100), "entrance-door": FRONT_DOOR_SPRITE, "trade-desk-front": (520, 18),
            "floor-rug": (300, 90), "bookcase-left": (140, 150), "bookcase-right": (140, 150),
            "hanging-maps": (200, 70), "fern-stand": (90, 140), "glass-roof": (800, 60),
            "gear-wall": (180, 110), "toy-shelf": (170, 130), "silk-curtain": (120, 160),
            "lantern-string": (440, 50), "carpet-pile": (150, 80)}.get(name, (48, 48))
    if count > 1:
        size = {"wall-clock": (40, 40), "dust-motes": (64, 64), "candle-flame": (16, 28),
                "butterfly": (24, 20), "fountain": (60, 60), "pendulum": (30, 80),
                "incense-smoke": (30, 60)}.get(name, (32, 32))
    for k in range(count):
        t = k / float(count)
        c = Canvas(*size)
        w, h = size
        if name in ("front",):
            rect(c, 0, 20, w, h - 20, trim)
            triangle(c, (0, 22), (w / 2.0, 0), (w, 22), shade(trim, 0.7))
            rect(c, w * 0.4, h * 0.5, w * 0.2, h * 0.5, (60, 40, 30))
            rect(c, 12, h * 0.45, w * 0.25, h * 0.25, PALETTE["paper"])
            rect(c, w * 0.68, h * 0.45, w * 0.25, h * 0.25, PALETTE["paper"])
        elif name in ("entrance-door",):
            # the front door's posts in the front wall and the doormat between them
            rect(c, 0, 0, 6, h, (90, 60, 40))
            rect(c, w - 6, 0, 6, h, (90, 60, 40))
            rect(c, 9, h - 20, w - 18, 18, (120, 70, 50))
            rect(c, 12, h - 17, w - 24, 12, (170, 120, 70))
        elif name in ("bookcase-left", "bookcase-right", "toy-shelf", "gear-wall"):
            rect(c, 0, 0, w, h, shade(trim, 0.8))
            for s in range(4):
                y = 6 + s * (h - 12) // 4
                rect(c, 6, y + (h - 12) // 4 - 4, w - 12, 4, shade(trim, 0.6))
                for b in range(8):
                    bc = list(art.TINTS.values())[(b * 3 + s) % len(art.TINTS)]
                    rect(c, 10 + b * (w - 20) // 8, y + 4, (w - 20) // 8 - 2,
                         (h - 12) // 4 - 8, bc)
        elif name in ("trade-desk-front",):
            rect(c, 0, 0, w, h, PALETTE["brown_dark"])
            rect(c, 3, 3, w - 6, h - 6, PALETTE["brown"])
        elif name in ("floor-rug", "carpet-pile"):
            ellipse(c, w / 2.0, h / 2.0, w / 2.0, h / 2.0, (150, 40, 50))
            ellipse(c, w / 2.0, h / 2.0, w / 2.0 - 8, h / 2.0 - 6, (200, 150, 70))
        elif name in ("glass-roof",):
            rect(c, 0, 0, w, h, (200, 230, 240, 120))
            for x in range(0, w, 80):
                rect(c, x, 0, 4, h, (90, 120, 90))
        elif name in ("hanging-maps", "lantern-string", "silk-curtain", "fern-stand"):
            colours = [PALETTE["amber"], PALETTE["teal"], (200, 60, 80), (120, 180, 80)]
            parts = 4
            for p in range(parts):
                x = p * w // parts
                rect(c, x + 4, 4, w // parts - 8, h - 8, colours[p % 4])
            rect(c, 0, 0, w, 4, PALETTE["brown_dark"])
        elif name == "wall-clock":
            ellipse(c, 20, 20, 19, 19, PALETTE["brown_dark"])
            ellipse(c, 20, 20, 16, 16, PALETTE["paper"])
            a = 2 * math.pi * t - math.pi / 2
            for s in range(10):
                ellipse(c, 20 + 1.4 * s * math.cos(a), 20 + 1.4 * s * math.sin(a), 1.2, 1.2,
                        PALETTE["brown_dark"])
        elif name in ("candle-flame",):
            ellipse(c, 8, 18 - 2 * math.sin(2 * math.pi * t), 5, 9, PALETTE["amber"])
            ellipse(c, 8, 20, 3, 5, PALETTE["amber_light"])
        elif name == "butterfly":
            spread = 10 * abs(math.cos(math.pi * t))
            ellipse(c, 12 - spread / 2, 10, spread / 2 + 1, 7, (240, 140, 200))
            ellipse(c, 12 + spread / 2, 10, spread / 2 + 1, 7, (240, 140, 200))
            rect(c, 11, 4, 2, 12, PALETTE["brown_dark"])
        elif name == "fountain":
            rect(c, 10, 40, 40, 18, (150, 150, 160))
            for d in range(5):
                ellipse(c, 30 + (d - 2) * 6, 36 - 20 * math.sin(math.pi * ((t + d * 0.2) % 1)),
                        2, 2, (120, 180, 240))
        elif name == "pendulum":
            x = 15 + 12 * math.sin(2 * math.pi * t)
            for s in range(20):
                ellipse(c, 15 + (x - 15) * s / 20.0, s * 3, 1, 1, PALETTE["brown_dark"])
            ellipse(c, x, 66, 8, 8, PALETTE["amber"])
        else:
            # dust motes and smoke: drifting soft dots
            for d in range(6):
                x = (d * 11 + t * w) % w
                y = h - ((d * 17 + t * h) % h)
                ellipse(c, x, y, 2.5, 2.5, (250, 240, 220, 140))
        frames.append(c)
    if count == 1:
        return frames[0]
    return grid(frames, n_cols)


DEVICE_KINDS = ["coffee_device", "adrenalin_device", "wallpaper", "carpet", "journal_table",
                "shop_items_quantity"]
# Where the level draws a bought upgrade in every shop's hall (the picture's centre), each as
# the thing it is: the wallpaper over the whole back wall (the wall's furniture, drawn above it,
# stands in front), the carpet on the customers' floor under the counter's customers, the
# magazine table on the customers' floor between their lane and the counter, below the aisle,
# and the larger shelves in the staff's floor. The coffee and adrenalin devices are the level's
# device buttons, placed by the bonuses' own entries; another assistant is himself in the hall.
CARPET = ((SLOT_X[0] + SLOT_X[-1]) // 2, CUSTOMER_Y - 12)
WALLPAPER_SIZE = (SCENE[0], WALL_BOTTOM - 10)
JOURNAL_TABLE = (160, 255)
DRAWN_DEVICES = {"wallpaper": (WALLPAPER_SIZE[0] // 2, WALLPAPER_SIZE[1] // 2), "carpet": CARPET,
                 "journal_table": JOURNAL_TABLE, "shop_items_quantity": SHELF_STAMP}


def carpet_picture(upgrade):
    """The bought carpet as it lies on the floor in front of the counter: a long runner under
    the feet of the customers at every place there, wider and brighter with the upgrade."""
    w, h = SLOT_X[-1] - SLOT_X[0] + 80 + 40 * upgrade, 40
    c = Canvas(w, h)
    border = mix((150, 40, 50), (255, 255, 255), 0.15 * upgrade)
    field = mix((200, 150, 70), (255, 255, 255), 0.15 * upgrade)
    rect(c, 0, 4, w, h - 8, OUTLINE)
    rect(c, 2, 6, w - 4, h - 12, border)
    rect(c, 8, 10, w - 16, h - 20, field)
    for x in range(20, w - 20, 40):
        triangle(c, (x, h / 2.0), (x + 10, 12), (x + 20, h / 2.0), border)
        triangle(c, (x, h / 2.0), (x + 10, h - 12), (x + 20, h / 2.0), border)
    # the fringe at both ends
    for y in range(6, h - 6, 4):
        rect(c, 0, y, 2, 2, (240, 220, 180))
        rect(c, w - 2, y, 2, 2, (240, 220, 180))
    return c


def device_picture(kind, upgrade):
    """A bought device as the level shows it; a higher upgrade is larger and brighter."""
    if kind == "carpet":
        return carpet_picture(upgrade)
    if kind == "wallpaper":
        return art.hall_wallpaper(upgrade, WALLPAPER_SIZE[0], WALLPAPER_SIZE[1], WALL_SHELVES)
    if kind == "journal_table":
        return art.magazine_table(upgrade)
    grow = 1.0 + 0.25 * upgrade
    w, h = int(48 * grow), int(48 * grow)
    if kind == "shop_items_quantity":
        w, h = int(80 * grow), 24
    c = Canvas(w, h)
    base = {"coffee_device": (120, 80, 60), "adrenalin_device": (200, 60, 60),
            "wallpaper": (200, 180, 120), "carpet": (150, 40, 50),
            "number_of_assistants": (64, 148, 140), "shop_items_quantity": (150, 104, 64)}[kind]
    base = mix(base, (255, 255, 255), 0.15 * upgrade)
    rect(c, 0, 0, w, h, OUTLINE)
    rect(c, 2, 2, w - 4, h - 4, base)
    if kind != "shop_items_quantity":
        # the upgrade's own object, as the bonuses screen shows it
        c = art.canvas_of(art.on_square(art.image_of(c), kind))
    return c


# ---- Expeditions ---------------------------------------------------------------------------


# The scene effects an expedition's items show: {effect id: (frame size, the item it is centred
# on, colour)}. The click that finds the item starts its effect, which rings out once from where
# the item lay (its rings spread and fade) and ends: the item is gone from the scene, and an
# effect looping on over its empty place would tell the player nothing.
EXPEDITION_EFFECTS = {
    "bell-ring": (64, ("lighthouse", "ship_bell"), (250, 220, 140)),
    "star-glow": (64, ("observatory", "orrery"), (170, 190, 250)),
}


def effect_place(effect_id):
    """The top-left corner of an effect's frame, centred on its item's picture in the scene."""
    side, (exp_id, name), _ = EXPEDITION_EFFECTS[effect_id]
    _, expeditions, _ = _tables()
    exp = [e for e in expeditions if e["id"] == exp_id][0]
    item = [i for p in exp["parties"] for i in p["items"] if i["file_name"] == name][0]
    x, y = (int(v) for v in item["position"].split(";"))
    w, h = art.scene_size(exp_id, name)
    return x + w // 2 - side // 2, y + h // 2 - side // 2


def effect_strip(effect_id, count=8):
    """Rings of dots spreading from the centre, drawn additively over the scene."""
    side, _, colour = EXPEDITION_EFFECTS[effect_id]
    frames = []
    for k in range(count):
        c = Canvas(side, side)
        r = 6 + k * (side / 2.0 - 10) / count
        for a in range(12):
            ang = a * math.pi / 6 + k * 0.15
            ellipse(c, side / 2.0 + r * math.cos(ang), side / 2.0 + r * math.sin(ang), 2.0, 2.0,
                    colour + (255 - k * 24,))
        frames.append(c)
    return stacked(frames)


EXPEDITION_SOUNDS = {
    "lighthouse": [("waves", True, "0;0", [(110, 1.2, "sine"), (98, 1.0, "sine")]),
                   ("gull", False, "4;9", [(1320, 0.12, "sine"), (1175, 0.18, "sine")]),
                   ("bell", False, "10;20", [(523, 0.6, "bell")])],
    "observatory": [("hum", True, "0;0", [(146, 1.4, "sine")]),
                    ("tick", False, "1;3", [(2000, 0.03, "click")]),
                    ("chime", False, "8;15", [(784, 0.4, "bell"), (988, 0.5, "bell")])],
}
EXPEDITION_MELODIES = {
    "lighthouse": [57, 60, 64, 62, 60, 57, 55, 57],
    "observatory": [64, 67, 71, 74, 71, 67, 69, 72],
}


def request_text(item_ids):
    """An order's label: the items it asks for, short enough for one line of the interface
    panel's order slot."""
    ids = item_ids.replace(",", " ").split()
    names = [i.strip().replace("_", " ") for i in ids]
    if len(names) == 1:
        return "Find the " + names[0]
    text = ", ".join(names)
    if len(text) > 26:
        # the word of each name that says what the thing is
        text = ", ".join(SHORT_NAMES.get(i, name.split()[-1]) for i, name in zip(ids, names))
    return text.capitalize()


# Where the last word of a name is not the thing a player looks for.
SHORT_NAMES = {"rope_coil": "rope", "moon_globe": "moon", "owl_figurine": "owl", "comet_view": "comet",
               "meteor_stone": "meteor"}


# ---- The level's scene: markers, the coffee, shadows, the trade desk's buttons --------------


def marker_strip(colour, count=4):
    """A ring that pulses over the chosen character, count frames one above the other."""
    frames = []
    for k in range(count):
        c = Canvas(28, 14)
        grow = 1.5 * math.sin(math.pi * k / count)
        ellipse(c, 14, 7, 12 + grow, 5.5 + grow / 2, OUTLINE)
        ellipse(c, 14, 7, 10.5 + grow, 4.2 + grow / 2, colour)
        ellipse(c, 14, 7, 7 + grow, 2.2, (0, 0, 0, 0))
        frames.append(c)
    return stacked(frames)


def coffee_strip(count=6):
    """A cup of coffee rising and fading over a customer who took it."""
    frames = []
    for k in range(count):
        c = Canvas(32, 32)
        alpha = int(255 * (1 - k / float(count + 1)))
        cup = PALETTE["paper"][:3] + (alpha,)
        dy = -2 * k
        rect(c, 8, 14 + dy, 14, 12, OUTLINE[:3] + (alpha,))
        rect(c, 9, 15 + dy, 12, 10, cup)
        rect(c, 22, 17 + dy, 4, 5, OUTLINE[:3] + (alpha,))
        rect(c, 10, 15 + dy, 10, 3, (110, 70, 40, alpha))
        for n in range(2):
            ellipse(c, 12 + 5 * n, 9 + dy - k % 2, 1.5, 3, (250, 250, 250, alpha // 2))
        frames.append(c)
    return stacked(frames)


def shadow_picture():
    c = Canvas(36, 12)
    ellipse(c, 18, 6, 17, 5.5, (40, 24, 16, 80))
    return c


def target_badge():
    """The round plate a walking target's number stands on."""
    c = Canvas(22, 22)
    ellipse(c, 11, 11, 10.5, 10.5, OUTLINE)
    ellipse(c, 11, 11, 9, 9, PALETTE["amber_light"])
    return c


def desk_button(kind, state, count=1):
    """The trade desk's buttons: a parking mark, an order to open, a payment to collect; the
    active and selected states are lighter, the disabled one grey."""
    base = {"parking": PALETTE["teal"], "open-order": (240, 240, 230),
            "payment": PALETTE["amber"]}[kind]
    if state == "disabled":
        base = (170, 170, 170)
    elif state != "normal":
        base = mix(base, (255, 255, 255), 0.3 if state == "active" else 0.15)
    frames = []
    for k in range(count):
        c = Canvas(36, 36)
        r = 15 + (1 if k % 2 else 0)
        ellipse(c, 18, 18, r + 1.5, r + 1.5, OUTLINE)
        ellipse(c, 18, 18, r, r, base)
        if kind == "parking":
            triangle(c, (18, 9), (10, 24), (26, 24), shade(base, 0.6))
        elif kind == "open-order":
            rect(c, 11, 11, 14, 3, OUTLINE)
            rect(c, 11, 17, 14, 3, OUTLINE)
            rect(c, 11, 23, 9, 3, OUTLINE)
        else:
            ellipse(c, 18, 18, 8, 8, PALETTE["amber_dark"])
            ellipse(c, 18, 18, 5, 5, PALETTE["amber_light"])
        frames.append(c)
    return stacked(frames)


def recycle_bin_button(state):
    c = Canvas(40, 44)
    lid = {"normal": (120, 126, 130), "active": (150, 156, 160), "selected": (100, 106, 110),
           "disabled": (170, 170, 170)}[state]
    rect(c, 4, 8, 32, 36, OUTLINE)
    rect(c, 6, 10, 28, 32, shade(lid, 0.8))
    rect(c, 1, 2, 38, 7, OUTLINE)
    rect(c, 2, 3, 36, 5, lid)
    for x in (12, 19, 26):
        rect(c, x, 14, 2, 24, shade(lid, 0.6))
    return c


LEVEL_SOUNDS = {
    "assistant-reached-item": "ui/open", "assistant-reached-recycle-bin": "ui/close",
    "coin-finish": "ui/coin", "customer-make-payment": "ui/coin",
    "customer-mood-improved": "ui/open", "customer-mood-worsened": "ui/error",
    "customer-served": "ui/coin", "customer-took-coffee": "ui/open",
    "customer-selected": "ui/close", "goods-not-ordered": "ui/error",
    "expedition-take-item": "ui/open", "game-prepared": "ui/open", "item-selected": "ui/close",
    "mission-time-over": "ui/error", "seller-reached-adrenalin-device": "ui/open",
    "seller-reached-coffee-device": "ui/open", "seller-reached-payment": "ui/coin",
    "tutorial-activated": "ui/open",
    "coffee_device-activated": "ui/close", "coffee_device-recharged": "ui/open",
    "adrenalin_device-activated": "ui/close", "adrenalin_device-recharged": "ui/open",
}
DESK_BUTTONS = {"parking": 1, "open-order": 2, "payment": 2}
LEVEL_DIR = "data/images/world/level/"
LEVEL_EFFECTS = ("click-combination-length1", "click-combination-length2",
                 "click-combination-length3", "respect-increase", "respect-not-changed",
                 "respect-decrease")


def level_pictures():
    out = [(LEVEL_DIR + "active-assistant", lambda: marker_strip(PALETTE["teal"]), {}),
           (LEVEL_DIR + "active-customer", lambda: marker_strip(PALETTE["amber"]), {}),
           (LEVEL_DIR + "coffee", coffee_strip, {}),
           (LEVEL_DIR + "shadow", shadow_picture, {}),
           (LEVEL_DIR + "subject-frame", lambda: figure(LOOKS["seller"], "front", "stand", 0), {}),
           (LEVEL_DIR + "target", target_badge, {})]
    for kind, count in sorted(DESK_BUTTONS.items()):
        for state in ("normal", "active", "selected", "disabled"):
            out.append((LEVEL_DIR + "%s-%s" % (kind, state),
                        lambda k=kind, st=state, n=count: desk_button(k, st, n), {}))
    for state in ("normal", "active", "selected", "disabled"):
        out.append((LEVEL_DIR + "recycle-bin-" + state, lambda st=state: recycle_bin_button(st), {}))
    return out


def level_common_elements():
    out = [("game/active-assistant", LEVEL_DIR + "active-assistant", None,
            {"n_rows": "4", "play-time": "0.8"}),
           ("game/active-assistant/mark-offset", None, None, {"offset": "0;4"}),
           ("game/active-customer", LEVEL_DIR + "active-customer", None,
            {"n_rows": "4", "play-time": "0.8"}),
           ("game/customer-received-coffee", LEVEL_DIR + "coffee", None,
            {"n_rows": "6", "play_time": "1"}),
           ("subjects/shadow", LEVEL_DIR + "shadow", None, {}),
           ("game/subject-frame", LEVEL_DIR + "subject-frame", None, {})]
    for kind in CUSTOMER_KINDS:
        out.append(("game/customer-received-coffee/offsets/" + kind, None, None,
                    {"offset": "0;%d" % -(LOOKS[kind][5] + 16)}))
    for name, sound in sorted(LEVEL_SOUNDS.items()):
        out.append(("game/sounds/" + name, None, None, {"path": "sounds/" + sound}))
    for state in ("normal", "active", "selected", "disabled"):
        out.append(("game/desktop/recycle-bin/" + state, LEVEL_DIR + "recycle-bin-" + state,
                    None, {}))
    # The shortest streak of errands has its message and effect like the longer ones; every
    # effect the level starts (the streaks', the day's result) gives its start delay.
    streak = "game/messages/click-combination-length1"
    out += [(streak, None, "caption", {"color": "64; 148; 140; 255"}),
            (streak + "/start", None, None, {"position": "400;320"}),
            (streak + "/end", None, None, {"position": "400;200"}),
            ("particles/click-combination-length1", "data/images/particles/sparkle", None,
             {"psi": "particles/burst.psi"})]
    for name in LEVEL_EFFECTS:
        out.append(("particles/%s/rects" % name, None, None, {"delay": "0"}))
    return out


def level_language_elements():
    bx, by = RECYCLE_BIN
    out = [("game/subject-targets-renderer/background", LEVEL_DIR + "target", None, {}),
           ("game/subject-targets-renderer/marker", None, "numbers",
            {"color": "%d;%d;%d" % OUTLINE}),
           ("game/desktop/recycle-bin", None, None,
            {"position": "%d;%d" % (bx - 20, by - 40), "dimensions": "40;44"})]
    for kind, count in sorted(DESK_BUTTONS.items()):
        for state in ("normal", "active", "selected", "disabled"):
            out.append(("game/trade-desk/%s/%s" % (kind, state), LEVEL_DIR + "%s-%s" % (kind, state),
                        None, {"n_rows": str(count), "play-time": "0.6"}))
    for name, colour in (("request-string", OUTLINE), ("active-request-string", (30, 120, 110)),
                         ("unreachable-request-string", (150, 140, 130))):
        out.append(("game/customer-order-balloon/" + name, None, "body",
                    {"color": "%d;%d;%d" % colour}))
    return out


# ---- What the module offers ----------------------------------------------------------------

_CACHE = {}


def _tables():
    return content_tables.SHOPS, content_tables.EXPEDITIONS, content_tables


def _strips():
    if "strips" not in _CACHE:
        _CACHE["strips"] = character_strips()
    return _CACHE["strips"]


def expedition_pictures():
    """{expedition id: (scene item names, toolbar item names, active item names)}."""
    _, expeditions, _ = _tables()
    out = {}
    for exp in expeditions:
        scene = []
        toolbar = []
        for party in exp["parties"]:
            for item in party["items"]:
                scene.append(item["file_name"])
                if item.get("is_active") == "true":
                    toolbar.append(item["file_name"])
        for src, dst, result in exp["toolbar"]:
            for name in (src, dst, result):
                if name not in toolbar:
                    toolbar.append(name)
        active = [item_id for item_id, _, _ in exp["active_items"]]
        for name in active:
            if name not in toolbar:
                toolbar.append(name)
        out[exp["id"]] = (scene, toolbar, active)
    return out


def all_sprites():
    """[(sprite id, n_cols, n_rows)] of every level graphics file."""
    _, _, content = _tables()
    out = []
    for table in [content.COMMON_GRAPHICS] + content.SHOP_GRAPHICS:
        for sprite in table.get("sprites", []):
            out.append((sprite["id"], 1, 1))
        for sprite in table.get("animated-sprites", []):
            out.append((sprite["id"], int(sprite["n_cols"]), int(sprite["n_rows"])))
    return out


def skin_elements():
    """Elements of common_skin.xml."""
    elements = character_elements(_strips())
    for mood in MOODS:
        elements.append(("game/customer-mood-smile/" + mood, "data/images/world/moods/" + mood,
                         None, {}))
        elements.append(("game/customer-mood-smile/effects/" + mood,
                         "data/images/world/moods/effect-" + mood, None,
                         {"n_rows": "6", "play-time": "0.6"}))
    for kind in CUSTOMER_KINDS:
        elements.append(("game/customer-mood-smile/offsets/" + kind, None, None,
                         {"offset": "%d;%d" % (14, -(LOOKS[kind][5] + 12))}))
        # the "+" smile of an improved mood starts over the head and rises
        elements.append(("game/customer-mood-improved/offsets/" + kind, None, None,
                         {"offset": "%d;%d" % (0, -(LOOKS[kind][5] + 30))}))
    elements.append(("game/customer-mood-improved/finish-offset", None, None, {"offset": "0;-50"}))
    elements.append(("coin-renderer", None, None, {"speed": "420", "acceleration": "300"}))
    elements.append(("coin-renderer/finish-position", None, None, {"position": "70;22"}))
    elements.append(("coin-renderer/coin", "data/images/world/coin", None,
                     {"n_rows": "8", "play-time": "0.5"}))
    elements.append(("coin-renderer/stars", "data/images/world/star", None,
                     {"num_rows": "4", "stars_per_sec": "12", "speed_abs": "40", "accel": "-30",
                      "play_time": "0.6"}))
    for shop_id in SHOP_IDS:
        elements.append(("game/shop-backgrounds/" + shop_id,
                         "data/images/shops/%s/background" % shop_id, None, {}))
    # The bought upgrades the level draws in the hall, each upgrade with its own picture.
    for kind, place in sorted(DRAWN_DEVICES.items()):
        elements.append(("bonuses/bonus-images/%s-ingame" % kind, None, None,
                         {"path": "images/devices/%s-%%upgrade-number%%" % kind}))
        for shop_id in SHOP_IDS:
            elements.append(("bonuses/bonus-images/%s-ingame/%s" % (kind, shop_id), None, None,
                             {"position": "%d;%d" % place}))
    elements += level_common_elements()
    for effect_id in sorted(EXPEDITION_EFFECTS):
        x, y = effect_place(effect_id)
        elements.append(("expedition/effects/" + effect_id,
                         "data/images/expeditions/effect-" + effect_id, None,
                         {"n_rows": "8", "loop": "false", "position": "%d;%d" % (x, y)}))
    elements.append(("game/assistant-obstacles-map", None, None,
                     {"path": "images/shops/%shop_id%/assistant-obstacles"}))
    elements.append(("game/customer-obstacles-map", None, None,
                     {"path": "images/shops/%shop_id%/customer-obstacles"}))
    return elements


def language_elements():
    """Elements of skin_en.xml."""
    elements = [("game/seller-obstacles-map", None, None,
                 {"path": "images/shops/%shop_id%/seller-obstacles"})]
    # The shop and bonuses screens draw the hall from the language skin.
    for shop_id in SHOP_IDS:
        elements.append(("game/shop-backgrounds/" + shop_id, None, None,
                         {"path": "images/shops/%s/background" % shop_id, "position": "0;0"}))
    # The larger shelves of the shop_items_quantity upgrade stand in the staff's floor: the
    # level stamps the picture into the assistants' obstacle map, centred on the shop's point.
    elements.append(("bonuses/bonus-images/shop_items_quantity-ingame", None, None,
                     {"path": "images/devices/shop_items_quantity-%upgrade-number%"}))
    for shop_id in SHOP_IDS:
        elements.append(("bonuses/bonus-images/shop_items_quantity-ingame/" + shop_id, None, None,
                         {"position": "%d;%d" % SHELF_STAMP}))
    elements += level_language_elements()
    # The game's own cursors, which the application installs from the language skin.
    for name in ("pointer", "hand", "dragging"):
        elements.append(("cursor/" + name, "data/images/cursors/" + name, None,
                         {"hot-spot": assets.cursor_hot_spot(name)}))
    _, expeditions, _ = _tables()
    for index, _exp in enumerate(expeditions):
        elements.append(("expedition/game-control/background-image%d" % index,
                         "data/images/expeditions/background-%d" % index, None,
                         {"position": "0;0"}))
    return elements


def pictures():
    """The pictures skin elements show (each becomes an Image resource)."""
    out = []
    for mood in MOODS:
        out.append(("data/images/world/moods/" + mood, lambda m=mood: smile(m), {}))
        out.append(("data/images/world/moods/effect-" + mood, lambda m=mood: mood_effect(m), {}))
    out.append(("data/images/world/coin", coin_strip, {}))
    out.append(("data/images/world/star", star_strip, {}))
    out.append(("data/images/world/clock", clock_strip, {}))
    out += level_pictures()
    for shop_id in SHOP_IDS:
        out.append(("data/images/shops/%s/background" % shop_id,
                    lambda s=shop_id: hall_background(s), {}))
    _, expeditions, _ = _tables()
    for index, exp in enumerate(expeditions):
        out.append(("data/images/expeditions/background-%d" % index,
                    lambda e=exp["id"]: art.scene_background(e), {}))
    for effect_id in sorted(EXPEDITION_EFFECTS):
        out.append(("data/images/expeditions/effect-" + effect_id,
                    lambda e=effect_id: effect_strip(e), {}))
    return out


def texts():
    """Texts of en.xml: the level's shortest streak, the expeditions' requests, their items'
    descriptions and tooltips."""
    _, expeditions, _ = _tables()
    out = {"game/messages/click-combination-length1": {"#text": "Combo!"}}
    for exp in expeditions:
        for p, party in enumerate(exp["parties"]):
            for r, request in enumerate(party["requests"]):
                # the order button's label: the element's own text
                out["expeditions/%s/party-%d/request-%d" % (exp["id"], p, r)] = {
                    "#text": request_text(request["item_ids"])}
    for exp_id, (scene, toolbar, _active) in sorted(expedition_pictures().items()):
        for name in scene + toolbar:
            out["expeditions/item-descriptions/" + name] = {"text": art.name_of(name)}
            if name in toolbar:
                # the toolbar button's tooltip: the element's own text
                out["expedition/toolbar/" + name] = {"#text": art.name_of(name)}
    return out


def language_properties():
    """Entries of properties_en.xml: the places of the desktop's controls built on the language
    skin (the recycle bin): a control takes its position and dimensions from the property file,
    not from the skin; and the day's respect thresholds. The level's other places stay as the
    scene reads them."""
    placement = ("position", "dimensions")
    return [(path, {k: v for k, v in attributes.items() if k in placement})
            for path, _, _, attributes in language_elements()
            if path.startswith("game/desktop/") and any(k in attributes for k in placement)] + [
        ("game/mission", dict(RESPECT_THRESHOLDS))]


def properties():
    """Entries of properties.xml: the trade hall's places, the slots' balloons and payments and
    the customers' patience."""
    out = []
    for shop_id in SHOP_IDS:
        hall = {"recycle-bin-position": "%d;%d" % RECYCLE_BIN,
                "seller-parking-position": "%d;%d" % SELLER_PARKING}
        slots = {}
        for i in range(MAX_SLOTS):
            customer, seller, balloon, payment = slot_places(i)
            hall["left-slot-position-%d" % i] = "%d;%d" % customer
            hall["right-slot-position-%d" % i] = "%d;%d" % seller
            slots["balloon-position-%d" % i] = "%d;%d" % balloon
            slots["payment-position-%d" % i] = "%d;%d" % payment
        for i, place in enumerate(ASSISTANT_PARKING):
            hall["assistant-parking-position-%d" % i] = "%d;%d" % place
        out.append(("game/trade-hall/" + shop_id, hall))
        out.append(("game/slots/" + shop_id, slots))
    out.append(("game/customers/waiting-time",
                {kind: str(WAITING_TIME[kind]) for kind in CUSTOMER_KINDS}))
    out.append(("game/customers/mood",
                dict(zip(MOODS, ("0.2", "0.4", "0.6", "0.8", "1")))))
    return out


# The day's respect (read from the language property file): it rises after a day on which more
# than a tenth of the customers who left went with the satisfied face (a new player who serves
# everyone, most of them a little late, still sees good days count), and falls after one on
# which more than a quarter went with the dissatisfied face (most of them the ones who were not
# served), the fall winning.
RESPECT_THRESHOLDS = {"satisfied_customers_threshold_precent": "0.1",
                      "dissatisfied_customers_threshold_precent": "0.25"}


# How long each customer kind waits before it leaves (seconds; its face steps down every fifth
# of it): the calm ones longer, and longest the regulars of the first two shops, the only ones
# who come on the first days (the old woman and the old lady): their satisfied face lasts the
# minute that a player new to the game, who looks the level over for 6 to 8 seconds before each
# step, may take to serve one who finds the counter free (30 to 50 seconds); no later shop lets
# them in.
WAITING_TIME = {
    "businessman": 48, "aged": 80, "boy": 60, "policeman": 66, "punk": 40, "rapper": 44,
    "mafioso": 36, "grandmother": 90, "oldwoman": 300, "lady": 60, "oldlady": 300, "monk": 90,
    "adviser": 60, "chineseboy": 60, "driver": 48, "nightlady": 42,
}


def with_mask(path, picture):
    """A picture the game picks by its mask, and that mask: [(file, bytes)]."""
    return [(path + ".png", picture.png()), (path + "-mask.png", art.hit_mask(picture).png())]


def files(root=None):
    """[(path under the data folder, bytes)]: strips, items, maps, sprites, devices, the
    expeditions' pictures, sounds and music, and the property files."""
    out = []
    for kind, animation, canvas in _strips():
        out.append((character_path(kind, animation), canvas.png()))
    shops, expeditions, _ = _tables()
    items = []
    for shop in shops:
        for item_id, _, _, _ in shop["items"]:
            picture = art.item_picture(item_id)
            items.append(picture)
            out += with_mask("gui/items/" + item_id, picture)
    _CACHE["items"] = items
    for shop_id in SHOP_IDS:
        for who in ("customer", "assistant", "seller"):
            out.append(("images/shops/%s/%s-obstacles.png" % (shop_id, who),
                        obstacle_map(who).png()))
    sprites = []
    for sprite_id, cols, rows in all_sprites():
        picture = sprite_picture(sprite_id, cols, rows)
        sprites.append(picture)
        out.append(("gui/sprites/%s.png" % sprite_id, picture.png()))
    _CACHE["sprites"] = sprites
    for kind in DEVICE_KINDS:
        for upgrade in range(3):
            out.append(("images/devices/%s-%d.png" % (kind, upgrade),
                        device_picture(kind, upgrade).png()))
    for exp_id, (scene, toolbar, active) in sorted(expedition_pictures().items()):
        for name in scene:
            size, angle = art.SCENE_LOOKS[exp_id][name]
            out += with_mask("gui/expedition-items/%s/%s" % (exp_id, name),
                             art.scene_picture(name, size, angle))
        for name in toolbar:
            out += with_mask("gui/expedition-toolbar-items/" + name,
                             art.toolbar_picture(name))
        for name in active:
            out += with_mask("gui/expedition-active-items/" + name,
                             art.active_item_picture(name))
            out.append(("gui/expedition-active-items/icons/%s.png" % name,
                        art.active_item_icon(name).png()))
    for exp_id, sounds in sorted(EXPEDITION_SOUNDS.items()):
        lines = ['<?xml version="1.0" encoding="utf-8"?>', "<data>", "  <sounds>"]
        for n, (name, looped, interval, notes) in enumerate(sounds):
            rel = "sounds/expeditions/%s-%s.wav" % (exp_id, name)
            out.append((rel, assets.wav_bytes(assets.tone(notes, volume=0.3))))
            # a sound's file is given from the data folder, as the game looks for it
            lines.append('    <sound%d fname="%s" looped="%s" time_interval="%s"/>'
                         % (n, rel, "true" if looped else "false", interval))
        lines += ["  </sounds>", "</data>", ""]
        out.append(("expeditions-xml/%s-sounds.xml" % exp_id, "\n".join(lines).encode("ascii")))
        melody = [(assets.midi_freq(n), 0.35, "bell") for n in EXPEDITION_MELODIES[exp_id]]
        out.append(("music/%s.ogg" % exp_id, assets.ogg_bytes(assets.tone(melody, volume=0.35))))
        out.append(("music/%s.txt" % exp_id, ("data/music/%s.ogg\n" % exp_id).encode("ascii")))
    out.append(("music/playlist.txt", b"data/music/theme.ogg\n"))
    return out


def sheet():
    """Pictures for the contact sheet: one strip of each character, the items, the sprites and
    the obstacle maps of one shop."""
    out = []
    for kind, animation, canvas in _strips():
        if animation in ("move-down", "move-right") or animation == "fake-action0-right":
            out.append(side_by_side([_frame(canvas, n) for n in range(0, canvas.height // FRAME[1], 2)]))
    if "items" not in _CACHE:
        files()
    out += _CACHE["items"] + _CACHE["sprites"]
    out += [obstacle_map(who) for who in ("customer", "assistant", "seller")]
    return out


def _frame(canvas, n):
    w, h = FRAME
    frame = Canvas(w, h)
    frame.pixels[:] = canvas.pixels[n * w * h * 4:(n + 1) * w * h * 4]
    return frame
