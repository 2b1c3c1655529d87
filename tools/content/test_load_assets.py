#!/usr/bin/env python3
"""The engine-side asset loader reports what it is meant to catch: one scratch copy of the sample
content with several faults at once, each of which must be named in the loader's report.

    test_load_assets.py PATH/TO/varnwick-asset-load
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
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


def main(loader):
    scratch = tempfile.mkdtemp()
    try:
        data = os.path.join(scratch, "data")
        shutil.copytree(os.path.join(CONTENT, "data"), data)
        for _, change, _ in FAULTS:
            change(data)
        run = subprocess.run([loader, scratch], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             universal_newlines=True, env=dict(os.environ, VARNWICK_HEADLESS="1"))
    finally:
        shutil.rmtree(scratch)
    missed = [(what, text) for what, _, text in FAULTS if text not in run.stdout]
    for what, text in missed:
        print("not reported: %s (expected %r)" % (what, text))
    if run.returncode != 1:
        print("the loader exited with %d, not 1" % run.returncode)
    if missed or run.returncode != 1:
        print(run.stdout)
        return 1
    print("%d faults reported" % len(FAULTS))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
