"""Checks of the engine's assets in a game-data folder: the resource description, the files it
names, the particle definitions and the size limits of the content."""

import os
import re
import struct
import xml.etree.ElementTree as ET

MAX_FILE = 2 * 1024 * 1024        # no single file above 2 MB
MAX_CONTENT = 40 * 1024 * 1024    # the whole content folder under 40 MB
PARTICLE_SIZE = 128

ASSET_EXTENSIONS = {".xml", ".png", ".jpg", ".gif", ".wav", ".ogg", ".au", ".mod", ".psi",
                    ".ogv", ".ivf", ".a3d", ".dat", ".txt"}
IMAGE_EXTENSIONS = (".jpg", ".png", ".gif", ".j2k", ".jp2")
SOUND_EXTENSIONS = (".wav", ".ogg", ".mp3", ".au")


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
        return ["resources.xml: %s" % error]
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
                if rpath.startswith("!sys:") and int(element.get("size", "0") or 0) < 1:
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
    """Skin pictures and fonts are resources whose ids are the skin's paths; button sounds exist
    for every state."""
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
            problems.append("%s: %s" % (name, error))
            continue

        def walk(element, at):
            where = at + "/" + element.tag if at else element.tag
            value = element.get("path")
            if value is not None and name != "en.xml":
                kind = "Font" if element.tag == "font" else "Image"
                if value not in ids[kind]:
                    problems.append("%s: %s/@path %s is no %s resource" % (name, where, value, kind))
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
