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

import make_assets as assets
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

    def picture(self, rid, draw, **attributes):
        if rid not in self.pictures:
            self.pictures[rid] = (draw, {k: str(v) for k, v in attributes.items()})
            self.order.append(rid)
        return rid

    def element(self, skin, path, picture=None, font=None, **attributes):
        table = self.common if skin == "common" else self.language
        entry = table.setdefault(path, [None, None, {}])
        if picture:
            entry[0] = picture
        if font:
            entry[1] = font
        entry[2].update({k.replace("__", "-"): str(v) for k, v in attributes.items()})

    def common_el(self, path, picture=None, font=None, **attributes):
        self.element("common", path, picture, font, **attributes)

    def lang(self, path, picture=None, font=None, **attributes):
        self.element("language", path, picture, font, **attributes)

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
        """A modal screen: a centred panel as its background, with a caption."""
        rid = self.picture("data/images/screens/dialog_%dx%d" % (w, h),
                           lambda: dialog_panel(w, h, tone))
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


def dialog_panel(w, h, tone="cream"):
    c = Canvas(w, h)
    top, bottom = ("paper", "cream") if tone == "cream" else ("cream", "cream_dark")
    c.panel(3, 1, w - 6, h - 3, rgba(top), rgba(bottom), rgba("brown_dark"), r=16)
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
    c = Canvas(240, 330)
    c.panel(0, 0, 240, 330, rgba("paper", 235), rgba("cream", 235), rgba("brown"), r=18)
    return c


def edit_field(w, h):
    c = Canvas(w, h)
    c.rounded_rect(0, 0, w, h, 6, rgba("brown"))
    c.rounded_rect(2, 2, w - 4, h - 4, 5, rgba("white"), rgba("paper"))
    return c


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
    elif glyph == "back":
        c.polygon([(w // 2 + 6, h // 2 - 8), (w // 2 - 7, h // 2), (w // 2 + 6, h // 2 + 8)],
                  rgba("brown_dark"))
    return c


def plate_picture(w, h):
    c = Canvas(w, h)
    c.panel(2, 1, w - 4, h - 2, rgba("amber_light"), rgba("amber"), rgba("amber_dark"), r=12)
    return c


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
        c.rounded_rect(140, 146 + n * 34, 520, 28, 6, rgba("cream_dark" if n % 2 else "cream", 200))
    return c


def balloon_panel(w, h):
    c = Canvas(w, h)
    c.panel(2, 1, w - 4, h - 3, rgba("white"), rgba("paper"), rgba("brown_dark"), r=10)
    return c


def page_picture(n):
    """A greeting page: the high street at a time of day, a framed picture."""
    c = Canvas(520, 300)
    sky(c, ("sky_top", "cream", "teal_light")[n % 3], ("sky_bottom", "amber", "teal")[n % 3])
    street(c, 240, n)
    return c


# ---- The screens ---------------------------------------------------------------------------


def build_menus(s):
    s.text("application-title", "Varnwick")
    s.text("loading", "Opening the shops...")

    # the shared look: captions, the menu buttons' style, tooltips and balloons
    s.lang("caption", color=colour("brown_dark"), font="caption")
    font_id = "root/text-buttons/menu/font"
    s.lang("text-buttons/menu", font="button", on_select_scale="0.95", normal_font=font_id,
           active_font=font_id, disabled_font=font_id, normal_color=colour("brown_dark"),
           active_color=colour("amber_dark"), disabled_color=colour("grey"))
    s.lang("text-buttons/menu/normal", color=colour("brown_dark"))
    s.lang("text-buttons/menu/active", color=colour("amber_dark"))
    s.lang("text-buttons/menu/disabled", color=colour("grey"))
    s.lang("tooltip", font="body", color=colour("brown_dark"))

    # loading
    s.lang("loading/title", font="caption", position=pair(330, 178), color=colour("brown_dark"))
    s.lang("loading/loading", font="body", position=pair(340, 212), color=colour("brown"))
    s.lang("loading/progress", position=pair(250, 300))
    # the bar the loading screen fills, by its file
    s.picture("data/gui/images/loading-progress-background", loading_bar)

    # main menu
    s.full_screen("main", s.picture("data/images/screens/menu_background", menu_background))
    s.lang("main/title", font="title", position=pair(300, 66), color=colour("brown_dark"))
    s.lang("main/billet", s.picture("data/images/screens/menu_billet", menu_billet),
           position=pair(280, 170))
    s.common_el("main/version", font="body", position=pair(12, 578), color=colour("cream"))
    plate = s.picture("data/images/screens/menu_plate", lambda: plate_picture(200, 44))
    for n, (name, label) in enumerate((("play", "Play"), ("options", "Options"),
                                       ("results", "Best results"), ("exit", "Exit"))):
        s.lang("main/" + name, position=pair(300, 196 + n * 62), dimensions=pair(200, 44),
               button_style="root/text-buttons/menu", align="center",
               rect_alignment_hor="center", rect_alignment_ver="center",
               back_image=plate, auto_resize_by_content="false")
        s.text("main/" + name, label=label)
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

    s.dialog("select-player", 440, 400, "Select a player")
    s.lang("select-player/list-box", font="body", position=pair(40, 70), dimensions=pair(360, 220))
    s.lang("select-player/list-box/background",
           s.picture("data/images/screens/list_field", lambda: edit_field(360, 220)))
    s.lang("select-player/list-box/text", color=colour("brown_dark"))
    s.lang("select-player/list-box/hilite", color=colour("amber_light"))
    s.lang("select-player/list-box/select", color=colour("teal"))
    s.lang("select-player/list-box/select_text", color=colour("white"))
    s.button("select-player/ok", 20, 330, "OK")
    s.button("select-player/new-player", 140, 330, "New")
    s.button("select-player/remove-player", 260, 330, "Remove")

    # message boxes: exit, remove, the error notice
    for root, caption, text, labels in (
            ("exit-confirmation", "Leaving Varnwick", "Close the shops for today?", ("Yes", "No")),
            ("confirm-remove-player", "Remove player", "Remove this player and all progress?",
             ("Remove", "Keep")),
            ("global-error-screen", "Something went wrong",
             "Varnwick met an error it cannot go on from.", ("OK", "Cancel"))):
        s.dialog(root, 420, 220, caption)
        s.lang(root + "/text", position=pair(30, 70), dimensions=pair(360, 70),
               color=colour("brown_dark"))
        s.text(root + "/text", text)
        s.button(root + "/ok", 40, 156, labels[0])
        s.button(root + "/cancel", 220, 156, labels[1])
        s.button(root + "/custom", 130, 156, "More")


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
    s.lang(root + "/caption", position=pair(300, 60))
    s.text(root + "/caption", label="Best results")
    s.lang(root + "/row", start_y="150", dy="34")
    # the table a new player sees before any result of their own
    for n, (name, days, money) in enumerate((
            ("Mabel Quire", 36, 48200), ("Tobias Fern", 36, 41750), ("Ida Cogwheel", 34, 36900),
            ("Silas Nightjar", 30, 29400), ("Hester Inkwell", 26, 22150),
            ("Jonah Lantern", 22, 17800), ("Wren Thimble", 18, 12600), ("Olive Brass", 14, 8450),
            ("Percy Moth", 10, 5200), ("Nell Pebble", 6, 2100))):
        s.common_el("%s/defaults/row-%d" % (root, n), n_days=days, money=money)
        s.text("%s/defaults/row-%d" % (root, n), name=name)
    for column, x in (("entry-number", 160), ("name", 210), ("n_days", 480), ("money", 570)):
        s.lang("%s/row/%s" % (root, column), position=pair(x, 0))
        s.lang("%s/%s" % (root, column), font="body" if column == "name" else "numbers",
               color=colour("brown_dark"))
    image_button(s, root + "/menu", 368, 520, 64, 48, "back")


def build_all():
    s = Skins()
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


def fonts():
    return [("data/fonts/title", "DejaVuSans-Bold.ttf", 30, True)]


def _elements(table):
    return [(path, entry[0], entry[1], entry[2]) for path, entry in table.items()]


def skin_elements():
    return _elements(built().common)


def language_elements():
    return _elements(built().language)


def texts():
    return built().texts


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
