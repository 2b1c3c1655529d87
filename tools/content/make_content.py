#!/usr/bin/env python3
"""Writes the sample game data of Varnwick into content/data/.

The game data is authored as Python tables (content_tables.py) and written out here as the XML
files the game reads through its flat attribute map: shops, items, packs, levels, respects,
customer bonuses, bonus settings, level graphics and expeditions. Run it after changing a table
and commit the change with what it writes:

    /usr/bin/python3 tools/content/make_content.py            # writes content/data
    /usr/bin/python3 tools/content/make_content.py --out DIR  # writes elsewhere (the tests compare)

The pictures (tools/content/pictures.py) need Pillow and the Noto Color Emoji font (Debian
python3-pil and fonts-noto-color-emoji, which scripts/setup installs): run it with the system's
interpreter.

File names are lower-case; folders sort in campaign order. Every text is plain ASCII so the
files read the same whatever encoding the parser assumes.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from content_tables import (BASE_PRICES, BONUS_ATTRIBUTE_ORDER, BONUS_UPGRADES,  # noqa: E402
                            COMMON_GRAPHICS, CONDITION_ATTRIBUTES, CUSTOMER_TIPS, EXPEDITIONS,
                            ITEM_ATTRIBUTES, LEVELS_IN_LEVELSET, LEVELSETS, MOOD_SHARE, PACK_PRICES,
                            RESPECT_PRICE_K, SHOP_GRAPHICS, SHOPS, level_table)
from game_names import ACTIONS, BONUS_KINDS, CUSTOMER_KINDS, MOODS, ORDER_KINDS  # noqa: E402
from make_assets import icon_at, use_content_modules, write_assets  # noqa: E402
from make_log_settings import write_log_settings  # noqa: E402
import make_screens  # noqa: E402
import make_world as world  # noqa: E402
import pictures  # noqa: E402

# ---- The application configuration ---------------------------------------------------------
#
# "config/Varnwick.cfg.xml" and "publisher/app.xml" beside the program: every key the game reads
# without a default, and the settings a new profile starts with. The trade hall's sizes and
# places come from make_world, which draws the halls and their obstacle maps.

def configuration():
    return [
        ("app", [("dt", "0.02")]),
        ("data", [("path", "data/"), ("music_playlist", "data/music/playlist.txt")]),
        ("screen", [("lx", world.SCENE[0]), ("ly", world.SCENE[1]),
                    # Players start the game often: the logos are shown by the installer's
                    # first run, not on every start.
                    ("show_logo", "false"),
                    # The loading screen takes several resources a frame (as many as 100 ms of
                    # step time allow), so that the start does not last one frame a resource.
                    ("loading_tick", "100")]),
        ("game", [
            ("check_updates", "false"),
            ("levels_in_levelset", LEVELS_IN_LEVELSET),
            ("max_slots_number", world.MAX_SLOTS),
            ("max_n_assistants", world.MAX_ASSISTANTS),
            ("obstacle_cell_size", world.CELL),
            ("customers_start_x", world.CUSTOMERS_START[0]),
            ("customers_start_y", world.CUSTOMERS_START[1]),
            ("default_customer_speed", "90"),
            ("appearing_customer_speed_min", "70"),
            ("appearing_customer_speed_max", "120"),
            ("default_seller_speed", "150"),
            ("default_assistant_speed", "130"),
            ("seller_parking_time", "4"),
            ("click_combination_length1", "3"),
            ("click_combination_length2", "5"),
            ("click_combination_length3", "8"),
            ("item_movement_dead_zone", "4"),
            ("item_image_lx", "50"),
            ("assistant_items_max_image_ly", "40"),
            ("assistant_items_min_balloon_lx", "64"),
        ]),
        ("default_profile_settings", [
            ("money", "1200"),
            ("n_default_items", "7"),
            ("shops_opened", "shop-0"),
            ("shops_available_for_buy", "shop-1"),
            ("packs_available_for_game", "pack-0"),
            ("packs_available_for_buy", "pack-1"),
        ]),
        ("expeditions", [("use_hint_time", "20"), ("default_hint_recharge_time", "5")]),
        ("tutorial", [("enabled", "true")]),
        # A new campaign opens with the greeting pages before its first day.
        ("debug", [("greeting_enabled", "true")]),
    ]


def write_configuration(folder):
    """Writes config/Varnwick.cfg.xml, publisher/app.xml, the log settings and the desktop icons
    under folder; returns their paths."""
    root = Element("config")
    for name, attributes in configuration():
        root.add(name, attributes)
    publisher = Element("app", [("language", "en"), ("publisher", "ostravel42")])
    written = []
    for relative, element in (("config/Varnwick.cfg.xml", root), ("publisher/app.xml", publisher)):
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        lines = ['<?xml version="1.0" encoding="utf-8"?>'] + element.lines()
        with open(path, "w", encoding="ascii", newline="\n") as out:
            out.write("\n".join(lines) + "\n")
        written.append(relative)
    written.append(write_log_settings(folder))
    written += write_desktop_icons(folder)
    return written


# The sizes of the game's icon in the desktop's icon theme.
DESKTOP_ICON_SIZES = (48, 128, 256)


def write_desktop_icons(folder):
    """Writes icons/varnwick-N.png under folder: the game's own icon (data/images/icon) drawn
    at each size of the desktop's icon theme; returns their paths."""
    written = []
    for size in DESKTOP_ICON_SIZES:
        relative = "icons/varnwick-%d.png" % size
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(icon_at(size).png())
        written.append(relative)
    return written


# ---- XML writing ---------------------------------------------------------------------------


class Element:
    """One element with ordered attributes and children; written with two-space indents."""

    def __init__(self, name, attributes=None, children=None):
        self.name = name
        self.attributes = list(attributes or [])
        self.children = list(children or [])

    def add(self, name, attributes=None):
        child = Element(name, attributes)
        self.children.append(child)
        return child

    def lines(self, depth=0):
        pad = "  " * depth
        text = "".join(' %s="%s"' % (key, escape(value)) for key, value in self.attributes)
        if not self.children:
            return [pad + "<%s%s/>" % (self.name, text)]
        out = [pad + "<%s%s>" % (self.name, text)]
        for child in self.children:
            out.extend(child.lines(depth + 1))
        out.append(pad + "</%s>" % self.name)
        return out


def escape(value):
    value = str(value)
    if any(ord(c) > 126 or ord(c) < 32 for c in value):
        raise ValueError("non-ASCII text in game data: %r" % value)
    return value.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")


def number(value):
    """A number as the data writes it: integers without a point, others as short as exact."""
    if float(value).is_integer():
        return str(int(value))
    return repr(round(float(value), 4))


class Writer:
    def __init__(self, root):
        self.root = root
        self.written = []

    def write(self, relative, element, comment=None):
        path = os.path.join(self.root, relative)
        if relative != relative.lower():
            raise ValueError("file names are lower-case: " + relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        lines = ['<?xml version="1.0" encoding="utf-8"?>']
        if comment:
            lines.append("<!-- %s -->" % comment)
        lines.extend(element.lines())
        with open(path, "w", encoding="ascii", newline="\n") as out:
            out.write("\n".join(lines) + "\n")
        self.written.append(relative)


# ---- The files -----------------------------------------------------------------------------


def item_tags(item):
    _, category, colour, trait = item
    return [category, colour, trait]


def pack_requests(shop):
    """Tag combinations customers may order from the shop's pack, in pack order.

    One request per category, per colour and per trait; then one category+colour pair per
    item in alternate places, and two category+colour+trait triples. Every request fits at
    least one item, every item is asked for, and no two requests carry the same tags.
    """
    items = shop["items"]
    requests = [[c] for c in shop["categories"]]
    requests += [[c] for c in shop["colours"]]
    traits = []
    for item in items:
        if item[3] not in traits:
            traits.append(item[3])
    requests += [[t] for t in traits]
    requests += [[item[1], item[2]] for item in items[::2]]
    requests += [[item[2], item[1], item[3]] for item in (items[1], items[10])]
    return requests


def shop_prices(shop):
    scale = shop["price_scale"]
    return [(int(round(b * scale)), int(round(s * scale))) for b, s in BASE_PRICES]


def write_items(w):
    for shop in SHOPS:
        for item in shop["items"]:
            root = Element("data")
            root.add("item", [("id", item[0]), ("tags", ", ".join(item_tags(item)))])
            w.write("items-xml/%s.xml" % item[0], root)


def write_packs(w):
    for index, shop in enumerate(SHOPS):
        pack_id = "pack-%d" % index
        root = Element("data")
        pack = root.add("pack", [("id", pack_id), ("price", PACK_PRICES[index])])
        items = pack.add("items")
        for n, item in enumerate(shop["items"]):
            items.add("item-%d" % n, [("id", item[0]), ("count", 1)])
        requests = pack_requests(shop)
        req = pack.add("requests", [("size", len(requests))])
        for n, tags in enumerate(requests):
            req.add("request-%d" % n, [("tags", " ".join(tags))])
        predictions = pack.add("predictions")
        for n, prediction in enumerate(shop["predictions"]):
            predictions.add("prediction-%d" % n, [("id", prediction)])
        w.write("packs-xml/%s.xml" % pack_id, root,
                "%s: the items of %s" % (pack_id, shop["name"].replace("&", "and")))


def write_shops(w):
    for index, shop in enumerate(SHOPS):
        n, low, high = shop["scs"]
        root = Element("data")
        s = root.add("shop", [("id", shop["id"])])
        s.add("settings", [
            ("price", shop["price"]),
            ("respect_limit", number(shop["respect_limit"])),
            ("item_price_k", number(shop["item_price_k"])),
            ("n_slots", shop["n_slots"]),
            ("max_n_game_packs", 1),
            ("max_items_from_pack", len(shop["items"])),
            ("max_packs", 1),
            ("n_items_for_buy", len(shop["items"])),
            ("available_packs", "pack-%d" % index),
            ("available_customers", ", ".join(shop["customers"])),
            ("same_customers_served_bonus_n_customers", n),
            ("same_customers_served_bonus_increment_min", low),
            ("same_customers_served_bonus_increment_max", high),
        ])
        s.add("items", [("generated-%d" % k, "%d;%d" % pair)
                        for k, pair in enumerate(shop_prices(shop))])
        w.write("shops-xml/shop-descriptor-%d.xml" % index, root,
                "%s: %s" % (shop["name"].replace("&", "and"), shop["theme"]))


def write_bonuses(w):
    for shop in SHOPS:
        scale = shop["price_scale"]
        top = shop.get("top_upgrade_respect")
        root = Element("data")
        for kind in BONUS_KINDS:
            element = root.add(kind)
            for level, upgrade in enumerate(BONUS_UPGRADES[kind]):
                if top is not None and float(upgrade.get("respect", 0)) > top:
                    break
                attributes = []
                for key in BONUS_ATTRIBUTE_ORDER:
                    if key not in upgrade:
                        continue
                    value = upgrade[key]
                    if key == "price":
                        value = int(round(value * scale / 10.0)) * 10
                    attributes.append((key, value))
                element.add("upgrade-%d" % level, attributes)
        w.write("shops-xml/bonuses-settings-%s.xml" % shop["id"], root)


def write_graphics(w):
    def graphics(table):
        root = Element("data")
        for listname in ("sprites", "animated-sprites"):
            element = root.add(listname)
            for n, sprite in enumerate(table.get(listname, [])):
                element.add("sprite%d" % n, list(sprite.items()))
        return root

    w.write("levels-xml/common-graphics.xml", graphics(COMMON_GRAPHICS))
    for shop, table in zip(SHOPS, SHOP_GRAPHICS):
        w.write("shops-xml/%s-graphics.xml" % shop["id"], graphics(table))


def write_levels(w):
    for number_ in range(1, LEVELS_IN_LEVELSET * LEVELSETS + 1):
        home, time, slots, max_requests, max_tags, orders, waves, weights = level_table(number_)
        level_id = "level_%03d" % number_
        root = Element("data")
        lvl = root.add("level", [("id", level_id), ("background", "shop-%d/background" % home)])
        lvl.add("settings", [("level_time", time), ("max_requests_per_order", max_requests),
                             ("n_slots", slots), ("max_tags_per_request", max_tags)])
        customers = lvl.add("customers")
        customers.add("probability", [(kind, weights[kind]) for kind in CUSTOMER_KINDS])
        wave_list = customers.add("waves")
        for low, high, pause in waves:
            wave_list.add("wave.", [("min_n_customers", low), ("max_n_customers", high),
                                    ("time_to_next_wave", pause)])
        # Prediction orders make no order, so they never weigh anything.
        lvl.add("orders").add("probability", list(zip(ORDER_KINDS, (0,) + tuple(orders))))
        levelset, day = divmod(number_ - 1, LEVELS_IN_LEVELSET)
        w.write("levels-xml/%s.xml" % level_id, root,
                "Day %d of level set %d" % (day + 1, levelset + 1))


def write_respects(w):
    root = Element("data")
    respects = root.add("respects")
    for n, k in enumerate(RESPECT_PRICE_K):
        respects.add("respect-%d" % n, [("item-price-k", number(k))])
    w.write("levels-xml/respects.xml", root)


def write_customer_bonuses(w):
    root = Element("data")
    for kind in CUSTOMER_KINDS:
        tip = CUSTOMER_TIPS[kind]
        root.add(kind, [(mood, int(tip * share)) for mood, share in zip(MOODS, MOOD_SHARE)])
    w.write("levels-xml/customerbonuses.xml", root)


def write_expeditions(w):
    for exp in EXPEDITIONS:
        exp_id = exp["id"]
        active_file = "expeditions-xml/%s-active-items.xml" % exp_id
        root = Element("data")
        attributes = [("id", exp_id)] + list(exp["attributes"].items())
        attributes.append(("active_items_file", "data/" + active_file))
        level = root.add("level", attributes)

        parties = level.add("parties")
        for n, party in enumerate(exp["parties"]):
            element = parties.add("party-%d" % n)
            actions = element.add("actions")
            for item in party["items"]:
                name = item["file_name"]
                if name not in party["actions"]:
                    continue
                holder = actions.add(name)
                listed = dict(party["actions"][name])
                for action in ACTIONS:
                    if action in listed:
                        holder.add(action, list(listed[action].items()))
            requests = element.add("requests")
            for k, request in enumerate(party["requests"]):
                requests.add("request-%d" % k, list(request.items()))

            items_root = Element("data")
            for k, item in enumerate(party["items"]):
                items_root.add("item-%d" % k,
                               [(key, item[key]) for key in ITEM_ATTRIBUTES if key in item])
            w.write("expeditions-xml/items/%s-party_%d.xml" % (exp_id, n), items_root)

        toolbar = level.add("toolbar-actions")
        for n, (src, dst, result) in enumerate(exp["toolbar"]):
            toolbar.add("generate_item_%d" % n, [("src_item_id", src), ("dst_item_id", dst),
                                                 ("result_item_id", result)])
        for base in ("help", "hint"):
            holder = level.add(base)
            for item_id, conditions in exp[base].items():
                element = holder.add(item_id)
                for n, condition in enumerate(conditions):
                    element.add("condition-%d" % n,
                                [(key, condition[key]) for key in CONDITION_ATTRIBUTES
                                 if key in condition])
        post = level.add("post-actions")
        post.add("shop-available-for-buy", [("id", exp["post"]["shop"])])
        post.add("packs-available-for-buy", [("ids", exp["post"]["packs"])])
        w.write("expeditions-xml/" + exp["file"], root)

        active = Element("data")
        items = active.add("items")
        for n, (item_id, price, riddle) in enumerate(exp["active_items"]):
            attributes = [("id", item_id), ("price", price)]
            if riddle:
                attributes.append(("riddle_id", riddle))
            items.add("item-%d" % n, attributes)
        w.write(active_file, active)


def write_all(root, preview=None, config=None, names=None):
    w = Writer(root)
    if config:
        write_configuration(config)
        write_picture_tools(config)
    write_items(w)
    write_packs(w)
    write_shops(w)
    write_bonuses(w)
    write_graphics(w)
    write_levels(w)
    write_respects(w)
    write_customer_bonuses(w)
    write_expeditions(w)
    use_content_modules([make_screens, world])
    written = w.written + write_assets(root, preview)
    if names:
        sheet = pictures.name_sheet(root, SHOPS, EXPEDITIONS)
        with open(names, "wb") as out:
            out.write(sheet.png())
    return written


# Beside the data folder: what the pictures were drawn with (the content check compares it
# before it compares the pictures).
PICTURE_TOOLS = "picture-tools.txt"


def write_picture_tools(folder):
    with open(os.path.join(folder, PICTURE_TOOLS), "w", encoding="ascii", newline="\n") as out:
        out.write(pictures.tools_text())


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.normpath(os.path.join(here, "..", "..", "content", "data"))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=default_out, help="folder to write (default %(default)s)")
    parser.add_argument("--preview", help="contact sheet of the pictures to write (default: "
                        "content/preview.png when --out is not given)")
    parser.add_argument("--config", help="folder to write config/ and publisher/ into (default: "
                        "content/ when --out is not given)")
    parser.add_argument("--names", help="sheet of every nameable object with its name to write "
                        "(default: content/objects.png when --out is not given)")
    args = parser.parse_args(argv)
    pictures.pil()  # before anything is written: without Pillow and the font, say what to install
    preview = args.preview
    config = args.config
    names = args.names
    if args.out == default_out:
        if preview is None:
            preview = os.path.join(os.path.dirname(default_out), "preview.png")
        if config is None:
            config = os.path.dirname(default_out)
        if names is None:
            names = os.path.join(os.path.dirname(default_out), "objects.png")
    written = write_all(args.out, preview, config, names)
    print("%d files written to %s" % (len(written), args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
