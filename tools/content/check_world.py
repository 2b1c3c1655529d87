"""Checks of the sample world, reading the files the way the game does: the characters' strips
through the subject pattern, the obstacle maps as grids of cells with the trade hall's places
on them, the level's status line clear of what stands in the hall, item, sprite and expedition
pictures by the paths the game forms, the expeditions' sound lists and playlists, the
application configuration and the level ids it implies.

Each check returns a list of problems, each naming the file and the fault.
"""

import errno
import io
import os
import re
import struct
import xml.etree.ElementTree as ET
import zlib
from collections import deque

import make_assets

from game_names import (BONUS_KINDS, CUSTOMER_KINDS, CUSTOMER_PLACE_STEP, CUSTOMER_PLACES,
                        LEVEL_TUTORIAL_ACTIONS, MOODS, TUTORIAL_ACTIONS)

DIRECTIONS = ["up", "down", "left", "right", "up-left", "up-right", "down-left", "down-right"]
STAFF_ANIMATIONS = ["%s-%s" % (a, d) for a in ("stand", "move") for d in DIRECTIONS]
CUSTOMER_ANIMATIONS = (["stand-right"] + ["move-" + d for d in DIRECTIONS] +
                       ["fake-action0-right", "fake-action1-right"])

# Keys the game reads from the application configuration without a default of its own.
REQUIRED_KEYS = [
    "game/@obstacle_cell_size", "game/@max_slots_number", "game/@max_n_assistants",
    "game/@customers_start_x", "game/@customers_start_y", "game/@default_customer_speed",
    "game/@appearing_customer_speed_min", "game/@appearing_customer_speed_max",
    "game/@default_seller_speed", "game/@seller_parking_time", "game/@click_combination_length1",
    "game/@click_combination_length2", "game/@click_combination_length3",
    "game/@levels_in_levelset", "game/@item_movement_dead_zone",
    "game/@assistant_items_max_image_ly", "game/@assistant_items_min_balloon_lx",
]


# The last reading of each file by each reader: (the file's bytes, what the reader made of them).
# The checks read the skins and the texts many times over, and a checker's tests run it again and
# again on files that mostly stay the same.
_READ = {}


def read_once(path, reader):
    """reader(root element) of the XML file, made again only when the file's bytes change."""
    with open(path, "rb") as f:
        data = f.read()
    kept = _READ.get((reader, path))
    if kept is None or kept[0] != data:
        kept = _READ[(reader, path)] = (data, reader(ET.parse(io.BytesIO(data)).getroot()))
    return kept[1]


def flat(path):
    """{"a/b/@c": value, "a/b": text} of an XML file whose root element is dropped. The result
    is shared by every reading of the same bytes: read it, never change it."""
    return read_once(path, _flat)


def _flat(root):
    out = {}

    def walk(element, at):
        for key, value in element.attrib.items():
            out["%s/@%s" % (at, key) if at else "@" + key] = value
        if at and element.text and element.text.strip():
            out[at] = element.text
        for child in element:
            walk(child, at + "/" + child.tag if at else child.tag)

    walk(root, "")
    return out


def skin_elements(path):
    """{"root/a/b": {attributes}} of a skin file, shared as flat's result is. As in the game's
    skin, an attribute written again on a later element of the same path replaces the earlier
    one and the element's other attributes stay."""
    return read_once(path, _skin_elements)


def _skin_elements(root):
    out = {}

    def walk(element, at):
        out.setdefault(at, {}).update(element.attrib)
        for child in element:
            walk(child, at + "/" + child.tag)

    walk(root, root.tag)
    return out


def property_elements(path):
    """{"root/a/b": {attributes}} of a property file as the game's property manager reads it: the
    first element of a path that has attributes holds every value of that path (a later element
    of the path is not read), and an element whose name ends in "." is numbered in reading
    order (the second <item.> under root/shop is root/shop/item.00002). Shared as flat's result
    is."""
    return read_once(path, _property_elements)


def _property_elements(root):
    out = {}
    counters = {}

    def walk(element, at):
        path = at + "/" + element.tag if at else element.tag
        if path.endswith("."):
            counters[path] = counters.get(path, 0) + 1
            path += "%05d" % counters[path]
        if element.attrib and path not in out:
            out[path] = dict(element.attrib)
        for child in element:
            walk(child, path)

    walk(root, "")
    return out


class SkinValues:
    """A skin's values as the game takes them: the skin's property file first (properties_en.xml
    for skin_en.xml, properties.xml for common_skin.xml), the skin where that file has no value
    of the name at the path. A property file that is missing gives nothing (the game does not
    start without it, and the content checker names it)."""

    def __init__(self, root, skin, properties):
        self.skin = skin
        self.layers = []
        for name, reader in ((properties, property_elements), (skin, skin_elements)):
            path = os.path.join(root, name)
            if name == properties and not os.path.isfile(path):
                continue
            self.layers.append((name, reader(path)))

    def value(self, path, name):
        """(value, the file it comes from), or (None, the skin) where neither file has it."""
        for file, elements in self.layers:
            found = elements.get(path, {}).get(name)
            if found is not None:
                return found, file
        return None, self.skin

    def has(self, path, name):
        return self.value(path, name)[0] is not None


def png_header(path):
    with open(path, "rb") as f:
        head = f.read(33)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or len(head) < 26:
        raise ValueError("%s: not a PNG file" % path)
    return struct.unpack(">IIBB", head[16:26])


def png_parts(data, path):
    """(width, height, colour type, inflated rows) of an 8-bit PNG file's bytes; a file that is
    no such PNG raises ValueError naming the file."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG file" % path)
    try:
        parts = make_assets.png_rows(data)
    except (TypeError, struct.error, zlib.error):
        raise ValueError("%s: not a PNG file" % path)
    if parts is None or parts[2] != 6:
        raise ValueError("%s: not an 8-bit RGBA picture" % path)
    return parts


_NONZERO = bytes([0] + [1] * 255)
_GRIDS = {}


def map_grid(path, cell):
    """(free cells, columns, rows) of an obstacle map as the game builds its grid: a cell with
    one pixel whose red, green and blue are all 0 is blocked (alpha is not looked at). Maps
    with the same bytes share one result."""
    with open(path, "rb") as f:
        data = f.read()
    key = (zlib.crc32(data), len(data), cell)
    if key not in _GRIDS:
        _GRIDS[key] = _grid_of_png(data, cell, path)
    return _GRIDS[key]


def _grid_of_png(data, cell, path):
    width, height, _, raw = png_parts(data, path)
    stride = width * 4
    columns, lines = width // cell, height // cell
    blocked = set()
    rows = make_assets.unfiltered_lines(raw, lines * cell, stride, 4)
    for y, line in enumerate(rows):
        lit = (int.from_bytes(line[0::4].translate(_NONZERO), "big") |
               int.from_bytes(line[1::4].translate(_NONZERO), "big") |
               int.from_bytes(line[2::4].translate(_NONZERO), "big")).to_bytes(width, "big")
        if b"\0" not in lit[:columns * cell]:
            continue
        r = y // cell
        for c in range(columns):
            if (c, r) not in blocked and b"\0" in lit[c * cell:(c + 1) * cell]:
                blocked.add((c, r))
    free = {(c, r) for r in range(lines) for c in range(columns)} - blocked
    return free, columns, lines


def rgba_pixels(path):
    """(width, height, RGBA bytes) of an 8-bit RGBA PNG file."""
    with open(path, "rb") as f:
        width, height, _, raw = png_parts(f.read(), path)
    pixels = bytearray()
    for line in make_assets.unfiltered_lines(raw, height, width * 4, 4):
        pixels += line
    return width, height, pixels


# The game's alpha test: without a mask it picks a picture where its alpha is at least this.
PICKED_ALPHA = 100
# Bytes to the digits "0" and "1": a pixel's flag as a digit of a bit string.
_ZERO_ONE = bytes([48] + [49] * 255)
_MASK_FAULTS = {}


def bits(flags):
    """Bytes of 0 (clear) or other (set), one a pixel, as an integer whose bit i is pixel i."""
    return int(bytes(flags).translate(_ZERO_ONE)[::-1] or b"0", 2)


def true_mask(alpha, width, height):
    """The pixels a picture's mask must pick, as bits (bit i is pixel i): its shape (alpha at
    least PICKED_ALPHA) and the holes the shape encloses, so that a click in a ring's middle takes
    the ring; not the clear pixels the picture's border reaches around the shape (4-neighbours)."""
    everything = (1 << width * height) - 1
    shape = bits(bytes(alpha).translate(bytes([0] * PICKED_ALPHA + [1] * (256 - PICKED_ALPHA))))
    free = everything & ~shape
    first_column = sum(1 << (y * width) for y in range(height))
    last_column = first_column << (width - 1)
    border = first_column | last_column | ((1 << width) - 1) | (((1 << width) - 1) << (width * (height - 1)))
    around = border & free
    while True:
        grown = (around | ((around << 1) & ~first_column) | ((around >> 1) & ~last_column)
                 | (around << width) | (around >> width)) & free
        if grown == around:
            return everything & ~around
        around = grown


def mask_fault(picture, mask):
    """What is wrong with an item's picking mask, or None. The game reads the mask at the
    picture's coordinates (another size is not handled) and picks the item where the mask's
    red, green or blue is not 0; the mask is made from the picture's alpha (true_mask), and it
    must pick exactly those pixels: one more picks the item beside its shape, one fewer misses
    a click on it. Pairs with the same bytes are judged once."""
    with open(picture, "rb") as f, open(mask, "rb") as g:
        key = (f.read(), g.read())
    if key not in _MASK_FAULTS:
        _MASK_FAULTS[key] = _mask_fault(picture, mask)
    return _MASK_FAULTS[key]


def _mask_fault(picture, mask):
    pw, ph, ppix = rgba_pixels(picture)
    mw, mh, mpix = rgba_pixels(mask)
    if (pw, ph) != (mw, mh):
        return "%dx%d, the picture is %dx%d" % (mw, mh, pw, ph)
    picked = bits(bytes(a | b | c for a, b, c in zip(mpix[0::4], mpix[1::4], mpix[2::4])))
    wanted = true_mask(ppix[3::4], pw, ph)
    faults = []
    for pixels, what in ((picked & ~wanted, "picked outside the item's shape"),
                         (wanted & ~picked, "of the item's shape black in the mask (not picked)")):
        if pixels:
            first = (pixels & -pixels).bit_length() - 1
            faults.append("%d pixels %s, the first at %d,%d" % (pixels.bit_count(), what, first % pw,
                                                                first // pw))
    return "; ".join(faults) or None


# The bonus kinds the seller walks to in the level (the device buttons).
SELLER_DEVICES = ("coffee_device", "adrenalin_device")
# The bought upgrades that are things of the hall, which the level draws where they stand or lie
# (its pictures of "-ingame" entries): a player who bought one looks for it there.
HALL_THINGS = ("carpet", "journal_table", "shop_items_quantity", "wallpaper")
# Those among them that cover the hall's back wall, from its top across its whole width.
WALL_COVERINGS = ("wallpaper",)
# A picture sharing this part of its opaque shape with the upgrade's button (both scaled to one
# size) is the upgrades screen's token: a rounded square, not the device it stands for.
TOKEN_LIKENESS = 0.95

# The common scene's sprite of the hall's doorway, which customers come in by.
ENTRANCE_DOOR = "common/entrance-door"


# The level's scene: an obstacle map larger than it is centred on it.
SCENE = (800, 600)
# A customer comes in from this far left of the scene, at the height of its waiting place, and
# goes out to there, at the height where it stood.
OFF_SCENE_X = -90
# The scene sprites a customer may stand on: what lies flat on the floor.
FLOOR_SPRITES = ("common/floor-rug", "shop-3/carpet-pile")
# The layer the level draws its customers at and above: a sprite below it lies under them.
CUSTOMER_LAYER = 30


def cell_of(point, cell, columns, lines, offset=(0, 0)):
    """The cell of a scene point on a map centred on the scene by offset, clamped onto the grid
    as the movement searches do (the game truncates towards zero)."""
    c = max(0, min(columns - 1, int((point[0] + offset[0]) / cell)))
    r = max(0, min(lines - 1, int((point[1] + offset[1]) / cell)))
    return c, r


def map_offset(width, height):
    """How far a map of that size reaches beyond the scene on its left and top."""
    return int((width - SCENE[0]) / 2), int((height - SCENE[1]) / 2)


# The order the game's searches try the neighbours of a cell in; it decides every tie.
STEPS = ((1, 0), (-1, 0), (0, 1), (0, -1), (-1, -1), (-1, 1), (1, 1), (1, -1))
_PATHS = {}


def find_path(free, columns, lines, start, target):
    """The cells the game's wave search walks from start to target, both clamped onto the grid
    and both included; [] when there is no way. The same search on the same grid is made
    once."""
    key = (id(free), start, target)
    if key not in _PATHS:
        _PATHS[key] = _find_path(free, columns, lines, start, target)
    return _PATHS[key]


def _find_path(free, columns, lines, start, target):
    def clamp(c):
        return max(0, min(columns - 1, c[0])), max(0, min(lines - 1, c[1]))

    start, target = clamp(start), clamp(target)
    distance = {start: 1}
    front, d = [start], 1
    while True:
        d += 1
        ahead = []
        for c in front:
            for dc, dr in STEPS:
                n = (c[0] + dc, c[1] + dr)
                if n in free and n not in distance:
                    distance[n] = d
                    ahead.append(n)
        front = ahead
        if target in distance:
            break
        if not front:
            return []
    if not front:
        return []
    path, current = [target], target
    for left in range(distance[target] - 1, 0, -1):
        for dc, dr in STEPS:
            n = (current[0] + dc, current[1] + dr)
            if distance.get(n) == left:
                path.append(n)
                current = n
                break
    return path[::-1]


def walk_to(grid, start, target):
    """The scene points a customer passes walking from start (a scene point; None: it stands at
    the target already) to the target, as the game's movement does: its cell and the target's
    clamped onto the grid, a blocked target moved to the nearest free cell, a start from which
    nothing is reached left for the nearest free cell first; then from cell centre to cell
    centre. [] when the game finds no way."""
    free, columns, lines, cell, offset = grid
    to = cell_of(target, cell, columns, lines, offset)
    if to not in free:
        to = nearest_free_cell(free, columns, lines, to) or to
    centre = lambda c: ((c[0] + 0.5) * cell - offset[0], (c[1] + 0.5) * cell - offset[1])  # noqa: E731
    if start is None:
        return [centre(to)] if to in free else []
    at = (int((start[0] + offset[0]) / cell), int((start[1] + offset[1]) / cell))
    path = find_path(free, columns, lines, at, to)
    if not path:
        nearest = nearest_free_cell(free, columns, lines, at)
        clamped = max(0, min(columns - 1, at[0])), max(0, min(lines - 1, at[1]))
        if nearest is not None and nearest != clamped:
            path = find_path(free, columns, lines, nearest, to)
    if not path:
        return []
    # a walker standing in the path's first cell heads straight for the second
    return [tuple(start)] + [centre(c) for c in (path[1:] if path[0] == at else path)]


def along(points, step=5.0):
    """Points every step pixels or closer along the lines through the given points."""
    for a, b in zip(points, points[1:]):
        n = max(1, int(max(abs(b[0] - a[0]), abs(b[1] - a[1])) / step))
        for k in range(n):
            yield a[0] + (b[0] - a[0]) * k / n, a[1] + (b[1] - a[1]) * k / n
    if points:
        yield points[-1]


def at_frame(frame, p):
    """The rectangle a character's frame (left, top, width, height about its point) takes at p."""
    return p[0] + frame[0], p[1] + frame[1], frame[2], frame[3]


_WALK_FAULTS = {}


def walk_faults(grid, waiting, counter, stands, door, frame):
    """What is wrong with the walks of a shop's customers (see World.check_customer_walks): [(kind
    of fault, the walk, the fault's values)]. The shops share one map and one layout, and
    the checker's own tests run it again and again on the same map: the walks of one map and
    layout are judged once."""
    routes = []
    for name, target in waiting:
        routes.append(("the walk in to " + name, (name,), "in",
                       walk_to(grid, (OFF_SCENE_X, target[1]), target)))
    for name, _ in waiting:
        for seat, target in counter:
            routes.append(("the walk from %s to %s" % (name, seat), (name, seat), None,
                           walk_to(grid, stands[name], target)))
    for name, _ in waiting + counter:
        routes.append(("the walk out from " + name, (name,), "out",
                       walk_to(grid, stands[name], (OFF_SCENE_X, int(stands[name][1])))))
    faults = []
    for what, own, way, positions in routes:
        if not positions:
            faults.append(("no way", what, ()))
            continue
        inside = [p for p in positions if 0 <= p[0] < SCENE[0] and 0 <= p[1] < SCENE[1]]
        if way == "out" and frame and rect_overlap(at_frame(frame, positions[-1]), (0, 0) + SCENE):
            faults.append(("in sight", what, tuple(positions[-1])))
        elif door and inside and way:
            x, y = inside[0] if way == "in" else inside[-1]
            if not (door[0] <= x < door[2] and door[1] <= y < door[3]):
                faults.append(("wall", what, ("comes in" if way == "in" else "goes out", x, y)))
        if not frame:
            continue
        for other, at in sorted(stands.items()):
            if other in own:
                continue
            standing = at_frame(frame, at)
            crossed = next((p for p in along(positions) if rect_overlap(at_frame(frame, p), standing)), None)
            if crossed:
                faults.append(("over", what, (other,) + tuple(crossed)))
    return faults


def nearest_free_cell(free, columns, lines, cell):
    """The free cell the game's search finds nearest to a cell, or None."""
    cell = max(0, min(columns - 1, cell[0])), max(0, min(lines - 1, cell[1]))
    if cell in free:
        return cell
    seen, front = {cell}, [cell]
    while front:
        ahead = []
        for c in front:
            for dc, dr in STEPS:
                n = (c[0] + dc, c[1] + dr)
                if not (0 <= n[0] < columns and 0 <= n[1] < lines):
                    continue
                if n in free:
                    return n
                if n not in seen:
                    seen.add(n)
                    ahead.append(n)
        front = ahead
    return None


_REACHED = {}


def reachable_on(grid, blocked, start):
    """The cells reachable from start on a grid of map_grid (kept there, so its id stays its
    own) with some cells blocked besides; the same walk on the same grid is made once."""
    key = (id(grid), frozenset(blocked), start)
    if key not in _REACHED:
        _REACHED[key] = reachable(grid - blocked, start)
    return _REACHED[key]


def reachable(free, start):
    seen = {start} if start in free else set()
    todo = deque(seen)
    while todo:
        c, r = todo.popleft()
        for dc in (-1, 0, 1):
            for dr in (-1, 0, 1):
                n = (c + dc, r + dr)
                if n in free and n not in seen:
                    seen.add(n)
                    todo.append(n)
    return seen


# The level interface's skin root, and the box an item's price (three digits at most in the
# shops' price lists) takes, centred on its point.
STATUS_LINE = "root/game/interface"
PRICE_BOX = (32, 16)


def shape_likeness(first, second):
    """The share of two pictures' opaque shapes (alpha of half or more) in common, the first
    scaled to the second's size: their common pixels over the pixels of either."""
    wa, ha, pa = rgba_pixels(first)
    wb, hb, pb = rgba_pixels(second)
    common = either = 0
    for y in range(hb):
        row = (y * ha // hb) * wa
        for x in range(wb):
            a = pa[(row + x * wa // wb) * 4 + 3] >= 128
            b = pb[(y * wb + x) * 4 + 3] >= 128
            common += a and b
            either += a or b
    return common / either if either else 0.0


def rect_overlap(a, b):
    """Two rectangles (left, top, width, height) share pixels."""
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def point(text):
    parts = re.split(r"[;,]\s*", text.strip())
    return int(parts[0]), int(parts[1])


class World:
    def __init__(self, data_root, config_path):
        self.root = data_root
        self.config_path = config_path
        self.problems = []
        self.listings = {}
        self.found = {}
        self.masks_checked = set()

    def report(self, text):
        self.problems.append(text)

    def file(self, relative):
        """The file under the data folder, found without regard to case. The folders are listed
        once for the check, so each path is looked up once too."""
        if relative not in self.found:
            self.found[relative] = self._file(relative)
        return self.found[relative]

    def _file(self, relative):
        at = self.root
        for part in relative.replace("\\", "/").split("/"):
            if at not in self.listings:
                self.listings[at] = ({n.lower(): n for n in os.listdir(at)}
                                     if os.path.isdir(at) else {})
            names = self.listings[at]
            if part.lower() not in names:
                return None
            at = os.path.join(at, names[part.lower()])
        return at

    def folder(self, relative):
        """A folder under the data folder, found without regard to case; a missing one stops the
        world check (the content checker reports it)."""
        found = self.file(relative)
        if not found or not os.path.isdir(found):
            raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), relative)
        return found

    def picture(self, relative):
        """The picture file a path without an extension names, as the image loader finds it."""
        if os.path.splitext(relative)[1]:
            return self.file(relative)
        for extension in (".tga", ".jpg", ".gif", ".png"):
            found = self.file(relative + extension)
            if found:
                return found
        return None

    # ---- the configuration ----------------------------------------------------------------

    def check_configuration(self):
        if not os.path.isfile(self.config_path):
            self.report("%s: missing" % self.config_path)
            return {}
        config = {k: v for k, v in flat(self.config_path).items()}
        name = os.path.basename(self.config_path)
        for key in REQUIRED_KEYS:
            if key not in config:
                self.report("%s: %s is missing (the game reads it without a default)" % (name, key))
            elif not re.fullmatch(r"-?\d+(\.\d+)?", config[key]):
                self.report("%s: %s is %r, not a number" % (name, key, config[key]))
        if config.get("game/@check_updates") != "false":
            self.report("%s: game/@check_updates must be false in the sample" % name)
        for key in ("game/@obstacle_cell_size", "game/@max_slots_number", "game/@levels_in_levelset"):
            if re.fullmatch(r"\d+", config.get(key, "")) and int(config[key]) < 1:
                self.report("%s: %s must be at least 1" % (name, key))
        return config

    def check_level_ids(self, config):
        """Every level id the campaign forms (levels_in_levelset x level set + level, one level
        set per expedition) has its file, and no level file lies outside them."""
        per_set = int(config.get("game/@levels_in_levelset", "0") or 0)
        folder = self.folder("expeditions-xml")
        sets = len([n for n in os.listdir(folder) if n.lower().startswith("expedition-descriptor")])
        wanted = {"level_%03d" % n for n in range(1, per_set * sets + 1)}
        levels = self.folder("levels-xml")
        found = {os.path.splitext(n)[0].lower() for n in os.listdir(levels)
                 if n.lower().startswith("level_")}
        for level in sorted(wanted - found):
            self.report("levels-xml: %s.xml missing (%d levels per level set, %d level sets)"
                        % (level, per_set, sets))
        for level in sorted(found - wanted):
            self.report("levels-xml: %s.xml is never played (%d levels per level set, %d level sets)"
                        % (level, per_set, sets))

    # ---- characters -----------------------------------------------------------------------

    def check_characters(self, config):
        skin = skin_elements(os.path.join(self.root, "common_skin.xml"))
        pattern = skin.get("root/game/subject", {}).get("path")
        if not pattern:
            self.report("common_skin.xml: root/game/subject has no path pattern")
            return
        assistants = int(config.get("game/@max_n_assistants", "0") or 0)
        subjects = [("seller", "root/game/seller", STAFF_ANIMATIONS)]
        subjects += [("assistant-%d" % n, "root/game/assistant/assistant-%d" % n, STAFF_ANIMATIONS)
                     for n in range(assistants)]
        subjects += [(kind, "root/game/customer/" + kind, CUSTOMER_ANIMATIONS)
                     for kind in self.customer_kinds()]
        for kind, base, animations in subjects:
            for animation in animations:
                where = base + "/" + animation
                element = skin.get(where)
                if element is None:
                    self.report("common_skin.xml: %s is missing" % where)
                    continue
                rows = element.get("n_rows", "")
                if not re.fullmatch(r"[1-9]\d*", rows):
                    self.report("common_skin.xml: %s/@n_rows %r is not a frame count" % (where, rows))
                    continue
                if "offset" in element and not re.fullmatch(r"-?\d+;-?\d+", element["offset"]):
                    self.report("common_skin.xml: %s/@offset %r is not x;y" % (where, element["offset"]))
                if element.get("loop", "false") not in ("true", "false", "1", "0"):
                    self.report("common_skin.xml: %s/@loop %r is not a boolean" % (where, element["loop"]))
                elif element.get("loop", "false") not in ("true", "1"):
                    # A character's animation plays on while it is current and goes on from where
                    # it stopped when it comes back; one that ends hides the character.
                    self.report("common_skin.xml: %s does not loop: the character vanishes once it "
                                "has played" % where)
                rel = pattern.replace("%subject-kind%", kind).replace("%action-direction%", animation)
                found = self.picture(rel)
                if not found:
                    self.report("common_skin.xml: %s: no picture %s" % (where, rel))
                    continue
                width, height, _, _ = png_header(found)
                if height % int(rows):
                    self.report("%s: %d pixels high, not %s frames of one height"
                                % (os.path.relpath(found, self.root), height, rows))
        for mood in MOODS:
            if "path" not in skin.get("root/game/customer-mood-smile/" + mood, {}):
                self.report("common_skin.xml: root/game/customer-mood-smile/%s has no picture" % mood)
            effect = skin.get("root/game/customer-mood-smile/effects/" + mood, {})
            if "path" not in effect or "n_rows" not in effect or "play-time" not in effect:
                self.report("common_skin.xml: root/game/customer-mood-smile/effects/%s needs path, "
                            "n_rows and play-time" % mood)

    def customer_kinds(self):
        """The customer kinds some shop admits, in the game's order."""
        admitted = set()
        folder = self.folder("shops-xml")
        for name in sorted(os.listdir(folder)):
            if name.lower().startswith("shop-descriptor"):
                text = flat(os.path.join(folder, name)).get("shop/settings/@available_customers", "")
                admitted.update(k.strip() for k in text.split(",") if k.strip())
        return [k for k in CUSTOMER_KINDS if k in admitted]

    # ---- the trade hall -------------------------------------------------------------------

    def check_halls(self, config):
        cell = int(config.get("game/@obstacle_cell_size", "0") or 0)
        slots = int(config.get("game/@max_slots_number", "0") or 0)
        assistants = int(config.get("game/@max_n_assistants", "0") or 0)
        if cell < 1:
            return
        start = (int(config.get("game/@customers_start_x", "0")),
                 int(config.get("game/@customers_start_y", "0")))
        common = skin_elements(os.path.join(self.root, "common_skin.xml"))
        language = skin_elements(os.path.join(self.root, "skin_en.xml"))
        patterns = {
            "assistant": common.get("root/game/assistant-obstacles-map", {}).get("path"),
            "customer": common.get("root/game/customer-obstacles-map", {}).get("path"),
            "seller": language.get("root/game/seller-obstacles-map", {}).get("path"),
        }
        for who, pattern in sorted(patterns.items()):
            if not pattern:
                self.report("skins: root/game/%s-obstacles-map has no path" % who)
        properties = flat(os.path.join(self.root, "properties.xml"))
        waiting = [("waiting place %d" % i, (start[0], start[1] + CUSTOMER_PLACE_STEP * i))
                   for i in range(CUSTOMER_PLACES)]
        self.check_waiting_places(waiting)
        for shop_id in self.shop_ids():
            hall = "game/trade-hall/%s/@" % shop_id

            def place(name):
                key = hall + name
                if key not in properties:
                    self.report("properties.xml: %s%s is missing" % (hall, name))
                    return None
                try:
                    return point(properties[key])
                except (ValueError, IndexError):
                    self.report("properties.xml: %s%s %r is not x;y" % (hall, name, properties[key]))
                    return None

            bin_ = place("recycle-bin-position")
            parking = place("seller-parking-position")
            lefts = [place("left-slot-position-%d" % i) for i in range(slots)]
            rights = [place("right-slot-position-%d" % i) for i in range(slots)]
            homes = [place("assistant-parking-position-%d" % i) for i in range(assistants)]
            for i in range(slots):
                for what in ("balloon-position-%d" % i, "payment-position-%d" % i):
                    if "game/slots/%s/@%s" % (shop_id, what) not in properties:
                        self.report("properties.xml: game/slots/%s/@%s is missing" % (shop_id, what))
            # Who walks from where to which places. A customer comes in from the left of the
            # scene to the first free place where customers wait, below the start by the game's
            # fixed step, and waits there for the counter.
            counter = [("left-slot-position-%d" % i, p) for i, p in enumerate(lefts)]
            walks = {
                "customer": ((OFF_SCENE_X, start[1]), waiting + counter),
                "seller": (parking, [("right-slot-position-%d" % i, p) for i, p in enumerate(rights)] +
                           self.seller_devices(common, shop_id)),
                "assistant": (homes[0] if homes else None,
                              [("right-slot-position-%d" % i, p) for i, p in enumerate(rights)] +
                              [("assistant-parking-position-%d" % i, p) for i, p in enumerate(homes)] +
                              [("recycle-bin-position", bin_)]),
            }
            for who, pattern in sorted(patterns.items()):
                if not pattern:
                    continue
                rel = pattern.replace("%shop_id%", shop_id)
                found = self.picture(rel)
                if not found:
                    self.report("%s: obstacle map of the %ss missing for %s" % (rel, who, shop_id))
                    continue
                try:
                    free, columns, lines = map_grid(found, cell)
                except ValueError as error:
                    self.report(self.relative(error))
                    continue
                origin, targets = walks[who]
                if origin is None:
                    continue
                offset = map_offset(*png_header(found)[:2])
                stamped = self.stamped_cells(language, shop_id, cell) if who == "assistant" else set()
                # (the map's own set of free cells is kept as it is: searches on it are made once)
                grid = free
                if stamped:
                    free = free - stamped
                start_cell = cell_of(origin, cell, columns, lines, offset)
                if start_cell not in free:
                    self.report("%s: the %ss start on a blocked cell %s" % (rel, who, start_cell))
                    continue
                reach = reachable_on(grid, stamped, start_cell)
                reached = True
                for name, target in targets:
                    if target is None:
                        continue
                    c = cell_of(target, cell, columns, lines, offset)
                    # the searches clamp a point off the map onto its edge, where nobody sees it
                    if not (0 <= target[0] < SCENE[0] and 0 <= target[1] < SCENE[1]):
                        self.report("%s: %s %d;%d of %s lies outside the hall"
                                    % (rel, name, target[0], target[1], shop_id))
                    elif c not in free:
                        self.report("%s: %s %d;%d of %s lies on a blocked cell"
                                    % (rel, name, target[0], target[1], shop_id))
                    elif c not in reach:
                        self.report("%s: %s %d;%d of %s cannot be reached"
                                    % (rel, name, target[0], target[1], shop_id))
                    else:
                        continue
                    reached = False
                if who == "customer" and reached:
                    self.check_customer_walks(rel, shop_id, (free, columns, lines, cell, offset),
                                              waiting, counter)

    def check_customer_walks(self, rel, shop_id, grid, waiting, counter):
        """Where the customers of a shop stand and walk, found by the game's own searches: each
        one comes in from the street to its waiting place, goes from there to every place at the
        counter and leaves from wherever it stood. A customer stands on the floor, not on a
        piece of furniture; it comes into the hall and leaves it by the door and is out of sight
        when it is gone; and no walk passes over a customer standing at another place."""
        door = self.entrance_door()
        frame = self.customer_frame()
        furniture = self.furniture(shop_id)
        stands = {}
        for name, target in waiting + counter:
            end = walk_to(grid, None, target)
            stands[name] = end[-1] if end else target
            x, y = stands[name]
            for sprite_id, (left, top, right, bottom) in furniture:
                if left <= x < right and top <= y < bottom:
                    self.report("%s: %s %d;%d of %s stands on %s (x %d to %d, y %d to %d)"
                                % (rel, name, x, y, shop_id, sprite_id, left, right, top, bottom))
        key = (id(grid[0]),) + grid[1:] + (tuple(waiting), tuple(counter), door, frame)
        if key not in _WALK_FAULTS:
            _WALK_FAULTS[key] = walk_faults(grid, waiting, counter, stands, door, frame)
        for kind, what, values in _WALK_FAULTS[key]:
            if kind == "no way":
                self.report("%s: %s of %s finds no way" % (rel, what, shop_id))
            elif kind == "in sight":
                self.report("%s: %s of %s ends in sight at %d;%d: the customer vanishes in the hall"
                            % ((rel, what, shop_id) + values))
            elif kind == "wall":
                self.report("%s: %s of %s %s through the wall at %d;%d, not by the door (%s)"
                            % ((rel, what, shop_id) + values + (ENTRANCE_DOOR,)))
            else:
                self.report("%s: %s of %s passes over the customer at %s, at %d;%d"
                            % ((rel, what, shop_id) + values))

    def furniture(self, shop_id):
        """[(sprite id, (left, top, right, bottom))]: what stands in the hall under the customers
        (common and the shop's sprites), not what lies flat on the floor nor the door."""
        out = []
        for name in ("levels-xml/common-graphics.xml", "shops-xml/%s-graphics.xml" % shop_id):
            found = self.file(name)
            values = flat(found) if found else {}
            for key, sprite_id in sorted(values.items()):
                if not key.endswith("/@id") or sprite_id in FLOOR_SPRITES or sprite_id == ENTRANCE_DOOR:
                    continue
                at = key[:-len("@id")]
                picture = self.picture("gui/sprites/" + sprite_id)
                try:
                    x, y = point(values.get(at + "@position", ""))
                    layer = int(values.get(at + "@level", "0"))
                    columns, rows = int(values.get(at + "@n_cols", "0")), int(values.get(at + "@n_rows", "0"))
                except (ValueError, IndexError):
                    continue
                if not picture or layer >= CUSTOMER_LAYER:
                    continue
                width, height, _, _ = png_header(picture)
                if columns > 0 and rows > 0:
                    # an animation is drawn one frame at a time, centred on its position
                    width, height = width // columns, height // rows
                    x, y = x - width // 2, y - height // 2
                out.append((sprite_id, (x, y, x + width, y + height)))
        return out

    def customer_frame(self):
        """(left, top, width, height) of a standing customer's frame about its point: the largest
        of the customer kinds' standing strips at their offsets; None when none is found."""
        skin = skin_elements(os.path.join(self.root, "common_skin.xml"))
        pattern = skin.get("root/game/subject", {}).get("path")
        frames = []
        for kind in self.customer_kinds() if pattern else []:
            element = skin.get("root/game/customer/%s/stand-right" % kind, {})
            rows = element.get("n_rows", "")
            found = self.picture(pattern.replace("%subject-kind%", kind)
                                 .replace("%action-direction%", "stand-right"))
            if not found or not re.fullmatch(r"[1-9]\d*", rows):
                continue
            width, height, _, _ = png_header(found)
            try:
                dx, dy = point(element.get("offset", "0;0"))
            except (ValueError, IndexError):
                continue
            frames.append((dx, dy, dx + width, dy + height // int(rows)))
        if not frames:
            return None
        left, top = min(f[0] for f in frames), min(f[1] for f in frames)
        return left, top, max(f[2] for f in frames) - left, max(f[3] for f in frames) - top

    def check_waiting_places(self, places):
        """A customer waiting for the counter stands inside the shop: the frame it is drawn in,
        as wide as the widest customer's and centred on its place, clear of the doorway (the
        entrance door's picture), where it would stand half outside."""
        door = self.entrance_door()
        width = self.customer_width()
        if not door or not width:
            return
        left, top, right, bottom = door
        for name, (x, y) in places:
            if x - width // 2 < right and x + (width + 1) // 2 > left and top <= y <= bottom:
                self.report("%s: %s %d;%d stands in the doorway (%s, x %d to %d): a customer "
                            "waiting there is half outside the shop"
                            % (os.path.basename(self.config_path), name, x, y, ENTRANCE_DOOR,
                               left, right))

    def entrance_door(self):
        """(left, top, right, bottom) of the entrance door's picture in the hall; None without one."""
        values = flat(os.path.join(self.folder("levels-xml"), "common-graphics.xml"))
        for key, sprite_id in sorted(values.items()):
            if not key.endswith("/@id") or sprite_id != ENTRANCE_DOOR:
                continue
            found = self.picture("gui/sprites/" + sprite_id)
            try:
                x, y = point(values.get(key[:-len("@id")] + "@position", ""))
            except (ValueError, IndexError):
                return None
            if not found:
                return None
            width, height, _, _ = png_header(found)
            return x, y, x + width, y + height
        return None

    def customer_width(self):
        """The widest frame of a customer standing still (its stand-right strip); 0 when none
        is found."""
        skin = skin_elements(os.path.join(self.root, "common_skin.xml"))
        pattern = skin.get("root/game/subject", {}).get("path")
        widest = 0
        for kind in self.customer_kinds() if pattern else []:
            found = self.picture(pattern.replace("%subject-kind%", kind)
                                 .replace("%action-direction%", "stand-right"))
            if found:
                widest = max(widest, png_header(found)[0])
        return widest

    def seller_devices(self, common, shop_id):
        """[(name, point)]: the devices the shop sells that the seller walks to when the player
        clicks them; the level's device button, and the seller's goal, is the centre the common
        skin gives the kind's picture in that shop."""
        settings = self.file("shops-xml/bonuses-settings-%s.xml" % shop_id)
        kinds = flat(settings) if settings else {}
        out = []
        for kind in SELLER_DEVICES:
            if not any(key.startswith(kind + "/upgrade-") for key in kinds):
                continue
            at = "root/bonuses/bonus-images/%s/%s" % (kind, shop_id)
            position = common.get(at, {}).get("position")
            if position is None:
                self.report("common_skin.xml: %s has no position for the seller to walk to" % at)
                continue
            out.append((kind, point(position)))
        return out

    def stamped_cells(self, language, shop_id, cell):
        """The cells the largest bought shelves block in the assistants' map: the upgrade's
        picture, centred on the shop's point, is stamped black."""
        at = "root/bonuses/bonus-images/shop_items_quantity-ingame"
        pattern = language.get(at, {}).get("path")
        centre = language.get(at + "/" + shop_id, {}).get("position")
        if not pattern or not centre:
            return set()
        cx, cy = point(centre)
        blocked = set()
        upgrade = 0
        while True:
            found = self.picture(pattern.replace("%upgrade-number%", str(upgrade)).replace(
                "%shop-id%", shop_id))
            if not found:
                break
            width, height, _, _ = png_header(found)
            left, top = cx - width // 2, cy - height // 2
            for r in range(max(0, top) // cell, (top + height - 1) // cell + 1):
                for c in range(max(0, left) // cell, (left + width - 1) // cell + 1):
                    blocked.add((c, r))
            upgrade += 1
        return blocked

    def check_status_line(self, config):
        """The level's status line (the pointed item's description and price) lies over nothing
        that stands still in any shop's hall: an assistant at a parking place, the recycle bin, a
        bought upgrade the level draws at its widest."""
        language = skin_elements(os.path.join(self.root, "skin_en.xml"))
        common = skin_elements(os.path.join(self.root, "common_skin.xml"))
        properties = flat(os.path.join(self.root, "properties.xml"))
        lines = []
        info = language.get(STATUS_LINE + "/active-item-info", {})
        if "position" in info and "dimensions" in info:
            lines.append(("active-item-info", point(info["position"]) + point(info["dimensions"])))
        price = language.get(STATUS_LINE + "/active-item-price", {})
        if "position" in price:
            x, y = point(price["position"])
            lines.append(("active-item-price", (x - PRICE_BOX[0] // 2, y) + PRICE_BOX))
        standing = []
        bin_ = language.get("root/game/desktop/recycle-bin", {})
        if "position" in bin_ and "dimensions" in bin_:
            standing.append(("the recycle bin", point(bin_["position"]) + point(bin_["dimensions"])))
        figure = self.standing_figure(common)
        for at, placed in sorted(common.items()):
            if not at.startswith("root/bonuses/bonus-images/") or not at.endswith("-ingame"):
                continue
            for shop_id, pattern in ((s, placed.get("path")) for s in self.shop_ids()):
                centre = common.get(at + "/" + shop_id, {}).get("position")
                size = self.widest(pattern, shop_id) if pattern and centre else None
                if size:
                    cx, cy = point(centre)
                    standing.append(("%s of %s" % (at.rsplit("/", 1)[1], shop_id),
                                     (cx - size[0] // 2, cy - size[1] // 2) + size))
        for key, value in sorted(properties.items()):
            parking = re.fullmatch(r"game/trade-hall/([^/]+)/@(assistant-parking-position-\d+)", key)
            if figure and parking:
                x, y = point(value)
                standing.append(("the assistant at %s of %s" % (parking.group(2), parking.group(1)),
                                 (x + figure[0], y + figure[1], figure[2], figure[3])))
        for name, line in lines:
            for what, box in standing:
                if rect_overlap(line, box):
                    self.report("skin_en.xml: %s/%s %s lies over %s %s"
                                % (STATUS_LINE, name, line, what, box))

    def shop_ids(self):
        """The ids of the shops with a descriptor."""
        return sorted("shop-" + os.path.splitext(n)[0][len("shop-descriptor-"):]
                      for n in os.listdir(self.folder("shops-xml"))
                      if n.lower().startswith("shop-descriptor-"))

    def standing_figure(self, common):
        """(left, top, width, height) of an assistant standing on its point: the first
        assistant's standing frame at its offset; None without one."""
        pattern = common.get("root/game/subject", {}).get("path")
        element = common.get("root/game/assistant/assistant-0/stand-down", {})
        rows = element.get("n_rows", "")
        if not pattern or not re.fullmatch(r"[1-9]\d*", rows):
            return None
        found = self.picture(pattern.replace("%subject-kind%", "assistant-0").replace(
            "%action-direction%", "stand-down"))
        if not found:
            return None
        width, height, _, _ = png_header(found)
        dx, dy = point(element.get("offset", "0;0"))
        return dx, dy, width, height // int(rows)

    def widest(self, pattern, shop_id):
        """(width, height) spanning every upgrade's picture of a path pattern in a shop."""
        size, upgrade = None, 0
        while True:
            found = self.picture(pattern.replace("%upgrade-number%", str(upgrade)).replace(
                "%shop-id%", shop_id))
            if not found:
                return size
            width, height, _, _ = png_header(found)
            size = (max(width, size[0]), max(height, size[1])) if size else (width, height)
            upgrade += 1

    # ---- pictures the game forms paths for --------------------------------------------------

    def check_pictures(self):
        items = self.folder("items-xml")
        for name in sorted(os.listdir(items)):
            item_id = flat(os.path.join(items, name)).get("item/@id")
            if not item_id:
                continue
            self.check_masked("gui/items/" + item_id, "the item " + item_id)
        graphics = [os.path.join(self.folder("levels-xml"), "common-graphics.xml")]
        shops = self.folder("shops-xml")
        graphics += [os.path.join(shops, n) for n in sorted(os.listdir(shops)) if n.endswith("-graphics.xml")]
        for path in graphics:
            values = flat(path)
            for key, sprite_id in sorted(values.items()):
                if not key.endswith("/@id"):
                    continue
                found = self.picture("gui/sprites/" + sprite_id)
                rel = os.path.relpath(path, self.root)
                if not found:
                    self.report("%s: sprite %s has no picture gui/sprites/%s" % (rel, sprite_id, sprite_id))
                    continue
                base = key[:-len("@id")]
                counts = [values.get(base + "@n_cols", ""), values.get(base + "@n_rows", "")]
                # Counts that are no positive numbers are the graphics reader's finding.
                if all(re.fullmatch(r"[1-9][0-9]*", count) for count in counts):
                    cols, rows = int(counts[0]), int(counts[1])
                    width, height, _, _ = png_header(found)
                    if width % cols or height % rows:
                        self.report("%s: sprite %s is %dx%d, not %dx%d frames of one size"
                                    % (rel, sprite_id, width, height, cols, rows))
        self.check_expedition_pictures()
        self.check_mask_folders()
        self.check_devices()
        self.check_bonus_pictures()
        self.check_hall_upgrades()

    # ---- the tutorial ---------------------------------------------------------------------

    def check_tutorial(self):
        """Every hint of the language is filed under an action the game posts (a misspelt one
        never shows) and has what its balloon reads: where it points, the size of its text,
        the text's place, colour and font; the tutorial's screen has a size (without one it
        keeps a control's small default and its balloons are cut off). The values are read as
        the game takes them, the language's property file before its skin."""
        texts = flat(os.path.join(self.root, "en.xml"))
        language = SkinValues(self.root, "skin_en.xml", "properties_en.xml")
        fonts = {font.get("id") for font in
                 ET.parse(os.path.join(self.root, "resources.xml")).getroot().iter("Font")}
        prefix, suffix = "tutorial/actions/", "/@label"
        hints = sorted(key[len(prefix):-len(suffix)] for key in texts
                       if key.startswith(prefix) and key.endswith(suffix))
        if hints and not language.has("root/tutorial", "dimensions"):
            self.report("skin_en.xml: root/tutorial has no dimensions (the tutorial's balloons "
                        "are cut off)")
        for name in hints:
            if name not in TUTORIAL_ACTIONS:
                self.report("en.xml: tutorial/actions/%s: no tutorial action of that name, the "
                            "hint never shows" % name)
            at = "root/tutorial/actions/" + name
            for path, key in (("/balloon", "position"), ("/balloon/content", "dimensions"),
                              ("/description", "position"), ("/description", "color")):
                if not language.has(at + path, key):
                    self.report("skin_en.xml: %s%s has no %s" % (at, path, key))
            font, _ = language.value(at + "/description/font", "id")
            if font is None:
                self.report("skin_en.xml: %s/description/font has no id" % at)
            elif font not in fonts:
                self.report("resources.xml: no Font %s (the hint %s)" % (font, name))
            if name in LEVEL_TUTORIAL_ACTIONS:
                self.check_level_hint(at, language)

    def check_level_hint(self, at, language):
        """A hint of the working day, which waits under it, ends only by a click on what it talks
        about (its input area: a part of the screen, or the goods the order asks for), which then
        works as without the hint; a click meant for the day that ended the hint would take it
        away unread. Its own close button (and Enter and Escape) ends it too, so that a player
        who cannot find the place is not left with the day stopped. Each report names the file
        the game takes the value from."""
        box = at + "/input-box"
        dimensions, where = language.value(box, "dimensions")
        try:
            width, height = point(dimensions or "0;0")
        except (ValueError, IndexError):
            width = height = 0
        item_from_shop, _ = language.value(box, "item_from_shop")
        if (item_from_shop or "false").lower() != "true" and width * height * 2 >= SCENE[0] * SCENE[1]:
            self.report("%s: %s/input-box (%d x %d) takes a click anywhere: a click meant for the "
                        "working day, which waits under the hint, ends it unread"
                        % (where, at, width, height))
        close, where = language.value(at + "/close-button", "position")
        try:
            close = point(close or "0;0")
        except (ValueError, IndexError):
            close = (0, 0)
        if close == (0, 0):
            self.report("%s: %s has no close-button: a player who cannot find what the hint asks "
                        "to click is left with the working day stopped" % (where, at))

    def check_bonus_pictures(self):
        """The bonuses screen's pictures of every upgrade each shop sells: the kind's path with
        only the upgrade number and the shop filled in (the screen fills in nothing else), and
        the picture's place in the shop."""
        skin = skin_elements(os.path.join(self.root, "common_skin.xml"))
        # the kinds the screen shows: all but the two rewards earned in play
        shown = BONUS_KINDS[2:]
        for shop_id, kind, upgrade, settings in self.upgrades_on_sale():
            if kind not in shown:
                continue
            at = "root/bonuses/bonus-images/" + kind
            pattern = skin.get(at, {}).get("path")
            if not pattern:
                self.report("common_skin.xml: %s has no path" % at)
                continue
            self.check_upgrade_picture(skin, at, pattern, shop_id, upgrade)

    def upgrades_on_sale(self):
        """(shop id, kind, upgrade number, the shop's bonus settings) of every upgrade with a
        price in the shops' bonus settings."""
        folder = self.folder("shops-xml")
        for name in sorted(os.listdir(folder)):
            if not name.lower().startswith("bonuses-settings-"):
                continue
            shop_id = os.path.splitext(name)[0][len("bonuses-settings-"):]
            settings = flat(os.path.join(folder, name))
            for key in sorted(settings):
                parts = key.split("/")
                if len(parts) == 3 and parts[1].startswith("upgrade-") and parts[2] == "@price":
                    yield shop_id, parts[0], parts[1][len("upgrade-"):], settings

    def check_devices(self):
        """Every upgrade the level draws in the hall (an "-ingame" entry of the common skin, a
        kind visible in the game) has its picture in every shop that sells it."""
        skin = skin_elements(os.path.join(self.root, "common_skin.xml"))
        for shop_id, kind, upgrade, settings in self.upgrades_on_sale():
            if settings.get("%s/upgrade-%s/@visible_in_game" % (kind, upgrade)) == "false":
                continue
            at = "root/bonuses/bonus-images/%s-ingame" % kind
            pattern = skin.get(at, {}).get("path")
            if pattern:
                self.check_upgrade_picture(skin, at, pattern, shop_id, upgrade)

    def check_hall_upgrades(self):
        """Each bought upgrade is drawn in the hall as the thing it is: a thing of the hall visible
        in the game with a picture of its own for the hall (without one the level draws the
        upgrades screen's token); the wallpaper over the whole back wall; a device the seller
        walks to, whose picture is the level's button for it, not the upgrades screen's token."""
        skin = skin_elements(os.path.join(self.root, "common_skin.xml"))
        language = skin_elements(os.path.join(self.root, "skin_en.xml"))
        for shop_id, kind, upgrade, settings in self.upgrades_on_sale():
            rel = "shops-xml/bonuses-settings-%s.xml" % shop_id
            at = "root/bonuses/bonus-images/%s" % kind
            if kind in HALL_THINGS:
                if settings.get("%s/upgrade-%s/@visible_in_game" % (kind, upgrade)) == "false":
                    self.report("%s: %s/upgrade-%s is not drawn in the hall (visible_in_game false): a "
                                "player who bought it does not find it there" % (rel, kind, upgrade))
                elif not skin.get(at + "-ingame", {}).get("path"):
                    self.report("common_skin.xml: %s-ingame has no picture: the hall shows the upgrades "
                                "screen's picture of %s" % (at, kind))
                elif kind in WALL_COVERINGS:
                    self.check_wall_covering(skin, language, at + "-ingame", shop_id, upgrade)
            if kind in SELLER_DEVICES:
                self.check_not_a_token(skin, at, kind, shop_id, upgrade)

    def check_wall_covering(self, skin, language, at, shop_id, upgrade):
        """The picture, centred on its place, reaches from the hall's top across its whole width."""
        found = self.picture(skin[at]["path"].replace("%upgrade-number%", upgrade).replace("%shop-id%", shop_id))
        hall = self.picture(language.get("root/game/shop-backgrounds/" + shop_id, {}).get("path", ""))
        centre = skin.get(at + "/" + shop_id, {}).get("position")
        if not found or not hall or not centre:
            return  # the pictures' and places' own findings
        width, height, _, _ = png_header(found)
        cx, cy = point(centre)
        left, top = cx - width // 2, cy - height // 2
        hall_width = png_header(hall)[0]
        if left > 0 or top > 0 or left + width < hall_width:
            self.report("common_skin.xml: %s: %s (%dx%d at %d;%d, %s) covers %d;%d to %d;%d, not the back "
                        "wall from the hall's top across its width (%d)"
                        % (at, os.path.relpath(found, self.root), width, height, cx, cy, shop_id, left, top,
                           left + width, top + height, hall_width))

    def check_not_a_token(self, skin, at, kind, shop_id, upgrade):
        """The device's picture (the level's button for it) is the device, not the token the
        upgrades screen's button for the kind shows."""
        def filled(pattern, state=""):
            return pattern.replace("%upgrade-number%", upgrade).replace("%shop-id%", shop_id).replace(
                "%bonus-kind%", kind).replace("%state%", state)
        device = self.picture(filled(skin.get(at, {}).get("path", ""))) if skin.get(at, {}).get("path") else None
        button_at = skin.get("root/bonuses/bonus-button/" + kind, {}).get("path")
        button = self.picture(filled(button_at, "normal")) if button_at else None
        if not device or not button:
            return  # the pictures' own findings
        likeness = shape_likeness(device, button)
        if likeness >= TOKEN_LIKENESS:
            self.report("common_skin.xml: %s: %s, the level's button for the %s in %s, is the upgrades "
                        "screen's token (%d%% of its shape that of %s), not the device"
                        % (at, os.path.relpath(device, self.root), kind, shop_id, int(likeness * 100),
                           os.path.relpath(button, self.root)))

    def check_upgrade_picture(self, skin, at, pattern, shop_id, upgrade):
        """The picture of one upgrade in one shop, and its place there."""
        rel = pattern.replace("%upgrade-number%", upgrade).replace("%shop-id%", shop_id)
        if not self.picture(rel):
            self.report("common_skin.xml: %s: no picture %s (%s, upgrade %s)"
                        % (at, rel, shop_id, upgrade))
        if "position" not in skin.get(at + "/" + shop_id, {}):
            self.report("common_skin.xml: %s/%s has no position" % (at, shop_id))

    def check_masked(self, rel, what):
        """A picture the game picks by its mask (the item visuals' folders): the picture, its
        mask beside it, and the mask true to the picture."""
        picture = self.picture(rel)
        if not picture:
            self.report("%s: %s has no picture" % (rel, what))
            return
        mask = self.picture(rel + "-mask")
        if not mask:
            self.report("%s-mask: %s has no picking mask" % (rel, what))
            return
        if (picture, mask) in self.masks_checked:
            return
        self.masks_checked.add((picture, mask))
        problem = mask_fault(picture, mask)
        if problem:
            self.report("%s: %s" % (os.path.relpath(mask, self.root), problem))

    # The folders of pictures the item visuals load, each with "-mask" pictures beside.
    MASKED_FOLDERS = ("gui/items", "gui/expedition-items", "gui/expedition-toolbar-items",
                      "gui/expedition-active-items")

    def check_mask_folders(self):
        """Every picture of the item visuals' folders has its mask and every mask its picture
        (an expedition's folder is one level down; the active items' icons are not picked)."""
        for top in self.MASKED_FOLDERS:
            base = self.file(top)
            if not base:
                continue
            folders = [base] if top != "gui/expedition-items" else [
                os.path.join(base, n) for n in sorted(os.listdir(base))
                if os.path.isdir(os.path.join(base, n))]
            for folder in folders:
                names = {os.path.splitext(n)[0].lower(): n for n in os.listdir(folder)
                         if os.path.isfile(os.path.join(folder, n))}
                for stem, name in sorted(names.items()):
                    rel = os.path.relpath(os.path.join(folder, name), self.root)
                    if stem.endswith("-mask"):
                        if stem[:-len("-mask")] not in names:
                            self.report("%s: a mask without its picture" % rel)
                    else:
                        self.check_masked(os.path.splitext(rel)[0], "the picture")

    def check_expedition_pictures(self):
        folder = self.folder("expeditions-xml")
        texts = flat(os.path.join(self.root, "en.xml"))
        language = skin_elements(os.path.join(self.root, "skin_en.xml"))
        descriptors = sorted(n for n in os.listdir(folder) if n.lower().startswith("expedition-descriptor"))
        for index, name in enumerate(descriptors):
            values = flat(os.path.join(folder, name))
            exp_id = values.get("level/@id", "")
            background = language.get("root/expedition/game-control/background-image%d" % index, {})
            if "path" not in background:
                self.report("skin_en.xml: root/expedition/game-control/background-image%d has no "
                            "picture (%s)" % (index, exp_id))
            party = 0
            while self.file("expeditions-xml/items/%s-party_%d.xml" % (exp_id, party)):
                items = flat(self.file("expeditions-xml/items/%s-party_%d.xml" % (exp_id, party)))
                for key, file_name in sorted(items.items()):
                    if key.endswith("/@file_name"):
                        self.check_masked("gui/expedition-items/%s/%s" % (exp_id, file_name),
                                          "party %d of %s" % (party, exp_id))
                    if key.endswith("/@is_active") and items[key] == "true":
                        item = items[key[:-len("is_active")] + "file_name"]
                        self.check_masked("gui/expedition-toolbar-items/" + item, exp_id)
                requests = 0
                while ("level/parties/party-%d/requests/request-%d/@item_ids" % (party, requests)) in values:
                    # the order button's label is the element's own text
                    key = "expeditions/%s/party-%d/request-%d" % (exp_id, party, requests)
                    if key not in texts:
                        self.report("en.xml: %s has no text" % key)
                    requests += 1
                party += 1
            for key, result in sorted(values.items()):
                if key.endswith("/@result_item_id"):
                    self.check_masked("gui/expedition-toolbar-items/" + result, exp_id)
            active = self.file(values.get("level/@active_items_file", "")[len("data/"):])
            if active:
                for key, item_id in sorted(flat(active).items()):
                    if key.endswith("/@id"):
                        # the item in the list, in the toolbar, and its icon once bought
                        for sub in ("gui/expedition-active-items/", "gui/expedition-toolbar-items/"):
                            self.check_masked(sub + item_id, exp_id)
                        if not self.picture("gui/expedition-active-items/icons/" + item_id):
                            self.report("gui/expedition-active-items/icons/%s: missing (%s)"
                                        % (item_id, exp_id))
            self.check_sounds(name, values)
            self.check_found_items_effects(name, values, exp_id)

    def check_found_items_effects(self, name, values, exp_id):
        """An effect the click that finds an item starts (its "show_effect" action), standing on
        that item's place, ends by itself: the item leaves the scene once found (a request asks
        for it), and an effect looping on over its empty place tells the player nothing."""
        common = skin_elements(os.path.join(self.root, "common_skin.xml"))
        party = 0
        while self.file("expeditions-xml/items/%s-party_%d.xml" % (exp_id, party)):
            items = flat(self.file("expeditions-xml/items/%s-party_%d.xml" % (exp_id, party)))
            places = {}
            for key, file_name in items.items():
                if key.endswith("/@file_name"):
                    places[file_name] = items.get(key[:-len("file_name")] + "position", "0;0")
            at = "level/parties/party-%d/" % party
            asked = set()
            for key, listed in values.items():
                if key.startswith(at + "requests/") and key.endswith("/@item_ids"):
                    asked.update(re.split(r"[,\s]+", listed.strip()))
            for key, effect_id in sorted(values.items()):
                found = re.fullmatch(re.escape(at) + r"actions/([^/]+)/show_effect/@effect_id", key)
                if not found or found.group(1) not in asked or found.group(1) not in places:
                    continue
                item = found.group(1)
                effect = common.get("root/expedition/effects/" + effect_id, {})
                if effect.get("loop", "").strip().lower() not in ("true", "1", "yes"):
                    continue
                strip = self.picture(effect.get("path", "")) if effect.get("path") else None
                picture = self.picture("gui/expedition-items/%s/%s" % (exp_id, item))
                rows = effect.get("n_rows", "1")
                if not strip or not picture or not re.fullmatch(r"[1-9][0-9]*", rows):
                    continue  # the pictures' and the skin's own findings
                width, height, _, _ = png_header(strip)
                left, top = point(effect.get("position", "0;0"))
                centre = (left + width // 2, top + height // int(rows) // 2)
                x, y = point(places[item])
                w, h, _, _ = png_header(picture)
                if rect_overlap((centre[0], centre[1], 1, 1), (x, y, w, h)):
                    self.report("common_skin.xml: root/expedition/effects/%s loops on over the empty "
                                "place of %s: the click that finds it starts the effect (%s, party-%d)"
                                % (effect_id, item, name, party))
            party += 1

    def check_sounds(self, name, values):
        sounds = values.get("level/@sounds_file")
        if sounds:
            found = self.file(sounds)
            if not found:
                self.report("expeditions-xml/%s: sounds_file %s missing" % (name, sounds))
            else:
                # the sounds' files are given from the data folder
                for key, fname in sorted(flat(found).items()):
                    if key.endswith("/@fname") and not self.file(fname):
                        self.report("%s: sound %s missing" % (sounds, fname))
        music = values.get("level/@music_file")
        if music:
            found = self.file(music[len("data/"):]) if music.lower().startswith("data/") else None
            if not found:
                self.report("expeditions-xml/%s: music_file %s missing" % (name, music))
            else:
                with open(found) as f:
                    for line in f.read().splitlines():
                        if line and not (line.lower().startswith("data/") and self.file(line[5:])):
                            self.report("%s: music %s missing" % (music, line))

    def run(self):
        try:
            config = self.check_configuration()
            if config:
                self.check_level_ids(config)
                self.check_characters(config)
                self.check_halls(config)
                self.check_status_line(config)
            self.check_pictures()
            self.check_tutorial()
        except (OSError, ET.ParseError, ValueError, KeyError) as error:
            self.report("world: %s" % self.relative(error))
        return self.problems

    def relative(self, error):
        """An error's text with the files it names given under the data folder."""
        return str(error).replace(os.path.join(self.root, ""), "")


def check_world(data_root, config_path=None):
    if config_path is None:
        config_path = os.path.join(os.path.dirname(os.path.normpath(data_root)), "config",
                                   "Varnwick.cfg.xml")
    return World(data_root, config_path).run()
