#!/usr/bin/env python3
"""Walks the game program through its screens headless and fails where a player would stumble.

    check_screens.py PROGRAM [--tour FILE] [--sheet OUT.png] [--keep DIR]

PROGRAM is the built `varnwick` (its data folder beside it). The tour (screens_tour.txt by
default) is a script of the program's `--script` commands; "{shots}" in it names a scratch
folder for screenshots, and its "config SECTION/@KEY VALUE" lines set configuration values for
the run. The program runs from a folder of its own (linked to the build's program and data,
with the sample configuration) and a fresh per-user folder, so it starts with the new-player
dialog.

Beside each screenshot the program writes what the frame drew (FILE.layout: every text with the
rectangle of its glyphs, the box it was given and the clip in force; every control, tooltip and
character with its rectangle). The check fails on
- a run that does not end by itself, an error record in the program's log (a line with the
  log's "[channel] error: " marker, shown with its continuation lines), a missing screenshot;
- a text cut by its box, a clip or the window, or drawn without some of its characters;
- a raw key drawn instead of a text (a property path, an id in parentheses), the window title too;
- an empty title bar: the window's title, or a dialog's title bar (the place its skin gives the
  caption) with no caption drawn in it;
- a control outside the window (clickable or not yet), a clickable one cut by the clip it is
  drawn in (its plate cut by its dialog) or lying on another one, a text button whose label does
  not fit its plate;
- a customer standing (where the player must click it) mostly outside the window (one on its
  way in or out may be out of sight);
- a tooltip without its frame or with a frame without borders, a text over a balloon of its
  screen that crosses its frame (a dialog's texts over a balloon of the screen beneath it are
  the dialog's), a tooltip covering most of the thing it describes (the smallest control
  under the pointer, where the tour's last "move" or "click" before the screenshot left it), a
  tooltip over a counter of the screen (a StaticString: the money, the day);
- two texts drawn over each other, or one text drawn twice less than a line apart;
- a floating word or badge (a message rising over the scene, noted as "floating") over the text
  of a balloon or tooltip drawn before it;
- a drawn value (a number alone: a price, a count) that stands with no item of its own: not in a
  counter (noted as "counter") or a tooltip, not by a control or a character, with no word on its
  line;
- an "expect" line of the tour that the screenshot before it does not meet: "expect text REGEX"
  (a whole text drawn matches), "expect control NAME" (a control of that class is drawn),
  "expect tooltip" (a tooltip is shown), "expect no text REGEX" (no text drawn matches),
  "expect standing NAME N" (at least N characters of that class stand still: customers waiting
  in their lane);
- a hint's balloon over a tooltip drawn before it (it cuts it) or over the place the hint asks
  the player to click (its input area, where that is a part of the window).
With --sheet the screenshots are laid out on a contact sheet (content/screens.png); --keep
copies the screenshots and their layouts to a folder.

With --without KIND the same tour runs with every content file of that kind taken out of the data
folder (particles, sounds, music, fonts, pictures, animations, skins, texts, and the descriptors
of levels, shops, items, packs and expeditions, and the configuration: see MISSING). The screens need not look right then; the check fails on a run that does not end, ends
by a signal or with a sanitizer report, and on a log that names none of the missing files as
missing (by its path or by a file mask that matches it). For the last six kinds the tour is
played as far as the first working day; --without descriptors runs it once for each of them.
--without single-files runs that shorter tour once for each file of single_files taken out alone:
each expedition descriptor, the respect levels, the common property file, the first day's level
and the publisher file (beside the data folder), and its log must name that file.
--without given more than once takes out the files of every kind named in one run, which must
then play the whole tour (end with status 0), and the log must name a missing file of each kind.
"""

import argparse
import fnmatch
import json
import os
import re
import shutil
import sys
import tempfile
from xml.etree import ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_assets as assets  # noqa: E402
import program_progress as progress  # noqa: E402

# An error record of the log: "[channel] error: text"; its further lines are indented.
ERROR_RECORD = re.compile(r"^\[[^\]\n]*\] error: ")
# How long the tour may take, in seconds of the program's own time (the wall time less its wait for
# a processor: program_progress.py), before the run counts as one that does not end by itself.
RUN_LIMIT_SECONDS = 600


def run_limit():
    """The tour's limit on the program's own time: RUN_LIMIT_SECONDS, or, when the test runner gives
    the check a limit of its own (VARNWICK_TEST_TIMEOUT, seconds), that limit less a tenth (at least
    half a minute): more would not fit in it even on a machine with a processor to spare. The wait
    also ends before the runner's limit on the wall clock (program_progress.py), so that a tour that
    hangs is reported here, with what it printed, before the runner ends the check without a word."""
    outer = float(os.environ.get("VARNWICK_TEST_TIMEOUT", "0") or 0)
    if outer <= 0:
        return RUN_LIMIT_SECONDS
    return max(1, int(outer - max(30, outer / 10)))


def log_errors(lines):
    """The log's error records, each as one line (its continuation lines joined by " / ")."""
    records, current = [], None
    for line in lines:
        if ERROR_RECORD.match(line):
            current = [line.strip()]
            records.append(current)
        elif current is not None and line.startswith(" "):
            current.append(line.strip())
        else:
            current = None
    return [" / ".join(record) for record in records]


def read_rgb_png(path):
    """A screenshot (8-bit RGB or RGBA, not interlaced) as a canvas."""
    with open(path, "rb") as f:
        parts = assets.png_rows(f.read())
    if parts is None or parts[2] not in (2, 6):
        raise ValueError("%s: not an 8-bit RGB picture" % path)
    width, height, colour_type, raw = parts
    n = 4 if colour_type == 6 else 3
    canvas = assets.Canvas(width, height)
    for row, line in enumerate(assets.unfiltered_lines(raw, height, width * n, n)):
        for x in range(width):
            j = (row * width + x) * 4
            canvas.pixels[j:j + 3] = line[x * n:x * n + 3]
            canvas.pixels[j + 3] = 255
    return canvas


def shrink(canvas, factor):
    out = assets.Canvas(canvas.width // factor, canvas.height // factor)
    for y in range(out.height):
        for x in range(out.width):
            i = ((y * factor) * canvas.width + x * factor) * 4
            j = (y * out.width + x) * 4
            out.pixels[j:j + 4] = canvas.pixels[i:i + 4]
    return out


def sheet(shots, columns=3):
    """The screenshots at half size, three to a row."""
    small = [shrink(read_rgb_png(path), 2) for path in shots]
    w, h = small[0].width, small[0].height
    rows = (len(small) + columns - 1) // columns
    out = assets.Canvas(8 + columns * (w + 8), 8 + rows * (h + 8), assets.rgba("grey_light"))
    for n, canvas in enumerate(small):
        x, y = 8 + (n % columns) * (w + 8), 8 + (n // columns) * (h + 8)
        for row in range(canvas.height):
            i = ((y + row) * out.width + x) * 4
            out.pixels[i:i + w * 4] = canvas.pixels[row * w * 4:(row + 1) * w * 4]
    return out


WINDOW = (0, 0, 800, 600)
# Glyph cells of the image fonts carry a pixel of antialiasing around the ink.
SLACK = 1
# A text that is a key instead of a text: a property path ("root/...", "a-b/c") or an id in
# parentheses ("(riddle-brass-key)").
RAW_KEY = re.compile(r"\broot/|oot/[a-z]|\b[a-z0-9_]+(-[a-z0-9_]+)+/[a-z0-9_@/-]+|"
                     r"^\([a-z0-9_]+(-[a-z0-9_]+)+\)$")


def inside(inner, outer, slack=0):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return (x >= ox - slack and y >= oy - slack and x + w <= ox + ow + slack and
            y + h <= oy + oh + slack)


def area(r):
    return max(0, r[2]) * max(0, r[3])


def overlap(a, b):
    x0, y0 = max(a[0], b[0]), max(a[1], b[1])
    x1, y1 = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    return (x0, y0, max(0, x1 - x0), max(0, y1 - y0))


def read_layout(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def text_faults(entry):
    """What is wrong with one drawn text: cut, characters dropped, a raw key."""
    text, ink = entry["text"], entry["ink"]
    faults = []
    if RAW_KEY.search(text):
        faults.append("a raw key instead of a text")
    if entry["dropped"]:
        faults.append("%d characters drawn without a glyph" % entry["dropped"])
    if area(ink) and text.strip():
        if not inside(ink, WINDOW):
            faults.append("cut by the window")
        elif not inside(ink, entry["clip"], SLACK):
            faults.append("cut by the clip %s" % (entry["clip"],))
        elif area(entry["box"]) and not inside(ink, entry["box"], SLACK):
            faults.append("out of its box %s" % (entry["box"],))
    return faults


def control_faults(entry, texts):
    """A control must lie in the window (one not clickable yet, such as a recycle bin with
    nothing to take, is clicked later); a clickable one whole in its clip; a text button's label
    must fit its plate."""
    faults = []
    rect = entry["ink"]
    if area(rect) and not inside(rect, WINDOW):
        faults.append("outside the window")
    elif entry["detail"] == "clickable" and area(rect) and not inside(rect, entry["clip"]):
        faults.append("its plate cut by the clip %s" % (entry["clip"],))
    if entry["text"]:
        for text in texts:
            if text["text"] == entry["text"] and area(overlap(text["ink"], rect)):
                if not inside(text["ink"], rect, SLACK):
                    faults.append("its label does not fit its plate")
                break
    return faults


def grown(r, by):
    return (r[0] - by, r[1] - by, r[2] + 2 * by, r[3] + 2 * by)


def texts_collide(first, second):
    """Two texts drawn over each other (their glyphs, less the antialiasing, meet), or one text
    drawn twice less than a line apart (their shadows and outlines run into each other)."""
    a, b = first["ink"], second["ink"]
    if area(overlap(grown(a, -SLACK), grown(b, -SLACK))):
        return "drawn over each other"
    if first["text"] == second["text"] and area(overlap(grown(a, max(a[3], b[3]) // 2), b)):
        return "the same text drawn twice, one over the other"
    return None


def pointed_control(entries, pointer):
    """The control the pointer is on: the smallest one under it, not a screen, a tooltip's own
    control or a layer over the whole window."""
    under = [e for e in entries if e["kind"] == "control" and area(e["ink"]) * 4 <= area(WINDOW)
             and "Tooltip" not in e["name"] and area(overlap(e["ink"], [pointer[0], pointer[1], 1, 1]))]
    return min(under, key=lambda e: area(e["ink"]), default=None)


def tooltip_faults(entries, pointer):
    """A tooltip over most of what it describes hides the thing the player asked about. One
    beside it, or reaching over its edge as a button's tooltip at the pointer does, is sound."""
    item = pointed_control(entries, pointer) if pointer else None
    if item is None:
        return []
    faults = []
    for tooltip in (e for e in entries if e["kind"] == "tooltip"):
        if area(overlap(tooltip["ink"], item["ink"])) * 3 > area(item["ink"]) * 2:
            faults.append("tooltip at %s: covers the %s at %s it describes" % (
                tuple(tooltip["ink"]), item["text"] or item["name"], tuple(item["ink"])))
    return faults


def counter_faults(entries):
    """A tooltip over a counter of the screen (a StaticString control: the money, the day) hides
    what the player keeps an eye on while reading it."""
    faults = []
    for n, tooltip in enumerate(entries):
        if tooltip["kind"] != "tooltip":
            continue
        for counter in entries[:n]:
            if counter["kind"] == "control" and counter["name"] == "StaticString" and \
                    area(overlap(tooltip["ink"], counter["ink"])):
                faults.append("tooltip at %s: covers the counter at %s" % (
                    tuple(tooltip["ink"]), tuple(counter["ink"])))
    return faults


def balloon_faults(entries):
    """A hint's balloon, on top of the screens beneath it, over a tooltip drawn before it cuts
    that tooltip (the player reads the goods' description while the hint shows), and over the
    place its hint asks the player to click (its input area, where that is a part of the
    window) hides what the player has to find."""
    faults = []
    hint = None
    for n, later in enumerate(entries):
        if later["kind"] == "hint-area":
            hint = n
        if later["kind"] != "tooltip" or hint is None:
            continue
        for earlier in entries[:n]:
            if earlier["kind"] == "tooltip" and area(overlap(later["ink"], earlier["ink"])):
                faults.append("tooltip at %s: covers the tooltip at %s drawn before it" % (
                    tuple(later["ink"]), tuple(earlier["ink"])))
            elif earlier["kind"] == "hint-area" and area(earlier["ink"]) < area(WINDOW) and \
                    area(overlap(later["ink"], earlier["ink"])):
                faults.append("tooltip at %s: covers the place its hint asks the player to click %s" % (
                    tuple(later["ink"]), tuple(earlier["ink"])))
    return faults


def floating_texts(entries):
    """The indexes of the texts that float over the scene: the glyphs a "floating" entry (a
    message on its way, its text's rectangle) draws right after it."""
    floating = set()
    for n, entry in enumerate(entries):
        if entry["kind"] != "floating":
            continue
        for m in range(n + 1, len(entries)):
            text = entries[m]
            if text["kind"] == "text" and text["text"] == entry["text"]:
                if inside(text["ink"], entry["ink"], SLACK):
                    floating.add(m)
                break
    return floating


def screens_of(entries):
    """The screen each entry belongs to: the number of screen root controls before it (a screen's
    root control opens its part of the layout)."""
    screen, out = 0, []
    for entry in entries:
        if entry["kind"] == "control" and entry["name"] == "ScreenControl":
            screen += 1
        out.append(screen)
    return out


def floating_faults(entries, floating):
    """A floating word or badge (a message rising over the scene) over the text of a balloon or
    tooltip of its screen (an order's balloon, a good's description) makes that text unreadable:
    the messages are drawn over the whole scene, wherever the record first met them. A balloon of
    a screen above (a hint) covers them."""
    faults = []
    screens = screens_of(entries)
    for n in sorted(floating):
        text = entries[n]
        for m, balloon in enumerate(entries):
            if balloon["kind"] == "tooltip" and screens[m] == screens[n] and \
                    area(overlap(text["ink"], balloon["box"])):
                faults.append("floating text %r at %s: over the text of the balloon at %s%s" % (
                    text["text"], tuple(text["ink"]), tuple(balloon["box"]),
                    " (%s)" % balloon["name"] if balloon["name"] else ""))
    return faults


# A drawn value: a number alone, as prices, values and counters are drawn.
VALUE = re.compile(r"[+-]?\d+")
# How far from its item a value may stand (a price under its button, a count beside its slot).
VALUE_REACH = 28


def value_owner(entries, value, floating):
    """What a drawn value stands with, or None: a counter or a tooltip it lies in, a control (not a
    layer over a quarter of the window or more) or a character it stands by, or a word on its
    line (a table's row, a status line's description; not a tooltip's text, whose numbers it
    names itself)."""
    ink = value["ink"]
    tipped = set()
    for n, entry in enumerate(entries):
        if entry["kind"] == "tooltip":
            tipped.update(m for m, e in enumerate(entries) if e["kind"] == "text" and m > n and
                          inside(e["ink"], entry["box"], SLACK))
    for n, entry in enumerate(entries):
        if entry is value or n in floating:
            continue
        kind, rect = entry["kind"], entry["ink"]
        if kind in ("counter", "tooltip") and inside(ink, grown(entry["box"], SLACK), 0):
            return entry
        if kind in ("control", "character") and area(rect) and area(rect) * 4 < area(WINDOW) and \
                area(overlap(grown(rect, VALUE_REACH), ink)):
            return entry
        if kind == "text" and n not in tipped and re.search(r"[^\W\d_]", entry["text"]) and area(rect) and \
                rect[1] < ink[1] + ink[3] and ink[1] < rect[1] + rect[3]:
            return entry
    return None


def lone_value_faults(entries, floating):
    """A drawn value (a price, a count) that stands with no item of its own: the player cannot
    tell what it is the value of. Floating ones (a payment rising from the counter) are on their
    way."""
    faults = []
    for n, entry in enumerate(entries):
        if entry["kind"] != "text" or n in floating or not area(entry["ink"]) or \
                not VALUE.fullmatch(entry["text"].strip()):
            continue
        if value_owner(entries, entry, floating) is None:
            faults.append("value %r at %s: stands with no item of its own" % (entry["text"], tuple(entry["ink"])))
    return faults


def layout_faults(entries, pointer=None):
    """The faults of one screenshot's layout, each a line naming what and where; `pointer` is
    where the tour left the pointer, if it moved it."""
    texts = [e for e in entries if e["kind"] == "text"]
    floating = floating_texts(entries)
    faults = tooltip_faults(entries, pointer) + counter_faults(entries) + balloon_faults(entries)
    faults += floating_faults(entries, floating) + lone_value_faults(entries, floating)
    clickable = [e for e in entries if e["kind"] == "control" and e["detail"] == "clickable"]
    for n, first in enumerate(clickable):
        for second in clickable[n + 1:]:
            if area(overlap(first["ink"], second["ink"])):
                faults.append("controls %r at %s and %r at %s overlap" % (
                    first["text"] or first["name"], tuple(first["ink"]),
                    second["text"] or second["name"], tuple(second["ink"])))
    # Texts of one screen (a screen's root control opens its part of the layout): a dialog's
    # panel hides the texts of the screens beneath it.
    screen, drawn = 0, []
    for entry in entries:
        if entry["kind"] == "control" and entry["name"] == "ScreenControl":
            screen += 1
        elif entry["kind"] == "text" and entry["text"].strip() and area(entry["ink"]):
            drawn.append((screen, entry))
    for n, (screen, first) in enumerate(drawn):
        for other, second in drawn[n + 1:]:
            if other != screen:
                continue
            fault = texts_collide(first, second)
            if fault:
                faults.append("texts %r at %s and %r at %s: %s" % (
                    first["text"], tuple(first["ink"]), second["text"], tuple(second["ink"]), fault))
    screen_start = 0
    for n, text in enumerate(entries):
        # a text over a framed tooltip of its screen (the last one drawn under it) keeps within its
        # frame; a balloon of a screen beneath a dialog frames none of the dialog's texts
        if text["kind"] == "control" and text["name"] == "ScreenControl":
            screen_start = n
        if text["kind"] != "text" or not text["text"].strip():
            continue
        under = [e for e in entries[screen_start:n]
                 if e["kind"] == "tooltip" and e["detail"] == "background=1"
                 and area(overlap(text["ink"], e["ink"]))]
        if under and not inside(text["ink"], under[-1]["box"], SLACK):
            faults.append("text %r at %s: cut by the frame of its balloon %s" % (
                text["text"], tuple(text["ink"]), tuple(under[-1]["box"])))
    for entry in entries:
        kind, where = entry["kind"], tuple(entry["ink"])
        if kind == "text":
            problems = text_faults(entry)
        elif kind == "window-title":
            if not entry["text"].strip():
                problems = ["the window's title bar is empty"]
            else:
                problems = ["a raw key instead of a text"] if RAW_KEY.search(entry["text"]) else []
        elif kind == "title-bar":
            problems = [] if entry["text"].strip() else ["the dialog's title bar shows no caption"]
        elif kind == "control":
            problems = control_faults(entry, texts)
        elif kind == "tooltip":
            if entry["detail"] == "background=0":
                problems = ["no background"]
            elif entry["box"] == entry["ink"]:
                problems = ["its frame has no borders (one stretched picture)"]
            else:
                problems = []
        elif kind == "character" and entry["name"] == "Customer" and entry["detail"] != "walking":
            visible = area(overlap(entry["ink"], WINDOW))
            problems = ["mostly outside the window"] if visible * 2 < area(entry["ink"]) else []
        else:
            problems = []
        for problem in problems:
            label = entry["text"] or entry["name"]
            faults.append("%s %r at %s: %s" % (kind, label, where, problem))
    return faults


def expectation_faults(expectations, entries):
    """The tour's "expect" lines for one screenshot that its layout does not meet."""
    faults = []
    texts = [e["text"] for e in entries if e["kind"] == "text"]
    for words in expectations:
        if words[:1] == ["text"]:
            pattern = re.compile(" ".join(words[1:]))
            if not any(pattern.fullmatch(t) for t in texts):
                faults.append("no text drawn matches %r" % pattern.pattern)
        elif words[:2] == ["no", "text"]:
            pattern = re.compile(" ".join(words[2:]))
            found = [t for t in texts if pattern.fullmatch(t)]
            if found:
                faults.append("a text drawn matches %r: %r" % (pattern.pattern, found[0]))
        elif words[:1] == ["control"] and len(words) == 2:
            if not any(e["kind"] == "control" and e["name"] == words[1] for e in entries):
                faults.append("no %s drawn" % words[1])
        elif words == ["tooltip"]:
            if not any(e["kind"] == "tooltip" for e in entries):
                faults.append("no tooltip shown")
        elif words[:1] == ["standing"] and len(words) == 3 and words[2].isdigit():
            standing = sum(1 for e in entries if e["kind"] == "character" and e["name"] == words[1]
                           and e["detail"] == "standing")
            if standing < int(words[2]):
                faults.append("%d %s standing, not %s" % (standing, words[1], words[2]))
        else:
            raise ValueError("tour: expect %s: not a known expectation" % " ".join(words))
    return faults


def tour_pointers(script):
    """Where the script's last "move" or "click" left the pointer at each screenshot."""
    pointers, pointer = {}, None
    for line in script.splitlines():
        words = line.split()
        if len(words) >= 3 and words[0] in ("move", "click"):
            pointer = (int(words[1]), int(words[2]))
        elif len(words) == 2 and words[0] == "screenshot" and pointer:
            pointers[words[1]] = pointer
    return pointers


def tour_expectations(script):
    """The "expect ..." lines taken out of the script, each with the screenshot before it."""
    expectations, lines, shot = {}, [], None
    for line in script.splitlines(keepends=True):
        words = line.split()
        if words and words[0] == "expect":
            if shot is None:
                raise ValueError("tour: %s: no screenshot before it" % line.strip())
            expectations.setdefault(shot, []).append(words[1:])
            continue
        if words and words[0] == "screenshot" and len(words) == 2:
            shot = words[1]
        lines.append(line)
    return expectations, "".join(lines)


def layout_path(shot):
    return os.path.splitext(shot)[0] + ".layout"


CONTENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content")


def tour_settings(script):
    """The tour's "config SECTION/@KEY VALUE" lines (taken out of the script the program runs):
    configuration values the run needs beyond the sample's, such as the debug keys that end an
    expedition at once."""
    settings, lines = [], []
    for line in script.splitlines(keepends=True):
        words = line.split()
        if words and words[0] == "config":
            if len(words) != 3 or "/@" not in words[1]:
                raise ValueError("tour: %s: not \"config SECTION/@KEY VALUE\"" % line.strip())
            section, key = words[1].split("/@")
            settings.append((section, key, words[2]))
        else:
            lines.append(line)
    return settings, "".join(lines)


def configured(settings):
    """The sample configuration with the tour's values set."""
    with open(os.path.join(CONTENT, "config", "Varnwick.cfg.xml"), "rb") as f:
        tree = ElementTree.ElementTree(ElementTree.fromstring(f.read()))
    root = tree.getroot()
    for section, key, value in settings:
        element = root.find(section)
        if element is None:
            element = ElementTree.SubElement(root, section)
        element.set(key, value)
    return ElementTree.tostring(root, encoding="utf-8", xml_declaration=True)


# The kinds of content file the sweep takes out, each as patterns of paths inside the data folder.
# The animations are the 3D animations, frame tables and videos and, added by missing_patterns,
# the sprite strips the screens animate.
MISSING = {
    "particles": ["particles/*"],
    "sounds": ["sounds/*"],
    "music": ["music/*"],
    "fonts": ["fonts/*"],
    "pictures": ["images/*.png", "gui/*.png"],
    "animations": ["animations/*", "images/*.dat", "videos/*"],
    "skins": ["common_skin.xml", "skin_en.xml"],
    "texts": ["en.xml", "properties_en.xml"],
    # the game's descriptors, by the file masks of their folders, and its configuration (beside the
    # data folder, in the program's own folder)
    "levels": ["levels-xml/level*.xml"],
    "shops": ["shops-xml/shop-descriptor*.xml"],
    "items": ["items-xml/*.xml"],
    "packs": ["packs-xml/*.xml"],
    "expeditions": ["expeditions-xml/expedition-descriptor*.xml"],
    "configuration": ["config/Varnwick.cfg.xml"],
}
# The kinds a descriptor sweep takes out one after another (content.screens_without_descriptors).
DESCRIPTOR_KINDS = ["levels", "shops", "items", "packs", "expeditions", "configuration"]
# A descriptor sweep plays the tour as far as this comment line, the first working day: the game
# has asked for every kind of descriptor by then, and the runs stay short.
DESCRIPTOR_TOUR_END = "# every kind of descriptor has been asked for by now"
# The files a sweep of single files takes out one at a time, as paths inside the data folder or,
# for the publisher file, the program's own folder, besides every expedition descriptor (each
# level set's expedition is the one at its place, so any one missing moves the others). The tour
# asks for each of them by the first working day.
SINGLE_FILES = ["levels-xml/respects.xml", "properties.xml", "levels-xml/level_001.xml", "publisher/app.xml"]
EXPEDITION_DESCRIPTORS = "expeditions-xml/expedition-descriptor*.xml"


def single_files(program):
    """The files a sweep of single files takes out one at a time: every expedition descriptor of
    the data folder beside the program, then SINGLE_FILES."""
    data = os.path.join(os.path.dirname(program), "data")
    folder, mask = os.path.split(EXPEDITION_DESCRIPTORS)
    found = os.listdir(os.path.join(data, folder)) if os.path.isdir(os.path.join(data, folder)) else []
    return [folder + "/" + name for name in sorted(found) if fnmatch.fnmatch(name, mask)] + SINGLE_FILES


def animated_strips(data):
    """Patterns of the pictures the common skin animates (an element naming a picture with more
    than one frame in "n_rows" or "n_cols")."""
    skin = os.path.join(data, "common_skin.xml")
    if not os.path.isfile(skin):
        return []
    root = ElementTree.parse(skin).getroot()
    patterns = set()
    for element in root.iter():
        path = element.get("path")
        try:
            frames = max(int(element.get("n_rows", "1")), int(element.get("n_cols", "1")))
        except ValueError:
            continue
        if path and frames > 1:
            patterns.add(path + ".*")
    return sorted(patterns)


def missing_patterns(program, kind):
    """The patterns of the files of one kind in the data folder beside the program; a kind that
    MISSING does not name is a single file's path, its own pattern."""
    if kind not in MISSING:
        return [kind]
    patterns = list(MISSING[kind])
    if kind == "animations":
        patterns += animated_strips(os.path.join(os.path.dirname(program), "data"))
    return patterns


def matches(relative, patterns):
    return any(fnmatch.fnmatch(relative, pattern) for pattern in patterns)


def link_data(source, target, relative, missing, taken):
    """Links the data entry `relative` of the build's data folder into the run's, leaving out the
    files that match one of the `missing` patterns (their paths go to `taken`); a folder holding
    such a file is made afresh with links to the rest."""
    path = os.path.realpath(os.path.join(source, relative))
    if os.path.isdir(path):
        inner = [os.path.join(relative, os.path.relpath(os.path.join(root, name), path))
                 for root, _, names in os.walk(path) for name in names]
        if any(matches(name, missing) for name in inner):
            os.makedirs(os.path.join(target, relative))
            for name in sorted(os.listdir(path)):
                link_data(source, target, os.path.join(relative, name), missing, taken)
            return
    if matches(relative, missing):
        taken.append(relative)
    else:
        os.symlink(path, os.path.join(target, relative))


def program_folder(program, scratch, settings, missing=(), taken=None):
    """A program folder of its own for the run: the program (a hard link where the file system
    allows), links to the build's data entries, fresh copies of the property files (the game
    writes them back when it ends) and the sample configuration with the tour's values. The
    build's folder, its configuration and its log stay untouched. Data files matching the
    `missing` patterns are left out, their paths added to `taken`."""
    folder = os.path.dirname(program)
    game = os.path.join(scratch, "game")
    os.makedirs(os.path.join(game, "data"))
    os.makedirs(os.path.join(game, "config"))
    target = os.path.join(game, os.path.basename(program))
    taken = [] if taken is None else taken
    try:
        os.link(program, target)
    except OSError:
        shutil.copy2(program, target)
    for name in sorted(os.listdir(os.path.join(folder, "data"))):
        if name.startswith("properties") and name.endswith(".xml"):
            continue
        link_data(os.path.join(folder, "data"), os.path.join(game, "data"), name, missing, taken)
    data = os.path.join(CONTENT, "data")
    for name in sorted(os.listdir(data)):
        if not (name.startswith("properties") and name.endswith(".xml")):
            continue
        if matches(name, missing):
            taken.append(name)
        else:
            shutil.copyfile(os.path.join(data, name), os.path.join(game, "data", name))
    os.makedirs(os.path.join(game, "publisher"))
    for name in sorted(os.listdir(os.path.join(CONTENT, "publisher"))):
        if matches("publisher/" + name, missing):
            taken.append("publisher/" + name)
        else:
            shutil.copyfile(os.path.join(CONTENT, "publisher", name), os.path.join(game, "publisher", name))
    # the sample's log settings: without them the program logs nothing
    shutil.copyfile(os.path.join(CONTENT, "varnwick.log.ini"), os.path.join(game, "varnwick.log.ini"))
    if matches("config/Varnwick.cfg.xml", missing):
        taken.append("config/Varnwick.cfg.xml")
    else:
        with open(os.path.join(game, "config", "Varnwick.cfg.xml"), "wb") as f:
            f.write(configured(settings))
    return target


def run_environment(scratch):
    """The environment of a run in the scratch folder: headless, with its own per-user, runtime and
    temporary folders, so that it starts as a fresh player and no other running copy of the game
    (whose instance lock lives in the runtime folder) makes it step aside."""
    runtime = os.path.join(scratch, "runtime")
    os.makedirs(runtime, mode=0o700)
    temporary = os.path.join(scratch, "tmp")
    os.makedirs(temporary)
    return dict(os.environ, VARNWICK_HEADLESS="1", HOME=scratch,
                XDG_DATA_HOME=os.path.join(scratch, "data"),
                XDG_CONFIG_HOME=os.path.join(scratch, "config"),
                XDG_STATE_HOME=os.path.join(scratch, "state"),
                XDG_CACHE_HOME=os.path.join(scratch, "cache"), XDG_RUNTIME_DIR=runtime,
                TMPDIR=temporary)


def log_path(scratch):
    """The game's log of a run in the scratch folder: its folder in the per-user state folder."""
    return os.path.join(scratch, "state", "varnwick", "varnwick.log")


def read_log(scratch):
    """The lines of the run's log; a run that left none has nothing to report either."""
    if not os.path.exists(log_path(scratch)):
        return []
    with open(log_path(scratch), encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


class TourRun:
    """One run of the tour in a scratch folder beside the program (so that the program can be
    linked, not copied), with the data files matching `missing` left out."""

    def __init__(self, program, tour, scratch, missing=(), limit=None, until=None):
        limit = limit or run_limit()
        with open(tour) as f:
            text = f.read()
        if until is not None:
            text = text[:text.index(until)]
        settings, script = tour_settings(text)
        self.expectations, script = tour_expectations(script)
        self.taken = []
        game = program_folder(program, scratch, settings, missing, self.taken)
        self.shots = os.path.join(scratch, "shots")
        os.makedirs(self.shots)
        self.script = script.replace("{shots}", self.shots)
        script_file = os.path.join(scratch, "tour.txt")
        with open(script_file, "w") as f:
            f.write(self.script)
        env = run_environment(scratch)
        self.limit = limit
        result = progress.run_program([game, "--script", script_file], "the tour to end", own=limit,
                                      env=env, cwd=os.path.dirname(game))
        # None when the run did not end by itself (`why` says why it was given up)
        self.returncode = result.returncode
        self.why = result.why
        self.output = result.output.decode("utf-8", "replace")
        self.lines = read_log(scratch)


# A report of AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer.
SANITIZER = re.compile(r"ERROR: (Address|Leak)Sanitizer|runtime error: |SUMMARY: \w+Sanitizer")
# Log records of a file that is not there.
MISSING_FILE = re.compile(r"not found|missing|no such file|cannot (be )?open|does not exist|"
                          r"failed to load|cannot load|cannot (be )?read", re.IGNORECASE)


def names_missing(line, path):
    """Whether a log line says that the data file `path` (relative to the data folder or the
    program's) is missing: it names the file, with or without its extension, or a file mask that
    matches it (a folder's descriptors are found by their mask)."""
    if not MISSING_FILE.search(line):
        return False
    lowered = line.lower()
    if os.path.splitext(path)[0].lower() in lowered:
        return True
    for mask in re.findall(r"[\w./-]*\*[\w./*-]*", lowered):
        # the mask from each of its folders on ("data/shops-xml/shop*.xml" also as
        # "shops-xml/shop*.xml"), never a bare "*" that would match every file
        starts = [0] + [m.end() for m in re.finditer("/", mask)]
        if any(not mask[i:].startswith("*") and fnmatch.fnmatch(path.lower(), mask[i:]) for i in starts):
            return True
    return False


def run_without(program, tour, kinds, limit=None):
    """The tour with every file of one kind, or of each of several kinds, missing: what goes wrong
    beyond what a player sees. Kinds taken out together must let the tour reach its end, so that
    every screen of it ran without each of them."""
    kinds = [kinds] if isinstance(kinds, str) else list(kinds)
    problems = []
    program = os.path.abspath(program)
    with tempfile.TemporaryDirectory(dir=os.path.dirname(program), prefix="sweep-") as scratch:
        # descriptors and single files: the tour as far as the first working day
        short = any(kind in DESCRIPTOR_KINDS or kind not in MISSING for kind in kinds)
        until = DESCRIPTOR_TOUR_END if short else None
        patterns = {kind: missing_patterns(program, kind) for kind in kinds}
        run = TourRun(program, tour, scratch, [p for kind in kinds for p in patterns[kind]], limit, until)
        taken = {kind: [path for path in run.taken if matches(path, patterns[kind])] for kind in kinds}
        absent = [kind for kind in kinds if not taken[kind]]
        if absent:
            return ["no %s file in the data folder to take out" % kind for kind in absent]
        if run.returncode is None:
            problems.append("the program did not end by itself (%s):\n%s" % (run.why, run.output))
        elif run.returncode < 0:
            problems.append("the program ended by signal %d" % -run.returncode)
        elif len(kinds) > 1 and run.returncode != 0:
            problems.append("the program ended with %d before the end of the tour, so that its later screens "
                            "never ran without the %s:\n%s" % (run.returncode, " and ".join(kinds), run.output))
        report = SANITIZER.search(run.output)
        if report:
            problems.append("a sanitizer report:\n" + run.output[max(0, report.start() - 200):])
        for kind in kinds:
            # A resource is named by its path with or without its extension.
            named = set(path for path in taken[kind] for line in run.lines if names_missing(line, path))
            print("%s: %d files taken out, named in the log: %s" % (kind, len(taken[kind]), " ".join(sorted(named))))
            if not named:
                problems.append("no missing %s file named in the log (%d taken out); the log:\n%s" % (
                    kind, len(taken[kind]), "\n".join(run.lines)))
    return problems


def run(program, tour, sheet_file=None, keep=None, limit=None):
    problems = []
    program = os.path.abspath(program)
    with tempfile.TemporaryDirectory(dir=os.path.dirname(program), prefix="screens-") as scratch:
        tour_run = TourRun(program, tour, scratch, limit=limit)
        expectations, script, shots = tour_run.expectations, tour_run.script, tour_run.shots
        output, lines = tour_run.output, tour_run.lines
        if tour_run.returncode is None:
            problems.append("the program did not end by itself (%s):\n%s" % (tour_run.why, output))
        elif tour_run.returncode != 0:
            problems.append("the program ended with %d:\n%s" % (tour_run.returncode, output))
        problems += ["log: " + record for record in log_errors(lines)]
        wanted = re.findall(r"^screenshot\s+(\S+)", script, re.MULTILINE)
        pointers = tour_pointers(script)
        missing = [path for path in wanted if not os.path.isfile(path)]
        problems += ["no screenshot %s" % os.path.basename(path) for path in missing]
        for shot in wanted:
            if shot in missing or not os.path.isfile(layout_path(shot)):
                continue
            entries = read_layout(layout_path(shot))
            name = os.path.basename(shot)
            faults = layout_faults(entries, pointers.get(shot)) + expectation_faults(
                expectations.get(shot.replace(shots, "{shots}"), []), entries)
            problems += ["%s: %s" % (name, fault) for fault in faults]
        if keep:
            os.makedirs(keep, exist_ok=True)
            for name in os.listdir(shots):
                shutil.copyfile(os.path.join(shots, name), os.path.join(keep, name))
        if missing and tour_run.returncode == 0:
            problems.append("the program's output:\n" + output)
        if sheet_file and not missing and wanted:  # also for a failed run: it shows why
            with open(sheet_file, "wb") as f:
                f.write(sheet(wanted).png())
    return problems


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--tour", default=os.path.join(here, "screens_tour.txt"))
    parser.add_argument("--sheet", help="write the screenshots' contact sheet here")
    parser.add_argument("--keep", help="copy the screenshots and their layouts to this folder")
    parser.add_argument("--without", choices=sorted(MISSING) + ["descriptors", "single-files"], action="append",
                        help="run the tour with every content file of this kind missing (given again: of "
                        "each kind named, in one run); \"descriptors\": once for each kind of descriptor "
                        "and without the configuration; \"single-files\": once for each file of "
                        "single_files")
    args = parser.parse_args(argv)
    if args.without in (["descriptors"], ["single-files"]):
        kinds = DESCRIPTOR_KINDS if args.without == ["descriptors"] else single_files(os.path.abspath(args.program))
        problems = [kind + ": " + problem for kind in kinds
                    for problem in run_without(args.program, args.tour, kind, run_limit() // len(kinds))]
    elif args.without and ("descriptors" in args.without or "single-files" in args.without):
        parser.error("--without descriptors and --without single-files run alone")
    elif args.without:
        problems = run_without(args.program, args.tour, args.without)
    else:
        problems = run(args.program, args.tour, args.sheet, args.keep)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
