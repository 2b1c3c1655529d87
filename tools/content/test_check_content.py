#!/usr/bin/env python3
"""Tests of the game-data checker: each case breaks one thing in a scratch copy of the sample
data and expects the checker to name the file and the fault."""

import ast
import os
import re
import shutil
import struct
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_content  # noqa: E402
from make_assets import Canvas  # noqa: E402

DATA = os.path.normpath(os.path.join(HERE, "..", "..", "content", "data"))
BESIDE = os.path.dirname(DATA)
PREVIEW = os.path.join(BESIDE, "preview.png")
CONFIG = os.path.join(os.path.dirname(DATA), "config")


def edit(relative, old, new, count=1):
    """A change to one file: the first `count` matches of the regular expression `old`."""
    def apply(root):
        path = os.path.join(root, relative)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        changed, n = re.subn(old, new, text, count=count)
        assert n == count, "%s: %r matched %d times" % (relative, old, n)
        with open(path, "w", encoding="utf-8") as f:
            f.write(changed)
    return apply


def remove(relative):
    return lambda root: os.remove(os.path.join(root, relative))


def patch(relative, offset, fmt, *values):
    """A change to the bytes of a binary file: values packed little-endian at offset."""
    def apply(root):
        path = os.path.join(root, relative)
        with open(path, "r+b") as f:
            f.seek(offset)
            f.write(struct.pack("<" + fmt, *values))
    return apply


def truncate(relative, size):
    def apply(root):
        with open(os.path.join(root, relative), "r+b") as f:
            f.truncate(size)
    return apply


def copy(source, relative):
    return lambda root: shutil.copyfile(os.path.join(root, source), os.path.join(root, relative))


def add_file(relative, size):
    def apply(root):
        with open(os.path.join(root, relative), "wb") as f:
            f.write(bytes(size))
    return apply


def redrawn_mask(relative, picks):
    """A picking mask drawn anew: picks(picked, x, y) says whether the new mask picks the pixel
    (x, y), given picked(x, y), whether the mask picked it before."""
    def apply(root):
        path = os.path.join(root, relative)
        width, height, pixels = check_content.check_world.rgba_pixels(path)
        before = lambda x, y: 0 <= x < width and 0 <= y < height and pixels[(y * width + x) * 4] != 0  # noqa: E731
        mask = Canvas(width, height, (0, 0, 0, 255))
        for y in range(height):
            for x in range(width):
                if picks(before, x, y):
                    mask.put(x, y, (255, 255, 255, 255))
        with open(path, "wb") as f:
            f.write(mask.png())
    return apply


def grown_by(by):
    return lambda picked, x, y: any(picked(x + dx, y + dy) for dx in range(-by, by + 1)
                                    for dy in range(-by, by + 1))


def remove_folder(relative):
    return lambda root: shutil.rmtree(os.path.join(root, relative))


def sparse_file(relative, size):
    """A file of that size that takes no room on the disk."""
    def apply(root):
        with open(os.path.join(root, relative), "wb") as f:
            f.truncate(size)
    return apply


def walled_in(relative, x, y, cell):
    """An obstacle map with the cells around the cell of (x, y) blocked: the cell stays free but
    nobody reaches it."""
    def apply(root):
        path = os.path.join(root, relative)
        width, height, pixels = check_content.check_world.rgba_pixels(path)
        wall = Canvas(width, height)
        wall.pixels[:] = pixels
        column, row = x // cell, y // cell
        for c in range(column - 1, column + 2):
            for r in range(row - 1, row + 2):
                if (c, r) != (column, row):
                    for py in range(r * cell, (r + 1) * cell):
                        for px in range(c * cell, (c + 1) * cell):
                            wall.pixels[(py * width + px) * 4:(py * width + px) * 4 + 4] = bytes((0, 0, 0, 255))
        with open(path, "wb") as f:
            f.write(wall.png())
    return apply


def repainted_map(relative, white=(), black=(), crop=None):
    """An obstacle map with rectangles (x, y, width, height in scene pixels: the map is centred
    on the 800 x 600 scene) painted white (free) or black (blocked), then cut to a rectangle of
    the scene (crop) when one is given."""
    def apply(root):
        path = os.path.join(root, relative)
        width, height, pixels = check_content.check_world.rgba_pixels(path)
        ox, oy = (width - 800) // 2, (height - 600) // 2
        for rects, colour in ((white, (255, 255, 255, 255)), (black, (0, 0, 0, 255))):
            for x, y, w, h in rects:
                for py in range(max(0, y + oy), min(height, y + oy + h)):
                    for px in range(max(0, x + ox), min(width, x + ox + w)):
                        pixels[(py * width + px) * 4:(py * width + px) * 4 + 4] = bytes(colour)
        if crop:
            x, y, w, h = crop
            cut = bytearray()
            for py in range(y + oy, y + oy + h):
                cut += pixels[(py * width + x + ox) * 4:(py * width + x + ox + w) * 4]
            width, height, pixels = w, h, cut
        canvas = Canvas(width, height)
        canvas.pixels[:] = pixels
        with open(path, "wb") as f:
            f.write(canvas.png())
    return apply


def together(*changes):
    def apply(root):
        for change in changes:
            change(root)
    return apply


def remove_all(folder, names):
    return together(*(remove(os.path.join(folder, name)) for name in names))


def png_bytes(width, height, colour, lines):
    """A PNG file of 8-bit samples: lines are its rows, each with its filter byte first."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(lines))) + chunk(b"IEND", b""))


def reencoded(relative, colour=6, sub_filter=False):
    """The same picture written again: as RGB without alpha (colour 2), or with every row under
    the Sub filter (each byte less the one of the pixel before), as picture editors write."""
    def apply(root):
        path = os.path.join(root, relative)
        width, height, pixels = check_content.check_world.rgba_pixels(path)
        n = 4 if colour == 6 else 3
        lines = []
        for y in range(height):
            row = pixels[y * width * 4:(y + 1) * width * 4]
            if n == 3:
                row = bytes(b for i, b in enumerate(row) if i % 4 != 3)
            if sub_filter:
                row = bytes([row[0:n][i] for i in range(n)] +
                            [(row[i] - row[i - n]) & 0xFF for i in range(n, len(row))])
            lines.append(bytes([1 if sub_filter else 0]) + bytes(row))
        with open(path, "wb") as f:
            f.write(png_bytes(width, height, colour, lines))
    return apply


# (what is broken, change, text expected in one of the checker's reports)
CASES = [
    ("a hint names a button no tooltip names",
     edit("en.xml", "with the upgrades button below", "with the bonuses button"),
     "en.xml: the hint shop-activated names the bonuses button, which no button's tooltip names"),
    ("pack request that no item satisfies",
     edit("packs-xml/pack-0.xml", 'tags="fancy"', 'tags="fancy purple"'),
     "packs-xml/pack-0.xml: request-10 (fancy, purple) matches no item"),
    ("pack requests size out of step",
     edit("packs-xml/pack-1.xml", r'size="\d+"', 'size="3"'),
     "Invariant failed on requests size"),
    ("two pack items with the same tags",
     edit("items-xml/tide_atlas.xml", 'tags="book, blue, old"', 'tags="book, red, pocket"'),
     "items pocket_almanac and tide_atlas carry the same tags"),
    ("pack item without a descriptor",
     remove("items-xml/jade_frog.xml"),
     "item-10 names item jade_frog, which has no descriptor"),
    ("wave without its minimum ends the waves early",
     edit("levels-xml/level_002.xml", r'(<wave\. )min_n_customers="\d+" ', r"\1", count=1),
     "levels-xml/level_002.xml: no waves"),
    ("level leaving a shop without customers",
     edit("levels-xml/level_001.xml", r' (businessman|aged|boy|lady|monk|adviser|oldwoman)="\d+"',
          ' \\1="0"', count=7),
     "levels-xml/level_001.xml: shop-0 admits no kind the level weighs"),
    ("level without requests per order",
     edit("levels-xml/level_003.xml", r'max_requests_per_order="\d+"', 'max_requests_per_order="0"'),
     "settings@max_requests_per_order must be above 0"),
    ("number that does not convert",
     edit("levels-xml/level_004.xml", r'level_time="\d+"', 'level_time="2 minutes"'),
     "level/settings/@level_time: '2 minutes' is not a number"),
    ("misspelt bonus kind",
     edit("shops-xml/bonuses-settings-shop-2.xml", r"(</?)carpet>", r"\1carpets>", count=2),
     "element carpets is not a bonus kind and is never read"),
    ("gap in the upgrade levels",
     edit("shops-xml/bonuses-settings-shop-0.xml", "upgrade-1 price=\"900\"", "upgrade-2 price=\"900\""),
     "upgrade-2 is never read"),
    ("upgrade asking for a respect its shop never reaches",
     edit("shops-xml/shop-descriptor-0.xml", 'respect_limit="1"', 'respect_limit="0"'),
     "shops-xml/bonuses-settings-shop-0.xml: journal_table/upgrade-0 asks for respect 0.5, which the shop's "
     "days (up to its respect limit 0) and its upgrades never reach (0.2)"),
    ("items ranger rectangle of three numbers",
     edit("shops-xml/bonuses-settings-shop-1.xml", 'items_ranger_bounds="120;380;560;150"',
          'items_ranger_bounds="120;380;560"'),
     "shop_items_quantity/upgrade-0@items_ranger_bounds is not left;top;width;height"),
    ("unknown customer kind in a shop",
     edit("shops-xml/shop-descriptor-3.xml", "punk", "punks"),
     "available_customers names 'punks', not a customer kind"),
    ("generated price with one number",
     edit("shops-xml/shop-descriptor-0.xml", 'generated-2="12;20"', 'generated-2="12"'),
     "items@generated-2 '12' does not hold two integers"),
    ("missing respect level",
     edit("levels-xml/respects.xml", "respect-3 ", "respect-9 "),
     "respects.xml: 3 respect levels read"),
    ("item whose name does not say its colour",
     edit("en.xml", "Old red quill pen:", "Old crimson quill pen:"),
     "the name of item crimson_quill ('Old crimson quill pen') does not say red"),
    ("customer bonus without a mood",
     edit("levels-xml/customerbonuses.xml", r' so_so="\d+"', ""),
     "businessman lacks so_so"),
    ("gap in the sprites",
     edit("shops-xml/shop-0-graphics.xml", "sprite2 ", "sprite3 "),
     "sprite3 is never read"),
    ("missing first party file",
     remove("expeditions-xml/items/lighthouse-party_0.xml"),
     "lighthouse-party_1.xml: never read (party_0 is missing)"),
    ("party element after the last party file",
     edit("expeditions-xml/expedition-descriptor-2.xml", "party-1>", "party-2>", count=2),
     "expedition-descriptor-2.xml: element party-2 is never read (the list ends at party-2)"),
    ("request naming an item of no party",
     edit("expeditions-xml/expedition-descriptor-1.xml", '"starfish gull_feather', '"sea_star gull_feather'),
     "party-0 request-1 refers to non-existent item sea_star"),
    ("condition naming an unknown item",
     edit("expeditions-xml/expedition-descriptor-2.xml", 'highlight_items="telescope_base"',
          'highlight_items="telescope"'),
     "names unknown item telescope"),
    ("action that is empty",
     edit("expeditions-xml/expedition-descriptor-1.xml", '<inc_time value="15"/>', '<inc_time value="0"/>'),
     "lantern_base/inc_time is empty and never becomes an action"),
    ("active items file that does not exist",
     remove("expeditions-xml/observatory-active-items.xml"),
     "active_items_file data/expeditions-xml/observatory-active-items.xml does not exist"),
    ("item waiting for a dummy item, which never reaches the toolbar",
     edit("expeditions-xml/items/lighthouse-party_0.xml", 'fit_item="brass_key"', 'fit_item="fishing_net"'),
     "party 0 item locked_chest fits fishing_net, which never reaches the toolbar"),
    ("file with bytes outside ASCII",
     edit("levels-xml/level_004.xml", "level set 1 -->", "level set 1, caf\u00e9 -->"),
     "levels-xml/level_004.xml: holds non-ASCII bytes"),
    ("malformed file",
     edit("levels-xml/level_005.xml", "</level>", "</levels>"),
     "levels-xml/level_005.xml: not well-formed XML"),
    ("picture named in the resources that is missing",
     remove("images/ui/button.png"),
     "resources.xml: Image root/common/button: no picture file data/images/ui/button"),
    ("sound named in the resources that is missing",
     remove("sounds/buttons/simple_button_selected.wav"),
     "Sound data/sounds/buttons/simple_button_selected: no sound file"),
    ("resources without the Common group",
     edit("resources.xml", '<Resources id="Common">', '<Resources id="Menu">'),
     "resources.xml: no Common group"),
    ("animation kind the resource manager refuses",
     edit("resources.xml", 'anim="loop"', 'anim="repeat"'),
     "anim repeat is not none, once, loop or pingpong"),
    ("short particle definition",
     truncate("particles/available.psi", 40),
     "particles/available.psi: 40 bytes, a particle definition has 128"),
    ("particle definition that emits nothing",
     patch("particles/cursor_sparkle.psi", 4, "i", 0),
     "particles/cursor_sparkle.psi: emission 0 emits nothing"),
    ("particle life range upside down",
     patch("particles/cursor_sparkle.psi", 12, "2f", 2.0, 1.0),
     "particle life 2..1 is not a positive range"),
    ("particle colour out of range",
     patch("particles/available.psi", 88, "f", 255.0),
     "particles/available.psi: a colour component is outside 0..1"),
    ("skin picture without its Image resource",
     edit("resources.xml", 'id="root/common/tooltip"', 'id="root/common/tip"'),
     "common_skin.xml: root/common/tooltip shows a picture but is no Image resource"),
    ("skin picture named by its resource path instead of its path under the data folder",
     edit("common_skin.xml", 'path="images/ui/panel"', 'path="data/images/ui/panel"'),
     "common_skin.xml: root/common/panel/@path data/images/ui/panel is no picture in the data folder"),
    ("cursor hot spot outside its picture",
     edit("skin_en.xml", '<pointer hot-spot="1;1"', '<pointer hot-spot="1;32"'),
     "skin_en.xml: root/cursor/pointer/@hot-spot 1;32 lies outside its 32x32 frame"),
    ("expedition cursor hot spot below its first frame",
     edit("common_skin.xml", '<hand-normal hot-spot="10;1"', '<hand-normal hot-spot="10;40"'),
     "common_skin.xml: root/expedition/cursors/hand-normal/@hot-spot 10;40 lies outside its 32x32 frame"),
    ("skin font element without its Font resource",
     edit("resources.xml", 'id="root/common/numbers/font"', 'id="root/common/digits/font"'),
     "skin_en.xml: root/common/numbers/font is no Font resource"),
    ("skin font naming an unknown Font resource",
     edit("skin_en.xml", 'id="root/common/numbers/font"', 'id="fonts/digits"'),
     "skin_en.xml: root/common/numbers/font/@id fonts/digits is no Font resource"),
    ("particle effect naming a missing definition",
     remove("particles/available.psi"),
     "common_skin.xml: root/particles/available/@psi particles/available.psi is no particle definition"),
    # The particle effects the game's code starts, and those a click starts.
    ("particle effect the game starts missing from the skin",
     edit("common_skin.xml", r'\n *<selected-incorrect-item [^>]*/>', ""),
     "common_skin.xml: root/particles/selected-incorrect-item, an effect the game starts, is missing"),
    ("family of particle effects the game starts missing from the skin",
     edit("common_skin.xml", r'(?s)\n *<bonus-[a-z_]+-recharged .*?</bonus-[a-z_]+-recharged>', "",
          count=12),
     "common_skin.xml: no particle effect root/particles/bonus-..., a family the game starts"),
    ("particle effect the game starts without its definition",
     edit("common_skin.xml", r'(<selected-incorrect-item [^>]*) psi="[^"]*"', r"\1"),
     "common_skin.xml: root/particles/selected-incorrect-item names no particle definition (psi)"),
    ("particle effect a click starts that emits for ever",
     patch("particles/wrong_pick.psi", 8, "f", -1.0),
     "common_skin.xml: root/particles/selected-incorrect-item: a click starts it, and its definition "
     "particles/wrong_pick.psi emits for ever"),
    ("frame table shorter than its count",
     truncate("images/anim/coin_spin_anim.dat", 60),
     "images/anim/coin_spin_anim.dat: 60 bytes, 8 frames need 213"),
    ("frame rectangle outside its sheet",
     patch("images/anim/sparkle_burst_anim.dat", 5 + 25 + 1 + 8, "i", 4000),
     "images/anim/sparkle_burst_anim.dat: frame 1: rectangle"),
    ("frame that leaves its untrimmed frame at its offset",
     patch("images/anim/sparkle_burst_anim.dat", 5 + 1 + 16, "i", 4000),
     "images/anim/sparkle_burst_anim.dat: frame 0: at offset 4000,"),
    ("frame table without its sheet",
     remove("images/anim/coin_spin.png"),
     "images/anim/coin_spin_anim.dat: no sheet coin_spin.png beside it"),
    ("button sound missing for one state",
     remove("sounds/buttons/simple_button_deactivated.wav"),
     "@sound_path has no sound data/sounds/buttons/simple_button_deactivated"),
    ("file above the size limit",
     add_file("music/long.ogg", 2 * 1024 * 1024 + 1),
     "data/music/long.ogg: 2097153 bytes, above the limit"),
    ("content above its total size",
     sparse_file("music/long.ogg", 41 * 1024 * 1024),
     "bytes in all, above the limit of 41943040"),
    ("file the game does not read",
     add_file("images/ui/notes.doc", 3),
     "images/ui/notes.doc: not a kind of file the game reads"),
    # The world: what the level screen and the expeditions load by the paths they form.
    ("trade slot inside the wall",
     edit("properties.xml", 'left-slot-position-0="[^"]*"', 'left-slot-position-0="400;100"'),
     "images/shops/shop-0/customer-obstacles: left-slot-position-0 400;100 of shop-0 lies on a "
     "blocked cell"),
    ("waiting place beside the customers' lane",
     edit("../config/Varnwick.cfg.xml", 'customers_start_x="\\d+"', 'customers_start_x="110"'),
     "images/shops/shop-0/customer-obstacles: waiting place 1 110;270 of shop-0 lies on a blocked "
     "cell"),
    ("last waiting place below the hall",
     edit("../config/Varnwick.cfg.xml", 'customers_start_y="\\d+"', 'customers_start_y="240"'),
     "images/shops/shop-0/customer-obstacles: waiting place 5 25;640 of shop-0 lies outside the "
     "hall"),
    ("waiting place in the doorway",
     edit("../config/Varnwick.cfg.xml", 'customers_start_x="\\d+"', 'customers_start_x="80"'),
     "Varnwick.cfg.xml: waiting place 5 80;590 stands in the doorway (common/entrance-door, x 46 to "
     "114): a customer waiting there is half outside the shop"),
    # Where customers stand and walk in the hall, by the game's own path search.
    ("waiting place over furniture",
     edit("shops-xml/shop-0-graphics.xml", 'id="shop-0/bookcase-left" position="[^"]*"',
          'id="shop-0/bookcase-left" position="0;140"'),
     "images/shops/shop-0/customer-obstacles: waiting place 0 25;195 of shop-0 stands on "
     "shop-0/bookcase-left (x 0 to 140, y 140 to 290)"),
    ("customers leaving through a gap in the left wall",
     repainted_map("images/shops/shop-0/customer-obstacles.png", white=[(-40, 430, 70, 10)]),
     "images/shops/shop-0/customer-obstacles: the walk out from waiting place 3 of shop-0 goes out "
     "through the wall at 5;435, not by the door (common/entrance-door)"),
    ("customers coming in through a gap in the left wall",
     repainted_map("images/shops/shop-0/customer-obstacles.png", white=[(-40, 510, 70, 10)]),
     "images/shops/shop-0/customer-obstacles: the walk in to waiting place 4 of shop-0 comes in "
     "through the wall at 5;515, not by the door (common/entrance-door)"),
    ("a customer map without the street: the leaving vanish in the hall",
     repainted_map("images/shops/shop-0/customer-obstacles.png", white=[(0, 190, 30, 10)],
                   crop=(0, 0, 800, 600)),
     "images/shops/shop-0/customer-obstacles: the walk out from waiting place 0 of shop-0 ends in "
     "sight at 5;195: the customer vanishes in the hall"),
    ("a waiting place the street does not lead to",
     repainted_map("images/shops/shop-0/customer-obstacles.png",
                   black=[(-100, 420, 30, 10), (-100, 430, 10, 10), (-80, 430, 10, 10),
                          (-100, 440, 30, 10)]),
     "images/shops/shop-0/customer-obstacles: the walk in to waiting place 3 of shop-0 finds no way"),
    ("customers walking up the waiting lane",
     repainted_map("images/shops/shop-0/customer-obstacles.png", white=[(20, 190, 40, 410)]),
     "images/shops/shop-0/customer-obstacles: the walk from waiting place 3 to left-slot-position-0 "
     "of shop-0 passes over the customer at waiting place 2, at "),
    ("customers leaving along the counter",
     repainted_map("images/shops/shop-0/customer-obstacles.png", white=[(200, 260, 440, 30)]),
     "images/shops/shop-0/customer-obstacles: the walk out from left-slot-position-3 of shop-0 "
     "passes over the customer at left-slot-position-2, at "),
    # The game takes a hint's values from the language's property file first, from the skin
    # where that file has none: a fault in either is found where the game reads it.
    ("a hint of the working day ended by a click anywhere, as the property file places it",
     edit("properties_en.xml",
          r'(?s)(<customer-appeared>(?:(?!</customer-appeared>).)*)<input-box dimensions="[^"]*" position="[^"]*"/>',
          r'\1<input-box dimensions="800; 600" position="0; 0"/>'),
     "properties_en.xml: root/tutorial/actions/customer-appeared/input-box (800 x 600) takes a click "
     "anywhere: a click meant for the working day, which waits under the hint, ends it unread"),
    ("a hint of the working day ended by a click anywhere, as the skin places it",
     together(edit("skin_en.xml", '<input-box dimensions="[^"]*" item_from_shop="true" position="[^"]*"/>',
                   '<input-box dimensions="800; 600" position="0; 0"/>'),
              edit("properties_en.xml", '<input-box dimensions="[^"]*" item_from_shop="true" position="[^"]*"/>',
                   "")),
     "skin_en.xml: root/tutorial/actions/order-activated/input-box (800 x 600) takes a click "
     "anywhere: a click meant for the working day, which waits under the hint, ends it unread"),
    ("a hint of the working day whose close button the property file takes away",
     edit("properties_en.xml",
          r'(?s)(<customer-make-payment>(?:(?!</customer-make-payment>).)*)<close-button position="[^"]*"/>',
          r'\1<close-button position="0; 0"/>'),
     "properties_en.xml: root/tutorial/actions/customer-make-payment has no close-button: a player "
     "who cannot find what the hint asks to click is left with the working day stopped"),
    ("a hint of the working day without its close button",
     together(*(edit(name, r'(?s)(<customer-make-payment>(?:(?!</customer-make-payment>).)*)<close-button [^>]*/>',
                     r"\1") for name in ("skin_en.xml", "properties_en.xml"))),
     "skin_en.xml: root/tutorial/actions/customer-make-payment has no close-button: a player who "
     "cannot find what the hint asks to click is left with the working day stopped"),
    ("assistant parking the assistants cannot reach",
     edit("properties.xml", 'assistant-parking-position-2="[^"]*"', 'assistant-parking-position-2="5;590"'),
     "assistant-parking-position-2 5;590 of shop-0 lies on a blocked cell"),
    ("status line over the parked assistants",
     edit("skin_en.xml", '<active-item-info ([^>]*)position="[^"]*"', r'<active-item-info \1position="20; 562"'),
     "skin_en.xml: root/game/interface/active-item-info (20, 562, 212, 36) lies over the assistant at "
     "assistant-parking-position-0 of shop-0 (130, 500, 40, 64)"),
    ("item price over the recycle bin",
     edit("skin_en.xml", '<active-item-price ([^>]*)position="498; 568"', r'<active-item-price \1position="752; 540"'),
     "skin_en.xml: root/game/interface/active-item-price (736, 540, 32, 16) lies over the recycle bin "
     "(732, 520, 40, 44)"),
    ("bought shelves stamped over a trade slot",
     edit("skin_en.xml", '<shop-0 position="420;575"/>', '<shop-0 position="220;356"/>'),
     "images/shops/shop-0/assistant-obstacles: right-slot-position-0 220;356 of shop-0 lies on a "
     "blocked cell"),
    ("device the seller cannot walk to",
     edit("common_skin.xml", '<shop-0 position="765; 460"/>', '<shop-0 position="120; 260"/>'),
     "images/shops/shop-0/seller-obstacles: adrenalin_device 120;260 of shop-0 lies on a blocked "
     "cell"),
    ("device without its place in a shop",
     edit("common_skin.xml", '<shop-0 position="765; 460"/>', ''),
     "common_skin.xml: root/bonuses/bonus-images/adrenalin_device/shop-0 has no position"),
    ("upgrade picture whose path the bonuses screen cannot fill",
     edit("common_skin.xml", 'path="images/bonuses/carpet-%upgrade-number%"',
          'path="images/bonuses/%bonus-kind%-%upgrade-number%"'),
     "root/bonuses/bonus-images/carpet: no picture images/bonuses/%bonus-kind%-0 (shop-0, upgrade 0)"),
    ("family of skin pictures of which no picture exists",
     edit("common_skin.xml", 'path="images/bonuses/carpet-%upgrade-number%"',
          'path="images/bonuses/rug-%upgrade-number%"'),
     "common_skin.xml: root/bonuses/bonus-images/carpet/@path images/bonuses/rug-%upgrade-number% names no "
     "picture in the data folder"),
    ("upgrade picture the hall shows missing",
     remove("images/devices/carpet-0.png"),
     "common_skin.xml: root/bonuses/bonus-images/carpet-ingame: no picture images/devices/carpet-0 (shop-0, "
     "upgrade 0)"),
    ("trade hall place walled in",
     walled_in("images/shops/shop-0/assistant-obstacles.png", 752, 560, 10),
     "images/shops/shop-0/assistant-obstacles: recycle-bin-position 752;560 of shop-0 cannot be reached"),
    ("upgrade picture missing",
     remove("images/bonuses/wallpaper-1.png"),
     "root/bonuses/bonus-images/wallpaper: no picture images/bonuses/wallpaper-1 (shop-0, upgrade 1)"),
    ("trade hall place missing",
     edit("properties.xml", ' seller-parking-position="[^"]*"', ""),
     "properties.xml: game/trade-hall/shop-0/@seller-parking-position is missing"),
    ("character strip missing",
     remove("images/characters/boy/move-up.png"),
     "root/game/customer/boy/move-up: no picture images/characters/boy/move-up"),
    ("strip whose height is no whole number of frames",
     edit("common_skin.xml", '(<move-up loop="true") n_rows="8"', r'\1 n_rows="7"'),
     "not 7 frames of one height"),
    ("item without its picture",
     remove("gui/items/jade_frog.png"),
     "gui/items/jade_frog: the item jade_frog has no picture"),
    ("item without its picking mask",
     remove("gui/items/jade_frog-mask.png"),
     "gui/items/jade_frog-mask: the item jade_frog has no picking mask"),
    ("item mask of another size than the picture",
     copy("images/world/coin.png", "gui/items/jade_frog-mask.png"),
     "gui/items/jade_frog-mask.png: 24x192, the picture is 48x48"),
    ("item mask that leaves out part of the item",
     copy("gui/items/jade_frog.png", "gui/items/bound_ledger-mask.png"),
     "pixels of the item's shape black in the mask (not picked), the first at"),
    ("item mask that takes the whole rectangle",
     copy("images/devices/coffee_device-0.png", "gui/items/bound_ledger-mask.png"),
     "gui/items/bound_ledger-mask.png: 522 pixels picked outside the item's shape, the first at 0,0"),
    ("item mask grown by 4 pixels",
     redrawn_mask("gui/items/jade_frog-mask.png", grown_by(4)),
     "gui/items/jade_frog-mask.png: 679 pixels picked outside the item's shape, the first at 5,0"),
    ("item mask that picks everything but one pixel",
     redrawn_mask("gui/items/jade_frog-mask.png", lambda picked, x, y: (x, y) != (0, 0)),
     "gui/items/jade_frog-mask.png: 828 pixels picked outside the item's shape, the first at 1,0"),
    ("item mask shrunk by one pixel",
     redrawn_mask("gui/expedition-items/lighthouse/starfish-mask.png",
                  lambda picked, x, y: all(picked(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))),
     "gui/expedition-items/lighthouse/starfish-mask.png: 167 pixels of the item's shape black in the mask "
     "(not picked), the first at 13,1"),
    ("level sound missing",
     edit("common_skin.xml", '<coin-finish path="sounds/ui/coin"/>',
          '<coin-finish path="sounds/ui/chime"/>'),
     "common_skin.xml: root/game/sounds/coin-finish/@path sounds/ui/chime is no sound"),
    ("scene sprite without its picture",
     remove("gui/sprites/shop-1/fountain.png"),
     "sprite shop-1/fountain has no picture gui/sprites/shop-1/fountain"),
    ("expedition item without its picture",
     remove("gui/expedition-items/lighthouse/starfish.png"),
     "gui/expedition-items/lighthouse/starfish: party 0 of lighthouse has no picture"),
    ("expedition item without its picking mask",
     remove("gui/expedition-items/observatory/orrery-mask.png"),
     "gui/expedition-items/observatory/orrery-mask: party 0 of observatory has no picking mask"),
    ("toolbar item whose mask is another picture's",
     copy("gui/expedition-items/lighthouse/starfish-mask.png",
          "gui/expedition-toolbar-items/spyglass-mask.png"),
     "gui/expedition-toolbar-items/spyglass-mask.png: 40x40, the picture is 56x56"),
    ("active item without its picking mask",
     remove("gui/expedition-active-items/brass_key-mask.png"),
     "gui/expedition-active-items/brass_key-mask: lighthouse has no picking mask"),
    ("picture of a picked folder without its mask",
     copy("gui/expedition-items/lighthouse/starfish.png", "gui/expedition-items/lighthouse/kelp.png"),
     "gui/expedition-items/lighthouse/kelp-mask: the picture has no picking mask"),
    ("mask left without its picture",
     copy("gui/items/jade_frog-mask.png", "gui/items/old_frog-mask.png"),
     "gui/items/old_frog-mask.png: a mask without its picture"),
    ("bought active item without its icon",
     remove("gui/expedition-active-items/icons/brass_key.png"),
     "gui/expedition-active-items/icons/brass_key: missing (lighthouse)"),
    ("music of an expedition's playlist missing",
     edit("music/lighthouse.txt", "lighthouse.ogg", "harbour.ogg"),
     "data/music/lighthouse.txt: music data/music/harbour.ogg missing"),
    ("expedition sound missing",
     remove("sounds/expeditions/lighthouse-gull.wav"),
     "sound sounds/expeditions/lighthouse-gull.wav missing"),
    ("expedition sound given from the game's folder, not the data folder",
     edit("expeditions-xml/lighthouse-sounds.xml", 'fname="sounds/', 'fname="data/sounds/', count=1),
     "sound data/sounds/expeditions/lighthouse-waves.wav missing"),
    ("action that hides an item a request asks for",
     edit("expeditions-xml/expedition-descriptor-1.xml", '<show_effect effect_id="bell-ring"/>',
          '<show_effect effect_id="bell-ring"/><hide_items item_ids="sea_chart"/>'),
     "party-0 ship_bell hides sea_chart for good, which request-0 asks for"),
    ("wallpaper drawn as its token on the wall",
     copy("images/bonuses/wallpaper-0.png", "images/devices/wallpaper-0.png"),
     "common_skin.xml: root/bonuses/bonus-images/wallpaper-ingame: images/devices/wallpaper-0.png (64x64 at "
     "400;85, shop-0) covers 368;53 to 432;117, not the back wall from the hall's top across its width (800)"),
    ("magazine table left out of the hall",
     edit("shops-xml/bonuses-settings-shop-0.xml", '<upgrade-0 price="300" respect="0.5"',
          '<upgrade-0 price="300" visible_in_game="false" respect="0.5"'),
     "shops-xml/bonuses-settings-shop-0.xml: journal_table/upgrade-0 is not drawn in the hall "
     "(visible_in_game false): a player who bought it does not find it there"),
    ("a thing of the hall without its picture for the hall",
     edit("common_skin.xml", '<journal_table-ingame path="[^"]*"', '<journal_table-ingame'),
     "common_skin.xml: root/bonuses/bonus-images/journal_table-ingame has no picture: the hall shows the "
     "upgrades screen's picture of journal_table"),
    ("coffee machine drawn as its token",
     copy("images/bonuses/buttons/coffee_device-0-normal.png", "images/bonuses/coffee_device-0.png"),
     "common_skin.xml: root/bonuses/bonus-images/coffee_device: images/bonuses/coffee_device-0.png, the level's "
     "button for the coffee_device in shop-0, is the upgrades screen's token (100% of its shape that of "
     "images/bonuses/buttons/coffee_device-0-normal.png), not the device"),
    ("effect looping on where the item found lay",
     edit("common_skin.xml", '<bell-ring loop="false"', '<bell-ring loop="true"'),
     "common_skin.xml: root/expedition/effects/bell-ring loops on over the empty place of ship_bell: the "
     "click that finds it starts the effect (expedition-descriptor-1.xml, party-0)"),
    ("request without its text",
     edit("en.xml", r'(<request-1)>[^<]*</request-1>', r"\1/>"),
     "en.xml: expeditions/lighthouse/party-0/request-1 has no text"),
    ("tutorial hint filed under an action the game never posts",
     edit("en.xml", "<campaign-activated label=", "<campaign-activate label="),
     "en.xml: tutorial/actions/campaign-activate: no tutorial action of that name"),
    ("tutorial hint without the place its balloon points at",
     together(*(edit(name, '<balloon flip_horizontal="true" flip_vertical="false" position="150; 318">',
                     '<balloon flip_horizontal="true" flip_vertical="false">')
                for name in ("skin_en.xml", "properties_en.xml"))),
     "skin_en.xml: root/tutorial/actions/campaign-activated/balloon has no position"),
    ("tutorial hint whose font is no resource",
     edit("resources.xml", '    <Font id="root/tutorial/actions/shop-activated/description/font"[^>]*>\n', ""),
     "resources.xml: no Font root/tutorial/actions/shop-activated/description/font"),
    ("tutorial screen without its size",
     together(*(edit(name, '<tutorial dimensions="800; 600" position="0; 0">', "<tutorial>")
                for name in ("skin_en.xml", "properties_en.xml"))),
     "skin_en.xml: root/tutorial has no dimensions"),
    ("level id the campaign forms without its file",
     remove("levels-xml/level_060.xml"),
     "levels-xml: level_060.xml missing (30 levels per level set, 2 level sets)"),
    ("level file the campaign never plays",
     copy("levels-xml/level_060.xml", "levels-xml/level_061.xml"),
     "levels-xml: level_061.xml is never played (30 levels per level set, 2 level sets)"),
    ("item whose id differs from its file name",
     edit("items-xml/bound_ledger.xml", 'id="bound_ledger"', 'id="brass_barometer"'),
     "items-xml/bound_ledger.xml: id brass_barometer differs from the file name"),
    ("item without its description",
     edit("en.xml", r'<crimson_quill text="[^"]*"/>', "<crimson_quill/>"),
     "en.xml: item crimson_quill has no description"),
    ("item without tags",
     edit("items-xml/bound_ledger.xml", 'tags="book, black, fancy"', 'tags=""'),
     "items-xml/bound_ledger.xml: item bound_ledger has no tags"),
    ("level whose day has no time",
     edit("levels-xml/level_001.xml", r'level_time="\d+"', 'level_time="0"'),
     "levels-xml/level_001.xml: settings@level_time must be above 0"),
    ("customer kind with a negative weight",
     edit("levels-xml/level_001.xml", r'businessman="\d+"', 'businessman="-5"'),
     "levels-xml/level_001.xml: customers/probability@businessman is negative"),
    ("wave that never gives way to the next",
     edit("levels-xml/level_001.xml", r'time_to_next_wave="\d+"', 'time_to_next_wave="0"'),
     "levels-xml/level_001.xml: wave 1 needs a positive time_to_next_wave"),
    ("respect level that makes the goods free",
     edit("levels-xml/respects.xml", 'respect-1 item-price-k="1.05"', 'respect-1 item-price-k="0"'),
     "levels-xml/respects.xml: respect-1 has a price coefficient of 0"),
    ("two expeditions with one id",
     edit("expeditions-xml/expedition-descriptor-2.xml", 'id="observatory"', 'id="lighthouse"'),
     "expedition id 'lighthouse' is empty or used twice"),
    ("expedition whose clock has no time",
     edit("expeditions-xml/expedition-descriptor-1.xml", 'level_time="240"', 'level_time="0"'),
     "expeditions-xml/expedition-descriptor-1.xml: level@level_time must be above 0"),
    ("active items file outside the data folder",
     edit("expeditions-xml/expedition-descriptor-1.xml", 'active_items_file="data/', 'active_items_file="'),
     "active_items_file expeditions-xml/lighthouse-active-items.xml is not under data/"),
    ("file name with capitals",
     copy("items-xml/bound_ledger.xml", "items-xml/Bound_ledger.xml"),
     "items-xml/Bound_ledger.xml: file names are lower-case"),
    ("folder the game reads missing",
     remove_folder("packs-xml"),
     "packs-xml: folder missing"),
    # The world's checks list these folders too: a missing one stops them, and the folder is still
    # reported.
    ("folder of the shops missing",
     remove_folder("shops-xml"),
     "shops-xml: folder missing"),
    ("folder of the items missing",
     remove_folder("items-xml"),
     "items-xml: folder missing"),
    ("folder of the levels missing",
     remove_folder("levels-xml"),
     "levels-xml: folder missing"),
    ("sample configuration that looks for updates",
     edit("../config/Varnwick.cfg.xml", 'check_updates="false"', 'check_updates="true"'),
     "Varnwick.cfg.xml: game/@check_updates must be false in the sample"),
    ("level with no place at the counter",
     edit("levels-xml/level_001.xml", 'n_slots="3"', 'n_slots="0"'),
     "levels-xml/level_001.xml: settings@n_slots must be above 0"),
    ("level without its background",
     edit("levels-xml/level_001.xml", ' background="shop-0/background"', ""),
     "levels-xml/level_001.xml: level has no background"),
    ("level whose id is another level's",
     edit("levels-xml/level_002.xml", 'id="level_002"', 'id="level_001"'),
     "levels-xml/level_002.xml: level id level_001 is duplicated"),
    ("two shops with one id",
     edit("shops-xml/shop-descriptor-1.xml", 'shop id="shop-1"', 'shop id="shop-0"'),
     "shops-xml/shop-descriptor-1.xml: shop id shop-0 is used twice"),
    ("shop that buys above its selling price",
     edit("shops-xml/shop-descriptor-1.xml", 'generated-0="12;21"', 'generated-0="21;12"'),
     "shops-xml/shop-descriptor-1.xml: items@generated-0 should buy below its selling price"),
    ("shop admitting a customer kind that does not exist",
     edit("shops-xml/shop-descriptor-1.xml", 'available_customers="grandmother,', 'available_customers="granny,'),
     "shops-xml/shop-descriptor-1.xml: available_customers names 'granny', not a customer kind"),
    ("shop offering a pack that does not exist",
     edit("shops-xml/shop-descriptor-1.xml", 'available_packs="pack-1"', 'available_packs="pack-9"'),
     "shops-xml/shop-descriptor-1.xml: available_packs names unknown pack pack-9"),
    ("respect level missing at the end",
     edit("levels-xml/respects.xml", r'\s*<respect-7 item-price-k="1.5"/>', ""),
     "levels-xml/respects.xml: 7 respect levels read, respect-0 ... respect-7 expected"),
    ("expedition that asks for nothing at a time",
     edit("expeditions-xml/expedition-descriptor-1.xml", 'max_simultaneous_requests="3"',
          'max_simultaneous_requests="0"'),
     "expeditions-xml/expedition-descriptor-1.xml: level@max_simultaneous_requests must be above 0"),
    ("resource defined twice",
     edit("resources.xml", '<Image id="root/loading/progress"', '<Image id="root/loading/background"'),
     "root/loading/background: defined twice"),
    ("picture resource without its path",
     edit("resources.xml", ' path="data/images/loading/progress"', ""),
     "root/loading/progress: no path"),
    ("configuration whose counter has no place",
     edit("../config/Varnwick.cfg.xml", 'max_slots_number="\\d+"', 'max_slots_number="0"'),
     "Varnwick.cfg.xml: game/@max_slots_number must be at least 1"),
    ("two packs with one id",
     edit("packs-xml/pack-1.xml", 'pack id="pack-1"', 'pack id="pack-0"'),
     "packs-xml/pack-1.xml: pack id pack-0 is used twice"),
    ("pack item of which the pack holds none",
     edit("packs-xml/pack-0.xml", 'id="pocket_almanac" count="1"', 'id="pocket_almanac" count="0"'),
     "packs-xml/pack-0.xml: item-0 has count 0"),
    ("expedition item sold for nothing",
     edit("expeditions-xml/lighthouse-active-items.xml", 'id="oil_can" price="120"', 'id="oil_can" price="0"'),
     "expeditions-xml/lighthouse-active-items.xml: items/item-0 needs a positive price"),
    ("party item placed by one number",
     edit("expeditions-xml/items/lighthouse-party_0.xml", 'file_name="rope_coil" position="92;404"',
          'file_name="rope_coil" position="92"'),
     "expeditions-xml/items/lighthouse-party_0.xml: item-0@position is not two integers"),
    ("party item shown twice",
     edit("expeditions-xml/items/lighthouse-party_0.xml", 'file_name="ship_bell"', 'file_name="rope_coil"'),
     "expeditions-xml/items/lighthouse-party_0.xml: file_name rope_coil is used twice"),
    ("party item with a misspelt attribute",
     edit("expeditions-xml/items/lighthouse-party_0.xml", 'file_name="sea_chart" position=',
          'file_name="sea_chart" postion='),
     "expeditions-xml/items/lighthouse-party_0.xml: item-2 has unknown attribute postion"),
    ("level without the weight of an order kind",
     edit("levels-xml/level_001.xml", ' by_request="1"', ""),
     "levels-xml/level_001.xml: orders/probability lacks by_request"),
    ("level whose order kinds all weigh nothing",
     edit("levels-xml/level_001.xml", 'by_item_image="3" by_request="1"', 'by_item_image="0" by_request="0"'),
     "levels-xml/level_001.xml: no order kind that makes orders has a weight"),
    ("level without waves",
     edit("levels-xml/level_001.xml", r'(<waves>)(\s*<wave\. [^>]*/>)+', r"\1"),
     "levels-xml/level_001.xml: no waves (write them as wave. elements)"),
    ("font resource without its descriptor",
     edit("resources.xml", '<Font id="root/loading/progress/font" path="data/fonts/numbers.txt"/>',
          '<Font id="root/loading/progress/font" path="data/fonts/digits.txt"/>'),
     "root/loading/progress/font: no font descriptor"),
    ("tutorial balloons without their area",
     together(*(edit(name, '<tutorial dimensions="800; 600" position="0; 0">', '<tutorial position="0; 0">')
                for name in ("skin_en.xml", "properties_en.xml"))),
     "skin_en.xml: root/tutorial has no dimensions"),
    ("characters without the pattern of their pictures",
     edit("common_skin.xml", '<subject path="images/characters/%subject-kind%/%action-direction%"/>', "<subject/>"),
     "common_skin.xml: root/game/subject has no path pattern"),
    ("obstacle map without its path",
     edit("common_skin.xml", '<assistant-obstacles-map path="images/shops/%shop_id%/assistant-obstacles"/>',
          "<assistant-obstacles-map/>"),
     "skins: root/game/assistant-obstacles-map has no path"),
    ("obstacle map of one shop missing",
     remove("images/shops/shop-1/customer-obstacles.png"),
     "obstacle map of the customers missing for shop-1"),
    ("level settings without a value the game reads",
     edit("levels-xml/level_001.xml", ' max_tags_per_request="2"', ""),
     "levels-xml/level_001.xml: settings lacks attribute max_tags_per_request"),
    ("level without the weight of a customer kind",
     edit("levels-xml/level_001.xml", r' businessman="\d+"', ""),
     "levels-xml/level_001.xml: customers/probability lacks businessman"),
    ("level file holding another day",
     edit("levels-xml/level_003.xml", 'id="level_003"', 'id="level_030"'),
     "levels-xml/level_003.xml: id 'level_030', expected level_003 in a file of that name"),
    ("expedition opening a shop that does not exist",
     edit("expeditions-xml/expedition-descriptor-1.xml", 'shop-available-for-buy id="shop-2"',
          'shop-available-for-buy id="shop-9"'),
     "expeditions-xml/expedition-descriptor-1.xml: shop-available-for-buy names unknown shop shop-9"),
    ("expedition offering a pack that does not exist",
     edit("expeditions-xml/expedition-descriptor-1.xml", '<packs-available-for-buy ids="pack-2"',
          '<packs-available-for-buy ids="pack-9"'),
     "expeditions-xml/expedition-descriptor-1.xml: packs-available-for-buy names unknown pack pack-9"),
    ("party action the game does not know",
     edit("expeditions-xml/expedition-descriptor-1.xml", '<show_effect effect_id="bell-ring"/>',
          '<flash_effect effect_id="bell-ring"/>'),
     "expeditions-xml/expedition-descriptor-1.xml: party-0 action element ship_bell/flash_effect is not an "
     "action"),
    ("mood effect without its picture",
     edit("common_skin.xml", '<satisfied n_rows="6" path="images/world/moods/effect-satisfied" play-time="0.6"/>',
          '<satisfied n_rows="6" play-time="0.6"/>'),
     "common_skin.xml: root/game/customer-mood-smile/effects/satisfied needs path"),
    ("bonus without the price of its first upgrade",
     edit("shops-xml/bonuses-settings-shop-1.xml", '<upgrade-0 price="0" visible_in_shop="false" lifetime="1"/>',
          '<upgrade-0 visible_in_shop="false" lifetime="1"/>'),
     "shops-xml/bonuses-settings-shop-1.xml: same_customers_served has no upgrade-0 with a price"),
    ("shelves' first upgrade without the number of goods",
     edit("shops-xml/bonuses-settings-shop-1.xml", ' max_shop_items="8"', ""),
     "shops-xml/bonuses-settings-shop-1.xml: shop_items_quantity/upgrade-0 lacks max_shop_items"),
    ("shelves' first upgrade without their rectangle",
     edit("shops-xml/bonuses-settings-shop-1.xml", ' items_ranger_bounds="120;380;560;150"', ""),
     "shops-xml/bonuses-settings-shop-1.xml: shop_items_quantity/upgrade-0 lacks items_ranger_bounds"),
    ("level with more places than any shop",
     edit("levels-xml/level_001.xml", 'n_slots="3"', 'n_slots="9"'),
     "levels-xml/level_001.xml: n_slots above every shop's"),
    ("configuration without a key the game needs",
     edit("../config/Varnwick.cfg.xml", r' obstacle_cell_size="\d+"', ""),
     "Varnwick.cfg.xml: game/@obstacle_cell_size is missing"),
    # Counts and orders the game relies on.
    ("fewer items than the shops stock",
     remove("items-xml/bound_ledger.xml"),
     "items-xml: 47 items, at least 48 expected"),
    ("fewer levels than a level set",
     remove_all("levels-xml", ["level_%03d.xml" % n for n in range(12, 61)]),
     "levels-xml: 11 levels, at least 12 expected"),
    ("one expedition only",
     remove("expeditions-xml/expedition-descriptor-2.xml"),
     "expeditions-xml: 1 expeditions, at least 2 expected"),
    ("shops out of their order",
     together(edit("shops-xml/shop-descriptor-1.xml", 'shop id="shop-1"', 'shop id="shop-2"'),
              edit("shops-xml/shop-descriptor-2.xml", 'shop id="shop-2"', 'shop id="shop-1"')),
     "shops-xml: shops ['shop-0', 'shop-2', 'shop-1', 'shop-3'], expected shop-0 ... shop-3 in file order"),
    ("customer kind no shop admits",
     edit("shops-xml/shop-descriptor-3.xml", "nightlady, ", ""),
     "shops-xml: no shop admits nightlady"),
    ("shop without its place in the shop-to-pack table",
     edit("shops-xml/shop-descriptor-3.xml", 'shop id="shop-3"', 'shop id="shop-9"'),
     "shops-xml/shop-descriptor-3.xml: shop id shop-9 has no pack in the shop-to-pack table"),
    ("shop not offering the pack that stocks it",
     edit("shops-xml/shop-descriptor-1.xml", 'available_packs="pack-1"', 'available_packs="pack-2"'),
     "shops-xml/shop-descriptor-1.xml: available_packs lacks pack-1"),
    ("pack a shop is stocked from missing",
     edit("packs-xml/pack-3.xml", 'pack id="pack-3"', 'pack id="pack-7"'),
     "packs-xml: no pack pack-3 for shop-3"),
    ("generated price that is not numbered",
     edit("shops-xml/shop-descriptor-1.xml", " generated-0=", ' generated-x="1;2" generated-0='),
     "shops-xml/shop-descriptor-1.xml: shop/items/@generated-x is never read"),
    ("shop with fewer generated prices than the game draws from",
     edit("shops-xml/shop-descriptor-1.xml", ' generated-5="27;45" generated-6="32;52" generated-7="36;60"',
          ""),
     "shops-xml/shop-descriptor-1.xml: 5 generated price pairs, at least 6 expected"),
    ("gap in the generated prices",
     edit("shops-xml/shop-descriptor-1.xml", ' generated-3="21;36"', ""),
     "shops-xml/shop-descriptor-1.xml: shop/items/@generated-4 is never read"),
    ("same-customers increment whose least is above its most",
     edit("shops-xml/shop-descriptor-1.xml", 'increment_min="8"', 'increment_min="30"'),
     "shops-xml/shop-descriptor-1.xml: same-customers increment min exceeds max"),
    ("shop without the place count",
     edit("shops-xml/shop-descriptor-1.xml", 'n_slots="5"', 'n_slots="0"'),
     "shops-xml/shop-descriptor-1.xml: settings@n_slots must be above 0"),
    ("shop settings without a value the game reads",
     edit("shops-xml/shop-descriptor-1.xml", ' max_packs="1"', ""),
     "shops-xml/shop-descriptor-1.xml: settings lacks attribute max_packs"),
    ("shop's bonus settings missing",
     remove("shops-xml/bonuses-settings-shop-2.xml"),
     "shops-xml/bonuses-settings-shop-2.xml: missing"),
    ("shop's graphics missing",
     remove("shops-xml/shop-2-graphics.xml"),
     "shops-xml/shop-2-graphics.xml: missing"),
    ("file the checker opens missing",
     remove("levels-xml/respects.xml"),
     "levels-xml/respects.xml: missing"),
    ("upgrade with a negative price",
     edit("shops-xml/bonuses-settings-shop-0.xml", 'upgrade-1 price="900"', 'upgrade-1 price="-900"'),
     "shops-xml/bonuses-settings-shop-0.xml: coffee_device/upgrade-1 has a negative price"),
    ("upgrade with a misspelt attribute",
     edit("shops-xml/bonuses-settings-shop-0.xml", 'upgrade-1 price="900" visible_in_game="false" lifetime=',
          'upgrade-1 price="900" visible_in_game="false" lifetme='),
     "shops-xml/bonuses-settings-shop-0.xml: coffee_device/upgrade-1 has unknown attribute lifetme"),
    # Items and packs.
    ("item without its id",
     edit("items-xml/bound_ledger.xml", ' id="bound_ledger"', ""),
     "items-xml/bound_ledger.xml: element item has no attribute id"),
    ("two items with one id",
     copy("items-xml/bound_ledger.xml", "items-xml/bound_ledger_copy.xml"),
     "items-xml/bound_ledger_copy.xml: id bound_ledger is used twice"),
    ("pack item that no request asks for",
     edit("items-xml/bound_ledger.xml", 'tags="book, black, fancy"', 'tags="plaid"'),
     "packs-xml/pack-0.xml: item bound_ledger matches no request"),
    ("two requests with the same tags",
     edit("packs-xml/pack-0.xml", '<request-1 tags="pen"/>', '<request-1 tags="book"/>'),
     "packs-xml/pack-0.xml: request-1 repeats the tags book"),
    ("request with more tags than the validator takes",
     edit("packs-xml/pack-0.xml", '<request-1 tags="pen"/>',
          '<request-1 tags="pen, red, old, fancy, small"/>'),
     "packs-xml/pack-0.xml: request-1 has 5 tags, more than 4"),
    ("item asked for only by requests a level drops",
     edit("levels-xml/level_001.xml", 'max_tags_per_request="2"', 'max_tags_per_request="0"'),
     "packs-xml: pack-0: item pocket_almanac matches no request of at most 0 tags"),
    # Levels.
    ("level whose customer kinds all weigh nothing",
     edit("levels-xml/level_001.xml", r' ([a-z]+)="\d+"', r' \1="0"', count=16),
     "levels-xml/level_001.xml: no customer kind has a weight"),
    ("level weighing a customer kind that does not exist",
     edit("levels-xml/level_001.xml", r' (businessman="\d+")', r' \1 punks="1"'),
     "levels-xml/level_001.xml: customers/probability@punks is not a customer kind"),
    ("wave whose most is below its least",
     edit("levels-xml/level_001.xml", 'max_n_customers="1"', 'max_n_customers="0"'),
     "levels-xml/level_001.xml: wave 1 has min 1 and max 0"),
    ("wave after one without its minimum",
     edit("levels-xml/level_002.xml", r'(<wave\. [^>]*/>\s*<wave\. )min_n_customers="\d+" ', r"\1"),
     "levels-xml/level_002.xml: 6 wave elements written, 1 read"),
    ("order kind with a negative weight",
     edit("levels-xml/level_001.xml", 'by_tag="0"', 'by_tag="-1"'),
     "levels-xml/level_001.xml: orders/probability@by_tag is negative"),
    ("customer bonus of a kind that does not exist",
     edit("levels-xml/customerbonuses.xml", "<punk ", "<punks "),
     "levels-xml/customerbonuses.xml: element punks is not a customer kind"),
    # Scene sprites.
    ("shop scene without still sprites",
     edit("shops-xml/shop-1-graphics.xml", r"(?s)<sprites>.*</sprites>", ""),
     "shops-xml/shop-1-graphics.xml: no still sprites"),
    ("still sprite placed by one number",
     edit("shops-xml/shop-1-graphics.xml", 'position="180;40"', 'position="30"'),
     "shops-xml/shop-1-graphics.xml: sprites/sprite1@position is not two integers"),
    ("animated sprite without columns",
     edit("shops-xml/shop-1-graphics.xml", 'n_cols="4"', 'n_cols="0"'),
     "shops-xml/shop-1-graphics.xml: animated-sprites/sprite0 needs positive n_cols and n_rows"),
    ("animated sprite that plays in no time",
     edit("shops-xml/shop-1-graphics.xml", 'play_time="0.6"', 'play_time="0"'),
     "shops-xml/shop-1-graphics.xml: animated-sprites/sprite0 needs a positive play_time"),
    ("animated sprite moving by one number",
     edit("shops-xml/shop-1-graphics.xml", 'speed="6;-2"', 'speed="6"'),
     "shops-xml/shop-1-graphics.xml: animated-sprites/sprite0@speed is not two numbers"),
    ("animated sprite whose picture is no whole number of frames",
     edit("shops-xml/shop-1-graphics.xml", 'n_cols="5"', 'n_cols="7"'),
     "shops-xml/shop-1-graphics.xml: sprite shop-1/fountain is"),
    # Expeditions.
    ("expedition without party items",
     remove_all("expeditions-xml/items", ["observatory-party_0.xml", "observatory-party_1.xml"]),
     "expeditions-xml/expedition-descriptor-2.xml: no party items file observatory-party_0.xml"),
    ("toolbar combination without its result",
     edit("expeditions-xml/expedition-descriptor-1.xml", ' result_item_id="spyglass"', ""),
     "expeditions-xml/expedition-descriptor-1.xml: generate_item_0 needs dst_item_id and result_item_id"),
    ("toolbar combination given twice",
     edit("expeditions-xml/expedition-descriptor-1.xml",
          'src_item_id="cracked_lens" dst_item_id="brass_tube"',
          'src_item_id="brass_tube" dst_item_id="cracked_lens"'),
     "expeditions-xml/expedition-descriptor-1.xml: generate_item_1 repeats the pair (brass_tube, "
     "cracked_lens)"),
    ("toolbar combination of an item that is never on the toolbar",
     edit("expeditions-xml/expedition-descriptor-1.xml", 'src_item_id="brass_tube"',
          'src_item_id="rope_coil"'),
     "expeditions-xml/expedition-descriptor-1.xml: toolbar combination names rope_coil, which never reaches "
     "the toolbar"),
    ("party item coloured by two numbers",
     edit("expeditions-xml/items/lighthouse-party_0.xml", 'file_name="rope_coil" position="92;404"',
          'file_name="rope_coil" position="92;404" coloring_color="10;20"'),
     "expeditions-xml/items/lighthouse-party_0.xml: item-0@coloring_color is not three integers"),
    ("separate request shown with two items",
     edit("expeditions-xml/expedition-descriptor-1.xml", 'item_ids="treasure_map"',
          'item_ids="treasure_map, sea_shell"'),
     "expeditions-xml/expedition-descriptor-1.xml: party-0 request-4 is separate and shown, so it must hold "
     "one item"),
    ("help for an item the expedition does not have",
     edit("expeditions-xml/expedition-descriptor-1.xml", "<help>",
          '<help>\n      <kraken>\n        <condition-0 visible_items="rope_coil"/>\n      </kraken>'),
     "expeditions-xml/expedition-descriptor-1.xml: help conditions of kraken are never read"),
    ("help whose condition names no item",
     edit("expeditions-xml/expedition-descriptor-1.xml",
          ' visible_items="message_bottle" highlight_items="message_bottle"', ""),
     "expeditions-xml/expedition-descriptor-1.xml: help/message_bottle has no condition naming items"),
    ("actions filed under an item of no party",
     edit("expeditions-xml/expedition-descriptor-1.xml", "<(/?)ship_bell>", r"<\1ship_bells>", count=2),
     "expeditions-xml/expedition-descriptor-1.xml: actions of ship_bells in party-0 are never read"),
    ("action showing an item that does not exist",
     edit("expeditions-xml/expedition-descriptor-1.xml", 'item_ids="lantern_glass"/>',
          'item_ids="lantern_glas"/>'),
     "expeditions-xml/expedition-descriptor-1.xml: party 0 action show_items of lantern_base names unknown "
     "item lantern_glas"),
    ("item moved in no time",
     edit("expeditions-xml/expedition-descriptor-1.xml", 'position="20;560" play_time="1.5"',
          'position="20;560" play_time="0"'),
     "expeditions-xml/expedition-descriptor-1.xml: party-0 old_anchor animation_to_xy needs a positive "
     "play_time"),
    ("item moved to one number",
     edit("expeditions-xml/expedition-descriptor-1.xml", 'position="20;560"', 'position="20"'),
     "expeditions-xml/expedition-descriptor-1.xml: party-0 old_anchor animation_to_xy@position is not two "
     "integers"),
    ("expedition sound list missing",
     edit("expeditions-xml/expedition-descriptor-1.xml", "lighthouse-sounds.xml", "lighthouse-noises.xml"),
     "expeditions-xml/expedition-descriptor-1.xml: sounds_file expeditions-xml/lighthouse-noises.xml "
     "missing"),
    ("expedition whose set-off dialog tells another time limit",
     edit("expeditions-xml/expedition-descriptor-1.xml", r'level_time="240"', 'level_time="200"'),
     "expeditions-xml/expedition-descriptor-1.xml: the set-off dialog of lighthouse does not tell its "
     "time limit of 200 seconds"),
    ("expedition playlist missing",
     edit("expeditions-xml/expedition-descriptor-1.xml", "data/music/lighthouse.txt",
          "data/music/harbour.txt"),
     "expeditions-xml/expedition-descriptor-1.xml: music_file data/music/harbour.txt missing"),
    # The files the data and the configuration name by their paths.
    ("the language's property file missing", remove("properties_en.xml"),
     "properties_en.xml: missing (the game reads it for the language 'en' of the publisher file)"),
    ("the music playlist missing", remove("music/playlist.txt"),
     "data/music/playlist.txt: missing (the configuration's music playlist)"),
    ("a track of the music playlist missing", remove("music/theme.ogg"),
     "music/playlist.txt: music data/music/theme.ogg missing"),
    ("a font's picture missing", remove("fonts/numbers.png"), "fonts/numbers.txt: picture numbers.png missing"),
    ("expedition without its background",
     edit("skin_en.xml", '<background-image0 path="images/expeditions/background-0"', "<background-image0"),
     "skin_en.xml: root/expedition/game-control/background-image0 has no picture (lighthouse)"),
    # Resources, particles and frame tables.
    ("resource description missing",
     remove("resources.xml"),
     "resources.xml: missing"),
    ("resource description malformed",
     edit("resources.xml", "</ResourceManifest>", "</Resources>"),
     "resources.xml: not well-formed XML: mismatched tag"),
    ("skin malformed",
     edit("skin_en.xml", "</root>", "</roots>"),
     "skin_en.xml: not well-formed XML: mismatched tag"),
    ("resource description under another first element",
     edit("resources.xml", "ResourceManifest>", "Manifest>", count=2),
     "resources.xml: the first element is Manifest, not ResourceManifest"),
    ("resource group without its id",
     edit("resources.xml", '<Resources id="Loading">', "<Resources>"),
     "resources.xml: Resources is not a Resources element with an id"),
    ("resource of a kind the manager does not know",
     edit("resources.xml", '<Resources id="Common">',
          '<Resources id="Common">\n    <Music id="theme" path="data/music/theme"/>'),
     "resources.xml: Music theme: unknown element"),
    ("resource defaults the checker cannot follow",
     edit("resources.xml", '<Resources id="Common">',
          '<Resources id="Common">\n    <SetDefaults path="data/images"/>'),
     "resources.xml: SetDefaults None: the checker does not follow SetDefaults"),
    ("system font without its size",
     edit("resources.xml", '<Resources id="Common">',
          '<Resources id="Common">\n    <Font id="root/common/system/font" path="!sys:Sans" size="big"/>'),
     "resources.xml: Font root/common/system/font: a system font needs a size of at least 1"),
    ("picture of no rows",
     edit("resources.xml", 'path="data/images/loading/progress" rows="2"',
          'path="data/images/loading/progress" rows="0"'),
     "resources.xml: Image root/loading/progress: rows is not a positive number"),
    ("particle definition that lives for no time",
     patch("particles/cursor_sparkle.psi", 8, "f", 0.0),
     "particles/cursor_sparkle.psi: lifetime 0 is neither positive nor -1 (endless)"),
    ("particle speed range upside down",
     patch("particles/cursor_sparkle.psi", 32, "f", 1e6),
     "particles/cursor_sparkle.psi: speed min is above max"),
    ("particle value that is not a number",
     patch("particles/cursor_sparkle.psi", 36, "f", float("nan")),
     "particles/cursor_sparkle.psi: a value is not a number"),
    ("frame table too short for its count",
     truncate("images/anim/coin_spin_anim.dat", 3),
     "images/anim/coin_spin_anim.dat: 3 bytes, too short for a frame count"),
    ("frame table without frames",
     add_file("images/anim/coin_spin_anim.dat", 13),
     "images/anim/coin_spin_anim.dat: no frames"),
    ("frame table of frames without a size",
     patch("images/anim/coin_spin_anim.dat", 5 + 8 * 25, "i", 0),
     "images/anim/coin_spin_anim.dat: frame size 0x"),
    ("frame rectangle turned inside out",
     patch("images/anim/coin_spin_anim.dat", 5 + 1, "i", 5000),
     "images/anim/coin_spin_anim.dat: frame 0: rectangle 5000,"),
    ("cursor hot spot of one number",
     edit("skin_en.xml", '<pointer hot-spot="1;1"', '<pointer hot-spot="1"'),
     "skin_en.xml: root/cursor/pointer/@hot-spot 1 is not two numbers"),
    ("cursor of frames that are no number",
     edit("common_skin.xml", 'hot-spot="10;1" n_rows="4"', 'hot-spot="10;1" n_rows="four"'),
     "common_skin.xml: root/expedition/cursors/hand-normal/@n_rows four is not the cursor's frame count"),
    ("cursor hot spot without its picture",
     edit("skin_en.xml", '<pointer hot-spot="1;1" path="images/cursors/pointer"', '<pointer hot-spot="1;1"'),
     "skin_en.xml: root/cursor/pointer has a hot spot but no PNG picture"),
    # The world.
    ("character animation missing",
     edit("common_skin.xml", r'(<businessman offset="0;0">\s*)<stand-right [^>]*/>', r"\1"),
     "common_skin.xml: root/game/customer/businessman/stand-right is missing"),
    ("character animation without a frame count",
     edit("common_skin.xml", '(<move-up loop="true") n_rows="8"', r'\1 n_rows="eight"'),
     "common_skin.xml: root/game/seller/move-up/@n_rows 'eight' is not a frame count"),
    ("character animation shifted by one number",
     edit("common_skin.xml", '(<move-up loop="true" n_rows="8") offset="-20;-60"', r'\1 offset="-20"'),
     "common_skin.xml: root/game/seller/move-up/@offset '-20' is not x;y"),
    ("character animation looping by a word the game does not read",
     edit("common_skin.xml", '<move-up loop="true"', '<move-up loop="yes"'),
     "common_skin.xml: root/game/seller/move-up/@loop 'yes' is not a boolean"),
    ("customer's fake action that plays once",
     edit("common_skin.xml", r'(<businessman offset="0;0">(?:\s*<[^>]*/>)*?\s*<fake-action1-right) loop="true"',
          r"\1"),
     "common_skin.xml: root/game/customer/businessman/fake-action1-right does not loop"),
    ("character picture that is no PNG file",
     add_file("images/characters/boy/move-up.png", 64),
     "world: images/characters/boy/move-up.png: not a PNG file"),
    ("mood without its picture",
     edit("common_skin.xml", '<satisfied path="images/world/moods/satisfied"/>', "<satisfied/>"),
     "common_skin.xml: root/game/customer-mood-smile/satisfied has no picture"),
    ("device without the place the seller walks to",
     edit("common_skin.xml", '<shop-0 position="765; 460"/>', ''),
     "common_skin.xml: root/bonuses/bonus-images/adrenalin_device/shop-0 has no position for the seller to "
     "walk to"),
    ("upgrade pictures without their path",
     edit("common_skin.xml", ' path="images/bonuses/carpet-%upgrade-number%"', ""),
     "common_skin.xml: root/bonuses/bonus-images/carpet has no path"),
    ("tutorial hint whose font names no resource",
     edit("skin_en.xml", '<font id="root/tutorial/actions/shop-activated/description/font"/>', "<font/>"),
     "skin_en.xml: root/tutorial/actions/shop-activated/description/font has no id"),
    ("trade slot without its balloon's place",
     edit("properties.xml", ' balloon-position-0="184;126"', ""),
     "properties.xml: game/slots/shop-0/@balloon-position-0 is missing"),
    ("trade hall place that is no point",
     edit("properties.xml", 'seller-parking-position="[^"]*"', 'seller-parking-position="40;abc"'),
     "properties.xml: game/trade-hall/shop-0/@seller-parking-position '40;abc' is not x;y"),
    ("seller parked inside the wall",
     edit("properties.xml", 'seller-parking-position="[^"]*"', 'seller-parking-position="5;5"'),
     "images/shops/shop-0/seller-obstacles: the sellers start on a blocked cell"),
    ("obstacle map that is no PNG file",
     add_file("images/shops/shop-1/customer-obstacles.png", 64),
     "images/shops/shop-1/customer-obstacles.png: not a PNG file"),
    ("obstacle map without alpha",
     reencoded("images/shops/shop-1/customer-obstacles.png", colour=2),
     "images/shops/shop-1/customer-obstacles.png: not an 8-bit RGBA picture"),
    # A map written with row filters is read as the game reads it: the wall is still found.
    ("trade hall place walled in on a filtered map",
     together(walled_in("images/shops/shop-0/assistant-obstacles.png", 752, 560, 10),
              reencoded("images/shops/shop-0/assistant-obstacles.png", sub_filter=True)),
     "images/shops/shop-0/assistant-obstacles: recycle-bin-position 752;560 of shop-0 cannot be reached"),
    ("configuration value that is not a number",
     edit("../config/Varnwick.cfg.xml", 'customers_start_x="25"', 'customers_start_x="25px"'),
     "Varnwick.cfg.xml: game/@customers_start_x is '25px', not a number"),
    ("configuration missing",
     remove("../config/Varnwick.cfg.xml"),
     "config/Varnwick.cfg.xml: missing"),
]


class Scratch:
    """A scratch copy of the sample data and its configuration, put back after each case by
    copying again only what the case changed, added or removed: the copies keep their
    originals' times, so a file written since shows by its time or size."""

    def __init__(self):
        self.folder = tempfile.mkdtemp()
        self.sources = {"data": DATA, "config": CONFIG}
        for name, source in self.sources.items():
            shutil.copytree(source, os.path.join(self.folder, name))
        self.kept = self.states()

    def states(self):
        """{path relative to the scratch folder: (size, modification time)} of every file in it."""
        out = {}

        def visit(folder, relative):
            with os.scandir(folder) as entries:
                for entry in entries:
                    if entry.is_dir(follow_symlinks=False):
                        visit(entry.path, relative + entry.name + os.sep)
                    else:
                        state = entry.stat()
                        out[relative + entry.name] = (state.st_size, state.st_mtime_ns)

        for name in self.sources:
            visit(os.path.join(self.folder, name), name + os.sep)
        return out

    def restore(self):
        now = self.states()
        for rel, state in now.items():
            if self.kept.get(rel) != state:
                os.remove(os.path.join(self.folder, rel))
        for rel, state in self.kept.items():
            if now.get(rel) != state:
                name, _, inner = rel.partition(os.sep)
                os.makedirs(os.path.dirname(os.path.join(self.folder, rel)), exist_ok=True)
                shutil.copy2(os.path.join(self.sources[name], inner), os.path.join(self.folder, rel))

    def remove(self):
        shutil.rmtree(self.folder)


# The checker's modules: every message they define must be some case's finding.
CHECKER_MODULES = ("check_content.py", "check_assets.py", "check_world.py", "check_named_files.py")
# Calls that take a message as their first argument.
MESSAGE_CALLS = {"report", "append", "DataError", "ValueError"}
# A conversion of a %-format and what it writes.
CONVERSION = re.compile(r"%(?:\([^)]*\))?[-#0 +]*(?:\*|\d+)?(?:\.(?:\*|\d+))?([diouxXeEfFgGcrsa%])")
WRITES = {"d": r"-?\d+", "i": r"-?\d+", "u": r"-?\d+", "e": r"[-+.\w]+", "f": r"[-+.\w]+",
          "g": r"[-+.\w]+", "E": r"[-+.\w]+", "F": r"[-+.\w]+", "G": r"[-+.\w]+", "%": "%"}


def loop_alternatives(node):
    """{name: [text, ...]} of the names a loop binds to texts written out in it, each beside a
    test of its own (`for found, what in ((a & ~b, "text"), (b & ~a, "other text")):`): the words
    of rules handed to a shared message as an argument. A loop over names and numbers only
    applies one rule to several fields."""
    out = {}
    if not (isinstance(node, ast.For) and isinstance(node.target, ast.Tuple)
            and isinstance(node.iter, (ast.Tuple, ast.List))):
        return out
    rows = [row.elts for row in node.iter.elts if isinstance(row, ast.Tuple)]
    if not any(rows and all(at < len(row) and not isinstance(row[at], ast.Constant) for row in rows)
               for at in range(len(node.target.elts))):
        return out
    for at, target in enumerate(node.target.elts):
        texts = [row[at].value for row in rows if at < len(row) and isinstance(row[at], ast.Constant)
                 and isinstance(row[at].value, str)]
        if isinstance(target, ast.Name) and rows and len(texts) == len(rows):
            out[target.id] = texts
    return out


def with_alternatives(text, values, alternatives):
    """The messages a format writes: one per text of a loop that fills one of its conversions,
    so that each rule worded there is a message of its own."""
    values = values.elts if isinstance(values, ast.Tuple) else [values]
    conversions = [c for c in CONVERSION.finditer(text) if c.group(1) != "%"]
    if len(conversions) != len(values):
        return [text]
    for conversion, value in reversed(list(zip(conversions, values))):
        if isinstance(value, ast.Name) and value.id in alternatives and conversion.group(1) == "s":
            return [message for alternative in alternatives[value.id]
                    for message in with_alternatives(
                        text[:conversion.start()] + alternative.replace("%", "%%") + text[conversion.end():],
                        ast.Tuple(elts=[v for v in values if v is not value]), alternatives)]
    return [text]


def defined_messages():
    """{message text or format: ["file:line", ...]} of every message the checker's modules
    define: the literal (or the format of a literal % values) handed to a message call, or
    returned alone or in a list. A format whose words come from a loop over written-out texts is
    one message per text, inside that loop: each is a rule of its own."""
    found = {}

    def messages_of(node):
        given = []
        if isinstance(node, ast.Call) and node.args:
            function = node.func
            called = function.attr if isinstance(function, ast.Attribute) else getattr(function, "id", None)
            if called in MESSAGE_CALLS:
                given = node.args[:1]
        elif isinstance(node, ast.Return) and node.value is not None:
            given = node.value.elts if isinstance(node.value, ast.List) else [node.value]
        return given

    def visit(node, name, alternatives):
        for value in messages_of(node):
            texts = []
            if isinstance(value, ast.BinOp) and isinstance(value.op, ast.Mod):
                if isinstance(value.left, ast.Constant) and isinstance(value.left.value, str):
                    texts = with_alternatives(value.left.value, value.right, alternatives)
            elif isinstance(value, ast.Constant) and isinstance(value.value, str):
                texts = [value.value]
            for text in texts:
                found.setdefault(text, []).append("%s:%d" % (name, node.lineno))
        bound = loop_alternatives(node)
        body = [id(statement) for statement in node.body] if bound else []
        for child in ast.iter_child_nodes(node):
            visit(child, name, {**alternatives, **bound} if id(child) in body else alternatives)

    for name in CHECKER_MODULES:
        with open(os.path.join(HERE, name), encoding="utf-8") as f:
            visit(ast.parse(f.read()), name, {})
    return found


# Formats that only put a name before another message: a mask's file before what is wrong with
# the mask, "world:" before the error that stopped the world check. They are no rules of their
# own; the messages they hold are.
COMPOSITES = ("%s: %s", "world: %s")


class Messages:
    """The messages a checker defines, and which of them a report is: the most specific format
    that writes it (the one with the most fixed text) or, where that is a composite, the
    messages its last part holds."""

    def __init__(self, defined):
        self.defined = defined
        self.patterns = {}
        for text in defined:
            pattern, at = "", 0
            for conversion in CONVERSION.finditer(text):
                kind = conversion.group(1)
                pattern += re.escape(text[at:conversion.start()])
                pattern += WRITES[kind] if kind in WRITES else "(.+?)"
                at = conversion.end()
            self.patterns[text] = (re.compile(pattern + re.escape(text[at:]), re.S),
                                   len(CONVERSION.sub("", text)))

    def of(self, report, depth=0):
        """The messages a report is made of."""
        out = set()
        for piece in [report] + (report.split("; ") if "; " in report else []):
            matches = [(text, match, fixed) for text, (pattern, fixed) in self.patterns.items()
                       for match in [pattern.fullmatch(piece)] if match]
            best = max((fixed for _, _, fixed in matches), default=None)
            for text, match, fixed in matches:
                if fixed == best:
                    out.add(text)
                    if depth < 2 and text in COMPOSITES:
                        out |= self.of(match.groups()[-1], depth + 1)
        return out


class CheckerFindsFaults(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.copy = Scratch()
        cls.scratch = cls.copy.folder
        cls.root = os.path.join(cls.scratch, "data")
        cls.results = {}

    @classmethod
    def tearDownClass(cls):
        cls.copy.remove()

    def tearDown(self):
        self.copy.restore()

    def once(self, name, run):
        """A table's results, run once for all the tests that read them."""
        if name not in self.results:
            self.results[name] = run()
        return self.results[name]

    def fault_table(self):
        """[(case, expected text, the checker's reports)] of the table of faults."""
        out = []
        for what, change, expected in CASES:
            change(self.root)
            problems = check_content.Checker(self.root).run()
            self.copy.restore()
            out.append((what, expected, problems))
        return out

    def test_sample_data_is_clean(self):
        self.assertEqual(check_content.Checker(self.root).run(), [])

    def test_each_fault_is_reported(self):
        for what, expected, problems in self.once("faults", self.fault_table):
            with self.subTest(what):
                self.assertTrue(any(expected in p for p in problems),
                                "%s: expected %r in\n  %s" % (what, expected, "\n  ".join(problems)))

    def generator_table(self):
        """[(case, expected reports, reports)] of the comparison with the generator's output. The
        committed folder stands for the generator's output: the comparison itself is under test
        here, while content.sample_data compares with a real run of the generator."""
        def stale_sheet(root, name="preview.png"):
            with open(os.path.join(os.path.dirname(root), name), "ab") as f:
                f.write(b"\0")

        def stale_names(root):
            stale_sheet(root, check_content.NAMES_SHEET)

        def other_versions(root):
            edit("../" + check_content.PICTURE_TOOLS, r"fonts-noto-color-emoji \S+",
                 "fonts-noto-color-emoji 1.0-1")(root)
            stale_sheet(root)
            copy("gui/items/jade_frog.png", "gui/items/gold_ring.png")(root)
            edit("levels-xml/level_002.xml", r'level_time="\d+"', 'level_time="105"')(root)

        cases = [
            ("hand edit", edit("levels-xml/level_002.xml", r'level_time="\d+"', 'level_time="105"'),
             ["levels-xml/level_002.xml: differs from what the generator writes"]),
            ("file removed", remove("sounds/ui/error.wav"),
             ["sounds/ui/error.wav: written by the generator but missing here"]),
            ("file added", add_file("images/ui/extra.png", 8),
             ["images/ui/extra.png: not written by the generator"]),
            ("stale contact sheet", stale_sheet,
             ["preview.png: stale, the generator draws a different contact sheet"]),
            ("stale sheet of names", stale_names,
             ["objects.png: stale, the generator draws a different sheet of names"]),
            ("contact sheet missing", remove("../preview.png"),
             ["preview.png: missing next to the data folder"]),
            ("picture tools missing", remove("../" + check_content.PICTURE_TOOLS),
             ["picture-tools.txt: missing next to the data folder"]),
            # Other package versions draw other pictures: the versions are named once, and the
            # pictures (here one redrawn by hand) are not compared; other files still are.
            ("pictures drawn with other versions", other_versions,
             ["picture-tools.txt: cannot compare the pictures: they were drawn with "
              "fonts-noto-color-emoji 1.0-1, this machine has fonts-noto-color-emoji %s; install "
              "those versions (scripts/setup) or regenerate the content" % self.font_version(),
              "levels-xml/level_002.xml: differs from what the generator writes"]),
        ]
        out = []
        for what, change, expected in cases:
            for name in ("preview.png", check_content.NAMES_SHEET, check_content.PICTURE_TOOLS):
                shutil.copy(os.path.join(BESIDE, name), self.scratch)
            change(self.root)
            found = check_content.compare_with_output(self.root, DATA, PREVIEW, BESIDE)
            self.copy.restore()
            out.append((what, expected, found))
        # A generator that fails is named with the last line it wrote.
        failing = os.path.join(self.scratch, "broken_generator.py")
        with open(failing, "w") as f:
            f.write("import sys\nsys.exit('Pillow is not installed')\n")
        out.append(("generator that fails", ["broken_generator.py: failed (Pillow is not installed)"],
                    check_content.compare_with_generator(self.root, failing)))
        # A generator that writes only the files beside the data folder (the committed ones),
        # compared with an empty data folder that has only the configuration beside it.
        writer = os.path.join(self.scratch, "beside_generator.py")
        with open(writer, "w") as f:
            f.write("import os, shutil, sys\n"
                    "args = dict(zip(sys.argv[1::2], sys.argv[2::2]))\n"
                    "for name in %r:\n"
                    "    os.makedirs(os.path.dirname(os.path.join(args['--config'], name)), exist_ok=True)\n"
                    "    shutil.copy(os.path.join(%r, name), os.path.join(args['--config'], name))\n"
                    "shutil.copy(os.path.join(%r, 'preview.png'), args['--preview'])\n"
                    "shutil.copy(os.path.join(%r, %r), args['--names'])\n"
                    % (check_content.CONFIG_FILES + [check_content.PICTURE_TOOLS], BESIDE, BESIDE, BESIDE,
                       check_content.NAMES_SHEET))
        alone = os.path.join(self.scratch, "alone")
        os.makedirs(os.path.join(alone, "data"))
        os.makedirs(os.path.join(alone, "config"))
        for name in ("config/Varnwick.cfg.xml", "preview.png", check_content.NAMES_SHEET,
                     check_content.PICTURE_TOOLS):
            shutil.copy(os.path.join(BESIDE, name), os.path.join(alone, name))
        out.append(("files beside the data folder missing",
                    ["%s: missing next to the data folder" % name for name in check_content.CONFIG_FILES[1:]],
                    check_content.compare_with_generator(os.path.join(alone, "data"), writer)))
        shutil.rmtree(alone)
        os.remove(writer)
        os.remove(failing)
        return out

    def test_differences_from_the_generator_are_reported(self):
        for what, expected, found in self.once("generator", self.generator_table):
            with self.subTest(what):
                self.assertEqual(found, expected)

    def font_version(self):
        for line in check_content.tool_lines(os.path.join(BESIDE, check_content.PICTURE_TOOLS)):
            if line.startswith("fonts-noto-color-emoji "):
                return line.split(" ", 1)[1]
        return ""

    def test_every_message_has_its_case(self):
        """Each message the checker defines is what some case expects: a rule added without its
        case fails here."""
        messages = Messages(defined_messages())
        covered = set()
        for _, expected, problems in self.once("faults", self.fault_table):
            for problem in problems:
                if expected in problem:
                    covered |= messages.of(problem)
        for _, expected, found in self.once("generator", self.generator_table):
            for problem in found:
                if problem in expected:
                    covered |= messages.of(problem)
        missing = ["%s  (%s)" % (text, ", ".join(where)) for text, where in sorted(messages.defined.items())
                   if text not in covered and text not in COMPOSITES]
        self.assertEqual(missing, [], "messages without a case of their own:\n  " + "\n  ".join(missing))


class ReportedPaths(unittest.TestCase):
    """Reports name files from the data folder however the folder and the path are spelt."""

    def test_paths_relative_to_the_data_folder(self):
        here = os.getcwd()
        cases = [
            ("data", "data/levels-xml/level_001.xml", "levels-xml/level_001.xml"),
            ("data/", "data/levels-xml/level_001.xml", "levels-xml/level_001.xml"),
            ("data", "data/./sounds/../en.xml", "en.xml"),
            ("data", "data/../config/Varnwick.cfg.xml", "../config/Varnwick.cfg.xml"),
            ("data", "other/en.xml", "../other/en.xml"),
            ("data", os.path.join(here, "data", "en.xml"), "en.xml"),
            (os.path.join(here, "data"), "data/gui/items/x.png", "gui/items/x.png"),
        ]
        for root, path, expected in cases:
            with self.subTest(root=root, path=path):
                self.assertEqual(check_content.Checker(root).rel(path), expected)


class AttributePaths(unittest.TestCase):
    """The checker flattens files as the game's attribute map does."""

    def paths(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".xml", delete=False) as f:
            f.write(text)
        try:
            return check_content.AttributeMap(f.name).entries
        finally:
            os.remove(f.name)

    def test_numbering_and_root(self):
        entries = self.paths(
            '<data version="2"><level><settings level_time="90"/></level>'
            '<group. n="1"><item. id="a"/><item. id="b"/></group.>'
            '<group. n="2"><item. id="c"/></group.>'
            '<list.><item. id="d"/></list.></data>')
        self.assertEqual(entries, {
            "data/@version": "2",
            "level/settings/@level_time": "90",
            "group.00001/@n": "1",
            "group.00001/item.00001/@id": "a",
            "group.00001/item.00002/@id": "b",
            "group.00002/@n": "2",
            "group.00002/item.00001/@id": "c",
            "list./item.00001/@id": "d",
        })

    def test_elements_without_attributes_are_not_counted(self):
        entries = self.paths('<d><w><wave./><wave. a="1"/><wave. a="2"/></w></d>')
        self.assertEqual(sorted(entries), ["w/wave.00001/@a", "w/wave.00002/@a"])


class GameConstants(unittest.TestCase):
    """The checker takes the respect's rules from the game's own header, not a copy of them."""

    def value(self, text, name):
        with tempfile.NamedTemporaryFile("w", suffix=".h", delete=False) as f:
            f.write(text)
        try:
            return check_content.header_float(f.name, name)
        finally:
            os.remove(f.name)

    def test_constants_read_as_the_game_holds_them(self):
        cases = [
            ("static constexpr float kStep = 0.2f;", "kStep", check_content.single(0.2)),
            ("    static constexpr float kMost = 7.0f;  // the most", "kMost", 7.0),
            ("inline constexpr float kStep=1e-1f;", "kStep", check_content.single(0.1)),
            ("constexpr float kStepTwo = 0.4f;\nconstexpr float kStep = 0.3f;", "kStep",
             check_content.single(0.3)),
        ]
        for text, name, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(self.value(text, name), expected)

    def test_a_header_without_the_constant_is_an_error_naming_both(self):
        for text in ("static constexpr float kStepTwo = 0.4f;", "static constexpr int kStep = 2;", ""):
            with self.subTest(text=text):
                with self.assertRaisesRegex(RuntimeError, r"\.h: holds no float constant kStep$"):
                    self.value(text, "kStep")

    def test_the_game_header_holds_the_rules_the_checker_reads(self):
        for name in ("kRespectStep", "kMaxRespect"):
            with self.subTest(name=name):
                self.assertGreater(check_content.header_float(check_content.CAMPAIGN_PLAYER_HEADER, name), 0)


class PickingMasks(unittest.TestCase):
    """The generator's masks follow a picture's alpha: a ring is picked on its band and in its
    hole, never in the clear corners around it, and the checker finds the mask true."""

    def test_ring(self):
        import pictures
        ring = Canvas(21, 21)
        for y in range(21):
            for x in range(21):
                d = ((x - 10) ** 2 + (y - 10) ** 2) ** 0.5
                if 5 <= d <= 9:
                    ring.put(x, y, (200, 60, 40, 255))
        mask = pictures.hit_mask(ring)
        picked = lambda x, y: mask.pixels[(y * 21 + x) * 4] != 0  # noqa: E731
        cases = [((10, 2), True, "the band"), ((10, 10), True, "the hole"),
                 ((0, 0), False, "a clear corner"), ((20, 20), False, "the far corner")]
        for (x, y), expected, what in cases:
            self.assertEqual(picked(x, y), expected, what)
        with tempfile.TemporaryDirectory() as scratch:
            paths = [os.path.join(scratch, name) for name in ("ring.png", "ring-mask.png")]
            for path, canvas in zip(paths, (ring, mask)):
                with open(path, "wb") as f:
                    f.write(canvas.png())
            self.assertIsNone(check_content.check_world.mask_fault(*paths))


if __name__ == "__main__":
    unittest.main()
