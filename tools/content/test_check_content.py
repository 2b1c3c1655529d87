#!/usr/bin/env python3
"""Tests of the game-data checker: each case breaks one thing in a scratch copy of the sample
data and expects the checker to name the file and the fault."""

import os
import re
import shutil
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_content  # noqa: E402

DATA = os.path.normpath(os.path.join(HERE, "..", "..", "content", "data"))
BESIDE = os.path.dirname(DATA)
PREVIEW = os.path.join(BESIDE, "preview.png")
CONFIG = os.path.join(os.path.dirname(DATA), "config")


def edit(relative, old, new, count=1):
    """A change to one file: the first `count` matches of the regular expression `old`."""
    def apply(root):
        path = os.path.join(root, relative)
        with open(path) as f:
            text = f.read()
        changed, n = re.subn(old, new, text, count=count)
        assert n == count, "%s: %r matched %d times" % (relative, old, n)
        with open(path, "w") as f:
            f.write(changed)
    return apply


def remove(relative):
    return lambda root: os.remove(os.path.join(root, relative))


def patch(relative, offset, fmt, *values):
    """A change to the bytes of a binary file: values packed little-endian at offset."""
    def apply(root):
        path = os.path.join(root, relative)
        with open(path, "r+b") as f:
            f.seek(offset)
            f.write(struct.pack("<" + fmt, *values))
    return apply


def truncate(relative, size):
    def apply(root):
        with open(os.path.join(root, relative), "r+b") as f:
            f.truncate(size)
    return apply


def copy(source, relative):
    return lambda root: shutil.copyfile(os.path.join(root, source), os.path.join(root, relative))


def add_file(relative, size):
    def apply(root):
        with open(os.path.join(root, relative), "wb") as f:
            f.write(bytes(size))
    return apply


# (what is broken, change, text expected in one of the checker's reports)
CASES = [
    ("pack request that no item satisfies",
     edit("packs-xml/pack-0.xml", 'tags="fancy"', 'tags="fancy purple"'),
     "packs-xml/pack-0.xml: request-10 (fancy, purple) matches no item"),
    ("pack requests size out of step",
     edit("packs-xml/pack-1.xml", r'size="\d+"', 'size="3"'),
     "Invariant failed on requests size"),
    ("two pack items with the same tags",
     edit("items-xml/tide_atlas.xml", 'tags="book, blue, old"', 'tags="book, red, pocket"'),
     "items pocket_almanac and tide_atlas carry the same tags"),
    ("pack item without a descriptor",
     remove("items-xml/jade_frog.xml"),
     "item-10 names item jade_frog, which has no descriptor"),
    ("wave without its minimum ends the waves early",
     edit("levels-xml/level_002.xml", r'(<wave\. )min_n_customers="\d+" ', r"\1", count=1),
     "levels-xml/level_002.xml: no waves"),
    ("level leaving a shop without customers",
     edit("levels-xml/level_001.xml", r' (businessman|aged|boy|lady|monk|adviser|oldwoman)="\d+"',
          ' \\1="0"', count=7),
     "levels-xml/level_001.xml: shop-0 admits no kind the level weighs"),
    ("level without requests per order",
     edit("levels-xml/level_003.xml", r'max_requests_per_order="\d+"', 'max_requests_per_order="0"'),
     "settings@max_requests_per_order must be above 0"),
    ("number that does not convert",
     edit("levels-xml/level_004.xml", r'level_time="\d+"', 'level_time="2 minutes"'),
     "level/settings/@level_time: '2 minutes' is not a number"),
    ("misspelt bonus kind",
     edit("shops-xml/bonuses-settings-shop-2.xml", r"(</?)carpet>", r"\1carpets>", count=2),
     "element carpets is not a bonus kind and is never read"),
    ("gap in the upgrade levels",
     edit("shops-xml/bonuses-settings-shop-0.xml", "upgrade-1 price=\"900\"", "upgrade-2 price=\"900\""),
     "upgrade-2 is never read"),
    ("items ranger rectangle of three numbers",
     edit("shops-xml/bonuses-settings-shop-1.xml", 'items_ranger_bounds="120;380;560;150"',
          'items_ranger_bounds="120;380;560"'),
     "shop_items_quantity/upgrade-0@items_ranger_bounds is not left;top;width;height"),
    ("unknown customer kind in a shop",
     edit("shops-xml/shop-descriptor-3.xml", "punk", "punks"),
     "available_customers names 'punks', not a customer kind"),
    ("generated price with one number",
     edit("shops-xml/shop-descriptor-0.xml", 'generated-2="12;20"', 'generated-2="12"'),
     "items@generated-2 '12' does not hold two integers"),
    ("missing respect level",
     edit("levels-xml/respects.xml", "respect-3 ", "respect-9 "),
     "respects.xml: 3 respect levels read"),
    ("item whose name does not say its colour",
     edit("en.xml", "Old red quill pen:", "Old crimson quill pen:"),
     "the name of item crimson_quill ('Old crimson quill pen') does not say red"),
    ("customer bonus without a mood",
     edit("levels-xml/customerbonuses.xml", r' so_so="\d+"', ""),
     "businessman lacks so_so"),
    ("gap in the sprites",
     edit("shops-xml/shop-0-graphics.xml", "sprite2 ", "sprite3 "),
     "sprite3 is never read"),
    ("missing first party file",
     remove("expeditions-xml/items/lighthouse-party_0.xml"),
     "lighthouse-party_1.xml: never read (party_0 is missing)"),
    ("party element after the last party file",
     edit("expeditions-xml/expedition-descriptor-2.xml", "party-1>", "party-2>", count=2),
     "expedition-descriptor-2.xml: element party-2 is never read (the list ends at party-2)"),
    ("request naming an item of no party",
     edit("expeditions-xml/expedition-descriptor-1.xml", '"starfish gull_feather', '"sea_star gull_feather'),
     "party-0 request-1 refers to non-existent item sea_star"),
    ("condition naming an unknown item",
     edit("expeditions-xml/expedition-descriptor-2.xml", 'highlight_items="telescope_base"',
          'highlight_items="telescope"'),
     "names unknown item telescope"),
    ("action that is empty",
     edit("expeditions-xml/expedition-descriptor-1.xml", '<inc_time value="15"/>', '<inc_time value="0"/>'),
     "lantern_base/inc_time is empty and never becomes an action"),
    ("active items file that does not exist",
     remove("expeditions-xml/observatory-active-items.xml"),
     "active_items_file data/expeditions-xml/observatory-active-items.xml does not exist"),
    ("item waiting for a dummy item, which never reaches the toolbar",
     edit("expeditions-xml/items/lighthouse-party_0.xml", 'fit_item="brass_key"', 'fit_item="fishing_net"'),
     "party 0 item locked_chest fits fishing_net, which never reaches the toolbar"),
    ("malformed file",
     edit("levels-xml/level_005.xml", "</level>", "</levels>"),
     "levels-xml/level_005.xml: not well-formed XML"),
    ("picture named in the resources that is missing",
     remove("images/ui/button.png"),
     "resources.xml: Image root/common/button: no picture file data/images/ui/button"),
    ("sound named in the resources that is missing",
     remove("sounds/buttons/simple_button_selected.wav"),
     "Sound data/sounds/buttons/simple_button_selected: no sound file"),
    ("resources without the Common group",
     edit("resources.xml", '<Resources id="Common">', '<Resources id="Menu">'),
     "resources.xml: no Common group"),
    ("animation kind the resource manager refuses",
     edit("resources.xml", 'anim="loop"', 'anim="repeat"'),
     "anim repeat is not none, once, loop or pingpong"),
    ("short particle definition",
     truncate("particles/available.psi", 40),
     "particles/available.psi: 40 bytes, a particle definition has 128"),
    ("particle definition that emits nothing",
     patch("particles/cursor_sparkle.psi", 4, "i", 0),
     "particles/cursor_sparkle.psi: emission 0 emits nothing"),
    ("particle life range upside down",
     patch("particles/cursor_sparkle.psi", 12, "2f", 2.0, 1.0),
     "particle life 2..1 is not a positive range"),
    ("particle colour out of range",
     patch("particles/available.psi", 88, "f", 255.0),
     "particles/available.psi: a colour component is outside 0..1"),
    ("skin picture without its Image resource",
     edit("resources.xml", 'id="root/common/tooltip"', 'id="root/common/tip"'),
     "common_skin.xml: root/common/tooltip shows a picture but is no Image resource"),
    ("skin picture named by its resource path instead of its path under the data folder",
     edit("common_skin.xml", 'path="images/ui/panel"', 'path="data/images/ui/panel"'),
     "common_skin.xml: root/common/panel/@path data/images/ui/panel is no picture in the data folder"),
    ("skin font element without its Font resource",
     edit("resources.xml", 'id="root/common/numbers/font"', 'id="root/common/digits/font"'),
     "skin_en.xml: root/common/numbers/font is no Font resource"),
    ("skin font naming an unknown Font resource",
     edit("skin_en.xml", 'id="root/common/numbers/font"', 'id="fonts/digits"'),
     "skin_en.xml: root/common/numbers/font/@id fonts/digits is no Font resource"),
    ("particle effect naming a missing definition",
     remove("particles/available.psi"),
     "common_skin.xml: root/particles/available/@psi particles/available.psi is no particle definition"),
    ("frame table shorter than its count",
     truncate("images/anim/coin_spin_anim.dat", 60),
     "images/anim/coin_spin_anim.dat: 60 bytes, 8 frames need 213"),
    ("frame rectangle outside its sheet",
     patch("images/anim/sparkle_burst_anim.dat", 5 + 25 + 1 + 8, "i", 4000),
     "images/anim/sparkle_burst_anim.dat: frame 1: rectangle"),
    ("frame table without its sheet",
     remove("images/anim/coin_spin.png"),
     "images/anim/coin_spin_anim.dat: no sheet coin_spin.png beside it"),
    ("button sound missing for one state",
     remove("sounds/buttons/simple_button_deactivated.wav"),
     "@sound_path has no sound data/sounds/buttons/simple_button_deactivated"),
    ("file above the size limit",
     add_file("music/long.ogg", 2 * 1024 * 1024 + 1),
     "data/music/long.ogg: 2097153 bytes, above the limit"),
    ("file the game does not read",
     add_file("images/ui/notes.doc", 3),
     "images/ui/notes.doc: not a kind of file the game reads"),
    # The world: what the level screen and the expeditions load by the paths they form.
    ("trade slot inside the wall",
     edit("properties.xml", 'left-slot-position-0="[^"]*"', 'left-slot-position-0="400;100"'),
     "images/shops/shop-0/customer-obstacles: left-slot-position-0 400;100 of shop-0 lies on a "
     "blocked cell"),
    ("assistant parking the assistants cannot reach",
     edit("properties.xml", 'assistant-parking-position-2="[^"]*"', 'assistant-parking-position-2="5;590"'),
     "assistant-parking-position-2 5;590 of shop-0 lies on a blocked cell"),
    ("bought shelves stamped over a trade slot",
     edit("skin_en.xml", '<shop-0 position="420;575"/>', '<shop-0 position="220;356"/>'),
     "images/shops/shop-0/assistant-obstacles: right-slot-position-0 220;356 of shop-0 lies on a "
     "blocked cell"),
    ("device the seller cannot walk to",
     edit("common_skin.xml", '<shop-0 position="765; 460"/>', '<shop-0 position="120; 260"/>'),
     "images/shops/shop-0/seller-obstacles: adrenalin_device 120;260 of shop-0 lies on a blocked "
     "cell"),
    ("device without its place in a shop",
     edit("common_skin.xml", '<shop-0 position="765; 460"/>', ''),
     "common_skin.xml: root/bonuses/bonus-images/adrenalin_device/shop-0 has no position"),
    ("upgrade picture whose path the bonuses screen cannot fill",
     edit("common_skin.xml", 'path="images/bonuses/carpet-%upgrade-number%"',
          'path="images/bonuses/%bonus-kind%-%upgrade-number%"'),
     "root/bonuses/bonus-images/carpet: no picture images/bonuses/%bonus-kind%-0 (shop-0, upgrade 0)"),
    ("upgrade picture missing",
     remove("images/bonuses/wallpaper-1.png"),
     "root/bonuses/bonus-images/wallpaper: no picture images/bonuses/wallpaper-1 (shop-0, upgrade 1)"),
    ("trade hall place missing",
     edit("properties.xml", ' seller-parking-position="[^"]*"', ""),
     "properties.xml: game/trade-hall/shop-0/@seller-parking-position is missing"),
    ("character strip missing",
     remove("images/characters/boy/move-up.png"),
     "root/game/customer/boy/move-up: no picture images/characters/boy/move-up"),
    ("strip whose height is no whole number of frames",
     edit("common_skin.xml", '(<move-up loop="true") n_rows="8"', r'\1 n_rows="7"'),
     "not 7 frames of one height"),
    ("item without its picture",
     remove("gui/items/jade_frog.png"),
     "gui/items/jade_frog: the item jade_frog has no picture"),
    ("item without its picking mask",
     remove("gui/items/jade_frog-mask.png"),
     "gui/items/jade_frog-mask: the item jade_frog has no picking mask"),
    ("item mask of another size than the picture",
     copy("images/world/coin.png", "gui/items/jade_frog-mask.png"),
     "gui/items/jade_frog-mask.png: 24x192, the picture is 48x48"),
    ("item mask that leaves out part of the item",
     copy("gui/items/jade_frog.png", "gui/items/bound_ledger-mask.png"),
     "pixels of the item's shape are black in the mask"),
    ("item mask that takes the whole rectangle",
     copy("images/devices/coffee_device-0.png", "gui/items/bound_ledger-mask.png"),
     "gui/items/bound_ledger-mask.png: the mask takes the whole rectangle"),
    ("level sound missing",
     edit("common_skin.xml", '<coin-finish path="sounds/ui/coin"/>',
          '<coin-finish path="sounds/ui/chime"/>'),
     "common_skin.xml: root/game/sounds/coin-finish/@path sounds/ui/chime is no sound"),
    ("scene sprite without its picture",
     remove("gui/sprites/shop-1/fountain.png"),
     "sprite shop-1/fountain has no picture gui/sprites/shop-1/fountain"),
    ("expedition item without its picture",
     remove("gui/expedition-items/lighthouse/starfish.png"),
     "gui/expedition-items/lighthouse/starfish: party 0 of lighthouse has no picture"),
    ("expedition item without its picking mask",
     remove("gui/expedition-items/observatory/orrery-mask.png"),
     "gui/expedition-items/observatory/orrery-mask: party 0 of observatory has no picking mask"),
    ("toolbar item whose mask is another picture's",
     copy("gui/expedition-items/lighthouse/starfish-mask.png",
          "gui/expedition-toolbar-items/spyglass-mask.png"),
     "gui/expedition-toolbar-items/spyglass-mask.png: 40x40, the picture is 56x56"),
    ("active item without its picking mask",
     remove("gui/expedition-active-items/brass_key-mask.png"),
     "gui/expedition-active-items/brass_key-mask: lighthouse has no picking mask"),
    ("picture of a picked folder without its mask",
     copy("gui/expedition-items/lighthouse/starfish.png", "gui/expedition-items/lighthouse/kelp.png"),
     "gui/expedition-items/lighthouse/kelp-mask: the picture has no picking mask"),
    ("mask left without its picture",
     copy("gui/items/jade_frog-mask.png", "gui/items/old_frog-mask.png"),
     "gui/items/old_frog-mask.png: a mask without its picture"),
    ("bought active item without its icon",
     remove("gui/expedition-active-items/icons/brass_key.png"),
     "gui/expedition-active-items/icons/brass_key: missing (lighthouse)"),
    ("expedition sound missing",
     remove("sounds/expeditions/lighthouse-gull.wav"),
     "sound data/sounds/expeditions/lighthouse-gull.wav missing"),
    ("action that hides an item a request asks for",
     edit("expeditions-xml/expedition-descriptor-1.xml", '<show_effect effect_id="bell-ring"/>',
          '<show_effect effect_id="bell-ring"/><hide_items item_ids="sea_chart"/>'),
     "party-0 ship_bell hides sea_chart for good, which request-0 asks for"),
    ("request without its text",
     edit("en.xml", r'(<request-1)>[^<]*</request-1>', r"\1/>"),
     "en.xml: expeditions/lighthouse/party-0/request-1 has no text"),
    ("tutorial hint filed under an action the game never posts",
     edit("en.xml", "<campaign-activated label=", "<campaign-activate label="),
     "en.xml: tutorial/actions/campaign-activate: no tutorial action of that name"),
    ("tutorial hint without the place its balloon points at",
     edit("skin_en.xml", '<balloon flip_horizontal="true" flip_vertical="false" position="150; 318">',
          '<balloon flip_horizontal="true" flip_vertical="false">'),
     "skin_en.xml: root/tutorial/actions/campaign-activated/balloon has no position"),
    ("tutorial hint whose font is no resource",
     edit("resources.xml", '    <Font id="root/tutorial/actions/shop-activated/description/font"[^>]*>\n', ""),
     "resources.xml: no Font root/tutorial/actions/shop-activated/description/font"),
    ("tutorial screen without its size",
     edit("skin_en.xml", '<tutorial dimensions="800; 600" position="0; 0">', "<tutorial>"),
     "skin_en.xml: root/tutorial has no dimensions"),
    ("level id the campaign forms without its file",
     remove("levels-xml/level_060.xml"),
     "levels-xml: level_060.xml missing (30 levels per level set, 2 level sets)"),
    ("configuration without a key the game needs",
     edit("../config/Varnwick.cfg.xml", r' obstacle_cell_size="\d+"', ""),
     "Varnwick.cfg.xml: game/@obstacle_cell_size is missing"),
]


class CheckerFindsFaults(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.root = os.path.join(self.scratch, "data")
        shutil.copytree(DATA, self.root)
        shutil.copy(PREVIEW, self.scratch)
        shutil.copytree(CONFIG, os.path.join(self.scratch, "config"))

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def test_sample_data_is_clean(self):
        self.assertEqual(check_content.Checker(self.root).run(), [])

    def test_each_fault_is_reported(self):
        for what, change, expected in CASES:
            with self.subTest(what):
                shutil.rmtree(self.root)
                shutil.copytree(DATA, self.root)
                shutil.rmtree(os.path.join(self.scratch, "config"))
                shutil.copytree(CONFIG, os.path.join(self.scratch, "config"))
                change(self.root)
                problems = check_content.Checker(self.root).run()
                self.assertTrue(any(expected in p for p in problems),
                                "%s: expected %r in\n  %s" % (what, expected, "\n  ".join(problems)))

    def test_differences_from_the_generator_are_reported(self):
        # The committed folder stands for the generator's output: the comparison itself is under
        # test here, while content.sample_data compares with a real run of the generator.
        def stale_sheet(root, name="preview.png"):
            with open(os.path.join(os.path.dirname(root), name), "ab") as f:
                f.write(b"\0")

        def stale_names(root):
            stale_sheet(root, check_content.NAMES_SHEET)

        def other_versions(root):
            edit("../" + check_content.PICTURE_TOOLS, r"fonts-noto-color-emoji \S+",
                 "fonts-noto-color-emoji 1.0-1")(root)
            stale_sheet(root)
            copy("gui/items/jade_frog.png", "gui/items/gold_ring.png")(root)
            edit("levels-xml/level_002.xml", 'level_time="100"', 'level_time="105"')(root)

        cases = [
            ("hand edit", edit("levels-xml/level_002.xml", 'level_time="100"', 'level_time="105"'),
             ["levels-xml/level_002.xml: differs from what the generator writes"]),
            ("file removed", remove("sounds/ui/error.wav"),
             ["sounds/ui/error.wav: written by the generator but missing here"]),
            ("file added", add_file("images/ui/extra.png", 8),
             ["images/ui/extra.png: not written by the generator"]),
            ("stale contact sheet", stale_sheet,
             ["preview.png: stale, the generator draws a different contact sheet"]),
            ("stale sheet of names", stale_names,
             ["objects.png: stale, the generator draws a different sheet of names"]),
            # Other package versions draw other pictures: the versions are named once, and the
            # pictures (here one redrawn by hand) are not compared; other files still are.
            ("pictures drawn with other versions", other_versions,
             ["picture-tools.txt: cannot compare the pictures: they were drawn with "
              "fonts-noto-color-emoji 1.0-1, this machine has fonts-noto-color-emoji %s; install "
              "those versions (scripts/setup) or regenerate the content" % self.font_version(),
              "levels-xml/level_002.xml: differs from what the generator writes"]),
        ]
        for what, change, expected in cases:
            with self.subTest(what):
                shutil.rmtree(self.root)
                shutil.copytree(DATA, self.root)
                for name in ("preview.png", check_content.NAMES_SHEET, check_content.PICTURE_TOOLS):
                    shutil.copy(os.path.join(BESIDE, name), self.scratch)
                change(self.root)
                self.assertEqual(
                    check_content.compare_with_output(self.root, DATA, PREVIEW, BESIDE), expected)

    def font_version(self):
        for line in check_content.tool_lines(os.path.join(BESIDE, check_content.PICTURE_TOOLS)):
            if line.startswith("fonts-noto-color-emoji "):
                return line.split(" ", 1)[1]
        return ""


class AttributePaths(unittest.TestCase):
    """The checker flattens files as the game's attribute map does."""

    def paths(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".xml", delete=False) as f:
            f.write(text)
        try:
            return check_content.AttributeMap(f.name).entries
        finally:
            os.remove(f.name)

    def test_numbering_and_root(self):
        entries = self.paths(
            '<data version="2"><level><settings level_time="90"/></level>'
            '<group. n="1"><item. id="a"/><item. id="b"/></group.>'
            '<group. n="2"><item. id="c"/></group.>'
            '<list.><item. id="d"/></list.></data>')
        self.assertEqual(entries, {
            "data/@version": "2",
            "level/settings/@level_time": "90",
            "group.00001/@n": "1",
            "group.00001/item.00001/@id": "a",
            "group.00001/item.00002/@id": "b",
            "group.00002/@n": "2",
            "group.00002/item.00001/@id": "c",
            "list./item.00001/@id": "d",
        })

    def test_elements_without_attributes_are_not_counted(self):
        entries = self.paths('<d><w><wave./><wave. a="1"/><wave. a="2"/></w></d>')
        self.assertEqual(sorted(entries), ["w/wave.00001/@a", "w/wave.00002/@a"])


class PickingMasks(unittest.TestCase):
    """The generator's masks follow a picture's alpha: a ring is picked on its band and in its
    hole, never in the clear corners around it, and the checker finds the mask true."""

    def test_ring(self):
        import pictures
        from make_assets import Canvas
        ring = Canvas(21, 21)
        for y in range(21):
            for x in range(21):
                d = ((x - 10) ** 2 + (y - 10) ** 2) ** 0.5
                if 5 <= d <= 9:
                    ring.put(x, y, (200, 60, 40, 255))
        mask = pictures.hit_mask(ring)
        picked = lambda x, y: mask.pixels[(y * 21 + x) * 4] != 0  # noqa: E731
        cases = [((10, 2), True, "the band"), ((10, 10), True, "the hole"),
                 ((0, 0), False, "a clear corner"), ((20, 20), False, "the far corner")]
        for (x, y), expected, what in cases:
            self.assertEqual(picked(x, y), expected, what)
        with tempfile.TemporaryDirectory() as scratch:
            paths = [os.path.join(scratch, name) for name in ("ring.png", "ring-mask.png")]
            for path, canvas in zip(paths, (ring, mask)):
                with open(path, "wb") as f:
                    f.write(canvas.png())
            self.assertIsNone(check_content.check_world.mask_fault(*paths))


if __name__ == "__main__":
    unittest.main()
