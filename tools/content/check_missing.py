#!/usr/bin/env python3
"""Takes the game's data files out one at a time and plays the screens' tour without each, headless,
failing where the player would be stuck or misled.

    check_missing.py PROGRAM                   # one file of every kind (KINDS), on the screens it feeds
    check_missing.py PROGRAM --every [--jobs N] [--only PATTERN] [--report FILE]
    check_missing.py PROGRAM [--every ...] --cut   # each file cut in half instead of taken out

PROGRAM is the built `varnwick` (its data folder beside it). A run starts the game as the screen
check does (check_screens.py: a folder of its own, a fresh player, the tour's configuration) and
hands it the tour a line at a time through a named pipe, asking after each line which screen is on
top. When the game meets an error (it writes ERROR_LINE and the error on its standard error), the
run looks at the box it shows, clicks its OK and plays on for a while. A run fails on
- a box that does not name the missing file, says nothing of where OK leads, or whose words its
  frame cuts; an error without its notice;
- a box, a refusal or a log line that names the file otherwise than as it lies on disk: a player
  or packager must find it by the name told, so the name is the one on disk, relative to the
  program's folder (or the whole path), case and extension included; a file looked for under
  several extensions may be told with them in braces ("data/images/logo.{tga,png}"), one of them
  its own; a mask ("shop-descriptor*.xml") does not tell which file it is;
- a box that does not close, an OK that leads elsewhere than the box said, an error that comes
  again after OK; where the notice cannot be shown, a box of the system that does not name the
  file or does not say that the game ends;
- a start refused with a message that does not name the file;
- a run that does not end within its limit of the program's own time, or that stands still (a
  hang: program_progress.py), ends by a signal or with a sanitizer report,
  or a log that writes one record naming the file three times or more (a failure logged again
  and again);
- no box: for the kinds the game goes on without (GOES_ON: sounds, music, particle effects, the
  items' hit masks) the log must name the file and the screens must pass the screen check; a
  file of any other kind that the screens went on without is a silent change.
Without --every each file of KINDS is taken out once and the tour played as far as the screens the
file feeds (its "until" line); with --every every file of the data folder beside the program, the
publisher file and the configuration are, each on the whole tour, in N runs at once: the tour's
screenshots with nothing missing are the baseline, and a run without a box whose screenshots
differ from it is a silent change (one of a kind in GOES_ON must be named in the log); a run that
differs in nothing and whose log names nothing never met the file on the tour. --report writes
one line per file: the file, its outcome, and what was wrong. With --cut each file is there but
cut in half (its first half, as a copy broken off leaves it) instead of missing, and judged by the
same rules: a damaged file must reach the player as the same file missing does; a log names it
by any line that names it (the log keeps only what went wrong).
"""

import argparse
import errno
import filecmp
import fnmatch
import os
import re
import selectors
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from xml.etree import ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_screens as screens  # noqa: E402
import program_progress as progress  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOUR = os.path.join(HERE, "screens_tour.txt")

# What the game writes on its standard error when an error turns into its error notice.
ERROR_LINE = "Varnwick: error during the update: "
# The kinds the game goes on without: it logs the file and plays on without the sound, a scene's
# list of sounds, the music or the effect, clicks an item on its picture without its hit mask, or
# lets customers leave no tips without the customer bonus table; and the configuration, whose
# values have their defaults (it holds the tour's own settings too, so that the tour cannot be
# judged without it).
GOES_ON = ["sounds/*", "expeditions-xml/*-sounds.xml", "music/*", "particles/*", "gui/*-mask.png",
           "levels-xml/customerbonuses.xml", "config/*"]
# The files that hold the tour's own settings: without them the tour's screens are not the tour's.
TOUR_SETTINGS = ["config/*"]
# One file of every kind, each taken out alone and played as far as the tour line "until" (a
# comment or a screenshot line of the tour): by then the screens the file feeds have been shown.
KINDS = [
    # descriptors and levels: a shop's descriptor (the map shows every shop), the first day
    ("shops", "shops-xml/shop-descriptor-1.xml", "# the greenhouse for sale"),
    ("levels", "levels-xml/common-graphics.xml", "screenshot {shots}/12-level.png"),
    # items and parties: an item of the greenhouse, an expedition's finds
    ("items", "items-xml/pumpkin_seeds.xml", "screenshot {shots}/09-shop.png"),
    ("parties", "expeditions-xml/items/lighthouse-party_0.xml", "screenshot {shots}/18-expedition.png"),
    # skins' pictures: the seller's walk of the working day
    ("pictures", "images/characters/seller/move-left.png", "screenshot {shots}/12a-level-no-hint.png"),
    # language files: the language's property file
    ("texts", "properties_en.xml", "screenshot {shots}/02-main-menu.png"),
    # the best results' font; the coin's turning strip, which the loading screen loads with the
    # notice's own font and pictures
    ("fonts", "fonts/numbers.txt", "screenshot {shots}/04-best-results.png"),
    ("animations", "images/anim/coin_spin.png", "screenshot {shots}/01-new-player.png"),
    # what the game goes on without: a button's click, the menu's music
    ("sounds", "sounds/buttons/simple_button_activated.wav", "screenshot {shots}/05-select-player.png"),
    ("music", "music/theme.ogg", "screenshot {shots}/02-main-menu.png"),
]
# The screens the error notice's "back-to" texts name, by the screen class on top afterwards.
SCREEN_OF = {"main": "MainMenuScreen", "campaign": "CampaignScreen", "shop": "ShopScreen"}
# After OK the game plays this many steps, in which the error must not come back.
STEPS_AFTER_OK = 100
# A report of AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer.
SANITIZER = screens.SANITIZER


def goes_on(path):
    return screens.matches(path, GOES_ON)


def normal(text):
    """A path or text as compared: lower case, "/" separators, no doubled ones."""
    text = text.lower().replace("\\", "/")
    while "//" in text:
        text = text.replace("//", "/")
    return text


def names_file(text, path):
    """Whether a text names the data file `path` (relative to the data folder or the program's):
    by its path, with or without the data folder and its extension (a picture is named by the path
    the data gives, which may leave the extension out), or by a file mask that matches it."""
    lowered = normal(text)
    if re.search(re.escape(os.path.splitext(normal(path))[0]) + r"(\.\w+)?(?![\w-])", lowered):
        return True
    for mask in re.findall(r"[\w./-]*\*[\w./*-]*", lowered):
        starts = [0] + [m.end() for m in re.finditer("/", mask)]
        if any(not mask[i:].startswith("*") and fnmatch.fnmatch(normal(path), mask[i:]) for i in starts):
            return True
    return False


# A file's name as a text spells it: folders, a name and its extension, or the extensions tried in
# braces ("data/images/logo.{tga,png}"); a mask's "*" is kept, so that a mask is seen as one.
SPELT_NAME = re.compile(r"(?:[\w.+~-]|[/\\]|\*|\{[\w.+~,-]*\})+")


def on_disk_name(path):
    """The name a text tells a player for the file `path` (relative to the data folder, or to the
    program's folder for the publisher file and the configuration): as it lies on disk, relative to
    the program's folder."""
    return path if path.startswith(("publisher/", "config/")) else "data/" + path


def expanded(name):
    """Every name a spelt name stands for: one per extension of a "{...}" group."""
    group = re.search(r"\{([^{}]*)\}", name)
    if not group:
        return [name]
    return [whole for choice in group.group(1).split(",")
            for whole in expanded(name[:group.start()] + choice + name[group.end():])]


def spelt_names(text, path):
    """The names in a text that stand for the file `path` (as names_file finds it, ignoring case and
    the extension), as the text spells them."""
    names = []
    for found in SPELT_NAME.findall(text):
        name = found.rstrip(".")
        if ("/" in name or "\\" in name) and names_file(name, path):
            names.append(name)
    return names


def spelt_as_on_disk(texts, path, missing=False):
    """None when one of the texts names the file `path` as it lies on disk, else how they spell it
    (a text may give the program's folder before the name). A file that is there is named as it
    is, case and extension included; a missing one as far as it exists: its folders as they are,
    its own name in any case (the game finds it so) with its extension. One of the extensions a
    "{...}" group tells may be its own."""
    wanted = on_disk_name(path)
    folder, own = wanted.rpartition("/")[0] + "/", wanted.rpartition("/")[2]

    def right(whole):
        if whole == wanted or whole.endswith("/" + wanted):
            return True
        if not missing or len(whole) < len(own) or whole[-len(own):].lower() != own.lower():
            return False
        before = whole[:-len(own)]
        return before == folder or before.endswith("/" + folder)

    names = [name for text in texts for name in spelt_names(text, path)]
    if any(right(whole) for name in names for whole in expanded(name)):
        return None
    return ", ".join(sorted(set(names)))


def misspelt(texts, path, where, missing=False):
    """The fault of texts that name the file but not as it lies on disk (for a `missing` file, as far
    as it does), or [] (also for texts that do not name it: the rules of naming tell those)."""
    if not any(names_file(text, path) for text in texts):
        return []
    spelt = spelt_as_on_disk(texts, path, missing)
    if spelt is None:
        return []
    return ["%s names the file as %s, not as it is on disk: %s" % (where, spelt, on_disk_name(path))]


def notice_caption(data):
    """The error notice's caption in the language texts of the data folder ("" without one)."""
    path = os.path.join(data, "en.xml")
    if not os.path.isfile(path):
        return ""
    caption = ElementTree.parse(path).getroot().find("global-error-screen/caption")
    return caption.get("label", "") if caption is not None else ""


def notice_part(layout, caption):
    """The notice's part of a frame's layout: what lies inside the screen control whose caption it
    is (the screens beneath may show through around it); the whole frame when none is found."""
    captions = [e for e in layout if e["kind"] == "text" and e["text"] == caption]
    boxes = [e for e in layout if e["kind"] == "control" and e["name"] == "ScreenControl" and captions
             and screens.inside(captions[-1]["ink"], e["ink"])]
    if not boxes:
        return layout
    rect = min(boxes, key=lambda e: screens.area(e["ink"]))["ink"]
    return [e for e in layout if e["kind"] in ("text", "control") and screens.area(e["ink"])
            and screens.inside(e["ink"], rect, screens.SLACK)]


def notice_texts(data):
    """The error notice's sentences of where OK leads, from the language texts of the data folder:
    {sentence: where}, where is a name of SCREEN_OF, "back" (the screen below) or "end"."""
    texts = {}
    path = os.path.join(data, "en.xml")
    if not os.path.isfile(path):
        return texts
    notice = ElementTree.parse(path).getroot().find("global-error-screen")
    if notice is None:
        return texts
    for element in notice.iter():
        if element is notice or not (element.text or "").strip():
            continue
        if element.tag in ("back", "end"):
            texts[element.text.strip()] = element.tag
        elif notice.find("back-to/" + element.tag) is element:
            texts[element.text.strip()] = element.tag
    return texts


def original_bytes(program, settings, path):
    """The bytes a run's folder holds at `path` (relative to the data folder, or to the program's
    for the publisher file and the configuration) when nothing is taken out."""
    if screens.matches(path, ["config/*"]):
        return screens.configured(settings)
    if path.startswith("publisher/"):
        source = os.path.join(screens.CONTENT, path)
    elif "/" not in path and path.startswith("properties") and path.endswith(".xml"):
        source = os.path.join(screens.CONTENT, "data", path)
    else:
        source = os.path.join(os.path.dirname(os.path.abspath(program)), "data", path)
    with open(source, "rb") as f:
        return f.read()


def cut_in_half(program, settings, path, game):
    """Puts the first half of the file `path` where the run's folder `game` left it out: a file cut
    short, as a copy broken off half way leaves it. The folder that holds it is the run's own (the
    run made it afresh to leave the file out), so the build's data stays as it was."""
    whole = original_bytes(program, settings, path)
    inside = path if path.startswith(("publisher/", "config/")) else os.path.join("data", path)
    with open(os.path.join(game, inside), "wb") as f:
        f.write(whole[:len(whole) // 2])


class Hang(Exception):
    pass


class ScriptedGame:
    """The game started on a named pipe as its script: `send` hands it lines and answers what it
    wrote up to the screen on top afterwards. Its answers are waited for by the time the program
    had (program_progress.py): the run gives up once it has had `limit` seconds of its own time
    while the sweep waited for it, or `stall` seconds of it without using a processor."""

    def __init__(self, program, scratch, settings, missing, limit, stall=progress.STALL_SECONDS, cut=False):
        self.taken = []
        self.cut = cut
        game = screens.program_folder(program, scratch, settings, missing, self.taken)
        if cut:
            for path in self.taken:
                cut_in_half(program, settings, path, os.path.dirname(game))
        self.data = os.path.join(os.path.dirname(game), "data")
        self.scratch = scratch
        pipe = os.path.join(scratch, "script")
        os.mkfifo(pipe)
        self.output = []
        self.process = subprocess.Popen([game, "--script", pipe], env=screens.run_environment(scratch),
                                        cwd=os.path.dirname(game), stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        self.wait = progress.ProgramWait(self.process.pid, "the program to open its script", own=limit,
                                         stall=stall)
        self.why = None
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.process.stdout, selectors.EVENT_READ)
        self.pending = b""
        self.ended = False
        self.status = None
        # The program opens its script first thing; one that ends before never opens it.
        self.pipe = None
        while self.pipe is None and self.process.poll() is None:
            try:
                self.pipe = os.open(pipe, os.O_WRONLY | os.O_NONBLOCK)
            except OSError as error:
                if error.errno != errno.ENXIO:
                    raise
                time.sleep(0.01)
                self.check_time("the program to open its script")
        if self.pipe is not None:
            os.set_blocking(self.pipe, True)

    def check_time(self, what):
        """Takes a look at the program's time while waiting for `what`: Hang once the wait gives up."""
        self.wait.what = what
        why = self.wait.check()
        if why and why != "the program ended":
            self.why = "no answer from the program: " + why
            raise Hang(self.why)

    def read_line(self, what):
        """The next line the program wrote; None once it closed its output."""
        while b"\n" not in self.pending:
            if self.ended:
                if self.pending:
                    line, self.pending = self.pending, b""
                    return line.decode("utf-8", "replace")
                return None
            if self.selector.select(timeout=0.05):
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if chunk:
                    self.pending += chunk
                else:
                    self.ended = True
            # the program's time is looked at until its line has come: the time until a line that
            # has come is read is not the program's
            if b"\n" not in self.pending and not self.ended:
                self.check_time(what)
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("utf-8", "replace")

    def send(self, line):
        """Runs one line of script and asks for the top screen: (what the program wrote meanwhile,
        the top screen's class or None when the program ended)."""
        written = []
        if self.pipe is None:
            return written, None
        # what the sweep did since the last answer is not the program's time
        self.wait.begin()
        try:
            os.write(self.pipe, (line.rstrip("\n") + "\ntop\n").encode())
        except BrokenPipeError:
            self.close_pipe()
            return self.drain(), None
        while True:
            answer = self.read_line(line.strip())
            if answer is None:
                return written, None
            self.output.append(answer)
            if answer.startswith("top "):
                return written, answer[4:].strip()
            written.append(answer)

    def play(self, line):
        """As send, with a tour's "wait SCREEN N" stepped here, as the game steps it, so that an
        error on the way ends the wait with the error's box on top instead of the script."""
        words = line.split()
        if len(words) != 3 or words[0] != "wait":
            return self.send(line)
        written, top = self.send("steps 0")
        for _ in range(int(words[2])):
            if top in (words[1], None) or errors_in(written):
                break
            more, top = self.send("steps 1")
            written += more
        return written, top

    def close_pipe(self):
        if self.pipe is not None:
            os.close(self.pipe)
            self.pipe = None

    def drain(self):
        written = []
        while True:
            answer = self.read_line("the program's end")
            if answer is None:
                return written
            self.output.append(answer)
            written.append(answer)

    def finish(self):
        """Ends the script and waits for the program's end: its status (None when it had to be
        killed). Once ended, the same status again."""
        if self.process.stdout.closed:
            return self.status
        self.close_pipe()
        self.status = None
        try:
            self.wait.begin()
            self.drain()
            while self.process.poll() is None:
                time.sleep(0.05)
                self.check_time("the program's end")
            self.status = self.process.returncode
        except Hang:
            self.kill()
        finally:
            self.selector.close()
            self.process.stdout.close()
        return self.status

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.close_pipe()
        if not self.process.stdout.closed:
            self.selector.close()
            self.process.stdout.close()

    def log(self):
        return screens.read_log(self.scratch)


def errors_in(lines):
    return [line[len(ERROR_LINE):] for line in lines if line.startswith(ERROR_LINE)]


def box_texts(layout):
    return [e["text"] for e in layout if e["kind"] == "text" and e["text"].strip()]


def ok_button(layout, label):
    for e in layout:
        if e["kind"] == "control" and e["text"] == label and screens.area(e["ink"]):
            x, y, w, h = e["ink"]
            return x + w // 2, y + h // 2
    return None


class Outcome:
    """What one run found: `kind` of ending ("box", "refused", "went on", "hang"...), the faults
    and notes."""

    def __init__(self, path):
        self.path = path
        self.kind = "went on"
        self.faults = []
        self.notes = []

    def line(self):
        text = "%s: %s" % (self.path, self.kind)
        if self.notes:
            text += " (" + "; ".join(self.notes) + ")"
        return text + "".join("\n    FAULT: " + fault for fault in self.faults)


def answer_box(game, shots, path, outcome):
    """The error notice on top: it names the file and where OK leads, and OK leads there."""
    written, top = game.send("steps 3")
    if top != "MessageBoxScreen":
        written, top = game.send("steps 20")
    if top != "MessageBoxScreen":
        outcome.faults.append("an error without its notice: %s is on top" % top)
        return
    shot = os.path.join(shots, "error-notice.png")
    written, top = game.send("screenshot " + shot)
    layout = screens.read_layout(screens.layout_path(shot)) if os.path.isfile(screens.layout_path(shot)) else []
    notice = notice_part(layout, notice_caption(game.data))
    texts = box_texts(notice)
    said = " ".join(texts)
    # a file's name too long for a line of the box goes on in the next
    unbroken = "".join(texts)
    outcome.notes.append("the box: " + said)
    # what the player cannot read of it (a file's name cut by the box) is as good as not said; a
    # file's name is no raw key
    outcome.faults += ["the box: text %r at %s: %s" % (e["text"], tuple(e["ink"]), fault)
                       for e in notice if e["kind"] == "text" for fault in screens.text_faults(e)
                       if fault != "a raw key instead of a text"]
    if not names_file(said, path) and not names_file(unbroken, path):
        outcome.faults.append("the box does not name the file: %r" % said)
    # the name as shown, or broken where one line of the box goes on in the next, as one
    readings = [said, unbroken] + [" ".join(texts[:n]) + " ".join(texts[n:]) for n in range(1, len(texts))]
    spelling = [misspelt([text], path, "the box", not game.cut) for text in readings if names_file(text, path)]
    outcome.faults += spelling[0] if spelling and all(spelling) else []
    leads = notice_texts(game.data)
    where = [leads[sentence] for sentence in leads if sentence in said]
    if not where:
        outcome.faults.append("the box does not say where OK leads: %r" % said)
    button = ok_button(notice, "OK")
    if button is None:
        outcome.faults.append("the box has no OK button")
    errors_before = len(errors_in(game.output))
    # OK clicked as a player does (Enter where there is no button to click)
    written, top = game.send("click %d %d" % button if button else "key 13")
    if top is not None:
        written, top = game.send("steps 10")
    expected = SCREEN_OF.get(where[0]) if where else None
    # a dialog the screen OK led to opens by itself (the map offering an equipped expedition) is
    # closed as a player closes it
    for _ in range(2):
        if top in (None, expected, "MessageBoxScreen") or not expected:
            break
        outcome.notes.append("%s came up by itself; Escape" % top)
        written, top = game.send("key 27")
        if top is not None:
            written, top = game.send("steps 10")
    if top is None:
        if where and where[0] != "end":
            outcome.faults.append("OK ended the game; the box said %r" % where[0])
    elif where and where[0] == "end":
        outcome.faults.append("the box said the game ends; after OK %s is on top" % top)
    elif top == "MessageBoxScreen" and len(errors_in(game.output)) == errors_before:
        outcome.faults.append("the box does not close: it is still on top after OK")
    elif expected and top != expected:
        outcome.faults.append("OK leads to %s; the box said %s (%s)" % (top, where[0], expected))
    if top is not None:
        written, top = game.send("steps %d" % STEPS_AFTER_OK)
    again = errors_in(game.output)[errors_before:]
    if again:
        outcome.faults.append("the error came again after OK (%d times): %s" % (len(again), again[0]))


# A box of the system, as the headless program writes it: its caption, its text, the answer.
SYSTEM_BOX = re.compile(r'^message box "[^"]*": (.*?) -> answer -?\d+$', re.MULTILINE | re.DOTALL)


def system_box(game, path, outcome):
    """The game ended at the error: the system's box (its notice could not be shown) names the
    file and says that the game ends."""
    game.finish()
    boxes = SYSTEM_BOX.findall("\n".join(game.output))
    if not boxes:
        outcome.faults.append("the game ended at the error without a box")
        return
    said = " ".join(boxes[-1].split())
    outcome.notes.append("the system's box: " + said)
    if not names_file(said, path):
        outcome.faults.append("the system's box does not name the file: %r" % said)
    outcome.faults += misspelt([said], path, "the system's box", not game.cut)
    ends = [sentence for sentence, where in notice_texts(game.data).items() if where == "end"]
    if not any(sentence in said for sentence in ends):
        outcome.faults.append("the system's box does not say that the game ends: %r" % said)


def names_failure(line, path, cut=False):
    """Whether a log line tells of a failure of the data file `path`: that it is missing (as the
    screen check reads the log), or, for a file cut short, any line that names it (the log keeps
    only what went wrong)."""
    return screens.names_missing(line, path) or (cut and names_file(line, path))


def repeated_records(lines, path):
    """Records of the log that name the file and are written three times or more: a failure logged
    again and again (one the notice meets again as it is made, such as its own font, is written
    twice)."""
    records, current = [], None
    for line in lines:
        if line.startswith(" ") and current is not None:
            current.append(line.strip())
        else:
            current = [line.strip()]
            records.append(current)
    seen = {}
    for record in records:
        text = " / ".join(record)
        if names_file(text, path):
            seen[text] = seen.get(text, 0) + 1
    return [(text, n) for text, n in seen.items() if n > 2]


def play(program, path, tour, until=None, limit=None, keep=None, baseline=None, cut=False):
    """The tour without the file, as far as the line `until` (the whole tour without one): an
    Outcome. `limit`: the seconds of the program's own time the run may take (ScriptedGame). `keep`
    names a folder for the run's screenshots; `baseline` is such a folder of a run with nothing
    missing, whose screenshots a run without a box must show unchanged. With `cut` the file is
    there, cut in half, instead of missing: a start refused for it must be refused without it too
    (a damaged file reaches the player as the same file missing does)."""
    outcome = play_once(program, path, tour, until, limit, keep, baseline, cut)
    if cut and outcome.kind == "refused":
        missing = play_once(program, path, tour, until, limit)
        if missing.kind != "refused":
            outcome.faults.append("the start is refused; without the file the game does not refuse it (%s)"
                                  % missing.kind)
    return outcome


def play_once(program, path, tour, until=None, limit=None, keep=None, baseline=None, cut=False):
    """One run of play."""
    limit = limit or screens.run_limit()
    outcome = Outcome(path)
    with open(tour) as f:
        text = f.read()
    if until is not None:
        if until not in text:
            raise ValueError("tour: no line %r" % until)
        text = text[:text.index(until) + len(until)]
    settings, script = screens.tour_settings(text)
    expectations, script = screens.tour_expectations(script)
    program = os.path.abspath(program)
    with tempfile.TemporaryDirectory(dir=os.path.dirname(program), prefix="missing-") as scratch:
        shots = os.path.join(scratch, "shots")
        os.makedirs(shots)
        script = script.replace("{shots}", shots)
        game = ScriptedGame(program, scratch, settings, [path] if path else [], limit, cut=cut)
        if path and not game.taken:
            outcome.kind = "not in the data folder"
            outcome.faults.append("no such file in the data folder to take out")
            game.kill()
            return outcome
        status = None
        try:
            top = "start"
            for line in script.splitlines():
                if not line.strip() or line.lstrip().startswith("#"):
                    continue
                written, top = game.play(line)
                if errors_in(written) or (top is None and errors_in(game.output)):
                    outcome.kind = "box"
                    if top is not None:
                        answer_box(game, shots, path, outcome)
                    else:
                        system_box(game, path, outcome)
                    break
                if top is None:
                    break
            status = game.finish()
        except Hang as hang:
            game.kill()
            outcome.kind = "hang"
            outcome.faults.append("%s; the program's last words:\n%s" % (hang, "\n".join(game.output[-20:])))
            return outcome
        output = "\n".join(game.output)
        log = game.log()
        if status is None:
            outcome.kind = "hang"
            outcome.faults.append("the program did not end: %s" % game.why)
        elif status < 0:
            outcome.faults.append("the program ended by signal %d" % -status)
        report = SANITIZER.search(output)
        if report:
            outcome.faults.append("a sanitizer report:\n" + output[max(0, report.start() - 200):][:4000])
        for record, n in repeated_records(log, path) if path else []:
            outcome.faults.append("the log writes %d times: %s" % (n, record))
        if outcome.kind == "box":
            return outcome
        if not game.output or (status not in (None, 0, 4) and not any(line.startswith("screenshot ")
                                                                      for line in game.output)):
            # The program ended before it played: a start refused, naming the file or not.
            outcome.kind = "refused"
            outcome.notes.append("status %s" % status)
            if not names_file(output, path):
                outcome.faults.append("the start is refused without naming the file:\n" + output[-2000:])
            outcome.faults += misspelt(game.output, path, "the refusal", not cut)
            return outcome
        naming = [line for line in log if path and names_failure(line, path, cut)]
        named = bool(naming)
        outcome.notes.append("the log names it" if named else "the log names nothing")
        outcome.faults += misspelt(naming, path, "the log", not cut)
        wanted = re.findall(r"^screenshot\s+(\S+)", script, re.MULTILINE)
        taken = [shot for shot in wanted if os.path.isfile(shot)]
        if path and screens.matches(path, TOUR_SETTINGS):
            outcome.notes.append("the tour's own settings are in it")
            taken = []
        elif status == 6:
            outcome.faults.append("the tour could not go on: " + " / ".join(game.output[-3:]))
        outcome.faults += ["%s: %s" % (os.path.basename(shot), fault) for shot in taken
                           for fault in screens.layout_faults(screens.read_layout(screens.layout_path(shot)))
                           + screens.expectation_faults(expectations.get(shot.replace(shots, "{shots}"), []),
                                                        screens.read_layout(screens.layout_path(shot)))]
        if keep:
            shutil.copytree(shots, keep)
        if baseline:
            differ = [name for name in sorted(os.listdir(baseline)) if name.endswith(".png") and (
                not os.path.isfile(os.path.join(shots, name)) or
                not filecmp.cmp(os.path.join(baseline, name), os.path.join(shots, name), False))]
            if differ:
                outcome.notes.append("%d screens differ from %s on" % (len(differ), differ[0]))
                if not goes_on(path):
                    outcome.kind = "silent change"
                    outcome.faults.append("no box, and the screens change from %s on" % differ[0])
                elif not named and not screens.matches(path, TOUR_SETTINGS):
                    # the screens met it, and the game went on without a word
                    outcome.faults.append("the game went on without it and its log does not name it")
            elif not named:
                outcome.kind = "not met on the tour"
    return outcome


def judge_kind(outcome, until):
    """A run of KINDS that went on without its file: one of a kind the game goes on without must
    be named in the log; any other must have brought its box by the line `until`, where the
    screens it feeds have been shown."""
    if outcome.kind != "went on":
        return
    if not goes_on(outcome.path):
        outcome.faults.append("no box by %r: the game went on without the file" % until)
    elif "the log names it" not in outcome.notes:
        outcome.faults.append("the game went on without it and its log does not name it")


def check_kinds(program, tour, kinds=KINDS, cut=False):
    """One file of every kind, each on the screens it feeds (with `cut`, each cut in half)."""
    problems = []
    limit = max(60, screens.run_limit() // len(kinds))
    for kind, path, until in kinds:
        outcome = play(program, path, tour, until, limit, cut=cut)
        judge_kind(outcome, until)
        print("%s: %s" % (kind, outcome.line()))
        problems += ["%s: %s: %s" % (kind, path, fault) for fault in outcome.faults]
    return problems


def every_file(program):
    """Every file the sweep can take out: those of the data folder beside the program, the
    publisher file and the configuration, as paths relative to the data folder (the last two to
    the program's folder)."""
    data = os.path.join(os.path.dirname(os.path.abspath(program)), "data")
    found = []
    for root, _, names in os.walk(data, followlinks=True):
        for name in names:
            found.append(os.path.relpath(os.path.join(root, name), data))
    content = os.path.join(screens.CONTENT, "data")
    found += [name for name in os.listdir(content) if name.startswith("properties") and name.endswith(".xml")]
    found += ["publisher/" + name for name in os.listdir(os.path.join(screens.CONTENT, "publisher"))]
    found.append("config/Varnwick.cfg.xml")
    return sorted(set(found))


def check_every(program, tour, jobs, only=None, report=None, cut=False):
    """Every file taken out once (with `cut`, cut in half once), on the whole tour: see the module's
    text."""
    problems = []
    scratch = tempfile.mkdtemp(prefix="missing-baseline-")
    try:
        baseline = os.path.join(scratch, "shots")
        first = play(program, None, tour, keep=baseline)
        if first.faults or first.kind != "went on":
            return ["the tour with every file: " + first.line()]
        files = [path for path in every_file(program) if not only or fnmatch.fnmatch(path, only)]
        started = time.monotonic()

        def one(path):
            return play(program, path, tour, limit=screens.RUN_LIMIT_SECONDS, baseline=baseline, cut=cut)

        with ThreadPoolExecutor(max_workers=jobs) as pool:
            outcomes = []
            for n, outcome in enumerate(pool.map(one, files)):
                outcomes.append(outcome)
                print("[%d/%d %.0f s] %s" % (n + 1, len(files), time.monotonic() - started, outcome.line()),
                      flush=True)
        counts = {}
        for outcome in outcomes:
            key = outcome.kind + (" with faults" if outcome.faults else "")
            counts[key] = counts.get(key, 0) + 1
            problems += ["%s: %s" % (outcome.path, fault) for fault in outcome.faults]
        summary = "%d files %s: " % (len(outcomes), "cut in half" if cut else "taken out") + ", ".join(
            "%s %d" % (key, n) for key, n in sorted(counts.items()))
        print(summary)
        if report:
            with open(report, "w") as f:
                f.write("".join(outcome.line() + "\n" for outcome in outcomes) + summary + "\n")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--tour", default=TOUR)
    parser.add_argument("--every", action="store_true", help="take out every file of the data folder")
    parser.add_argument("--jobs", type=int, default=2, help="runs at once with --every")
    parser.add_argument("--only", help="with --every, only the files matching this pattern")
    parser.add_argument("--report", help="with --every, write each file's outcome here")
    parser.add_argument("--cut", action="store_true", help="cut each file in half instead of taking it out")
    args = parser.parse_args(argv)
    if args.every:
        problems = check_every(args.program, args.tour, args.jobs, args.only, args.report, args.cut)
    else:
        problems = check_kinds(args.program, args.tour, cut=args.cut)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
