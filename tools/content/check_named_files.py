"""The files the game's data and configuration name by their paths, beyond the descriptors' own
(which check_content.py and check_world.py follow): each must be in the data folder, as the game
opens it without it otherwise telling the player before the screen that needs it.

- the language files the publisher file's language names: "<language>.xml", "skin_<language>.xml"
  and "properties_<language>.xml";
- the configuration's music playlist ("data/@music_playlist") and every track it lists;
- the picture every font descriptor of the resources draws its glyphs from ("LayerSetImage").

    problems = check_named_files(data_root, config_path)
"""

import codecs
import os
import re
import xml.etree.ElementTree as ET

# The game's default playlist, where the configuration names none.
DEFAULT_PLAYLIST = "Data/Music/playlist.txt"
PICTURE_EXTENSIONS = (".tga", ".jpg", ".gif", ".png", ".webp")
# A font descriptor's command that names a layer's picture, the file in quotes.
LAYER_IMAGE = re.compile(r"\bLayerSetImage\s+\S+\s+(['\"])(.*?)\1", re.IGNORECASE)


def found(root, relative):
    """The file under the folder, without regard to case (as the game's file layer finds it); a
    path without an extension names a picture of one of the picture extensions."""
    parts = [part for part in relative.replace("\\", "/").split("/") if part]
    at = root
    for n, part in enumerate(parts):
        if not os.path.isdir(at):
            return None
        names = {name.lower(): name for name in os.listdir(at)}
        last = n == len(parts) - 1
        candidates = [part] + ([part + e for e in PICTURE_EXTENSIONS] if last and not os.path.splitext(part)[1] else [])
        match = next((names[c.lower()] for c in candidates if c.lower() in names), None)
        if match is None:
            return None
        at = os.path.join(at, match)
    return at if os.path.isfile(at) else None


def in_data(path):
    """A path the game gives from its own folder ("data/music/x.ogg") as one inside the data
    folder; None for one outside it."""
    parts = path.replace("\\", "/").split("/", 1)
    return parts[1] if len(parts) == 2 and parts[0].lower() == "data" else None


def descriptor_text(path):
    """A font descriptor's text: UTF-16 (either byte order) or UTF-8 by its first bytes, else
    8-bit."""
    with open(path, "rb") as f:
        data = f.read()
    for mark, encoding in ((codecs.BOM_UTF16_LE, "utf-16"), (codecs.BOM_UTF16_BE, "utf-16"),
                           (codecs.BOM_UTF8, "utf-8-sig")):
        if data.startswith(mark):
            return data.decode(encoding, "replace")
    return data.decode("latin-1")


def language_files(root, publisher):
    problems = []
    language = "en"
    if os.path.isfile(publisher):
        language = ET.parse(publisher).getroot().get("language", "en")
    for pattern in ("%s.xml", "skin_%s.xml", "properties_%s.xml"):
        if not found(root, pattern % language):
            problems.append("%s: missing (the game reads it for the language %r of the publisher file)"
                            % (pattern % language, language))
    return problems


def playlist_files(root, config_path):
    playlist = DEFAULT_PLAYLIST
    if os.path.isfile(config_path):
        data = ET.parse(config_path).getroot().find("data")
        if data is not None and data.get("music_playlist"):
            playlist = data.get("music_playlist")
    relative = in_data(playlist)
    path = found(root, relative) if relative else None
    if not path:
        return ["%s: missing (the configuration's music playlist)" % playlist]
    problems = []
    with open(path, encoding="latin-1") as f:
        for line in (line.strip() for line in f):
            track = in_data(line) if line else None
            if line and not (track and found(root, track)):
                problems.append("%s: music %s missing" % (relative, line))
    return problems


def font_pictures(root):
    resources = os.path.join(root, "resources.xml")
    if not os.path.isfile(resources):
        return []
    problems = []
    descriptors = sorted({font.get("path") for font in ET.parse(resources).getroot().iter("Font")
                          if font.get("path") and not font.get("path").startswith("!")})
    for descriptor in descriptors:
        relative = in_data(descriptor)
        path = found(root, relative) if relative else None
        if not path:
            continue  # a descriptor that is missing is the resources check's finding
        folder = os.path.dirname(relative)
        for _, picture in LAYER_IMAGE.findall(descriptor_text(path)):
            if not found(root, os.path.join(folder, picture)):
                problems.append("%s: picture %s missing" % (relative, picture))
    return problems


def check_named_files(data_root, config_path):
    """The problems found; a file that is not well-formed XML is the other checks' finding, and
    what it would name is not looked for."""
    publisher = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(config_path))), "publisher",
                             "app.xml")
    problems = []
    for check in (lambda: language_files(data_root, publisher), lambda: playlist_files(data_root, config_path),
                  lambda: font_pictures(data_root)):
        try:
            problems += check()
        except ET.ParseError:
            pass
    return problems
