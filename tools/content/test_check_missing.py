#!/usr/bin/env python3
"""The sweep of missing files fails on each fault it names.

Each case runs the sweep on a stand-in for the game program: a small Python program that reads its
script through the named pipe as the game does, answers "top" with the screen it plays, takes
screenshots with a layout of its own, meets an error where the case says (writing the game's error
line and showing a notice with the case's words) and answers OK as the case says. A sound run
passes, so each fault the sweep reports is the one the case put in; each rule switched off in a copy
of the sweep lets its case through, so that a rule lost to an edit fails here.

The same runs with the file cut in half instead of missing (the sweep's --cut) are judged by the
same rules, and by those of a file cut short.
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
import check_missing  # noqa: E402

# The stand-in: its behaviour is the case's, written into it as JSON. It runs on this test's own
# interpreter: a launcher found on the PATH may cost more than its whole run.
PROGRAM = r'''#!%s
import json, os, sys, time
case = json.loads(%r)
data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
log = os.path.join(os.environ["XDG_STATE_HOME"], "varnwick")
os.makedirs(log, exist_ok=True)
with open(os.path.join(log, "varnwick.log"), "w") as f:
    f.write(case["log"])
script = open(sys.argv[sys.argv.index("--script") + 1])
# the case's file fails when it is missing or cut short
path = os.path.join(data, case["file"])
cut = os.path.exists(path) and open(path).read() != case["whole"]
missing = not os.path.exists(path) or cut
if missing and case["refuse"] is not None and (cut or not case["refuse_cut_only"]):
    print(case["refuse"], flush=True)
    sys.exit(255)
top, commands, answered = "MainMenuScreen", 0, False
for line in script:
    words = line.split()
    if not words:
        continue
    if words[0] == "top":
        print("top " + top, flush=True)
        continue
    commands += 1
    if case["fail_in_wait"] and commands == 1 and missing:
        # the error comes while the game is stepped towards the screen waited for
        print("Varnwick: error during the update: " + case["error"], flush=True)
        top = case["box_top"]
    if words[0] == "wait" and top != words[1]:
        print("script line " + str(commands) + ": no " + words[1] + " within " + words[2] + " steps", flush=True)
        sys.exit(6)
    if case["hang_at"] == commands:
        time.sleep(3600)
    if words[0] == "screenshot":
        layout = case["notice"] if top == "MessageBoxScreen" else case["screen"]
        open(words[1], "wb").write(b"png " + str(commands).encode() if top != "MessageBoxScreen" else b"box")
        with open(os.path.splitext(words[1])[0] + ".layout", "w") as f:
            f.write("".join(json.dumps(entry) + "\n" for entry in layout))
        print("screenshot " + words[1], flush=True)
    elif words[0] == "click" and top == "MessageBoxScreen" and not answered:
        answered = True
        top = case["after_ok"]
        if top is None:
            print("the game ended", flush=True)
            sys.exit(0)
    elif words[0] == "key" and words[1:] == ["27"] and answered and case["after_escape"]:
        top = case["after_escape"]
    elif missing and case["fail_at"] == commands:
        print("Varnwick: error during the update: " + case["error"], flush=True)
        if case["system_box"] is not None:
            print('message box "Varnwick": ' + case["system_box"] + " -> answer 1", flush=True)
            print("the game ended", flush=True)
            sys.exit(0)
        top = case["box_top"]
    elif answered and case["again"] and words[0] == "steps":
        print("Varnwick: error during the update: " + case["error"], flush=True)
print(case["output"], end="", flush=True)
sys.exit(4)
'''

TOUR = """# a short tour
steps 10
screenshot {shots}/01-menu.png
expect text Play
click 400 300
steps 10
screenshot {shots}/02-map.png
# the end of the map
"""

WINDOW = [0, 0, 800, 600]
# The seconds of its own time (the wall time less its wait for a processor) a run of the stand-in
# may take: it answers each line at once, its whole run taking a small part of a second of it, so
# that a run which has had five seconds of it hangs, however loaded the machine.
STAND_IN_SECONDS = 5


def text(words, ink):
    return {"kind": "text", "name": "", "text": words, "ink": list(ink), "box": list(ink), "clip": WINDOW,
            "dropped": 0, "detail": ""}


# the error notice: its caption, its text in two lines and its OK button
NOTICE = [
    {"kind": "control", "name": "ScreenControl", "text": "", "ink": [190, 190, 420, 220], "box": [190, 190, 420, 220],
     "clip": WINDOW, "dropped": 0, "detail": ""},
    text("Something went wrong", (220, 198, 200, 20)),
    text("The game's file data/images/x.png is missing.", (220, 260, 360, 20)),
    text("OK takes you back to the main menu.", (220, 282, 300, 20)),
    {"kind": "control", "name": "StringPushButton", "text": "OK", "ink": [230, 346, 140, 40],
     "box": [230, 346, 140, 40], "clip": WINDOW, "dropped": 0, "detail": "clickable"},
    text("OK", (285, 356, 30, 20)),
]
SCREEN = [text("Play", (380, 100, 40, 20))]
# the sample's language texts of the notice (where OK leads) the sweep reads in the data folder
TEXTS = """<?xml version="1.0" encoding="utf-8"?>
<root><global-error-screen>
  <caption label="Something went wrong"/>
  <back>OK closes the screen it happened on.</back>
  <back-to><campaign>OK takes you back to the map.</campaign><main>OK takes you back to the main menu.</main>
    <shop>OK takes you back to the shop.</shop></back-to>
  <end>OK ends the game.</end>
</global-error-screen></root>
"""


# The data files the runs take out or cut, as they are whole.
WHOLE = {"images/x.png": "png", "sounds/click.wav": "RIFF"}


def notice_with(n, **fields):
    return NOTICE[:n] + [{**NOTICE[n], **fields}] + NOTICE[n + 1:]


CLEAN_BOX = {"file": "images/x.png", "fail_at": 3, "error": "The picture of root/x does not load",
             "notice": NOTICE, "after_ok": "MainMenuScreen"}
GOES_ON_FILE = {"file": "sounds/click.wav", "fail_at": 0, "log": "[Lark.Media] error: The sound "
                "data/sounds/click.{wav,ogg,au} is missing: the game plays on without it\n"}
# The same sound cut short, and its log line.
CUT_SOUND = {**GOES_ON_FILE, "cut": True, "log": "[Lark.Media] error: The sound data/sounds/click.wav cannot be "
             "read (the data chunk is cut short): the game plays on without it\n"}
# A file the game cannot start without, cut short.
REFUSED = {**CLEAN_BOX, "refuse": "The game's data file data/images/x.png is damaged.", "cut": True}

# (the fault, the case, the sweep's judgement of a run of KINDS (the tour's last line) or None,
# text expected in one of the sweep's reports)
CASES = [
    ("a box that names no file", {**CLEAN_BOX, "notice": notice_with(2, text="Varnwick met an error.")},
     "the box does not name the file"),
    ("a box that says nothing of where OK leads", {**CLEAN_BOX, "notice": notice_with(3, text="Sorry.")},
     "the box does not say where OK leads"),
    ("a box without OK", {**CLEAN_BOX, "notice": NOTICE[:4]}, "the box has no OK button"),
    ("a box that does not close", {**CLEAN_BOX, "after_ok": "MessageBoxScreen"},
     "the box does not close: it is still on top after OK"),
    ("an OK that leads elsewhere", {**CLEAN_BOX, "after_ok": "CampaignScreen"},
     "OK leads to CampaignScreen; the box said main (MainMenuScreen)"),
    ("a box saying the game ends while it goes on",
     {**CLEAN_BOX, "notice": notice_with(3, text="OK ends the game.")},
     "the box said the game ends; after OK MainMenuScreen is on top"),
    ("an OK that ends the game although the box said otherwise", {**CLEAN_BOX, "after_ok": None},
     "OK ended the game; the box said 'main'"),
    ("the error again after OK", {**CLEAN_BOX, "again": True}, "the error came again after OK"),
    ("a box whose text is cut", {**CLEAN_BOX, "notice": notice_with(2, box=[220, 260, 200, 20])},
     "the box: text \"The game's file data/images/x.png is missing.\" at (220, 260, 360, 20): out of its box"),
    ("an error without its notice", {**CLEAN_BOX, "box_top": "MainMenuScreen"},
     "an error without its notice: MainMenuScreen is on top"),
    ("a system box that names no file", {**CLEAN_BOX, "system_box": "Varnwick met an error. OK ends the game."},
     "the system's box does not name the file"),
    ("a system box that does not say the game ends",
     {**CLEAN_BOX, "system_box": "The game's file data/images/x.png is missing."},
     "the system's box does not say that the game ends"),
    ("a hang", {**CLEAN_BOX, "hang_at": 2}, "no answer from the program: waiting"),
    ("a sanitizer report", {**CLEAN_BOX, "fail_at": 0, "output": "==7==ERROR: AddressSanitizer: SEGV\n"},
     "a sanitizer report"),
    ("a start refused without naming the file", {**CLEAN_BOX, "refuse": "Varnwick cannot start."},
     "the start is refused without naming the file"),
    ("a record naming the file written again and again",
     {**CLEAN_BOX, "log": "[Gui] error: data/images/x.png does not load\n" * 3},
     "the log writes 3 times: [Gui] error: data/images/x.png does not load"),
    ("a file the game cannot do without, and no box", {**CLEAN_BOX, "fail_at": 0},
     "no box by '# the end of the map': the game went on without the file"),
    ("a file the game goes on without, not named in the log", {**GOES_ON_FILE, "log": ""},
     "the game went on without it and its log does not name it"),
    ("a file the game goes on without, and a screen the screen check fails",
     {**GOES_ON_FILE, "screen": [text("Paly", (380, 100, 40, 20))]},
     "01-menu.png: no text drawn matches 'Play'"),
    # a name a player or packager cannot find the file by
    ("a box naming a folder in a case not on disk",
     {**CLEAN_BOX, "notice": notice_with(2, text="The game's file data/Images/x.png is missing.")},
     "the box names the file as data/Images/x.png, not as it is on disk: data/images/x.png"),
    ("a box naming a picture without its extension",
     {**CLEAN_BOX, "notice": notice_with(2, text="The game's file data/images/x is missing.")},
     "the box names the file as data/images/x, not as it is on disk: data/images/x.png"),
    ("a box naming a mask for the file",
     {**CLEAN_BOX, "notice": notice_with(2, text="The game's file data/images/*.png is missing.")},
     "the box names the file as data/images/*.png, not as it is on disk: data/images/x.png"),
    ("a box naming the extensions tried, none of them the file's",
     {**CLEAN_BOX, "notice": notice_with(2, text="The game's file data/images/x.{tga,jpg} is missing.")},
     "the box names the file as data/images/x.{tga,jpg}, not as it is on disk"),
    ("a box naming a file cut short in a case not on disk",
     {**CLEAN_BOX, "cut": True, "notice": notice_with(2, text="The game's file data/images/X.png cannot be read.")},
     "the box names the file as data/images/X.png, not as it is on disk: data/images/x.png"),
    ("a system box naming the file otherwise than on disk",
     {**CLEAN_BOX, "system_box": "The game's file data/Images/x.png is missing. OK ends the game."},
     "the system's box names the file as data/Images/x.png, not as it is on disk"),
    ("a refusal naming the file otherwise than on disk",
     {**CLEAN_BOX, "refuse": "The game's data file /opt/game/data/images/x is missing."},
     "the refusal names the file as /opt/game/data/images/x, not as it is on disk"),
    ("a log naming a sound without its extension",
     {**GOES_ON_FILE, "log": "[Lark.Media] error: The sound data/sounds/click is missing\n"},
     "the log names the file as data/sounds/click, not as it is on disk: data/sounds/click.wav"),
    # a file cut short that reaches the player otherwise than the same file missing
    ("a start refused for a file cut short, which the game goes on without when missing",
     {**REFUSED, "refuse_cut_only": True},
     "the start is refused; without the file the game does not refuse it (box)"),
    ("a file cut short the game goes on without, not named in the log", {**CUT_SOUND, "log": ""},
     "the game went on without it and its log does not name it"),
    ("a file cut short the game goes on without, named in the log otherwise than on disk",
     {**CUT_SOUND, "log": "[Lark.Media] error: The sound data/sounds/Click.wav cannot be read\n"},
     "the log names the file as data/sounds/Click.wav, not as it is on disk: data/sounds/click.wav"),
]

# Each rule switched off in a copy of the sweep (its source line, the line without the rule): the
# case of the fault it names must then go unreported.
RULES_OFF = [
    ("a box that names no file",
     "if not names_file(said, path) and not names_file(unbroken, path):\n        outcome.faults.append(\"the box",
     "if False:\n        outcome.faults.append(\"the box"),
    ("a box that says nothing of where OK leads", "    if not where:\n", "    if False:\n"),
    ("a box without OK", "    if button is None:\n", "    if False:\n"),
    ("a box that does not close", "elif top == \"MessageBoxScreen\" and len(errors_in(game.output)) == errors_before:",
     "elif False:"),
    ("an OK that leads elsewhere", "elif expected and top != expected:", "elif False:"),
    ("a box saying the game ends while it goes on", "elif where and where[0] == \"end\":", "elif False:"),
    ("an OK that ends the game although the box said otherwise", "if where and where[0] != \"end\":",
     "if False:"),
    ("the error again after OK", "    if again:\n", "    if False:\n"),
    ("a box whose text is cut", "outcome.faults += [\"the box: text %r at %s: %s\"",
     "outcome.notes += [\"the box: text %r at %s: %s\""),
    ("an error without its notice", "if top != \"MessageBoxScreen\":\n        outcome.faults",
     "if False:\n        outcome.faults"),
    ("a system box that names no file", "if not names_file(said, path):\n        outcome.faults.append(\"the system",
     "if False:\n        outcome.faults.append(\"the system"),
    ("a system box that does not say the game ends", "if not any(sentence in said for sentence in ends):",
     "if False:"),
    ("a hang", "            outcome.faults.append(\"%s; the program's last words",
     "            outcome.notes.append(\"%s; the program's last words"),
    ("a sanitizer report", "report = SANITIZER.search(output)", "report = None"),
    ("a start refused without naming the file", "if not names_file(output, path):", "if False:"),
    ("a record naming the file written again and again", "for record, n in repeated_records(log, path) if path else []:",
     "for record, n in []:"),
    ("a file the game cannot do without, and no box", "    if not goes_on(outcome.path):\n", "    if False:\n"),
    ("a file the game goes on without, not named in the log", "elif \"the log names it\" not in outcome.notes:",
     "elif False:"),
    ("a file the game goes on without, and a screen the screen check fails",
     "+ screens.expectation_faults(", "+ 0 * screens.expectation_faults("),
    ("a box naming a folder in a case not on disk", "outcome.faults += spelling[0]", "outcome.notes += spelling[0]"),
    ("a box naming a picture without its extension", "outcome.faults += spelling[0]",
     "outcome.notes += spelling[0]"),
    ("a box naming a mask for the file", "outcome.faults += spelling[0]", "outcome.notes += spelling[0]"),
    ("a box naming the extensions tried, none of them the file's", "outcome.faults += spelling[0]",
     "outcome.notes += spelling[0]"),
    ("a box naming a file cut short in a case not on disk", "if not missing or len(whole) < len(own)",
     "if len(whole) < len(own)"),
    ("a system box naming the file otherwise than on disk", "outcome.faults += misspelt([said], path, \"the system",
     "outcome.notes += misspelt([said], path, \"the system"),
    ("a refusal naming the file otherwise than on disk", "outcome.faults += misspelt(game.output",
     "outcome.notes += misspelt(game.output"),
    ("a log naming a sound without its extension", "outcome.faults += misspelt(naming",
     "outcome.notes += misspelt(naming"),
    ("a start refused for a file cut short, which the game goes on without when missing",
     "if cut and outcome.kind == \"refused\":", "if False:"),
    ("a file cut short the game goes on without, not named in the log",
     "elif \"the log names it\" not in outcome.notes:", "elif False:"),
    ("a file cut short the game goes on without, named in the log otherwise than on disk",
     "outcome.faults += misspelt(naming", "outcome.notes += misspelt(naming"),
]


def sweep(folder, case, checker=check_missing, baseline=None):
    """The sweep's faults on a run of the stand-in the case makes, without the case's file (as a run
    of KINDS judges it, to the tour's last line); with `baseline`, a run of --every against it."""
    settings = {"log": "", "fail_at": 0, "error": "", "notice": NOTICE, "screen": SCREEN, "after_ok": "MainMenuScreen",
                "box_top": "MessageBoxScreen", "again": False, "system_box": None, "hang_at": 0, "refuse": None,
                "output": "", "after_escape": None, "fail_in_wait": False, "cut": False, "refuse_cut_only": False,
                **case}
    settings["whole"] = WHOLE[settings["file"]]
    program = os.path.join(folder, "varnwick")
    with open(program, "w") as f:
        f.write(PROGRAM % (sys.executable, json.dumps(settings)))
    os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
    tour = os.path.join(folder, "tour.txt")
    with open(tour, "w") as f:
        f.write(("wait MainMenuScreen 50\n" if settings["fail_in_wait"] else "") + TOUR)
    until = TOUR.splitlines()[-1]
    outcome = checker.play(program, settings["file"], tour, until, limit=STAND_IN_SECONDS, baseline=baseline,
                           cut=settings["cut"])
    if baseline is None:
        checker.judge_kind(outcome, until)
    return outcome


def without_rule(folder, source_line, replacement):
    """A copy of the sweep with one rule switched off, loaded as a module of its own."""
    with open(check_missing.__file__) as f:
        source = f.read()
    if source.count(source_line) != 1:
        raise AssertionError("the rule's line %r is not once in the sweep" % source_line)
    path = os.path.join(folder, "check_missing_without_rule.py")
    with open(path, "w") as f:
        f.write(source.replace(source_line, replacement))
    spec = importlib.util.spec_from_file_location("check_missing_without_rule", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class SweepFindsFaults(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        folder = cls.scratch.name
        for name, content in list(WHOLE.items()) + [("en.xml", TEXTS)]:
            os.makedirs(os.path.dirname(os.path.join(folder, "data", name)), exist_ok=True)
            with open(os.path.join(folder, "data", name), "w") as f:
                f.write(content)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def faults(self, case, checker=check_missing):
        return sweep(self.scratch.name, case, checker).faults

    def test_sound_runs_pass(self):
        self.assertEqual(self.faults(CLEAN_BOX), [])
        self.assertEqual(self.faults({**CLEAN_BOX, "notice": notice_with(3, text="OK ends the game."),
                                      "after_ok": None}), [])
        self.assertEqual(self.faults({**CLEAN_BOX, "system_box": "The game's file data/images/x.png is "
                                      "missing. OK ends the game."}), [])
        self.assertEqual(self.faults({**CLEAN_BOX, "refuse": "The game's data file data/images/x.png is missing."}),
                         [])
        self.assertEqual(self.faults(GOES_ON_FILE), [])
        # a file's name broken over two lines of the box
        wrapped = NOTICE[:2] + [text("The game's file data/images/x.", (220, 260, 300, 20)),
                                text("png is missing.", (220, 282, 150, 20)),
                                text("OK takes you back to the main menu.", (220, 304, 300, 20))] + NOTICE[4:]
        self.assertEqual(self.faults({**CLEAN_BOX, "notice": wrapped}), [])
        # a dialog the screen OK leads to opens by itself, which Escape closes
        self.assertEqual(self.faults({**CLEAN_BOX, "after_ok": "ConfirmExpeditionScreen",
                                      "after_escape": "MainMenuScreen"}), [])
        # the failure and the notice it kept from being made, each logged once
        self.assertEqual(self.faults({**CLEAN_BOX, "log": "[Gui] error: data/images/x.png does not load\n" * 2}),
                         [])
        # a missing file named as the game looked for it: its folders as on disk, its own name in
        # any case, with the extensions tried
        for said in ("data/images/X.png", "data/images/x.{tga,png}", "/opt/game/data/images/x.png"):
            with self.subTest(said):
                self.assertEqual(self.faults({**CLEAN_BOX, "notice": notice_with(
                    2, text="The game's file %s is missing." % said)}), [])
        # files cut short: a box, the sound's log line, a start refused as it is without the file
        self.assertEqual(self.faults({**CLEAN_BOX, "cut": True, "notice": notice_with(
            2, text="The game's file data/images/x.png cannot be read.")}), [])
        self.assertEqual(self.faults(CUT_SOUND), [])
        self.assertEqual(self.faults(REFUSED), [])

    def test_a_file_cut_short_is_named_by_any_log_line_naming_it(self):
        # the log keeps only what went wrong: a line naming the file cut short tells of it
        case = {**CUT_SOUND, "log": "[Lark.Media] error: data/sounds/click.wav is damaged\n"}
        self.assertEqual(self.faults(case), [])
        checker = without_rule(self.scratch.name, "or (cut and names_file(line, path))", "")
        self.assertIn("the game went on without it and its log does not name it", self.faults(case, checker))

    def test_each_fault_is_reported(self):
        for what, case, expected in CASES:
            with self.subTest(what):
                faults = self.faults(case)
                self.assertTrue(any(expected in fault for fault in faults),
                                "%s: expected %r in\n  %s" % (what, expected, "\n  ".join(faults)))

    def test_each_rule_catches_its_fault(self):
        cases = {what: case for what, case, _ in CASES}
        for what, source_line, replacement in RULES_OFF:
            with self.subTest(what):
                expected = next(text for name, _, text in CASES if name == what)
                checker = without_rule(self.scratch.name, source_line, replacement)
                faults = self.faults(cases[what], checker)
                self.assertFalse(any(expected in fault for fault in faults),
                                 "%s: still reported without its rule:\n  %s" % (what, "\n  ".join(faults)))

    def test_an_error_while_the_tour_waits_for_a_screen_is_answered(self):
        # the game's own wait would end the script on the box; the sweep steps the wait itself
        case = {**CLEAN_BOX, "fail_at": 0, "fail_in_wait": True}
        self.assertEqual(self.faults(case), [])
        checker = without_rule(self.scratch.name, "if len(words) != 3 or words[0] != \"wait\":", "if True:")
        self.assertIn("the game ended at the error without a box", self.faults(case, checker))

    def test_a_silent_change_against_the_baseline(self):
        # the whole tour with nothing missing is the baseline; without the picture no box comes,
        # and the second screenshot differs from it
        baseline = os.path.join(self.scratch.name, "baseline")
        os.makedirs(baseline, exist_ok=True)
        for name, content in (("01-menu.png", b"png 2"), ("02-map.png", b"png 5")):
            with open(os.path.join(baseline, name), "wb") as f:
                f.write(content)
        same = sweep(self.scratch.name, {**CLEAN_BOX, "fail_at": 0}, baseline=baseline)
        self.assertEqual(same.kind, "not met on the tour", same.line())
        with open(os.path.join(baseline, "02-map.png"), "wb") as f:
            f.write(b"png 6")
        changed = sweep(self.scratch.name, {**CLEAN_BOX, "fail_at": 0}, baseline=baseline)
        self.assertEqual(changed.kind, "silent change", changed.line())
        self.assertIn("no box, and the screens change from 02-map.png on", changed.faults)
        # a sound the game goes on without, named in the log, may change the screens
        with open(os.path.join(baseline, "01-menu.png"), "wb") as f:
            f.write(b"png 1")
        sound = sweep(self.scratch.name, GOES_ON_FILE, baseline=baseline)
        self.assertEqual(sound.faults, [], sound.line())
        # without a word in the log it is a change nobody is told of
        silent = sweep(self.scratch.name, {**GOES_ON_FILE, "log": ""}, baseline=baseline)
        self.assertIn("the game went on without it and its log does not name it", silent.faults)
        checker = without_rule(self.scratch.name, "elif not named and not screens.matches(path, TOUR_SETTINGS):",
                               "elif False:")
        silent = sweep(self.scratch.name, {**GOES_ON_FILE, "log": ""}, checker, baseline=baseline)
        self.assertEqual(silent.faults, [], silent.line())


if __name__ == "__main__":
    unittest.main()
