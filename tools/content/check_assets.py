"""Checks of the engine's assets in a game-data folder: the resource description, the files it
names, the particle definitions and the size limits of the content."""

import glob
import os
import re
import struct
import xml.etree.ElementTree as ET

from game_names import CLICK_EFFECTS

MAX_FILE = 2 * 1024 * 1024        # no single file above 2 MB
MAX_CONTENT = 40 * 1024 * 1024    # the whole content folder under 40 MB
PARTICLE_SIZE = 128

ASSET_EXTENSIONS = {".xml", ".png", ".jpg", ".gif", ".wav", ".ogg", ".au", ".mod", ".psi",
                    ".ogv", ".ivf", ".a3d", ".dat", ".txt"}
IMAGE_EXTENSIONS = (".jpg", ".png", ".gif", ".j2k", ".jp2")
SOUND_EXTENSIONS = (".wav", ".ogg", ".mp3", ".au")
# Skin elements whose "path" names a sound, not a picture.
SOUND_ELEMENTS = "root/game/sounds/"


def resolve(data_root, path):
    """The file a resource path names; paths begin with "data/", as the game spells them."""
    rel = path.replace("\\", "/")
    if rel.lower().startswith("data/"):
        rel = rel[len("data/"):]
    return os.path.join(data_root, rel)


def existing(base, extensions):
    if os.path.splitext(base)[1]:
        return os.path.isfile(base)
    return any(os.path.isfile(base + e) for e in extensions)


def check_resources(data_root):
    problems = []
    path = os.path.join(data_root, "resources.xml")
    if not os.path.isfile(path):
        return ["resources.xml: missing"]
    try:
        manifest = ET.parse(path).getroot()
    except ET.ParseError as error:
        return ["resources.xml: not well-formed XML: %s" % error]
    if manifest.tag != "ResourceManifest":
        return ["resources.xml: the first element is %s, not ResourceManifest" % manifest.tag]
    groups = [g for g in manifest if g.tag == "Resources"]
    if not any(g.get("id", "").lower() == "common" for g in groups):
        problems.append("resources.xml: no Common group")
    ids = set()
    for group in manifest:
        if group.tag != "Resources" or not group.get("id"):
            problems.append("resources.xml: %s is not a Resources element with an id" % group.tag)
            continue
        for element in group:
            rid, rpath = element.get("id"), element.get("path")
            what = "resources.xml: %s %s" % (element.tag, rid)
            if element.tag not in ("Image", "Sound", "Font", "SetDefaults"):
                problems.append("%s: unknown element" % what)
                continue
            if element.tag == "SetDefaults":
                problems.append("%s: the checker does not follow SetDefaults" % what)
                continue
            if not rpath:
                problems.append("%s: no path" % what)
                continue
            if (element.tag, rid) in ids:
                problems.append("%s: defined twice" % what)
            ids.add((element.tag, rid))
            if rpath.startswith("!"):
                if rpath.startswith("!sys:") and not re.fullmatch(r"0*[1-9][0-9]*", element.get("size", "")):
                    problems.append("%s: a system font needs a size of at least 1" % what)
                continue
            if element.tag == "Image":
                if not existing(resolve(data_root, rpath), IMAGE_EXTENSIONS):
                    problems.append("%s: no picture file %s" % (what, rpath))
                anim = element.get("anim")
                if anim is not None and anim.lower() not in ("none", "once", "loop", "pingpong"):
                    problems.append("%s: anim %s is not none, once, loop or pingpong" % (what, anim))
                for key in ("rows", "cols"):
                    if element.get(key) is not None and not re.match(r"^[1-9][0-9]*$", element.get(key)):
                        problems.append("%s: %s is not a positive number" % (what, key))
            elif element.tag == "Sound":
                if not existing(resolve(data_root, rpath), SOUND_EXTENSIONS):
                    problems.append("%s: no sound file %s" % (what, rpath))
            elif element.tag == "Font":
                if not os.path.isfile(resolve(data_root, rpath)):
                    problems.append("%s: no font descriptor %s" % (what, rpath))
    return problems


def check_particle(rel, data):
    """A particle definition: 128 bytes whose values make an emitter that shows something."""
    if len(data) != PARTICLE_SIZE:
        return ["%s: %d bytes, a particle definition has %d" % (rel, len(data), PARTICLE_SIZE)]
    emission, lifetime, life_min, life_max = struct.unpack_from("<i3f", data, 4)
    floats = struct.unpack_from("<24f", data, 32)
    problems = []
    if emission <= 0:
        problems.append("%s: emission %d emits nothing" % (rel, emission))
    if lifetime == 0 or (lifetime < 0 and lifetime != -1):
        problems.append("%s: lifetime %g is neither positive nor -1 (endless)" % (rel, lifetime))
    if not 0 < life_min <= life_max:
        problems.append("%s: particle life %g..%g is not a positive range" % (rel, life_min, life_max))
    for name, low, high in (("speed", 0, 1), ("gravity", 2, 3), ("radial acceleration", 4, 5),
                            ("tangential acceleration", 6, 7)):
        if floats[low] > floats[high]:
            problems.append("%s: %s min is above max" % (rel, name))
    colours = struct.unpack_from("<8f", data, 88)
    if any(not 0.0 <= c <= 1.0 for c in colours):
        problems.append("%s: a colour component is outside 0..1" % rel)
    if any(v != v for v in struct.unpack_from("<31f", data, 4)):
        problems.append("%s: a value is not a number" % rel)
    return problems


def check_particles(data_root):
    problems = []
    for folder, _, files in os.walk(data_root):
        for name in sorted(files):
            if name.endswith(".psi"):
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    problems += check_particle(os.path.relpath(path, data_root), f.read())
    return problems


# The game's sources, which name the particle effects they start: "root/particles/" + a name,
# whole or as the start of a family the code completes ("bonus-" + kind + "-recharged").
GAME_SOURCES = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "game"))
EFFECT_NAME = re.compile(r'"root/particles/([A-Za-z0-9_-]+)"(\s*\+)?')


def code_effects(sources=GAME_SOURCES):
    """{name: is a family} of the particle effects the game's code names. A tree that names none
    is no game's: the check would pass on nothing, so it stops instead."""
    named = {}
    for folder, _, files in os.walk(sources):
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    for match in EFFECT_NAME.finditer(f.read()):
                        named[match.group(1)] = named.get(match.group(1), False) or bool(match.group(2))
    if not named:
        raise SystemExit("%s: no particle effect named in the game's code" % sources)
    return named


def check_effects(data_root, sources=GAME_SOURCES):
    """Every particle effect the game's code starts is an effect of the common skin with its
    definition, and every effect a click starts ends by itself."""
    try:
        skin = ET.parse(os.path.join(data_root, "common_skin.xml")).getroot()
    except (OSError, ET.ParseError):
        return []  # reported by check_skins
    holder = skin.find("particles")
    effects = {e.tag: e.get("psi") for e in (holder if holder is not None else [])}
    problems = []
    for name, family in sorted(code_effects(sources).items()):
        members = [e for e in effects if e.startswith(name)] if family else [name]
        if family and not members:
            problems.append("common_skin.xml: no particle effect root/particles/%s..., a family "
                            "the game starts" % name)
        for member in members:
            if member not in effects:
                problems.append("common_skin.xml: root/particles/%s, an effect the game starts, "
                                "is missing" % member)
            elif not effects[member]:
                problems.append("common_skin.xml: root/particles/%s names no particle definition "
                                "(psi)" % member)
    for name in CLICK_EFFECTS:
        path = os.path.join(data_root, effects.get(name) or "")
        if not effects.get(name) or not os.path.isfile(path):
            continue  # reported above or by check_skins
        with open(path, "rb") as f:
            data = f.read()
        if len(data) == PARTICLE_SIZE and struct.unpack_from("<f", data, 8)[0] < 0:
            problems.append("common_skin.xml: root/particles/%s: a click starts it, and its "
                            "definition %s emits for ever" % (name, effects[name]))
    return problems


def check_sizes(content_root):
    problems = []
    total = 0
    for folder, _, files in os.walk(content_root):
        for name in files:
            path = os.path.join(folder, name)
            size = os.path.getsize(path)
            total += size
            if size > MAX_FILE:
                problems.append("%s: %d bytes, above the limit of %d" % (
                    os.path.relpath(path, content_root), size, MAX_FILE))
    if total >= MAX_CONTENT:
        problems.append("%s: %d bytes in all, above the limit of %d" % (content_root, total, MAX_CONTENT))
    return problems


BUTTON_STATES = ("selected", "deselected", "activated", "deactivated")


def resource_ids(data_root):
    ids = {"Image": set(), "Font": set(), "Sound": set()}
    try:
        for group in ET.parse(os.path.join(data_root, "resources.xml")).getroot():
            for element in group:
                if element.tag in ids and element.get("id"):
                    ids[element.tag].add(element.get("id"))
    except (OSError, ET.ParseError):
        pass  # reported by check_resources
    return ids


def check_skins(data_root):
    """A skin element P with a picture holds its file under the data folder in "path", and the
    Image resource P exists; a font element P + "/font" has the Font resource of that id and names
    a Font resource in "id"; particle effects name an existing definition in "psi"; button sounds
    exist for every state."""
    problems = []
    ids = resource_ids(data_root)
    for name in ("common_skin.xml", "skin_en.xml", "en.xml"):
        path = os.path.join(data_root, name)
        if not os.path.isfile(path):
            problems.append("%s: missing" % name)
            continue
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError as error:
            problems.append("%s: not well-formed XML: %s" % (name, error))
            continue

        def walk(element, at):
            where = at + "/" + element.tag if at else element.tag
            value = element.get("path")
            if value is not None and name != "en.xml" and where.startswith(SOUND_ELEMENTS):
                # the sound the game plays for an event: a file, no picture
                if not existing(os.path.join(data_root, value), SOUND_EXTENSIONS):
                    problems.append("%s: %s/@path %s is no sound in the data folder" % (name, where, value))
            elif value is not None and name != "en.xml" and "%" in value:
                # A family of pictures the screen completes ("%upgrade-number%" and the like):
                # no resource of its own, but some picture of the family must be there.
                pattern = re.sub(r"%[^%]*%", "*", value)
                if not glob.glob(os.path.join(data_root, pattern) + ".*"):
                    problems.append("%s: %s/@path %s names no picture in the data folder"
                                    % (name, where, value))
            elif value is not None and name != "en.xml":
                if where not in ids["Image"]:
                    problems.append("%s: %s shows a picture but is no Image resource" % (name, where))
                if not existing(os.path.join(data_root, value), IMAGE_EXTENSIONS):
                    problems.append("%s: %s/@path %s is no picture in the data folder" % (name, where, value))
            if element.tag == "font" and name != "en.xml":
                if where not in ids["Font"]:
                    problems.append("%s: %s is no Font resource" % (name, where))
                font = element.get("id")
                if font is not None and font not in ids["Font"]:
                    problems.append("%s: %s/@id %s is no Font resource" % (name, where, font))
            spot = element.get("hot-spot")
            if spot is not None:
                problems.extend(check_hot_spot(data_root, name, where, element, spot))
            psi = element.get("psi")
            if psi is not None and not os.path.isfile(os.path.join(data_root, psi)):
                problems.append("%s: %s/@psi %s is no particle definition in the data folder" % (name, where, psi))
            sounds = element.get("sound_path")
            if sounds is not None:
                for state in BUTTON_STATES:
                    sound = sounds.replace("%state%", state)
                    if not existing(resolve(data_root, sound), SOUND_EXTENSIONS):
                        problems.append("%s: %s/@sound_path has no sound %s" % (name, where, sound))
            for child in element:
                walk(child, where)

        walk(root, "")
    return problems


def check_hot_spot(data_root, name, where, element, spot):
    """A cursor's hot spot (the pixel that stands where a click lands): two numbers inside one
    frame (of "n_rows") of the element's picture."""
    numbers = re.findall(r"-?\d+", spot)
    if len(numbers) != 2:
        return ["%s: %s/@hot-spot %s is not two numbers" % (name, where, spot)]
    x, y = int(numbers[0]), int(numbers[1])
    picture = os.path.join(data_root, element.get("path", "") + ".png")
    size = png_size(picture) if os.path.isfile(picture) else None
    if size is None:
        return ["%s: %s has a hot spot but no PNG picture" % (name, where)]
    rows = element.get("n_rows", "1")
    if not re.fullmatch(r"[1-9][0-9]*", rows):
        return ["%s: %s/@n_rows %s is not the cursor's frame count" % (name, where, rows)]
    rows = int(rows)
    width, height = size[0], size[1] // rows
    if not (0 <= x < width and 0 <= y < height):
        return ["%s: %s/@hot-spot %d;%d lies outside its %dx%d frame" % (name, where, x, y, width, height)]
    return []


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def check_frame_table(rel, data, sheet_size):
    """A sprite sheet's frame table ("<name>_anim.dat" beside "<name>.png"): every frame a
    rectangle inside the sheet that fits its untrimmed frame at its offset."""
    if len(data) < 5:
        return ["%s: %d bytes, too short for a frame count" % (rel, len(data))]
    count = struct.unpack_from("<I", data, 1)[0]
    start = 5
    if count == 0xFFFFFFFE and len(data) >= 9:
        count = struct.unpack_from("<I", data, 5)[0]
        start = 9
    if count == 0:
        return ["%s: no frames" % rel]
    if len(data) != start + count * 25 + 8:
        return ["%s: %d bytes, %d frames need %d" % (rel, len(data), count, start + count * 25 + 8)]
    width, height = struct.unpack_from("<2i", data, start + count * 25)
    if width <= 0 or height <= 0:
        return ["%s: frame size %dx%d" % (rel, width, height)]
    problems = []
    for n in range(count):
        left, top, right, bottom, dx, dy = struct.unpack_from("<6i", data, start + n * 25 + 1)
        what = "%s: frame %d" % (rel, n)
        if not (0 <= left < right and 0 <= top < bottom):
            problems.append("%s: rectangle %d,%d-%d,%d is empty or negative" % (what, left, top, right, bottom))
        elif sheet_size and (right > sheet_size[0] or bottom > sheet_size[1]):
            problems.append("%s: rectangle %d,%d-%d,%d leaves the %dx%d sheet"
                            % (what, left, top, right, bottom, sheet_size[0], sheet_size[1]))
        elif dx < 0 or dy < 0 or dx + right - left > width or dy + bottom - top > height:
            problems.append("%s: at offset %d,%d it leaves its %dx%d frame" % (what, dx, dy, width, height))
    return problems


def check_frame_tables(data_root):
    problems = []
    for folder, _, files in os.walk(data_root):
        for name in sorted(files):
            if not name.endswith("_anim.dat"):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, data_root)
            sheet = os.path.join(folder, name[:-len("_anim.dat")] + ".png")
            if not os.path.isfile(sheet):
                problems.append("%s: no sheet %s beside it" % (rel, os.path.basename(sheet)))
                continue
            with open(path, "rb") as f:
                problems += check_frame_table(rel, f.read(), png_size(sheet))
    return problems
