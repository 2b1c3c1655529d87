#!/usr/bin/env python3
"""The screen check fails on each fault it names.

Each case runs the check on a stand-in for the game program: a small script that answers the
tour's screenshot commands with the layout the case gives (a clean dialog screen with one fault
put in), writes the case's log and ends as the case says. A clean run passes, so each fault the
check reports is the one the case put in.
"""

import importlib.util
import json
import os
import stat
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_screens  # noqa: E402

WINDOW = [0, 0, 800, 600]
# The seconds of its own time (the wall time less its wait for a processor) a run of the stand-in
# may take: its whole run takes a small part of a second of it, so that a run which has had five
# seconds of it does not end by itself, however loaded the machine.
STAND_IN_SECONDS = 5


def entry(kind, text="", ink=(0, 0, 0, 0), box=None, clip=WINDOW, name="", detail="", dropped=0):
    return {"kind": kind, "name": name, "text": text, "ink": list(ink), "box": list(box or ink),
            "clip": list(clip), "dropped": dropped, "detail": detail}


# A sound frame: the screen beneath, a dialog with its caption, a message, a text button with its
# label, a framed tooltip with its text, a customer, the window's title and an item the pointer
# is on.
CLEAN = [
    entry("control", name="ScreenControl", ink=WINDOW),
    entry("text", "Gold coins", ink=(20, 20, 120, 20), box=(10, 10, 200, 40)),
    entry("control", name="ScreenControl", ink=(210, 200, 380, 200)),
    entry("title-bar", "Pause", ink=(234, 218, 60, 22), name="GamePauseScreen"),
    entry("text", "Pause", ink=(234, 218, 60, 22)),
    entry("text", "The shop waits for you.", ink=(240, 280, 300, 20), box=(240, 280, 320, 60)),
    entry("control", "Continue", ink=(320, 340, 160, 36), name="StringPushButton", detail="clickable"),
    entry("text", "Continue", ink=(360, 348, 80, 20)),
    entry("tooltip", ink=(500, 500, 200, 60), box=(505, 505, 190, 50), detail="background=1"),
    entry("text", "Back to the shop", ink=(520, 520, 150, 20)),
    entry("character", name="Customer", ink=(600, 100, 60, 120), detail="standing"),
    entry("window-title", "Varnwick"),
    entry("control", name="ShopItemButton", ink=(600, 430, 48, 48), detail="clickable"),
    # a customer on its way in, still in the street below the picture: out of sight by design
    entry("character", name="Customer", ink=(60, 620, 40, 64), detail="walking"),
    # a hint that a click anywhere ends, and its balloon
    entry("hint-area", ink=WINDOW, detail="rectangle"),
    entry("tooltip", ink=(20, 500, 150, 40), box=(25, 505, 140, 30), detail="background=1"),
    # values with an item of their own: the money in its counter, the price under its button
    entry("counter", "1200", ink=(300, 60, 60, 19), name="money"),
    entry("text", "1200", ink=(311, 63, 38, 12)),
    entry("text", "36", ink=(615, 482, 18, 12)),
    # floating words clear of every balloon, and a payment's figure rising on its way
    entry("floating", "Combo!", ink=(380, 120, 105, 18)),
    entry("text", "Combo!", ink=(390, 122, 85, 14)),
    entry("floating", "+5", ink=(40, 300, 38, 16)),
    entry("text", "+5", ink=(50, 302, 18, 12)),
]

TOUR = """steps 1
move 620 450
screenshot {shots}/01-dialog.png
expect text Pause
expect control StringPushButton
expect tooltip
expect no text Leave
"""

# The stand-in program (a shell script, quick to start): writes the log where the game does (its
# folder in the per-user state folder), then the first screenshots of the tour with the layout,
# and ends. Beyond mkdir it uses only the shell's own commands: every other program started
# would cost more than the run itself.
PROGRAM = """#!/bin/sh
%(hang)s
mkdir -p "$XDG_STATE_HOME/varnwick"
while IFS= read -r line; do printf '%%s\\n' "$line"; done > "$XDG_STATE_HOME/varnwick/varnwick.log" <<'END_OF_LOG'
%(log)sEND_OF_LOG
taken=0
while read -r command shot; do
  [ "$command" = screenshot ] || continue
  [ "$taken" -lt %(shots_taken)d ] || break
  taken=$((taken + 1))
  printf png > "$shot"
  while IFS= read -r line; do printf '%%s\\n' "$line"; done > "${shot%%.png}.layout" <<'END_OF_LAYOUT'
%(layout)s
END_OF_LAYOUT
done < "$2"
exit %(code)d
"""

LOG = ("[Core.Profiles] warning: no profile yet\n"
       "[platform] the window opens at 800x600\n")


def replaced(n, **fields):
    """The clean layout with fields of its entry n changed."""
    return lambda layout: layout[:n] + [{**layout[n], **fields}] + layout[n + 1:]


def added(*entries):
    return lambda layout: layout + list(entries)


# (the fault, what the run changes, text expected in one of the check's reports)
CASES = [
    ("a run that does not end by itself", {"hang": True}, "the program did not end by itself (waiting"),
    ("a run that ends with a failure", {"code": 3}, "the program ended with 3"),
    ("an error record in the log",
     {"log": LOG + '[Lark.Media] error: cannot play music "data/music/theme.ogg"\n'
                   "                    the file is not an Ogg stream\n"},
     'log: [Lark.Media] error: cannot play music "data/music/theme.ogg" / the file is not an Ogg stream'),
    ("a screenshot not taken", {"shots_taken": 0}, "no screenshot 01-dialog.png"),
    ("a text cut by the window", {"layout": replaced(1, ink=[-4, 20, 120, 20])},
     "01-dialog.png: text 'Gold coins' at (-4, 20, 120, 20): cut by the window"),
    ("a text cut by its clip", {"layout": replaced(1, clip=[0, 0, 100, 100])},
     "text 'Gold coins' at (20, 20, 120, 20): cut by the clip [0, 0, 100, 100]"),
    ("a text out of its box", {"layout": replaced(1, box=[20, 20, 60, 20])},
     "text 'Gold coins' at (20, 20, 120, 20): out of its box [20, 20, 60, 20]"),
    ("a text drawn without some characters", {"layout": replaced(1, dropped=2)},
     "text 'Gold coins' at (20, 20, 120, 20): 2 characters drawn without a glyph"),
    ("a raw key instead of a text", {"layout": replaced(1, text="root/shop/gold")},
     "text 'root/shop/gold' at (20, 20, 120, 20): a raw key instead of a text"),
    ("a raw key in the window's title", {"layout": replaced(11, text="root/application-title")},
     "window-title 'root/application-title' at (0, 0, 0, 0): a raw key instead of a text"),
    ("an empty window title", {"layout": replaced(11, text="")}, "the window's title bar is empty"),
    ("a dialog's title bar without its caption", {"layout": replaced(3, text="")},
     "title-bar 'GamePauseScreen' at (234, 218, 60, 22): the dialog's title bar shows no caption"),
    ("a control outside the window", {"layout": replaced(6, ink=[780, 340, 160, 36])},
     "control 'Continue' at (780, 340, 160, 36): outside the window"),
    ("a control not clickable yet outside the window", {"layout": replaced(6, ink=[780, 340, 160, 36], detail="")},
     "control 'Continue' at (780, 340, 160, 36): outside the window"),
    ("a control cut by its clip", {"layout": replaced(6, clip=[210, 200, 380, 150])},
     "control 'Continue' at (320, 340, 160, 36): its plate cut by the clip [210, 200, 380, 150]"),
    ("two controls on each other",
     {"layout": added(entry("control", "Leave", ink=(400, 360, 160, 36), name="StringPushButton",
                            detail="clickable"))},
     "controls 'Continue' at (320, 340, 160, 36) and 'Leave' at (400, 360, 160, 36) overlap"),
    ("a label that does not fit its plate", {"layout": replaced(7, ink=[300, 348, 120, 20])},
     "control 'Continue' at (320, 340, 160, 36): its label does not fit its plate"),
    ("a customer mostly outside the window", {"layout": replaced(10, ink=[780, 100, 60, 120])},
     "character 'Customer' at (780, 100, 60, 120): mostly outside the window"),
    ("a tooltip without its frame", {"layout": replaced(8, detail="background=0")},
     "tooltip '' at (500, 500, 200, 60): no background"),
    ("a tooltip frame without borders", {"layout": replaced(8, box=[500, 500, 200, 60])},
     "its frame has no borders"),
    ("a text crossing its balloon's frame", {"layout": replaced(9, ink=[520, 520, 190, 20])},
     "text 'Back to the shop' at (520, 520, 190, 20): cut by the frame of its balloon (505, 505, 190, 50)"),
    ("two texts over each other", {"layout": replaced(5, ink=[240, 340, 300, 20], box=[240, 330, 320, 60])},
     "texts 'The shop waits for you.' at (240, 340, 300, 20) and 'Continue' at (360, 348, 80, 20): "
     "drawn over each other"),
    ("one text drawn twice less than a line apart",
     {"layout": lambda layout: layout[:2] + [entry("text", "Gold coins", ink=(20, 41, 120, 20))] + layout[2:]},
     "texts 'Gold coins' at (20, 20, 120, 20) and 'Gold coins' at (20, 41, 120, 20): the same text drawn "
     "twice"),
    ("an expected text not drawn", {"tour": TOUR.replace("expect text Pause", "expect text Break")},
     "01-dialog.png: no text drawn matches 'Break'"),
    ("a text drawn that must not be", {"tour": TOUR.replace("expect no text Leave", "expect no text Cont.*")},
     "01-dialog.png: a text drawn matches 'Cont.*': 'Continue'"),
    ("an expected control not drawn",
     {"tour": TOUR.replace("expect control StringPushButton", "expect control ImagePushButton")},
     "01-dialog.png: no ImagePushButton drawn"),
    ("fewer customers standing than expected",
     {"tour": TOUR.replace("expect tooltip\n", "expect tooltip\nexpect standing Customer 2\n")},
     "01-dialog.png: 1 Customer standing, not 2"),
    ("a hint's balloon over a tooltip drawn before it",
     {"layout": added(entry("hint-area", ink=(20, 20, 40, 40), detail="rectangle"),
                      entry("tooltip", ink=(560, 450, 200, 60), box=(565, 455, 190, 50),
                            detail="background=1"))},
     "01-dialog.png: tooltip at (560, 450, 200, 60): covers the tooltip at (500, 500, 200, 60) drawn before it"),
    ("a hint's balloon over the place it asks the player to click",
     {"layout": added(entry("hint-area", ink=(600, 430, 48, 48), detail="goods"),
                      entry("tooltip", ink=(560, 380, 200, 60), box=(565, 385, 190, 50),
                            detail="background=1"))},
     "01-dialog.png: tooltip at (560, 380, 200, 60): covers the place its hint asks the player to click "
     "(600, 430, 48, 48)"),
    ("an expected tooltip not shown",
     {"layout": lambda layout: [e for e in layout[:8] + layout[10:] if e["kind"] != "tooltip"]},
     "01-dialog.png: no tooltip shown"),
    ("a tooltip over the thing it describes", {"layout": replaced(8, ink=[590, 430, 200, 60], box=[595, 435, 190, 50])},
     "01-dialog.png: tooltip at (590, 430, 200, 60): covers the ShopItemButton at (600, 430, 48, 48) it describes"),
    ("a tooltip over a counter",
     {"layout": lambda layout: layout[:2] + [entry("control", name="StaticString", ink=(650, 540, 100, 24))]
      + layout[2:]},
     "01-dialog.png: tooltip at (500, 500, 200, 60): covers the counter at (650, 540, 100, 24)"),
    ("a floating word over a balloon's text",
     # drawn over the whole screen, whatever the record met first
     {"layout": lambda layout: layout[:3] + [entry("floating", "Thank you!", ink=(560, 526, 145, 24)),
                                             entry("text", "Thank you!", ink=(570, 530, 125, 20))] + layout[3:]},
     "01-dialog.png: floating text 'Thank you!' at (570, 530, 125, 20): over the text of the balloon at "
     "(505, 505, 190, 50)"),
    ("a value standing with no item of its own", {"layout": added(entry("text", "66", ink=(731, 373, 18, 12)))},
     "01-dialog.png: value '66' at (731, 373, 18, 12): stands with no item of its own"),
]

# The sweep with a kind of content file taken out (here the one sound of the data folder): the
# stand-in writes its log and ends as the case says.
SWEEP_PROGRAM = """#!/bin/sh
mkdir -p "$XDG_STATE_HOME/varnwick"
while IFS= read -r line; do printf '%%s\\n' "$line"; done > "$XDG_STATE_HOME/varnwick/varnwick.log" <<'END_OF_LOG'
%(log)sEND_OF_LOG
%(end)s
"""

SWEEP_LOG = LOG + '[Lark.Sound] error: cannot open "data/sounds/click.ogg"\n'

# The log of a run without the sounds and the music (the data folder's one track too).
SWEEP_LOG_TWO_KINDS = SWEEP_LOG + '[Lark.Music] error: cannot open "data/music/theme.ogg"\n'

# (the fault, what the run changes, text expected in one of the sweep's reports); "kinds" are the
# kinds taken out, the sounds when not given.
SWEEP_CASES = [
    ("a run ended by a signal", {"end": "kill -SEGV $$"}, "the program ended by signal 11"),
    ("a sanitizer report", {"end": "echo '==7==ERROR: AddressSanitizer: heap-use-after-free'"},
     "a sanitizer report:"),
    ("a log that names no missing file", {"log": LOG}, "no missing sounds file named in the log (1 taken out)"),
    ("kinds taken out together, a log that names the files of one",
     {"kinds": ["sounds", "music"]}, "no missing music file named in the log (1 taken out)"),
    ("kinds taken out together, a tour cut short",
     {"kinds": ["sounds", "music"], "log": SWEEP_LOG_TWO_KINDS, "end": "exit 6"},
     "the program ended with 6 before the end of the tour, so that its later screens never ran without "
     "the sounds and music"),
]

# The sweep of single files: a stand-in that logs each of the files it looks for that is not
# where the game looks for it (in its folder: the data folder's files and the publisher file).
SINGLE_FILES_PROGRAM = """#!/bin/sh
mkdir -p "$XDG_STATE_HOME/varnwick"
for file in %(looked_for)s; do
  [ -e "$file" ] || printf '[Test] error: %%s is missing\\n' "$file"
done > "$XDG_STATE_HOME/varnwick/varnwick.log"
exit 0
"""

# Every file the single-file sweep of the stand-in's data folder takes out, as the game looks for it.
LOOKED_FOR = ["data/expeditions-xml/expedition-descriptor-1.xml", "data/expeditions-xml/expedition-descriptor-2.xml",
              "data/levels-xml/respects.xml", "data/properties.xml", "data/levels-xml/level_001.xml",
              "publisher/app.xml"]

# (the fault, the files the stand-in looks for, text expected in one of the sweep's reports)
SINGLE_FILES_CASES = [
    ("an expedition descriptor missing and not named", [f for f in LOOKED_FOR if not f.endswith("-2.xml")],
     "expeditions-xml/expedition-descriptor-2.xml: no missing expeditions-xml/expedition-descriptor-2.xml "
     "file named in the log (1 taken out)"),
    ("the publisher file missing and not named", [f for f in LOOKED_FOR if f != "publisher/app.xml"],
     "publisher/app.xml: no missing publisher/app.xml file named in the log (1 taken out)"),
]

# Each rule switched off in a copy of the check (its source line, the line without the rule): the
# case of the fault it names must then go unreported, so that a rule lost to an edit fails here.
RULES_OFF = [
    ("a run that does not end by itself",
     "problems.append(\"the program did not end by itself (%s):\\n%s\" % (tour_run.why, output))", "pass"),
    ("a tooltip over the thing it describes", "if area(overlap(tooltip[\"ink\"], item[\"ink\"])) * 3 > ",
     "if False and area(overlap(tooltip[\"ink\"], item[\"ink\"])) * 3 > "),
    ("a tooltip over a counter", "faults = tooltip_faults(entries, pointer) + counter_faults(entries)",
     "faults = tooltip_faults(entries, pointer)"),
    ("a floating word over a balloon's text",
     "faults += floating_faults(entries, floating) + lone_value_faults(entries, floating)",
     "faults += lone_value_faults(entries, floating)"),
    ("a value standing with no item of its own",
     "faults += floating_faults(entries, floating) + lone_value_faults(entries, floating)",
     "faults += floating_faults(entries, floating)"),
    ("a run ended by a signal", "elif run.returncode < 0:", "elif False:"),
    ("a sanitizer report", "report = SANITIZER.search(run.output)", "report = None"),
    ("a log that names no missing file", "if not named:", "if False:"),
    ("kinds taken out together, a tour cut short", "elif len(kinds) > 1 and run.returncode != 0:",
     "elif False:"),
]
# The rules of the single-file sweep, switched off: the files it takes out are then there, so that
# a stand-in that names no file it finds missing passes.
SINGLE_FILES_RULES_OFF = [
    ("an expedition descriptor missing and not named",
     "return [folder + \"/\" + name for name in sorted(found) if fnmatch.fnmatch(name, mask)] + SINGLE_FILES",
     "return SINGLE_FILES"),
    ("the publisher file missing and not named", "if matches(\"publisher/\" + name, missing):", "if False:"),
]


def check(program_folder, case, checker=check_screens):
    """The check's reports on a run of the stand-in program the case makes."""
    settings = {"hang": False, "code": 0, "log": LOG, "shots_taken": 1, "tour": TOUR, **case}
    layout = settings.pop("layout", lambda layout: layout)(CLEAN)
    program = os.path.join(program_folder, "varnwick")
    with open(program, "w") as f:
        f.write(PROGRAM % {"hang": "exec sleep 3600" if settings["hang"] else "", "log": settings["log"],
                           "shots_taken": settings["shots_taken"], "code": settings["code"],
                           "layout": "\n".join(json.dumps(e) for e in layout)})
    os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
    tour = os.path.join(program_folder, "tour.txt")
    with open(tour, "w") as f:
        f.write(settings["tour"])
    return checker.run(program, tour, limit=STAND_IN_SECONDS)


def sweep(program_folder, case, checker=check_screens):
    """The sweep's reports on a run of the stand-in program the case makes, without the case's
    kinds of file."""
    settings = {"log": SWEEP_LOG, "end": "exit 0", "kinds": ["sounds"], **case}
    kinds = settings.pop("kinds")
    program = os.path.join(program_folder, "varnwick")
    with open(program, "w") as f:
        f.write(SWEEP_PROGRAM % settings)
    os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
    tour = os.path.join(program_folder, "tour.txt")
    with open(tour, "w") as f:
        f.write(TOUR)
    return checker.run_without(program, tour, kinds if len(kinds) > 1 else kinds[0])


def sweep_single_files(program_folder, looked_for, checker=check_screens):
    """The reports of the sweep of single files (as --without single-files gives them) on a run of
    the stand-in program for each, which looks for the files given."""
    program = os.path.join(program_folder, "varnwick")
    with open(program, "w") as f:
        f.write(SINGLE_FILES_PROGRAM % {"looked_for": " ".join(looked_for)})
    os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
    tour = os.path.join(program_folder, "tour.txt")
    with open(tour, "w") as f:
        f.write(TOUR + checker.DESCRIPTOR_TOUR_END + "\n")
    return [kind + ": " + problem for kind in checker.single_files(program)
            for problem in checker.run_without(program, tour, kind)]


def without_rule(folder, source_line, replacement):
    """A copy of the check with one rule switched off, loaded as a module of its own."""
    with open(check_screens.__file__) as f:
        source = f.read()
    if source.count(source_line) != 1:
        raise AssertionError("the rule's line %r is not once in the check" % source_line)
    path = os.path.join(folder, "check_screens_without_rule.py")
    with open(path, "w") as f:
        f.write(source.replace(source_line, replacement))
    spec = importlib.util.spec_from_file_location("check_screens_without_rule", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    module.CONTENT = check_screens.CONTENT  # beside the real check, not the copy
    return module


class ScreenCheckFindsFaults(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        for folder in ("sounds", "music", "levels-xml", "expeditions-xml"):
            os.makedirs(os.path.join(cls.scratch.name, "data", folder))
        for name in ("sounds/click.ogg", "music/theme.ogg"):
            with open(os.path.join(cls.scratch.name, "data", name), "wb") as f:
                f.write(b"OggS")
        # the single files of the data folder the sweep takes out (the property files and the
        # publisher file come from the content itself)
        for name in ("levels-xml/respects.xml", "levels-xml/level_001.xml",
                     "expeditions-xml/expedition-descriptor-1.xml", "expeditions-xml/expedition-descriptor-2.xml"):
            with open(os.path.join(cls.scratch.name, "data", name), "w") as f:
                f.write("<data/>\n")

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_a_clean_run_passes(self):
        self.assertEqual(check(self.scratch.name, {}), [])

    def test_a_dialog_text_over_a_balloon_of_the_screen_beneath_passes(self):
        # an order balloon of the level under a dialog's caption: the caption is the dialog's
        balloon = entry("tooltip", ink=(180, 190, 88, 64), box=(192, 202, 64, 40), detail="background=1")
        beneath = {"layout": lambda layout: layout[:2] + [balloon] + layout[2:]}
        self.assertEqual(check(self.scratch.name, beneath), [])

    def test_a_floating_word_of_the_screen_beneath_a_balloon_passes(self):
        # a message of the level under a dialog's tooltip: the dialog covers it
        beneath = {"layout": lambda layout: layout[:2] + [
            entry("floating", "Thank you!", ink=(560, 526, 145, 24)),
            entry("text", "Thank you!", ink=(570, 530, 125, 20))] + layout[2:]}
        self.assertEqual(check(self.scratch.name, beneath), [])

    def test_each_fault_is_reported(self):
        for what, case, expected in CASES:
            with self.subTest(what):
                problems = check(self.scratch.name, case)
                self.assertTrue(any(expected in p for p in problems),
                                "%s: expected %r in\n  %s" % (what, expected, "\n  ".join(problems)))

    def test_a_clean_sweep_passes(self):
        self.assertEqual(sweep(self.scratch.name, {}), [])
        self.assertEqual(sweep(self.scratch.name, {"kinds": ["sounds", "music"], "log": SWEEP_LOG_TWO_KINDS}), [])

    def test_each_fault_of_the_sweep_is_reported(self):
        for what, case, expected in SWEEP_CASES:
            with self.subTest(what):
                problems = sweep(self.scratch.name, case)
                self.assertTrue(any(expected in p for p in problems),
                                "%s: expected %r in\n  %s" % (what, expected, "\n  ".join(problems)))

    def test_a_clean_sweep_of_single_files_passes(self):
        self.assertEqual(sweep_single_files(self.scratch.name, LOOKED_FOR), [])

    def test_each_single_file_missing_and_not_named_is_reported(self):
        for what, looked_for, expected in SINGLE_FILES_CASES:
            with self.subTest(what):
                problems = sweep_single_files(self.scratch.name, looked_for)
                self.assertTrue(any(expected in p for p in problems),
                                "%s: expected %r in\n  %s" % (what, expected, "\n  ".join(problems)))

    def test_each_rule_of_the_single_files_switched_off_misses_its_fault(self):
        cases = {what: (looked_for, expected) for what, looked_for, expected in SINGLE_FILES_CASES}
        with tempfile.TemporaryDirectory() as copies:
            for what, source_line, replacement in SINGLE_FILES_RULES_OFF:
                with self.subTest(what):
                    looked_for, expected = cases[what]
                    problems = sweep_single_files(self.scratch.name, looked_for,
                                                  without_rule(copies, source_line, replacement))
                    self.assertFalse(any(expected in p for p in problems),
                                     "%s: still reported with the rule off" % what)

    def test_each_rule_switched_off_misses_its_fault(self):
        cases = {what: (check, case, expected) for what, case, expected in CASES}
        cases.update({what: (sweep, case, expected) for what, case, expected in SWEEP_CASES})
        with tempfile.TemporaryDirectory() as copies:
            for what, source_line, replacement in RULES_OFF:
                with self.subTest(what):
                    run, case, expected = cases[what]
                    problems = run(self.scratch.name, case, without_rule(copies, source_line, replacement))
                    self.assertFalse(any(expected in p for p in problems),
                                     "%s: still reported with the rule off" % what)


if __name__ == "__main__":
    unittest.main()
