"""The skins, texts and pictures of Varnwick's screens: the menus, dialogs, between-level screens
and the interface of the level and expedition screens.

A content module of make_assets.py: it offers its pictures, skin elements and texts as plain
data, and the assembler writes them into common_skin.xml, skin_en.xml, en.xml and resources.xml
with the engine's own part. Everything is drawn with the canvas and palette of make_assets.py.

Values follow the skin readers: positions and dimensions are "x; y" pairs, colours
"r; g; b; a"; a picture element P holds "path" and its picture is the Image resource P; a font
element P + "/font" holds "id", the Font resource P + "/font". The screen is 800 x 600.
"""

import math

import content_tables
import make_assets as assets
import pictures as art
from make_assets import Canvas, rgba

SCREEN_W, SCREEN_H = 800, 600

# ---- Colours as the skins spell them -------------------------------------------------------


def colour(name, alpha=255):
    r, g, b = assets.PALETTE[name]
    return "%d; %d; %d; %d" % (r, g, b, alpha)


def pair(a, b):
    return "%d; %d" % (a, b)


# ---- The module's tables, filled once by build() -------------------------------------------


class Skins:
    def __init__(self):
        self.pictures = {}   # picture id -> (drawing, Image attributes)
        self.order = []      # picture ids in the order they were first named
        self.common = {}     # element path -> [picture id, font name, attributes]
        self.language = {}
        self.texts = {}      # element path -> {attribute: text}
        self.files = {}      # file under the data folder -> (drawing, its arguments)
        self.frames = {}     # framed path -> the border (and padding) of its frame

    def picture(self, rid, draw, **attributes):
        if rid not in self.pictures:
            self.pictures[rid] = (draw, {k: str(v) for k, v in attributes.items()})
            self.order.append(rid)
        return rid

    def element(self, skin, where, picture=None, font=None, **attributes):
        table = self.common if skin == "common" else self.language
        entry = table.setdefault(where, [None, None, {}])
        if picture:
            entry[0] = picture
        if font:
            entry[1] = font
        entry[2].update({k.replace("__", "-"): str(v) for k, v in attributes.items()})

    def common_el(self, where, picture=None, font=None, **attributes):
        self.element("common", where, picture, font, **attributes)

    def lang(self, where, picture=None, font=None, **attributes):
        self.element("language", where, picture, font, **attributes)

    def text(self, path, value=None, **attributes):
        entry = self.texts.setdefault(path, {})
        if value is not None:
            entry["#text"] = value
        entry.update(attributes)

    # ---- Shapes several screens share --------------------------------------------------------

    def label(self, path, x, y, font="body", tone="brown_dark", skin="language", text=None,
              w=None, h=None):
        """A text spot: position, colour and font element, and its text."""
        extra = {"position": pair(x, y), "color": colour(tone)}
        if w is not None:
            extra["dimensions"] = pair(w, h)
        self.element(skin, path, None, font, **extra)
        if text is not None:
            self.text(path, text)

    def button(self, path, x, y, label):
        """A push button with a text label in the menu style."""
        self.lang(path, position=pair(x, y), dimensions=pair(160, 36))
        self.text(path, label=label)

    def dialog(self, root, w, h, caption=None, tone="cream"):
        """A modal screen: a centred panel as its background, with a caption under which a rule
        closes the title bar; without a caption the panel has no title bar."""
        ruled = caption is not None
        rid = self.picture("data/images/screens/dialog_%dx%d%s" % (w, h, "" if ruled else "_plain"),
                           lambda: dialog_panel(w, h, tone, ruled))
        x, y = (SCREEN_W - w) // 2, (SCREEN_H - h) // 2
        self.lang(root, position=pair(x, y), dimensions=pair(w, h))
        self.common_el(root + "/background", rid)
        if caption is not None:
            self.lang(root + "/caption", position=pair(24, 18))
            self.text(root + "/caption", label=caption)
        return x, y

    def full_screen(self, root, rid):
        self.lang(root, position=pair(0, 0), dimensions=pair(SCREEN_W, SCREEN_H))
        self.common_el(root + "/background", rid)


# ---- Drawings ------------------------------------------------------------------------------


def dialog_panel(w, h, tone="cream", ruled=True):
    c = Canvas(w, h)
    top, bottom = ("paper", "cream") if tone == "cream" else ("cream", "cream_dark")
    c.panel(3, 1, w - 6, h - 3, rgba(top), rgba(bottom), rgba("brown_dark"), r=16)
    if ruled:
        # a thin inner rule under the caption band
        c.rounded_rect(20, 54, w - 40, 2, 1, rgba("amber", 160))
    return c


def sky(c, top="sky_top", bottom="sky_bottom"):
    for row in range(c.height):
        t = row / max(c.height - 1, 1)
        colour_ = tuple(int(round(assets.PALETTE[top][k] + (assets.PALETTE[bottom][k] -
                                                             assets.PALETTE[top][k]) * t))
                        for k in range(3)) + (255,)
        c.span(0, c.width, row, colour_)


def street(c, ground=470, seed=0):
    """Shop fronts along the high street, the pavement below."""
    for n in range(6):
        x = 10 + n * 135
        height = 150 + ((n * 37 + seed * 11) % 60)
        top = ground - height
        c.rounded_rect(x, top, 115, height, 4, rgba("cream_dark"), rgba("cream"))
        roof = ("brown", "amber_dark", "teal")[(n + seed) % 3]
        c.polygon([(x - 8, top + 4), (x + 57, top - 40), (x + 123, top + 4)], rgba(roof))
        c.rounded_rect(x + 12, top + 30, 36, 30, 3, rgba("teal_light"), rgba("teal"))
        c.rounded_rect(x + 66, top + 30, 36, 30, 3, rgba("teal_light"), rgba("teal"))
        c.rounded_rect(x + 40, ground - 70, 34, 70, 3, rgba("brown"))
    c.rounded_rect(0, ground, c.width, c.height - ground, 0, rgba("brown_dark"), rgba("shadow"))


def loading_bar():
    c = Canvas(300, 24)
    c.rounded_rect(0, 0, 300, 24, 10, rgba("brown"))
    c.rounded_rect(2, 2, 296, 20, 8, rgba("teal_light"), rgba("teal"))
    return c


def menu_background():
    c = Canvas(SCREEN_W, SCREEN_H)
    sky(c)
    street(c, 480)
    # the sign board behind the title
    c.panel(190, 40, 420, 96, rgba("paper"), rgba("cream"), rgba("brown"), r=18)
    return c


def menu_billet():
    c = Canvas(320, 330)
    c.panel(0, 0, 320, 330, rgba("paper", 235), rgba("cream", 235), rgba("brown"), r=18)
    return c


def edit_field(w, h):
    c = Canvas(w, h)
    c.rounded_rect(0, 0, w, h, 6, rgba("brown"))
    c.rounded_rect(2, 2, w - 4, h - 4, 5, rgba("white"), rgba("paper"))
    return c


# A list's scroll bar (a list longer than its view makes one at its right edge): its track, the
# thumb and the two arrow buttons, each in the three states the bar shows (normal, under the
# pointer, pressed); the arrows are squares as wide as the bar, at its two ends.
SCROLL_BAR_WIDTH = 20
SCROLL_THUMB_HEIGHT = 36
SCROLL_STATES = {"normal": 0, "active": 1, "selected": 2}


def scroll_bar_track(h):
    c = Canvas(SCROLL_BAR_WIDTH, h)
    c.rounded_rect(4, 0, SCROLL_BAR_WIDTH - 8, h, 6, rgba("cream_dark"), rgba("cream"))
    return c


def scroll_bar_arrow(direction, state):
    size = SCROLL_BAR_WIDTH
    top, bottom, edge = assets.BUTTON_STATES[state]
    c = Canvas(size, size)
    c.panel(1, 1, size - 2, size - 2, rgba(top), rgba(bottom), rgba(edge), r=5, shadow=False)
    tip, base = (6, 13) if direction == "up" else (14, 7)
    c.polygon([(5, base), (15, base), (10, tip)], rgba("brown_dark"))
    return c


def scroll_bar_thumb(state):
    top, bottom, edge = assets.BUTTON_STATES[state]
    c = Canvas(SCROLL_BAR_WIDTH, SCROLL_THUMB_HEIGHT)
    c.panel(2, 0, SCROLL_BAR_WIDTH - 4, SCROLL_THUMB_HEIGHT, rgba(top), rgba(bottom), rgba(edge),
            r=6, shadow=False)
    for y in (14, 18, 22):
        c.rounded_rect(6, y, SCROLL_BAR_WIDTH - 12, 2, 1, rgba(edge, 180))
    return c


def list_scroll_bar(s, path, h):
    """The scroll bar of the list at path's parent, as tall as the list."""
    s.lang(path, dimensions=pair(SCROLL_BAR_WIDTH, h))
    s.lang(path + "/thumb", dimensions=pair(SCROLL_BAR_WIDTH, SCROLL_THUMB_HEIGHT))
    s.lang(path + "/background", s.picture("data/images/screens/scroll_track_%d" % h,
                                           lambda: scroll_bar_track(h)))
    for name, state in SCROLL_STATES.items():
        s.lang(path + "/thumb_" + name, s.picture("data/images/screens/scroll_thumb_" + name,
                                                  lambda k=state: scroll_bar_thumb(k)))
        for direction in ("up", "down"):
            s.lang("%s/buttons/%s/%s" % (path, direction, name),
                   s.picture("data/images/screens/scroll_%s_%s" % (direction, name),
                             lambda d=direction, k=state: scroll_bar_arrow(d, k)))


def check_cel(checked, state):
    size = 24
    c = Canvas(size, size)
    edge = ("brown", "amber_dark", "teal", "grey")[state]
    c.panel(1, 1, size - 2, size - 2, rgba("paper"), rgba("cream"), rgba(edge), r=5, shadow=False)
    if checked:
        ink = rgba("grey" if state == 3 else "teal")
        c.line(6, 12, 10, 17, 3, ink)
        c.line(10, 17, 18, 6, 3, ink)
    return c


def round_button(w, h, state, glyph=None):
    top, bottom, edge = assets.BUTTON_STATES[state]
    c = Canvas(w, h)
    c.panel(1, 1, w - 2, h - 2, rgba(top), rgba(bottom), rgba(edge), r=min(w, h) // 2 - 2)
    if glyph == "menu":
        for k in range(3):
            c.rounded_rect(w // 2 - 9, h // 2 - 7 + k * 6, 18, 3, 1, rgba("brown_dark"))
    elif glyph == "bonuses":
        c.polygon([(w // 2, h // 2 - 10), (w // 2 + 10, h // 2 + 8), (w // 2 - 10, h // 2 + 8)],
                  rgba("brown_dark"))
    elif glyph == "expedition":
        c.rounded_rect(w // 2 - 10, h // 2 - 10, 20, 20, 10, rgba("brown_dark"))
        c.line(w // 2, h // 2, w // 2 + 5, h // 2 - 7, 3, rgba("amber_light"))
    elif glyph in ("next", "close"):
        if glyph == "next":
            c.polygon([(w // 2 - 5, h // 2 - 7), (w // 2 + 7, h // 2), (w // 2 - 5, h // 2 + 7)],
                      rgba("brown_dark"))
        else:
            c.line(w // 2 - 6, h // 2 - 6, w // 2 + 6, h // 2 + 6, 3, rgba("brown_dark"))
            c.line(w // 2 + 6, h // 2 - 6, w // 2 - 6, h // 2 + 6, 3, rgba("brown_dark"))
    elif glyph == "back":
        c.polygon([(w // 2 + 6, h // 2 - 8), (w // 2 - 7, h // 2), (w // 2 + 6, h // 2 + 8)],
                  rgba("brown_dark"))
    return c


def plate_picture(w, h):
    c = Canvas(w, h)
    c.panel(2, 1, w - 4, h - 2, rgba("amber_light"), rgba("amber"), rgba("amber_dark"), r=12)
    return c


def button_plate(s, w, h):
    """A button plate of exactly the button's size (a plate of another size is cut square or
    stretched out of its shape)."""
    return s.picture("data/images/screens/plate_%dx%d" % (w, h), lambda: plate_picture(w, h))


def slider_knob():
    c = Canvas(18, 22)
    c.panel(1, 1, 16, 21, rgba("amber_light"), rgba("amber"), rgba("amber_dark"), r=6)
    return c


def results_background():
    c = Canvas(SCREEN_W, SCREEN_H)
    sky(c)
    street(c, 520, 2)
    c.panel(110, 40, 580, 460, rgba("paper", 240), rgba("cream", 240), rgba("brown"), r=18)
    for n in range(10):
        # under the rows of the table (start_y 170, dy 32): a stripe centred on each line
        c.rounded_rect(140, 156 + n * 32, 520, 28, 6, rgba("cream_dark" if n % 2 else "cream", 200))
    return c


def shop_top():
    """The shop screen's frame: a bar along the top with money, respect and the day, the
    middle clear for the shop."""
    c = Canvas(SCREEN_W, SCREEN_H)
    draw_top_bar(c)
    return c


def bonuses_top():
    """The bonuses screen's frame: the shop's, without the day, which that screen does not
    show."""
    c = Canvas(SCREEN_W, SCREEN_H)
    draw_top_bar(c, with_day=False)
    return c


def draw_top_bar(c, with_day=True):
    """The bar along the top of the screens between levels: fields for money (a coin), respect
    (a star) and, on the screens that show it, the day."""
    c.rounded_rect(0, 0, SCREEN_W, 46, 0, rgba("brown"), rgba("brown_dark"))
    c.rounded_rect(0, 44, SCREEN_W, 4, 0, rgba("amber_dark"))
    for x in (80, 290) + ((550,) if with_day else ()):
        c.rounded_rect(x, 8, 160 if x != 550 else 150, 32, 8, rgba("cream", 230))
    c.blit(assets.coin_face(24), 52, 12)
    star = [(24 + 11 * math.cos(math.pi / 2 + k * math.pi / 5) * (1 if k % 2 == 0 else 0.45),
             24 - 11 * math.sin(math.pi / 2 + k * math.pi / 5) * (1 if k % 2 == 0 else 0.45))
            for k in range(10)]
    c.polygon([(x + 238, y) for x, y in star], rgba("amber"))


def shop_bottom():
    c = Canvas(SCREEN_W, 80)
    c.rounded_rect(0, 0, SCREEN_W, 4, 0, rgba("amber_dark"))
    c.rounded_rect(0, 4, SCREEN_W, 76, 0, rgba("brown"), rgba("brown_dark"))
    return c


def item_frame(state):
    c = Canvas(88, 88)
    edge = ("brown", "amber", "teal", "grey")[state]
    c.rounded_rect(0, 0, 88, 88, 12, rgba(edge))
    c.rounded_rect(3, 3, 82, 82, 10, rgba("paper", 200), rgba("cream", 200))
    return c


def sparkle_strip(rows=8, side=24):
    c = Canvas(side, side * rows)
    for n in range(rows):
        reach = 3 + 8 * math.sin(math.pi * (n + 0.5) / rows)
        cy = n * side + side / 2.0
        c.line(side / 2.0 - reach, cy, side / 2.0 + reach, cy, 2, rgba("white"))
        c.line(side / 2.0, cy - reach, side / 2.0, cy + reach, 2, rgba("amber_light"))
    return c


BONUS_TONES = ["teal", "amber", "brown", "teal_light", "amber_dark", "grey", "amber_light",
               "teal", "brown_dark", "amber", "teal_light", "brown"]


def bonus_picture(kind, level, side):
    """A device or upgrade: its object on a token in the kind's tone, one pip per level."""
    _, _, upgrades = game_tables()
    return art.bonus_picture(sorted(upgrades)[kind], level, side, assets.PALETTE[BONUS_TONES[kind]])


def bonus_button(kind, level, state):
    picture = bonus_picture(kind, level, 56)
    return lit(picture, {"normal": 0, "normal-active": 1, "selected": 2}[state])


def expedition_board():
    c = Canvas(SCREEN_W, SCREEN_H)
    sky(c, "teal_light", "teal")
    c.panel(30, 60, 340, 380, rgba("paper", 240), rgba("cream", 240), rgba("brown"), r=16)
    c.panel(390, 60, 380, 380, rgba("paper", 240), rgba("cream", 240), rgba("brown"), r=16)
    c.rounded_rect(0, 450, SCREEN_W, 150, 0, rgba("brown"), rgba("brown_dark"))
    draw_top_bar(c, with_day=False)
    return c


def price_billet():
    c = Canvas(72, 28)
    c.panel(1, 1, 70, 26, rgba("amber_light"), rgba("amber"), rgba("amber_dark"), r=8)
    return c


def riddle_mark(done):
    c = Canvas(28, 28)
    c.rounded_rect(1, 1, 26, 26, 13, rgba("teal" if done else "grey"))
    if done:
        c.line(8, 14, 12, 19, 3, rgba("white"))
        c.line(12, 19, 20, 8, 3, rgba("white"))
    else:
        c.rounded_rect(11, 6, 6, 11, 3, rgba("white"))
        c.rounded_rect(11, 19, 6, 5, 3, rgba("white"))
    return c


def clock_strip(rows=12, side=48):
    """The level's clock: the hand goes once round, one row per step."""
    c = Canvas(side, side * rows)
    for n in range(rows):
        cy = n * side + side / 2.0
        c.rounded_rect(2, n * side + 2, side - 4, side - 4, side / 2.0 - 2, rgba("brown_dark"))
        c.rounded_rect(5, n * side + 5, side - 10, side - 10, side / 2.0 - 5, rgba("paper"),
                       rgba("cream"))
        angle = 2 * math.pi * n / rows - math.pi / 2
        c.line(side / 2.0, cy, side / 2.0 + math.cos(angle) * 15, cy + math.sin(angle) * 15, 3,
               rgba("amber_dark"))
        c.line(side / 2.0, cy, side / 2.0, cy - 10, 3, rgba("brown_dark"))
    return c


def expedition_panel():
    c = Canvas(SCREEN_W, 100)
    c.panel(0, 0, SCREEN_W, 100, rgba("cream", 240), rgba("cream_dark", 240), rgba("brown_dark"),
            r=14, shadow=False)
    for n in range(4):
        c.rounded_rect(170 + n * 76, 20, 60, 60, 10, rgba("brown", 90))
    c.rounded_rect(464, 4, 246, 92, 8, rgba("paper", 200))
    return c


def cursor_strip(glyph, name):
    """A cursor animation over four rows: the hand of the pointer cursors, still, so that its
    hot spot stays where a click lands, and a spark beside it that swells and shrinks (teal
    where the item under the pointer takes the held one)."""
    hand = assets.cursor(glyph)
    c = Canvas(32, 32 * 4)
    for n in range(4):
        c.blit(hand, 0, n * 32)
        r = (2, 3, 4, 3)[n]
        c.rounded_rect(26 - r, n * 32 + 5 - r, 2 * r, 2 * r, r,
                       rgba("teal" if name == "hand-put" else "amber"))
    return c


def star_picture(fill):
    """A respect star, filled from the left up to the given share of its area (a fifth of a star
    shows as a fifth of its gold, not as the tip of one point)."""
    c = Canvas(20, 20)
    points = [(10 + 9 * math.cos(-math.pi / 2 + k * math.pi / 5) * (1 if k % 2 == 0 else 0.45),
               10 + 9 * math.sin(-math.pi / 2 + k * math.pi / 5) * (1 if k % 2 == 0 else 0.45))
              for k in range(10)]
    c.polygon(points, rgba("grey", 160))
    full = Canvas(20, 20)
    full.polygon(points, rgba("amber"))
    columns = [sum(1 for row in range(20) if full.pixels[(row * 20 + col) * 4 + 3]) for col in range(20)]
    limit, covered = 0, 0
    while limit < 20 and covered + columns[limit] / 2.0 < fill * sum(columns):
        covered += columns[limit]
        limit += 1
    for row in range(20):
        i = row * 20 * 4
        for col in range(limit):
            px = full.pixels[i + col * 4:i + col * 4 + 4]
            if px[3]:
                c.put(col, row, tuple(px))
    return c


def locked_bonus():
    return art.locked_picture(64, assets.PALETTE["grey"])


def frame_picture(w, h, face, edge):
    c = Canvas(w, h)
    c.rounded_rect(0, 0, w, h, 10, rgba(edge))
    c.rounded_rect(2, 2, w - 4, h - 4, 8, rgba(face), rgba("cream" if face != "cream" else "paper"))
    return c


def balloon_panel(w, h):
    c = Canvas(w, h)
    c.panel(2, 1, w - 4, h - 3, rgba("white"), rgba("paper"), rgba("brown_dark"), r=10)
    return c


def page_picture(n):
    """A story page: the high street at a time of day, a bar for the buttons at the bottom."""
    c = Canvas(SCREEN_W, SCREEN_H)
    sky(c, ("sky_top", "cream", "teal_light")[n % 3], ("sky_bottom", "amber", "teal")[n % 3])
    street(c, 500, n)
    c.rounded_rect(0, 530, SCREEN_W, 70, 0, rgba("cream_dark"), rgba("cream"))
    return c


# ---- The screens ---------------------------------------------------------------------------


def build_menus(s):
    s.text("application-title", "Varnwick")
    s.text("loading", "Opening the shops...")

    # the shared look: captions, the menu buttons' style, tooltips and balloons
    s.lang("caption", color=colour("brown_dark"), font="caption")
    font_id = "root/text-buttons/menu/font"
    # Text push buttons whose skin gives them dimensions are plates of that size with the label
    # centred; this is the plate they draw (dialog buttons are 160 x 36, see Skins.button).
    s.lang("text-buttons/menu", font="button", on_select_scale="0.95", normal_font=font_id,
           plate=button_plate(s, 160, 36),
           active_font=font_id, disabled_font=font_id, normal_color=colour("brown_dark"),
           active_color=colour("amber_dark"), disabled_color=colour("grey"))
    s.lang("text-buttons/menu/normal", color=colour("brown_dark"))
    s.lang("text-buttons/menu/active", color=colour("amber_dark"))
    s.lang("text-buttons/menu/disabled", color=colour("grey"))
    s.lang("tooltip", font="body", color=colour("brown_dark"))

    # loading: the whole screen from its first frame (its background is the "Loading" group's)
    s.lang("loading", position=pair(0, 0), dimensions=pair(SCREEN_W, SCREEN_H))
    s.lang("loading/title", font="caption", position=pair(330, 178), color=colour("brown_dark"))
    s.lang("loading/loading", font="body", position=pair(340, 212), color=colour("brown"))
    s.lang("loading/progress", position=pair(250, 300))
    # the bar the loading screen fills, by its file
    s.picture("data/gui/images/loading-progress-background", loading_bar)

    # main menu
    s.full_screen("main", s.picture("data/images/screens/menu_background", menu_background))
    s.lang("main/title", font="title", position=pair(300, 66), color=colour("brown_dark"))
    s.lang("main/billet", s.picture("data/images/screens/menu_billet", menu_billet),
           position=pair(240, 170))
    s.common_el("main/version", font="body", position=pair(12, 578), color=colour("cream"))
    plate = s.picture("data/images/screens/menu_plate", lambda: plate_picture(200, 44))
    for n, (name, label) in enumerate((("play", "Play"), ("options", "Options"),
                                       ("results", "Best results"), ("exit", "Exit"))):
        s.lang("main/" + name, position=pair(300, 196 + n * 62), dimensions=pair(200, 44),
               button_style="root/text-buttons/menu", align="center",
               rect_alignment_hor="center", rect_alignment_ver="center",
               back_image=plate, auto_resize_by_content="false")
        s.text("main/" + name, label=label)
    # the log-off line lies inside the billet (x 240 to 560); the game shortens a long name in it
    s.lang("main/logoff", position=pair(250, 452), dimensions=pair(300, 30),
           button_style="root/text-buttons/menu", align="center", rect_alignment_hor="center",
           auto_resize_by_content="false")
    s.text("main/logoff", label="Not %name%? Change player")

    # new player and select player
    x, y = s.dialog("new-player", 400, 220, "New player")
    s.lang("new-player/edit", s.picture("data/images/screens/edit_field", lambda: edit_field(300, 34)),
           font="body", position=pair(50, 80), dimensions=pair(300, 34), max_chars="16")
    s.lang("new-player/edit/text", color=colour("brown_dark"))
    s.text("new-player/text", "Your name:")
    s.button("new-player/ok", 40, 150, "OK")
    s.button("new-player/cancel", 210, 150, "Cancel")

    # three 160-pixel buttons side by side set the dialog's width
    s.dialog("select-player", 540, 400, "Select a player")
    # the list's view holds thirteen whole lines of the body font (16 pixels and a margin of 4
    # above and below), so that a list scrolled to either end shows no line cut in half
    list_height = 13 * 16 + 8
    s.lang("select-player/list-box", font="body", position=pair(90, 70),
           dimensions=pair(360, list_height))
    s.lang("select-player/list-box/background",
           s.picture("data/images/screens/list_field", lambda: edit_field(360, list_height)))
    s.lang("select-player/list-box/text", color=colour("brown_dark"))
    s.lang("select-player/list-box/hilite", color=colour("amber_light"))
    s.lang("select-player/list-box/select", color=colour("teal"))
    s.lang("select-player/list-box/select_text", color=colour("white"))
    list_scroll_bar(s, "select-player/list-box/scrollbar", list_height)
    s.button("select-player/ok", 15, 330, "OK")
    s.button("select-player/new-player", 190, 330, "New")
    s.button("select-player/remove-player", 365, 330, "Remove")

    # message boxes: exit, remove, the error notice
    for root, caption, text, labels in (
            ("exit-confirmation", "Leaving Varnwick", "Close the shops for today?", ("Yes", "No")),
            ("confirm-remove-player", "Remove player", "Remove %name% and all of their progress?",
             ("Remove", "Keep")),
            ("global-error-screen", "Something went wrong", "Varnwick met an error.", ("OK", "Cancel"))):
        s.dialog(root, 420, 220, caption)
        s.lang(root + "/text", position=pair(30, 70), dimensions=pair(360, 70),
               color=colour("brown_dark"))
        s.text(root + "/text", text)
        s.button(root + "/ok", 40, 156, labels[0])
        s.button(root + "/cancel", 220, 156, labels[1])
        s.button(root + "/custom", 130, 156, "More")
    # the error notice names a file of the game that is missing or does not load and says where
    # its answer leads: back to the screen under the one the error closes (by the last part of that
    # screen's skin root), or the end of the game
    s.text("global-error-screen/missing-file", "The game's file %file% is missing.")
    s.text("global-error-screen/damaged-file", "The game's file %file% cannot be read.")
    for screen, place in (("main", "the main menu"), ("campaign", "the map"), ("shop", "the shop")):
        s.text("global-error-screen/back-to/" + screen, "OK takes you back to %s." % place)
    s.text("global-error-screen/back", "OK closes the screen it happened on.")
    s.text("global-error-screen/end", "OK ends the game.")


def image_button(s, path, x, y, w, h, glyph):
    """A button of four pictures (normal, active, selected, disabled) at its place."""
    for state, name in enumerate(("normal", "active", "selected", "disabled")):
        rid = s.picture("data/images/screens/button_%s_%dx%d_%s" % (glyph, w, h, name),
                        lambda st=state: round_button(w, h, st, glyph))
        s.common_el(path + "/" + name, rid)
    s.lang(path, position=pair(x, y), dimensions=pair(w, h))


def check_button(s, path, x, y):
    for checked in (False, True):
        for state, name in enumerate(("normal", "active", "selected", "disabled")):
            rid = s.picture("data/images/screens/check_%s_%s" % ("on" if checked else "off", name),
                            lambda c=checked, st=state: check_cel(c, st))
            s.common_el(path + "/" + ("checked-" + name if checked else name), rid)
    s.lang(path, position=pair(x, y), dimensions=pair(24, 24))


def slider(s, path, x, y):
    s.common_el(path + "/track", "data/images/ui/slider_track")
    s.common_el(path + "/thumb", s.picture("data/images/screens/slider_thumb", slider_knob))
    s.lang(path, position=pair(x, y), dimensions=pair(160, 22))


def build_options(s):
    root = "options"
    s.dialog(root, 440, 360, "Options")
    rows = (("music", "Music"), ("sound", "Sounds"), ("full-screen", "Full screen"),
            ("acceleration", "3D acceleration"), ("custom-cursors", "Game cursors"))
    for n, (name, text) in enumerate(rows):
        y = 80 + n * 44
        s.label("%s/%s-string" % (root, name), 40, y, font="button", text=text)
        if n < 2:
            slider(s, "%s/%s" % (root, name), 230, y)
        else:
            check_button(s, "%s/%s" % (root, name), 230, y - 2)
    s.button(root + "/ok", 140, 300, "OK")


def build_best_results(s):
    root = "best-results"
    s.full_screen(root, s.picture("data/images/screens/results_background", results_background))
    # the title, a note on the order and the columns' headings, each centred on its place
    s.lang(root + "/caption", position=pair(400, 70), font="caption", color=colour("brown_dark"))
    s.text(root + "/caption", label="Best results")
    s.lang(root + "/caption-note", position=pair(400, 100), font="body", color=colour("brown"))
    s.text(root + "/caption-note", label="Whole campaigns, the fewest working days first")
    s.lang(root + "/heading", font="button", color=colour("amber_dark"))
    s.lang(root + "/row", start_y="170", dy="32")
    # the table a new player sees before any result of their own
    for n, (name, days, money) in enumerate((
            ("Mabel Quire", 36, 48200), ("Tobias Fern", 36, 41750), ("Ida Cogwheel", 34, 36900),
            ("Silas Nightjar", 30, 29400), ("Hester Inkwell", 26, 22150),
            ("Jonah Lantern", 22, 17800), ("Wren Thimble", 18, 12600), ("Olive Brass", 14, 8450),
            ("Percy Moth", 10, 5200), ("Nell Pebble", 6, 2100))):
        s.common_el("%s/defaults/row-%d" % (root, n), n_days=days, money=money)
        s.text("%s/defaults/row-%d" % (root, n), name=name)
    # a name is centred on its anchor: the name column stands well clear of the place numbers
    for column, x, heading in (("entry-number", 170, "Place"), ("name", 320, "Player"),
                               ("n_days", 480, "Days"), ("money", 590, "Money")):
        s.lang("%s/row/%s" % (root, column), position=pair(x, 0))
        s.lang("%s/%s" % (root, column), font="body" if column == "name" else "numbers",
               color=colour("brown_dark"))
        s.text("%s/%s" % (root, column), heading=heading)
    image_button(s, root + "/menu", 368, 520, 64, 48, "back")


SHOPS = ["shop-0", "shop-1", "shop-2", "shop-3"]
EXPEDITIONS = [("lighthouse", 620, 120), ("observatory", 90, 110)]


def shop_front(n, w=120, h=110):
    c = Canvas(w, h)
    roof = ("brown", "teal", "amber_dark", "brown_dark")[n]
    c.rounded_rect(8, 30, w - 16, h - 32, 4, rgba("cream_dark"), rgba("cream"))
    c.polygon([(2, 34), (w // 2, 2), (w - 2, 34)], rgba(roof))
    c.rounded_rect(20, 50, 30, 26, 3, rgba("teal_light"), rgba("teal"))
    c.rounded_rect(w - 50, 50, 30, 26, 3, rgba("teal_light"), rgba("teal"))
    c.rounded_rect(w // 2 - 12, h - 36, 24, 34, 3, rgba("brown"))
    return art.shop_windows(c, SHOPS[n], [(20, 50, 30, 26), (w - 50, 50, 30, 26)])


def tower(kind, w=80, h=120):
    c = Canvas(w, h)
    if kind == "lighthouse":
        c.polygon([(22, h - 2), (30, 24), (50, 24), (58, h - 2)], rgba("paper"))
        for k in range(3):
            c.rounded_rect(24 + k * 2, 40 + k * 26, 32 - k * 4, 9, 2, (200, 60, 50, 255))
        c.rounded_rect(28, 8, 24, 18, 4, rgba("amber_light"))
    else:
        c.rounded_rect(18, 40, 44, h - 42, 4, rgba("grey_light"), rgba("grey"))
        c.rounded_rect(12, 14, 56, 40, 20, rgba("teal"), rgba("teal_light"))
        c.line(40, 30, 66, 8, 5, rgba("brown_dark"))
    return art.tower_sign(c, kind)


def lantern_strip(rows=8, side=32):
    c = Canvas(side, side * rows)
    for n in range(rows):
        glow = 0.5 + 0.5 * math.sin(n * 2 * math.pi / rows)
        y = n * side
        c.rounded_rect(8, y + 6, 16, 20, 5, rgba("amber_light", int(120 + 135 * glow)))
        c.rounded_rect(12, y + 10, 8, 12, 3, rgba("white", int(80 + 175 * glow)))
        c.rounded_rect(10, y + 2, 12, 4, 2, rgba("brown_dark"))
    return c


def campaign_map():
    c = Canvas(SCREEN_W, SCREEN_H)
    sky(c, "teal_light", "sky_top")
    c.rounded_rect(0, 300, SCREEN_W, 300, 0, rgba("cream_dark"), rgba("amber_light"))
    # the high street winding from shop to shop
    for k in range(60):
        t = k / 59.0
        x = 80 + t * 640
        y = 420 - math.sin(t * math.pi * 2) * 60
        c.rounded_rect(int(x) - 14, int(y) - 8, 28, 16, 8, rgba("cream"))
    c.rounded_rect(0, 560, SCREEN_W, 40, 0, rgba("brown"), rgba("brown_dark"))
    draw_top_bar(c)
    return c


def build_campaign(s):
    shops, _, _ = game_tables()
    root = "campaign"
    s.full_screen(root, s.picture("data/images/screens/campaign_map", campaign_map))
    image_button(s, root + "/menu", 16, 540, 48, 48, "menu")
    # the tooltips: the menu button's and each shop's (its name and what it sells)
    s.text(root + "/back", "Back to the main menu")
    for shop in shops:
        s.text("%s/%s" % (root, shop["id"]), "%s: %s" % (shop["name"], shop["theme"]))
    for n, shop in enumerate(SHOPS):
        path = "%s/shop-buttons/%s" % (root, shop)
        for state, name in enumerate(("normal", "active", "selected", "disabled")):
            rid = s.picture("data/images/screens/campaign_%s_%s" % (shop, name),
                            lambda k=n, st=state: lit(shop_front(k), st))
            s.common_el(path + "/" + name, rid)
        s.lang(path, position=pair(90 + n * 170, 330 + (40 if n % 2 else -30)), dimensions=pair(120, 110))
    for exp, x, y in EXPEDITIONS:
        path = "%s/expedition-buttons/%s" % (root, exp)
        for state, name in enumerate(("normal", "active", "selected", "disabled")):
            rid = s.picture("data/images/screens/campaign_%s_%s" % (exp, name),
                            lambda e=exp, st=state: lit(tower(e), st))
            s.common_el(path + "/" + name, rid)
        s.lang(path, position=pair(x, y), dimensions=pair(80, 120))
    top_bar(s, root)
    # the map's money is a text centred on its position: the middle of the money box
    s.lang(root + "/money", position=pair(160, 14))
    lantern = s.picture("data/images/screens/lantern", lantern_strip)
    s.common_el(root + "/animation-spots", n_spots=2)
    for n, (x, y) in enumerate(((250, 300), (560, 300))):
        s.common_el("%s/animation-spots/spot-%d" % (root, n), lantern, position=pair(x, y),
                    n_rows=8, loop="true", fps=8)
    s.common_el("particles/shop-available-for-buy", "data/images/particles/sparkle",
                psi="particles/available.psi")


def portrait(canvas, margin=8):
    """The picture on a framed patch of sky a margin wider on every side."""
    w, h = canvas.width + 2 * margin, canvas.height + 2 * margin
    out = Canvas(w, h)
    out.panel(1, 1, w - 2, h - 2, rgba("sky_top"), rgba("sky_bottom"), rgba("brown_dark"), r=10)
    out.blit(canvas, margin, margin)
    return out


def lit(canvas, state):
    """A picture as a button state: brighter when pointed at, shifted when pressed, grey when
    disabled."""
    out = Canvas(canvas.width, canvas.height)
    for i in range(canvas.width * canvas.height):
        r, g, b, a = canvas.pixels[i * 4:i * 4 + 4]
        if state == 1:
            r, g, b = (min(255, v + 30) for v in (r, g, b))
        elif state == 3:
            r = g = b = (r + g + b) // 3
        out.pixels[i * 4:i * 4 + 4] = bytes((r, g, b, a))
    if state == 2:
        shifted = Canvas(canvas.width, canvas.height)
        shifted.blit(out, 1, 2)
        return shifted
    return out


def message_box(s, root, caption, text, ok="OK", cancel=None, w=420, h=220):
    """A dialog of the message-box kind: caption, text and one or two buttons."""
    s.dialog(root, w, h, caption)
    s.lang(root + "/text", position=pair(30, 70), dimensions=pair(w - 60, h - 150),
           color=colour("brown_dark"))
    s.text(root + "/text", text)
    # the buttons are 160-pixel plates: one centred, or two 40 pixels in from the sides
    if cancel is None:
        s.button(root + "/ok", (w - 160) // 2, h - 64, ok)
    else:
        s.button(root + "/ok", 40, h - 64, ok)
        s.button(root + "/cancel", w - 200, h - 64, cancel)
    s.button(root + "/custom", (w - 160) // 2, h - 64, "More")


def framed(s, path, w, h, face="paper", edge="brown_dark", text_tone="brown_dark", border=12):
    """A balloon or tooltip: its nine-slice frame (the common skin's Image resource of the
    path), the borders and padding that cut it, the font and the text colour."""
    rid = s.picture("data/images/screens/frame_%s_%s_%dx%d" % (face, edge, w, h),
                    lambda: frame_picture(w, h, face, edge))
    s.common_el(path, rid)
    s.lang(path, font="body")
    s.frames[path] = border
    for side in ("left", "top", "right", "bottom"):
        s.lang(path + "/border", **{side: border})
        s.lang(path + "/padding", **{side: border})
    s.lang(path + "/text", color=colour(text_tone))


SYSTEM_BALLOONS = {
    "use-hint": "Stuck? The Hint button shows where to look.",
    "expedition-no-toolbar-slots-available": "Your hands are full: use an item first.",
    "bottle-stuck": "The bottle is stuck fast. Something slippery might help.",
    "chart-is-empty": "The chart is blank. Look for what it needs.",
    "chest-is-locked": "The chest is locked. Its key is somewhere here.",
    "cloth-use": "A soft cloth: it could clean something.",
    "door-needs-gears": "The door's mechanism is missing its gears.",
    "fog-too-thick": "The fog is too thick to see through. A spyglass would help.",
    "gears-ready": "The gears fit together. Now find where they go.",
    "lantern-is-dark": "The lantern is dark.",
    "lantern-needs-oil": "The lantern needs oil before it can burn.",
    "lens-is-dusty": "The lens is dusty. Wipe it clean first.",
    "oil-can-use": "An oil can: something here needs oiling.",
    # shown for either part while the other is taken, and for the lens held over the tube still
    # lying in the scene
    "spyglass-parts": "Take both the lens and the brass tube, then use one on the other: together they "
                      "make a spyglass.",
    "spyglass-ready": "The spyglass is ready. Look through it.",
    "starfish-tip": "Starfish hide among the rocks by the water.",
    "tube-needs-lens": "A brass tube: with a lens in it, it would make a spyglass.",
    "lens-needs-tube": "A lens: set in a tube, it would make a spyglass.",
    "no-hint-now": "Nothing to show just now: the hint costs nothing until it can help.",
}


def build_balloons(s):
    framed(s, "tooltip", 48, 36)
    framed(s, "tooltips/item", 48, 36)
    framed(s, "balloon", 64, 48, face="white")
    s.lang("balloon", tail_offset=16)
    framed(s, "customer-request-balloon", 64, 48, face="white")
    framed(s, "assistant-items-balloon", 64, 48, face="white")
    s.lang("assistant-items-balloon", tail_offset=12)
    # system balloons: a short notice at a place on the screen; the new upgrades' notice stands
    # above the shop's bottom buttons, clear of the shop's first hint on the right
    s.lang("system-balloons/new-bonuses-available", position=pair(330, 530), lifetime=6, delay=0)
    s.text("system-balloons/new-bonuses-available", "New upgrades for your shop!")
    # goods dragged onto the wall's shelves (where the goods for sale stand) stay on the floor
    # shelf: the notice over the floor shelf's middle says so
    s.lang("system-balloons/goods-stand-on-the-floor-shelf", position=pair(400, 370), lifetime=5, delay=0)
    s.text("system-balloons/goods-stand-on-the-floor-shelf",
           "Your goods stand on the floor shelf; the wall shelves show the goods for sale.")
    # the expedition's notices: the hint reminder, a full toolbar, and what each clicked item
    # needs (the expeditions' help ids); they point at the scene above the panel
    for name, text in sorted(SYSTEM_BALLOONS.items()):
        s.lang("system-balloons/" + name, position=pair(520, 300), lifetime=5, delay=0)
        s.text("system-balloons/" + name, text)
    s.common_el("particles/cursor", "data/images/particles/sparkle",
                psi="particles/cursor_sparkle.psi")


def build_pause_break(s):
    # the pause screen draws only its message, no caption: its panel has no title bar, and the
    # message stands in its middle
    s.dialog("game-pause", 380, 200)
    s.label("game-pause/text", 30, 70, w=320, h=60, text="The shop waits for you. Click to go on.")
    # The break menu serves the working day and the expedition: its exit leaves the one being
    # played (back to the shop or to the expedition's goods), not to the main menu.
    s.dialog("game-break", 380, 300, "Break")
    for n, (name, text) in enumerate((("continue", "Continue"), ("options", "Options"),
                                      ("exit", "Leave"))):
        s.button("game-break/" + name, (380 - 160) // 2, 90 + n * 60, text)


def build_greetings(s):
    pages = {
        "greeting": [
            ("Welcome to Varnwick!", "Your aunt left you a little shop on the high street."),
            ("Serve every customer.", "Click the goods they ask for, then the balloon of their order."),
            ("Grow your trade.", "Buy goods, upgrades and new shops between working days."),
        ],
        "game-over": [
            ("The high street is yours.", "Four shops, two expeditions and a town that loves you."),
            ("Thank you for playing.", "Varnwick will keep the lamps lit for your return."),
        ],
    }
    for root, texts in pages.items():
        # full-screen pages: each page's picture is the whole screen
        s.lang(root, position=pair(0, 0), dimensions=pair(SCREEN_W, SCREEN_H))
        s.button(root + "/ok", 620, 548, "Next")
        s.button(root + "/skip", 20, 548, "Skip")
        framed(s, root + "/balloon", 64, 48, face="white")
        s.lang(root + "/balloon", tail_offset=20)
        for n, (title, line) in enumerate(texts):
            page = "%s/screen-%d" % (root, n)
            s.common_el(page + "/background",
                        s.picture("data/images/screens/page_%s_%d" % (root, n),
                                  lambda k=n + (3 if root == "game-over" else 0): page_picture(k)))
            # the balloon stands above and to the left of the point its tail shows
            s.common_el(page + "/messages/message-0", position=pair(470 + 70 * (n % 3), 280),
                        text_width=360)
            s.text(page + "/messages/message-0", label="%s %s" % (title, line))


def game_tables():
    """The shops, expeditions and bonus upgrades of the sample game."""
    return content_tables.SHOPS, content_tables.EXPEDITIONS, content_tables.BONUS_UPGRADES


def top_bar(s, root, with_day=True):
    """Money, respect and (between levels) the day, along the top of a full-screen screen."""
    if with_day:
        s.label(root + "/day-string", 560, 14, font="button", w=60, h=24)
        s.text(root + "/day-string", "Day")
        s.text(root + "/day", "Day")
        s.label(root + "/day-value", 630, 14, font="numbers", w=60, h=24)
        s.text(root + "/day-value", "1")
    s.label(root + "/money", 90, 14, font="numbers", w=140, h=24)
    s.text(root + "/money", "0")
    s.label(root + "/respect-spot", 300, 14, font="numbers", w=120, h=24)


def build_shop(s):
    shops, _, _ = game_tables()
    root = "shop"
    # the screen's background picture is drawn again over the shop's own background: a frame
    # with a clear middle
    s.lang(root, position=pair(0, 0), dimensions=pair(SCREEN_W, SCREEN_H))
    s.lang(root + "/background-image", s.picture("data/images/screens/shop_top", shop_top),
           position=pair(0, 0))
    s.lang(root + "/bottom-image", s.picture("data/images/screens/shop_bottom", shop_bottom),
           position=pair(0, 520))
    top_bar(s, root)
    # the hall of the shop under the frame: the world's picture, from the language skin
    image_button(s, root + "/menu", 16, 540, 48, 48, "menu")
    image_button(s, root + "/bonuses", 88, 540, 48, 48, "bonuses")
    image_button(s, root + "/expedition", 160, 540, 48, 48, "expedition")
    for name, text in (("bonuses", "Upgrades for your shop"),
                       ("expedition", "Goods for an expedition"),
                       ("start-game", "Open the shop and start the working day"),
                       ("back", "Back to the map")):
        s.text("%s/tooltips/%s" % (root, name), text)
    s.lang(root + "/start-game", position=pair(600, 542), dimensions=pair(180, 44),
           button_style="root/text-buttons/menu", align="center", rect_alignment_hor="center",
           rect_alignment_ver="center", back_image=button_plate(s, 180, 44),
           auto_resize_by_content="false")
    s.text(root + "/start-game", label="Open the shop")
    # twelve shelf places, four by three, each with its price below
    for n in range(12):
        x, y = 250 + (n % 4) * 130, 110 + (n // 4) * 130
        s.lang("%s/item-slots/slot-%d" % (root, n), position=pair(x, y))
        s.lang("%s/price-slots/slot-%d" % (root, n), position=pair(x, y + 52))
    for state, name in enumerate(("normal", "active", "selected", "disabled")):
        s.common_el(root + "/item-button/" + name,
                    s.picture("data/images/screens/item_frame_" + name, lambda st=state: item_frame(st)))
    s.lang(root + "/item-button", dimensions=pair(88, 88))
    s.label(root + "/item-price", 0, 0, font="numbers", tone="amber_dark")
    # what a customer pays for the item pointed at: right of the floor's items (the bottom bar
    # and the floor's items are drawn over it), where it stands by no item
    s.label(root + "/active-item-price", 740, 470, font="numbers", tone="amber_dark")
    s.common_el(root + "/appearing-effect", "data/images/screens/sparkle_strip", n_rows=8)
    s.picture("data/images/screens/sparkle_strip", sparkle_strip)
    for shop in shops:
        for item_id, category, tint, trait in shop["items"]:
            article = "an" if trait[0] in "aeiou" else "a"
            s.text("item-descriptions/%s" % item_id,
                   text="%s: %s %s %s %s." % (content_tables.ITEM_NAMES[item_id], article, trait,
                                              tint, category))
    # the item's tooltip names the two numbers the screens show for it: what the shop pays
    # for it (the number under it while it is for sale, the interface's price in a day) and
    # what a customer pays for it
    s.text("item-tooltip/price", "Costs you %price% coins")
    s.text("item-tooltip/value", "A customer pays %value% coins")
    message_box(s, "confirm-buy-item", "Buy goods", "Put these goods on your shelves?", "Buy",
                "Not now")
    message_box(s, "no-money-to-buy-item", "Not enough money",
                "You cannot pay for these goods yet. Sell some more first.")

    info = "shop-information"
    # the dialog draws no caption: its panel has no title bar, the shop's picture heads it
    s.dialog(info, 480, 400)
    s.lang(info + "/shop-images", position=pair(180, 70))
    for n, shop in enumerate(shops):
        # the dialog reads each shop's picture by the "path" of its language skin element
        rid = s.picture("data/images/screens/shop_front_%d" % n, lambda k=n: shop_front(k))
        s.lang("%s/shop-images/%s" % (info, shop["id"]), rid, path=rid[len("data/"):])
        s.text("%s/description/%s" % (info, shop["id"]),
               label="%s sells %s." % (shop["name"], shop["theme"]))
    s.label(info + "/description", 40, 190, w=400, h=80)
    s.label(info + "/price", 40, 280, font="numbers", text="Price: %price%")
    for name, x, label in (("buy", 60, "Buy"), ("cancel", 280, "Not now")):
        s.lang("%s/%s" % (info, name), position=pair(x, 330), dimensions=pair(140, 40),
               button_style="root/text-buttons/menu", align="center",
               rect_alignment_hor="center", rect_alignment_ver="center",
               back_image=button_plate(s, 140, 40), auto_resize_by_content="false")
        s.text("%s/%s" % (info, name), label=label)


# The level puts the device buttons where the bonuses screen shows the devices, and the
# seller walks there: the coffee machine and the cooler of energy drinks stand on the staff's
# floor right of the shelf, one above the other beside the seller's parking, clear of the items
# and the bin (the others' places in the grid below are not walked to). Both are drawn as the
# machines themselves, the level's buttons for them.
DEVICE_PLACES = {"coffee_device": (770, 392), "adrenalin_device": (765, 460)}


# What each upgrade does, after its name in its description.
BONUS_EFFECTS = {
    "same_customers_served": "serve the same kind of customer in a row for a bonus.",
    "several_assistants_served_customer": "assistants fetching for one customer earn a bonus.",
    "coffee_device": "a cup of coffee keeps a waiting customer patient.",
    "journal_table": "magazines make waiting customers wait longer.",
    "assistant_items_capacity": "assistants carry more goods at once.",
    "number_of_assistants": "one more assistant fetches goods.",
    "wallpaper": "a fresh wall draws customers in and earns respect.",
    "adrenalin_device": "the seller runs faster for a while.",
    "makeup_set": "a smart seller sells dearer and earns respect.",
    "advertising_courses": "more customers notice the shop.",
    "shop_items_quantity": "more shelves hold more goods.",
    "carpet": "a soft carpet speeds everyone up and earns respect.",
}


def build_bonuses(s):
    shops, _, upgrades = game_tables()
    root = "bonuses"
    s.lang(root, position=pair(0, 0), dimensions=pair(SCREEN_W, SCREEN_H))
    s.lang(root + "/background-image", s.picture("data/images/screens/bonuses_top", bonuses_top),
           position=pair(0, 0))
    top_bar(s, root, with_day=False)
    image_button(s, root + "/menu", 16, 540, 48, 48, "back")
    s.text(root + "/back", "Back to the shop")
    s.label(root + "/bonus-desc", 240, 530, w=540, h=60)
    # each offered upgrade's price under its button: brown when the money suffices, grey when not
    s.lang(root + "/bonus-price", font="numbers", color=colour("brown_dark"))
    s.lang(root + "/bonus-price-cannot-buy", font="numbers", color=colour("grey"))
    # a locked upgrade's placeholder is as large as its padlock picture
    s.common_el(root + "/slot", dimensions=pair(64, 64))
    s.lang(root + "/bonus-button", dimensions=pair(56, 56))
    for n, (kind, levels) in enumerate(sorted(upgrades.items())):
        # two rows of six: a button (or a 64-pixel padlock) and its price under it
        x, y = 70 + (n % 6) * 130, 100 + (n // 6) * 120
        s.common_el("%s/button-slots/%s" % (root, kind), position=pair(x, y))
        s.common_el("%s/price-slots/%s" % (root, kind), position=pair(x, y + 46))
        s.common_el("%s/bonus-button/%s" % (root, kind),
                    path="images/bonuses/buttons/%bonus-kind%-%upgrade-number%-%state%")
        # The owned and next upgrades' pictures fill in only the upgrade number and the shop,
        # so each kind names its own pictures.
        # The wallpaper covers the hall's back wall: drawn first, under every other bought thing.
        s.common_el("%s/bonus-images/%s" % (root, kind),
                    path="images/bonuses/%s-%%upgrade-number%%" % kind, level=0 if kind == "wallpaper" else n + 1)
        place = DEVICE_PLACES.get(kind, (120 + (n % 4) * 180, 260 + (n // 4) * 90))
        for shop in shops:
            s.common_el("%s/bonus-images/%s/%s" % (root, kind, shop["id"]), position=pair(*place))
        # A device that has recharged in the working day sparkles where it stands.
        effect = "particles/bonus-%s-recharged" % kind
        s.common_el(effect, "data/images/particles/sparkle", psi="particles/available.psi")
        s.common_el(effect + "/rects", delay="0")
        s.lang(effect, position=pair(*place))
        for level in range(len(levels)):
            if kind in DEVICE_PLACES:
                s.files["images/bonuses/%s-%d.png" % (kind, level)] = (art.hall_device, (kind, level))
            else:
                s.files["images/bonuses/%s-%d.png" % (kind, level)] = (bonus_picture, (n, level, 64))
            for state in ("normal", "normal-active", "selected"):
                s.files["images/bonuses/buttons/%s-%d-%s.png" % (kind, level, state)] = (
                    bonus_button, (n, level, state))
            s.text("bonus-descriptions/%s-%d" % (kind, level),
                   "%s, level %d: %s" % (art.name_of(kind), level + 1, BONUS_EFFECTS[kind]))
    message_box(s, "confirm-upgrade-bonus", "Upgrade", "Buy this upgrade for your shop?", "Buy",
                "Not now")
    # the confirmation gives the upgrade's description and, on a line of its own, its price
    s.text("confirm-upgrade-bonus/price", "It costs %price% coins.")
    # a locked upgrade's padlock: the upgrade's description and what opens it, one star in the
    # singular
    s.text(root + "/locked", "Locked until the shop's respect reaches %respect% stars.")
    s.text(root + "/locked-one", "Locked until the shop's respect reaches %respect% star.")
    # an upgrade the shop has (the free starting shelves among them) is shown as its picture,
    # whose description this line follows so that it does not read as an offer
    s.text(root + "/owned", "Your shop has this upgrade.")
    message_box(s, "no-money-to-upgrade-bonus", "Not enough money",
                "This upgrade costs more than you have.")


# What each riddle asks while its item is not bought yet, and what it says once it is.
RIDDLES = {
    "riddle-oil-can": ("The lantern by the door is dry. What makes it burn again?",
                       "Solved: the oil can lights the lantern."),
    "riddle-brass-key": ("The captain's chest is locked tight. What opens it?",
                         "Solved: the brass key opens the chest."),
    "riddle-star-atlas": ("The star chart's frame stands empty. What fills it?",
                          "Solved: the star atlas fills the chart."),
    "riddle-lens-cloth": ("The telescope's lens is dusty. What wipes it clean?",
                          "Solved: the lens cloth cleans the lens."),
}


def build_expedition_dialogs(s):
    _, expeditions, _ = game_tables()
    root = "active-items"
    s.full_screen(root, s.picture("data/images/screens/expedition_board", expedition_board))
    top_bar(s, root, with_day=False)
    image_button(s, root + "/menu", 16, 540, 48, 48, "back")
    image_button(s, root + "/expedition", 700, 520, 64, 64, "expedition")
    s.text(root + "/back", "Back to the shop")
    s.text(root + "/expedition", "Set off on the expedition")
    s.common_el(root + "/price-billet", s.picture("data/images/screens/price_billet", price_billet))
    s.label(root + "/item-price", 0, 0, font="numbers", tone="brown_dark")
    s.lang(root + "/item-button", dimensions=pair(72, 72))
    s.label(root + "/riddle", 0, 0, w=300, h=40)
    s.label(root + "/item-name", 0, 0, tone="brown_dark")
    # the riddles' status marks are state pictures: the language skin's
    s.lang(root + "/riddle-complete", s.picture("data/images/screens/riddle_done",
                                                lambda: riddle_mark(True)))
    s.lang(root + "/riddle-not-complete", s.picture("data/images/screens/riddle_open",
                                                    lambda: riddle_mark(False)))
    for n in range(6):
        s.common_el("%s/riddle-slots/slot-%d" % (root, n), position=pair(450, 102 + n * 60))
        s.common_el("%s/riddle-status-slots/slot-%d" % (root, n), position=pair(410, 110 + n * 60))
        s.common_el("%s/active-item-slots/slot-%d" % (root, n), position=pair(60 + n * 56, 460))
    for exp in expeditions:
        for n, (item_id, _, riddle) in enumerate(exp["active_items"]):
            x, y = 80 + (n % 3) * 110, 110 + (n // 3) * 130
            s.common_el("%s/item-slots/%s/%s" % (root, exp["id"], item_id), position=pair(x, y))
            s.common_el("%s/price-billet-positions/%s/%s" % (root, exp["id"], item_id),
                        position=pair(x - 36, y + 44))
            s.common_el("%s/price-positions/%s/%s" % (root, exp["id"], item_id),
                        position=pair(x - 24, y + 50))
            # the name, centred under the price tag
            s.common_el("%s/name-positions/%s/%s" % (root, exp["id"], item_id),
                        position=pair(x, y + 78))
            if riddle:
                question, answer = RIDDLES[riddle]
                s.text("%s/riddles/%s" % (root, riddle), guessed=answer,
                       **{"not-guessed": question})

    # the dialog draws no caption: no title bar; the expedition's picture stands on a patch of
    # sky, so that a pale tower shows against the paper
    root = "confirm-expedition"
    s.dialog(root, 480, 400)
    s.lang(root + "/image", position=pair(36, 40), path="images/screens/expedition_%expedition-id%")
    for n, exp in enumerate(expeditions):
        s.picture("data/images/screens/expedition_%s" % exp["id"],
                  lambda e=exp["id"]: portrait(lit(tower(e), 0)))
        s.text("%s/%s" % (root, exp["id"]),
               label="%s %s" % (EXPEDITION_TEXTS.get(exp["id"], exp["id"]),
                                time_limit_text(int(exp["attributes"]["level_time"]))))
    s.label(root + "/description", 140, 70, w=300, h=120)
    s.label(root + "/respect-spot", 140, 200, font="numbers", tone="amber_dark")
    s.label(root + "/text", 40, 230, w=400, h=80)
    # every try (a failed one too) takes a day of the campaign; the price is paid only once; a
    # trip not paid for that cannot start says what is short: the respect, the coins or both
    for state, text in (("bought/can-start",
                         "Your tickets are bought. Each try takes a day. Set off now?"),
                        ("bought/cannot-start", "You need more respect before you set off."),
                        ("not-bought/can-start",
                         "The trip costs %price%, paid once. Each try takes a day. Set off now?"),
                        ("not-bought/cannot-start",
                         "The trip costs %price% and more respect than you have."),
                        ("not-bought/short-of-coins",
                         "The trip costs %price%, more coins than you have."),
                        ("not-bought/short-of-coins-and-respect",
                         "The trip costs %price%, more coins than you have, and more respect "
                         "too.")):
        s.text("%s/%s/text" % (root, state), label=text)
    s.button(root + "/yes", 60, 336, "Set off")
    s.button(root + "/no", 300, 336, "Not now")
    s.button(root + "/ok", 200, 336, "OK")

    # the result dialogs draw no caption: no title bar
    for root, text in (("expedition-complete", "You found what you were looking for!"),
                       ("expedition-failed", "Time ran out before you found everything.")):
        s.dialog(root, 420, 240)
        s.lang(root + "/image", position=pair(40, 50), path="images/screens/expedition_%expedition-id%")
        s.label(root + "/text", 140, 70, w=250, h=90)
        s.text(root, label=text)
        for exp in expeditions:
            s.text("%s/%s" % (root, exp["id"]), label=text)
        s.button(root + "/ok", 190, 176, "OK")


# Each riddle's question, and its answer once the item that solves it is bought.

def time_limit_text(seconds):
    """What the set-off dialog says of an expedition's time limit (its descriptor's level_time):
    whole minutes as minutes, anything else in seconds."""
    if seconds % 60 == 0:
        count, unit = seconds // 60, "minute"
    else:
        count, unit = seconds, "second"
    return "You have %d %s%s to find everything." % (count, unit, "" if count == 1 else "s")


EXPEDITION_TEXTS = {
    "lighthouse": "An old lighthouse on a foggy cove: oil the lantern by the door, open the "
                  "captain's chest and find the treasure map.",
    "observatory": "An astronomer's tower: build the gear train and open the clockwork door.",
}


def build_level_interface(s):
    root = "game/interface"
    s.lang(root, position=pair(0, 0), dimensions=pair(SCREEN_W, 60))
    image_button(s, root + "/menu", 744, 6, 48, 48, "menu")
    s.label(root + "/money", 70, 22, font="numbers")
    s.label(root + "/respect", 250, 20, font="numbers")
    s.label(root + "/level-time", 600, 20, font="numbers")
    s.label(root + "/clock-closed", 560, 20, font="button", tone="amber_dark")
    s.text(root + "/clock-closed", "Closed")
    s.lang(root + "/clock", s.picture("data/images/screens/clock_strip", clock_strip),
           position=pair(680, 6), n_rows=12)
    s.lang(root + "/respect-spot", position=pair(300, 16), dimensions=pair(120, 24))
    # The status line of the item pointed at (its price, then its description) lies in the
    # one stretch of the staff's floor's bottom edge that nothing stands on: right of the
    # assistants' parking places, their badge and the bought shelves, left of the recycle bin.
    s.label(root + "/active-item-info", 516, 562, w=212, h=36)
    s.label(root + "/active-item-price", 498, 568, font="numbers", tone="amber_dark")

    messages = "game/messages"
    # Each step a message is pulled toward its end by accel_k times the distance and keeps
    # inertia_k of its speed: these two bring it there in about thirty steps without swinging
    # out (a pull near 1 or above throws it ever further). There it stays 4 seconds (half that
    # when it comes behind another message, as the day's respect comes behind the figures of
    # the last payment collected), so that the day's respect, the last message before the
    # day-over box covers the level, stands long enough to be read.
    s.common_el(messages, inertia_k="0.8", accel_k="0.08", viewing_time="4")
    s.common_el(messages + "/default", color=colour("brown_dark"))
    s.common_el(messages + "/smile", font="smile", n_smiles=1, color=colour("amber_dark"))
    # the purchases of the active-items screen rise in the free lower part of its items' panel
    for name, text, start, end in (
            ("customer-pick-item-satisfied", "Thank you!", (400, 320), (400, 200)),
            ("respect-increase", "Respect grows!", (400, 320), (400, 200)),
            ("respect-not-changed", "A steady day.", (400, 320), (400, 200)),
            # a good day when the days have raised the shop's respect as high as they can
            ("respect-at-limit", "Respect is at this shop's peak.", (400, 320), (400, 200)),
            ("respect-decrease", "Respect falls...", (400, 320), (400, 200)),
            ("active-item-bought", "Bought for the expedition", (200, 400), (200, 340)),
            ("dummy-item-bought", "Bought - is it any use?", (200, 400), (200, 340)),
            # the level shows this one over the goods clicked, rising from them
            ("goods-not-ordered", "Not in any order", (400, 420), (400, 360)),
            # and this one over an assistant whose hands were full when he took a good
            ("hands-full", "Hands full: the first good goes back", (400, 420), (400, 360))):
        s.common_el("%s/%s" % (messages, name), font="caption", color=colour("amber_dark"))
        s.common_el("%s/%s/start" % (messages, name), position=pair(*start))
        s.common_el("%s/%s/end" % (messages, name), position=pair(*end))
        s.text("%s/%s" % (messages, name), text)
    for n in range(2, 7):
        name = "click-combination-length%d" % n
        s.common_el("%s/%s" % (messages, name), font="caption", color=colour("teal"))
        s.common_el("%s/%s/start" % (messages, name), position=pair(400, 320))
        s.common_el("%s/%s/end" % (messages, name), position=pair(400, 200))
        s.text("%s/%s" % (messages, name), "Combo x%d!" % n)
        s.common_el("particles/" + name, "data/images/particles/sparkle", psi="particles/burst.psi")
    for name in ("respect-increase", "respect-not-changed", "respect-decrease",
                 "tutorial-input-area"):
        s.common_el("particles/" + name, "data/images/particles/sparkle",
                    psi="particles/cursor_sparkle.psi")
    s.common_el("particles/click", "data/images/particles/sparkle", psi="particles/burst.psi")

    # the tutorial's screen covers the window (its balloons and the frame around the place to
    # click are drawn anywhere on it); its balloon and the balloon's buttons
    s.lang("tutorial", position=pair(0, 0), dimensions=pair(SCREEN_W, SCREEN_H))
    framed(s, "tutorial/balloon", 64, 48, face="white")
    s.lang("tutorial/balloon", tail_offset=16)
    s.lang("tutorial/balloon-content", font="body", color=colour("brown_dark"))
    image_button(s, "tutorial/balloon-content/next", 0, 0, 40, 32, "next")
    image_button(s, "tutorial/balloon-content/close", 0, 0, 40, 32, "close")
    build_tutorial_hints(s)


# The hints a new player meets: where each balloon points (its tail), whether it opens to the
# right of that point (flip_horizontal) or below it (flip_vertical), the width of its text, the
# place where the click that ends it lands (its input area) and its text.
# On the map and in the shop a hint's input area is the whole screen, so that the player's next
# click anywhere closes the balloon and works the button under it. The working day waits while
# a hint shows, and a click there that is not for the hint would be lost with the hint unread:
# a hint of the day is ended by a click on what it talks about (the first customer, the goods
# the order asks for, the counter's coins), which then works as it would without the hint, or
# by its own close button (or Enter or Escape); every other click leaves it standing. The
# balloons of the order and the payment stand high on the back wall, above the customers'
# order balloons and far from the goods, whose descriptions open beside them on the shelf.
HINT_TAIL = (216, 100)           # the order's and the payment's balloons hang from here
HINT_AREA_WHOLE = (0, 0, SCREEN_W, SCREEN_H)
TUTORIAL_HINTS = [
    # the campaign map: the player's shop on the left of the high street
    ("campaign-activated", (150, 318), True, False, 300, HINT_AREA_WHOLE,
     "Welcome to Varnwick's high street! Click your shop to stock it and open it for the day. "
     "A shop for sale sparkles; the lighthouse is an expedition."),
    # the shop: the button that starts the working day
    ("shop-activated", (700, 540), False, False, 300, HINT_AREA_WHOLE,
     "Your shop. Drag the goods on the shelf where you want them, buy upgrades with the "
     "upgrades button below, then click Open the shop to start the day."),
    # the level: the first customer at the first waiting place (the balloon opens right of the
    # customer's head, clear of the customer), ended by a click on that customer
    ("customer-appeared", (100, 150), True, False, 300, "first-customer",
     "A customer comes in! Click the customer, then a free place at the counter; once "
     "there, click the button at their place to send the seller for the order."),
    # the goods the order asks for (their picture is the input area)
    ("order-activated", HINT_TAIL, True, False, 400, "goods",
     "The order! Click the goods it asks for, then click the order's balloon at once, "
     "without waiting for the assistant: the goods are handed over as soon as they come."),
    # the counter, where the coins lie
    ("customer-make-payment", HINT_TAIL, True, False, 400, "counter",
     "The customer has paid. Click the coins at the counter and the seller collects them; "
     "a happy customer pays more."),
]
# A hint stands over its screen, whose buttons show no tooltip meanwhile: a button a hint names
# ("the upgrades button") is named by the words of its tooltip, which the player meets once the
# hint has gone (tools/content/check_content.py checks it).
# The close button of a hint of the day: right of its text, at the top.
HINT_CLOSE_GAP = 6


def hint_area(area):
    """The input area of a hint: (x, y, w, h, the goods the order asks for instead)."""
    from make_world import (COUNTER_BOTTOM, COUNTER_LEFT, COUNTER_RIGHT, COUNTER_TOP,
                            CUSTOMERS_START, FRAME)
    if area == "first-customer":
        # the first customer standing at the first waiting place, a little room around it
        x, y = CUSTOMERS_START
        left = max(0, x - FRAME[0] // 2 - 10)
        return left, y - FRAME[1], x + FRAME[0] // 2 + 10 - left, FRAME[1] + 20, False
    if area == "counter":
        # the counter and the payments' buttons on its edge
        return COUNTER_LEFT, COUNTER_TOP - 20, COUNTER_RIGHT - COUNTER_LEFT, COUNTER_BOTTOM - COUNTER_TOP + 20, False
    if area == "goods":
        # without goods the order wants, the hint's own balloon
        return HINT_TAIL[0] - 16, HINT_TAIL[1] - 60, 400, 60, True
    return area + (False,)


def build_tutorial_hints(s):
    for name, (x, y), flip_h, flip_v, width, area, text in TUTORIAL_HINTS:
        path = "tutorial/actions/" + name
        s.lang(path + "/balloon", position=pair(x, y), flip_horizontal=str(flip_h).lower(),
               flip_vertical=str(flip_v).lower())
        s.lang(path + "/balloon/content", dimensions=pair(width, 120))
        s.label(path + "/description", 0, 0)
        ax, ay, aw, ah, goods = hint_area(area)
        if goods:
            s.lang(path + "/input-box", position=pair(ax, ay), dimensions=pair(aw, ah),
                   item_from_shop="true")
        else:
            s.lang(path + "/input-box", position=pair(ax, ay), dimensions=pair(aw, ah))
        if area != HINT_AREA_WHOLE:
            s.lang(path + "/close-button", position=pair(width + HINT_CLOSE_GAP, 0))
        s.text(path, label=text)


def build_level_scene(s):
    """What the level scene reads beside the world's pictures (make_world gives the marks, the
    counter's and the recycle bin's pictures, the shadow, the coffee and the day's sounds): the
    mark's place over each customer kind, the counter buttons' size, the order balloon's count
    format and the sounds of the bonus devices other than the two the world gives."""
    from game_names import BONUS_KINDS, CUSTOMER_KINDS
    # the level screen's root covers the window
    s.lang("game", position=pair(0, 0), dimensions=pair(SCREEN_W, SCREEN_H))
    for kind in CUSTOMER_KINDS:
        s.common_el("game/active-customer/offsets/" + kind, offset="0;4")
    for glyph in ("parking", "open-order", "payment"):
        s.lang("game/trade-desk/" + glyph, dimensions=pair(36, 36))
    s.text("game/customer-order-balloon", order_by_count_format="%request% x%number%")
    for kind in BONUS_KINDS:
        if kind in ("coffee_device", "adrenalin_device"):
            continue
        s.common_el("game/sounds/%s-activated" % kind, path="sounds/ui/open")
        s.common_el("game/sounds/%s-recharged" % kind, path="sounds/ui/coin")


def build_expedition_interface(s):
    """The search game's interface: a panel along the bottom with money, clock, hint, the four
    toolbar slots and the order slots; the expedition cursor; the sparkles of a taken item."""
    root = "expedition/game-control"
    s.lang(root, position=pair(0, 0), dimensions=pair(SCREEN_W, SCREEN_H))
    panel = s.picture("data/images/screens/expedition_panel", expedition_panel)
    s.lang(root + "/interface-background", panel, position=pair(0, 500))
    s.lang(root + "/interface-background/mask", panel)
    # The money, the clock and the target picture are children of the panel: their places are
    # the panel's own.
    s.label(root + "/money", 70, 28, font="numbers", w=80, h=24)
    image_button(s, root + "/menu", 16, 520, 48, 48, "menu")
    s.text(root + "/back", "Back to the shop")
    s.lang(root + "/clock", "data/images/screens/clock_strip", position=pair(744, 48), n_rows=12)
    s.lang(root + "/hint", position=pair(716, 506), dimensions=pair(80, 36),
           button_style="root/text-buttons/menu", align="center", rect_alignment_hor="center",
           rect_alignment_ver="center", back_image="data/images/screens/hint_plate",
           auto_resize_by_content="false")
    s.picture("data/images/screens/hint_plate", lambda: plate_picture(80, 36))
    s.text(root + "/hint", label="Hint")
    s.text(root + "/hint-tooltip", "Shows where to look, for %price% coins.")
    for n in range(4):
        s.common_el("%s/toolbar/slots/slot-%d" % (root, n), position=pair(200 + n * 76, 550))
    # The orders, one line each, between the toolbar and the hint; a separate request's
    # picture below its single order.
    s.lang(root + "/order-button", dimensions=pair(240, 22), button_style="root/text-buttons/menu")
    for n in range(4):
        s.lang("%s/order-slots/slot-%d" % (root, n), position=pair(470, 506 + n * 22))
    s.lang(root + "/target-item", position=pair(590, 65))
    cursors = "expedition/cursors"
    for name, glyph in (("hand-normal", "hand"), ("hand-take", "dragging"), ("hand-put", "hand")):
        s.common_el("%s/%s" % (cursors, name),
                    s.picture("data/images/screens/expedition_cursor_" + name,
                              lambda g=glyph, n=name: cursor_strip(g, n)),
                    n_rows=4, **{"play-time": "0.6", "hot-spot": assets.cursor_hot_spot(glyph)})
    s.common_el("expedition/disappearing-effect", "data/images/screens/sparkle_strip", n_rows=8)
    # a wrong pick's puff goes by itself in a moment
    s.common_el("particles/selected-incorrect-item", "data/images/particles/sparkle",
                psi="particles/wrong_pick.psi")


def respect_stars(s, path):
    """The respect stars of a respect spot: whole stars side by side, and the parts of a star
    (a quarter to three quarters and more) at the place of the next one."""
    star = s.picture("data/images/screens/star", lambda: star_picture(1.0))
    for part in range(4):
        s.lang("%s/star-part-%d" % (path, part),
               s.picture("data/images/screens/star_part_%d" % part,
                         lambda k=part: star_picture((k + 1) / 5.0)))
    for n in range(8):
        s.lang("%s/star-%d" % (path, n), star, position=pair(n * 20, 0))


def build_respect_and_results(s):
    for path in ("campaign/respect-spot", "shop/respect-spot", "bonuses/respect-spot",
                 "active-items/respect-spot", "game/interface/respect-spot",
                 "dummy-bonus/respect-spot"):
        respect_stars(s, path)
    s.common_el("dummy-bonus/image", s.picture("data/images/screens/locked_bonus", locked_bonus),
                position=pair(0, 0))
    s.common_el("dummy-bonus/respect", offset=pair(0, 20))
    # shown whether or not every customer was served: the respect message before it tells how
    # the day went
    message_box(s, "mission-complete", "The day is over",
                "The shop is closed for today. Tomorrow brings new customers.")
    message_box(s, "mission-failed", "The day is over",
                "Too many customers left without what they wanted. Try this day again.")


def build_all():
    s = Skins()
    build_respect_and_results(s)
    build_expedition_interface(s)
    build_shop(s)
    build_bonuses(s)
    build_expedition_dialogs(s)
    build_level_interface(s)
    build_balloons(s)
    build_pause_break(s)
    build_greetings(s)
    build_level_scene(s)
    build_campaign(s)
    build_menus(s)
    build_options(s)
    build_best_results(s)
    return s


_built = None


def built():
    global _built
    if _built is None:
        _built = build_all()
    return _built


# ---- The hooks the assembler calls ---------------------------------------------------------


def pictures():
    s = built()
    return [(rid,) + s.pictures[rid] for rid in s.order]


def files(root=None):
    s = built()
    return [(rel, draw(*args).png()) for rel, (draw, args) in sorted(s.files.items())]


def fonts():
    # The smile messages' font: "+" and a smiling face drawn for "0" (a smile text is its text
    # followed by a smile number, here always 0).
    return [("data/fonts/title", "DejaVuSans-Bold.ttf", 30, True),
            ("data/fonts/smile", "DejaVuSans-Bold.ttf", 24, True,
             ["--ranges", "0x2B-0x2B,0x30-0x30", "--as", "0x30=0x263A"])]


def _elements(table):
    return [(path, entry[0], entry[1], entry[2]) for path, entry in table.items()]


def skin_elements():
    return _elements(built().common)


def language_elements():
    return _elements(built().language)


def texts():
    return built().texts


def properties():
    """Text tooltips and balloons are tooltips of the common property manager: their frames'
    borders and the padding around their texts come from properties.xml (without them a frame
    is one stretched centre and the text touches its edges)."""
    out = []
    for path, border in sorted(built().frames.items()):
        sides = {side: str(border) for side in ("left", "top", "right", "bottom")}
        out += [(path + "/border", sides), (path + "/padding", dict(sides))]
    return out


# Controls read their rectangle through the language property manager: every element with a
# position or dimensions gives them to properties_en.xml as well.
PLACEMENT = ("position", "dimensions")


def language_properties():
    out = []
    for path, (_, _, attributes) in built().language.items():
        if attributes:
            out.append((path, dict(attributes)))
    for path, (_, _, attributes) in built().common.items():
        placed = {k: v for k, v in attributes.items() if k in PLACEMENT}
        if placed:
            out.append((path, placed))
    return out
