#!/usr/bin/env python3
"""The engine-side asset loader reports what it is meant to catch: one scratch copy of the sample
content with several faults at once, each of which must be named in the loader's report, and one
copy for each fault of what the controls ask for, alone.

    test_load_assets.py PATH/TO/varnwick-asset-load
"""

import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import program_progress as progress  # noqa: E402

CONTENT = os.path.normpath(os.path.join(HERE, "..", "..", "content"))


def replace(rel, old, new):
    def apply(data):
        path = os.path.join(data, rel)
        with open(path) as f:
            text = f.read()
        assert old in text, "%s: %r not found" % (rel, old)
        with open(path, "w") as f:
            f.write(text.replace(old, new, 1))
    return apply


def truncate(rel, size):
    def apply(data):
        with open(os.path.join(data, rel), "r+b") as f:
            f.truncate(size)
    return apply


def remove(rel):
    return lambda data: os.remove(os.path.join(data, rel))


def drop(rel, pattern):
    """Takes out of a text file every match of a regular expression (an element, a line)."""
    def apply(data):
        path = os.path.join(data, rel)
        with open(path) as f:
            text = f.read()
        kept, count = re.subn(pattern, "", text, flags=re.DOTALL)
        assert count, "%s: %r not found" % (rel, pattern)
        with open(path, "w") as f:
            f.write(kept)
    return apply


def drop_picture(rid, picture):
    """A picture element and its Image resource, as a skin that never had them."""
    name = rid.split("/")[-1]
    return [drop("resources.xml", r'\n *<Image id="%s"[^>]*/>' % re.escape(rid)),
            drop("common_skin.xml", r'\n *<%s path="%s"/>' % (name, re.escape(picture)))]


# (fault, change to the data folder, text the report must hold)
FAULTS = [
    ("skin picture that is not in the data folder",
     replace("common_skin.xml", 'path="images/ui/panel"', 'path="images/ui/panes"'),
     "data/common_skin.xml: root/common/panel: no picture at data/images/ui/panes"),
    ("skin font id that is no font resource",
     replace("skin_en.xml", 'id="root/common/numbers/font"', 'id="root/common/digits/font"'),
     "Font resource not found: root/common/digits/font"),
    ("skin picture element that is no image resource",
     replace("resources.xml", 'id="root/common/tooltip"', 'id="root/common/tip"'),
     "data/common_skin.xml: root/common/tooltip/@path: Image resource not found: root/common/tooltip"),
    ("particle definition cut short",
     truncate("particles/available.psi", 64),
     "data/common_skin.xml: root/particles/available: the particle definition data/particles/available.psi"),
    ("frame table cut short",
     truncate("images/anim/sparkle_burst_anim.dat", 30),
     "data/images/anim/sparkle_burst_anim.dat: the frame table does not read"),
    ("animation cut short",
     truncate("animations/shop_sign.a3d", 200),
     "data/animations/shop_sign.a3d: the animation does not read to its end"),
    ("animation texture missing beside it",
     remove("animations/coin_face.png"),
     "data/animations/coin_turn.a3d: object quad: texture coin_face not found beside it"),
    ("alpha companion of the IVF video missing",
     remove("videos/_logo.ivf"),
     "data/videos/logo.ivf: at 1 s"),
    ("font descriptor emptied",
     truncate("fonts/body.txt", 0),
     "message-box-font: no font from data/fonts/body.txt"),
    ("Theora video that is not one",
     truncate("videos/logo.ogv", 100),
     "data/videos/logo.ogv: the Theora kit does not open it"),
]


# What the controls ask for where the game meets them: each fault alone in a copy of its own, so
# that no other fault (a font without glyphs makes every list overflow at once) stands in for it.
CONTROL_FAULTS = [
    ("list without the pictures of the scroll bar it needs once it is longer than its view",
     [drop("skin_en.xml", r"\n *<scrollbar .*?</scrollbar>"),
      drop("resources.xml", r'\n *<Image id="root/select-player/list-box/scrollbar[^>]*/>')],
     "data/skin_en.xml: root/select-player/list-box: a list longer than its view: Image resource "
     "not found: root/select-player/list-box/scrollbar/buttons/up/normal"),
    ("image button without its pressed picture",
     drop_picture("root/shop/bonuses/selected", "images/screens/button_bonuses_48x48_selected"),
     "root/shop/bonuses: the image button draws nothing pressed"),
    ("check button without its picture under the pointer, checked",
     drop("resources.xml", r'\n *<Image id="root/options/full-screen/checked-active"[^>]*/>'),
     "root/options/full-screen: the check button, checked, draws nothing under the pointer"),
]


def run_loader(loader, faults):
    """The loader's report on a copy of the content with the faults put in, and its status."""
    scratch = tempfile.mkdtemp()
    try:
        data = os.path.join(scratch, "data")
        shutil.copytree(os.path.join(CONTENT, "data"), data)
        for _, change, _ in faults:
            for step in change if isinstance(change, list) else [change]:
                step(data)
        # waited for by the time it had (program_progress.py): a loader that hangs is given up,
        # saying so in its report
        run = progress.run_program([loader, scratch], "the loader's report",
                                   env=dict(os.environ, VARNWICK_HEADLESS="1"))
    finally:
        shutil.rmtree(scratch)
    report = run.output.decode("utf-8", "replace")
    return (report if run.why is None else "(given up: %s)\n%s" % (run.why, report)), run.returncode


def main(loader):
    failed = False
    for faults in [FAULTS] + [[fault] for fault in CONTROL_FAULTS]:
        report, status = run_loader(loader, faults)
        missed = [(what, text) for what, _, text in faults if text not in report]
        for what, text in missed:
            print("not reported: %s (expected %r)" % (what, text))
        if status != 1:
            print("the loader exited with %d, not 1" % status)
        if missed or status != 1:
            print(report)
            failed = True
    if failed:
        return 1
    print("%d faults reported" % (len(FAULTS) + len(CONTROL_FAULTS)))
    return 0

if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
