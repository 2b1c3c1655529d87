#!/usr/bin/env python3
"""Checks a Varnwick game-data folder the way the game reads it.

Every file is flattened into attribute paths exactly as the game's attribute map does (root
element left out, elements ending in "." numbered from 00001 under their parent), and then read
with the readers' rules: numbered entries stop at the first gap, absent values take defaults,
numbers must convert. On top of what the game itself would reject, the checker reports what the
game would silently drop or misread (an entry after a gap, a misspelt kind name, a request no item
can satisfy) and runs the packs and expeditions validators, whose reports must stay empty.

    python3 tools/content/check_content.py [DATA_FOLDER]
    python3 tools/content/check_content.py --generator tools/content/make_content.py

The second form also regenerates the data into a scratch folder and fails when the committed
files differ from what the generator writes. Exit status 0 when nothing is reported.
"""

import argparse
import filecmp
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from game_names import (ACTIONS, BONUS_KINDS, CUSTOMER_KINDS, MOODS,  # noqa: E402
                        ORDER_KINDS, SHOP_TO_PACK)
import check_assets  # noqa: E402
import check_named_files  # noqa: E402
import check_world  # noqa: E402

PACKS_VALIDATOR_TAGS = 4   # "debug/@packs_validator_request_tags_number" default
FLT_MAX = 3.4028234663852886e38

INT_RE = re.compile(r"^[+-]?[0-9]+$")
FLOAT_RE = re.compile(r"^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?$")


class DataError(Exception):
    pass


def split_list(text):
    """The readers' list rule: runs of "," and " " separate, empty pieces are dropped."""
    return [piece for piece in re.split(r"[, ]+", text) if piece]


def single(value):
    """The value as the game's 32-bit float holds it."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


# The header where the game keeps the respect's rules: what the day's end adds on a good day (while
# the respect is below the shop's limit) and the most respect there is.
CAMPAIGN_PLAYER_HEADER = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "game", "core", "campaign_player.h")


def header_float(path, name):
    """The value of the C++ header's `constexpr float NAME = VALUE;`, as the game's 32-bit float
    holds it. A header without it is a checkout the checker cannot trust: an error naming both."""
    with open(path, encoding="utf-8") as f:
        found = re.search(r"\bconstexpr\s+float\s+%s\s*=\s*([0-9.eE+-]+)f?\s*;" % re.escape(name), f.read())
    if not found:
        raise RuntimeError("%s: holds no float constant %s" % (path, name))
    return single(float(found.group(1)))


RESPECT_STEP = header_float(CAMPAIGN_PLAYER_HEADER, "kRespectStep")
RESPECT_MAX = header_float(CAMPAIGN_PLAYER_HEADER, "kMaxRespect")


def respect_reach(limit, upgrades):
    """The highest respect play in one shop brings, from none: good days raise it a step at a time
    while it is below the shop's respect limit, and each upgrade bought adds its inc_respect, beyond
    the limit too. upgrades: {kind: [(respect, inc_respect), ...]} in upgrade order; an upgrade can
    be bought once the respect reaches its own and the kind's earlier upgrades are bought."""
    reach, limit, step = 0.0, single(limit), RESPECT_STEP
    while limit > reach:
        reach = single(reach + step)
    bought = {kind: 0 for kind in upgrades}
    grew = True
    while grew:
        grew = False
        for kind, levels in upgrades.items():
            n = bought[kind]
            if n < len(levels) and single(levels[n][0]) <= reach:
                reach = min(RESPECT_MAX, single(reach + single(levels[n][1])))
                bought[kind] = n + 1
                grew = True
    return reach


def numbered(prefix, has, start=0):
    """Numbers n from start while has(prefix + n); stops at the first missing one."""
    n = start
    out = []
    while has(n):
        out.append(n)
        n += 1
    return out


class AttributeMap:
    """A file read into attribute paths as the game's flat attribute map reads it."""

    # Maps already read, by the file's bytes: checking many copies of one folder (the checker's
    # tests do) reads each distinct file once.
    _read = {}

    def __init__(self, path):
        self.path = path
        self.entries = {}
        self.elements = []          # every element path that carried attributes
        with open(path, "rb") as f:
            raw = f.read()
        try:
            raw.decode("ascii")
        except UnicodeDecodeError:
            raise DataError("%s: holds non-ASCII bytes" % path)
        known = AttributeMap._read.get(raw)
        if known is not None:
            self.entries, self.elements = dict(known[0]), list(known[1])
            return
        self._parse(path)
        AttributeMap._read[raw] = (dict(self.entries), list(self.elements))

    def _parse(self, path):
        counters = {}
        stack = []
        try:
            for event, element in ET.iterparse(path, events=("start", "end")):
                if event == "start":
                    name = element.tag
                    unnumbered = ("/" + name) if not stack else "/".join(stack + [name])
                    if element.attrib:
                        if unnumbered.endswith("."):
                            counters[unnumbered] = counters.get(unnumbered, 0) + 1
                        numbered_path = self._number(unnumbered, counters)
                        cut = numbered_path[numbered_path.index("/") + 1:] if "/" in numbered_path else numbered_path
                        # The root's own path "/name" loses only its leading "/".
                        self.elements.append(cut)
                        for key, value in element.attrib.items():
                            self.entries[cut + "/@" + key] = value
                    stack.append(name)
                else:
                    closed = "/".join(stack)
                    for key in list(counters):
                        i = key.find(closed)
                        while i >= 0:
                            if i + len(closed) < len(key):
                                del counters[key]
                                break
                            i = key.find(closed, i + 1)
                    stack.pop()
        except ET.ParseError as error:
            raise DataError("%s: not well-formed XML: %s" % (path, error))

    @staticmethod
    def _number(path, counters):
        parts = path.split("/")
        out = []
        for i, part in enumerate(parts):
            prefix = "/".join(parts[: i + 1])
            out.append(part + ("%05d" % counters[prefix] if prefix in counters else ""))
        return "/".join(out)

    def has(self, path):
        return path in self.entries

    def text(self, path, default=""):
        return self.entries.get(path, default)

    def _fail(self, path, what):
        raise DataError("%s: attribute %s: %r is not %s" % (self.path, path, self.entries[path], what))

    def int(self, path, default=0):
        if path not in self.entries:
            return default
        text = self.entries[path]
        if not INT_RE.match(text) or not -2**31 <= int(text) < 2**31:
            self._fail(path, "an integer")
        return int(text)

    def uint(self, path, default=0):
        if path not in self.entries:
            return default
        text = self.entries[path]
        if not INT_RE.match(text) or abs(int(text)) >= 2**32:
            self._fail(path, "an unsigned integer")
        return int(text) % 2**32

    def float(self, path, default=0.0):
        if path not in self.entries:
            return default
        text = self.entries[path]
        if not FLOAT_RE.match(text):
            self._fail(path, "a number")
        return float(text)

    def bool(self, path, default=False):
        if path not in self.entries:
            return default
        return self.entries[path] in ("true", "1")

    def children(self, element):
        """Names of the elements directly below an element path that hold attributes themselves
        or somewhere below them (elements without any are invisible to the game)."""
        prefix = element + "/" if element else ""
        out = []
        for path in self.elements:
            if path.startswith(prefix):
                name = path[len(prefix):].split("/")[0]
                if name not in out:
                    out.append(name)
        return out

    def below(self, element):
        """Element paths at any depth below an element path."""
        return [p for p in self.elements if p.startswith(element + "/")]


def number_list(text, kind, limit):
    """The GUI number-list reader: numbers separated by one character; at most `limit` read."""
    pattern = r"-?[0-9]+" if kind is int else r"-?([0-9]+(\.[0-9]*)?|\.[0-9]+)"
    values = []
    rest = text
    while rest and len(values) < limit:
        m = re.match(pattern, rest)
        if not m:
            break
        values.append(kind(m.group(0)))
        rest = rest[m.end():]
        if rest:
            rest = rest[1:]
    return values


class Checker:
    def __init__(self, root, config=None):
        """root: the data folder; config: the application configuration (default: config/
        Varnwick.cfg.xml beside the data folder)."""
        self.root = root
        self.config = config
        self.problems = []
        self.maps = {}

    def report(self, text):
        self.problems.append(text)

    def rel(self, path):
        """The path relative to the data folder. A path spelt as the folder and a plain rest (as
        the checker forms every path) is cut without asking the file system for the current
        folder, which relpath does for every call."""
        prefix = os.path.join(self.root, "")
        rest = path[len(prefix):] if path.startswith(prefix) else ""
        if rest and os.path.normpath(rest) == rest and not rest.startswith(".."):
            return rest
        return os.path.relpath(path, self.root)

    def load(self, relative):
        path = os.path.join(self.root, relative)
        if relative not in self.maps:
            self.maps[relative] = AttributeMap(path)
        return self.maps[relative]

    def listing(self, folder, pattern):
        """Files of a folder matching a wildcard, sorted as the game's listing sorts them."""
        full = os.path.join(self.root, folder)
        if not os.path.isdir(full):
            self.report("%s: folder missing" % folder)
            return []
        regex = re.compile("^" + re.escape(pattern).replace(r"\*", ".*") + "$", re.IGNORECASE)
        names = [n for n in os.listdir(full) if regex.match(n) and os.path.isfile(os.path.join(full, n))]
        return sorted(names, key=lambda n: n.lower())

    def gap_check(self, m, stem_parent, stem, read_count, what):
        """Entries named stem + N below stem_parent that the reader never reaches."""
        names = m.children(stem_parent)
        pattern = re.compile("^" + re.escape(stem) + r"([0-9]+)$")
        numbers = sorted(int(p.group(1)) for p in map(pattern.match, names) if p)
        skipped = [n for n in numbers if n >= read_count]
        if skipped:
            self.report("%s: %s %s%d is never read (the list ends at %s%d)"
                        % (self.rel(m.path), what, stem, skipped[0], stem, read_count))

    # ---- items and packs --------------------------------------------------------------------

    def check_items(self):
        self.items = {}
        for name in self.listing("items-xml", "*.xml"):
            m = self.load("items-xml/" + name)
            item_id = m.text("item/@id")
            tags = split_list(m.text("item/@tags"))
            if not item_id:
                self.report("items-xml/%s: element item has no attribute id" % name)
                continue
            if item_id + ".xml" != name:
                self.report("items-xml/%s: id %s differs from the file name" % (name, item_id))
            if item_id in self.items:
                self.report("items-xml/%s: id %s is used twice" % (name, item_id))
            if not tags:
                self.report("items-xml/%s: item %s has no tags" % (name, item_id))
            self.items[item_id] = sorted(tags)
        if len(self.items) < 48:
            self.report("items-xml: %d items, at least 48 expected" % len(self.items))

    def check_item_names(self):
        """Every word an order can use for an item (its tags) is a word of the item's name as
        the interface shows it (the text before the colon), so a player matches an order in
        words to an item by reading it."""
        m = self.load("en.xml")
        for item_id, tags in sorted(self.items.items()):
            text = m.text("item-descriptions/%s/@text" % item_id)
            if not text:
                self.report("en.xml: item %s has no description" % item_id)
                continue
            words = re.findall(r"[a-z]+", text.split(":")[0].lower())
            unread = [tag for tag in tags if tag.lower() not in words]
            if unread:
                self.report("en.xml: the name of item %s ('%s') does not say %s"
                            % (item_id, text.split(":")[0], ", ".join(unread)))

    def check_packs(self):
        self.packs = {}
        for name in self.listing("packs-xml", "*.xml"):
            rel = "packs-xml/" + name
            m = self.load(rel)
            pack_id = m.text("pack/@id")
            m.int("pack/@price")
            items = []
            for n in numbered("", lambda n: m.text("pack/items/item-%d/@id" % n)):
                item_id = m.text("pack/items/item-%d/@id" % n)
                count = m.uint("pack/items/item-%d/@count" % n)
                if item_id not in self.items:
                    self.report("%s: item-%d names item %s, which has no descriptor" % (rel, n, item_id))
                if count == 0:
                    self.report("%s: item-%d has count 0" % (rel, n))
                items.append(item_id)
            self.gap_check(m, "pack/items", "item-", len(items), "element")
            requests = [sorted(split_list(m.text("pack/requests/request-%d/@tags" % n)))
                        for n in numbered("", lambda n: m.text("pack/requests/request-%d/@tags" % n))]
            self.gap_check(m, "pack/requests", "request-", len(requests), "element")
            size = m.uint("pack/requests/@size")
            if size != len(requests):
                self.report("%s: requests@size is %d but %d requests are read (the game stops with "
                            "\"Invariant failed on requests size\")" % (rel, size, len(requests)))
            predictions = numbered("", lambda n: m.text("pack/predictions/prediction-%d/@id" % n))
            self.gap_check(m, "pack/predictions", "prediction-", len(predictions), "element")
            if pack_id in self.packs:
                self.report("%s: pack id %s is used twice" % (rel, pack_id))
            self.packs[pack_id] = (items, requests)
            self.validate_pack(rel, pack_id, items, requests)
        for shop, pack in SHOP_TO_PACK.items():
            if pack not in self.packs:
                self.report("packs-xml: no pack %s for %s" % (pack, shop))

    def validate_pack(self, rel, pack_id, items, requests):
        """The packs validator: each of its report lists must stay empty."""
        fits = lambda tags, request: all(tags.count(t) >= request.count(t) for t in set(request))
        seen_tags = {}
        for item_id in items:
            tags = self.items.get(item_id)
            if tags is None:
                continue
            if not any(fits(tags, r) for r in requests):
                self.report("%s: item %s matches no request" % (rel, item_id))
            text = ", ".join(tags)
            if text in seen_tags:
                self.report("%s: items %s and %s carry the same tags (%s)" % (rel, seen_tags[text], item_id, text))
            seen_tags[text] = item_id
        seen = set()
        for j, request in enumerate(requests):
            text = ", ".join(request)
            if text in seen:
                self.report("%s: request-%d repeats the tags %s" % (rel, j, text))
            seen.add(text)
            if len(request) > PACKS_VALIDATOR_TAGS:
                self.report("%s: request-%d has %d tags, more than %d" % (rel, j, len(request), PACKS_VALIDATOR_TAGS))
            if not any(fits(self.items.get(i, []), request) for i in items):
                self.report("%s: request-%d (%s) matches no item" % (rel, j, text))

    # ---- shops ------------------------------------------------------------------------------

    def check_shops(self):
        self.shops = {}
        names = self.listing("shops-xml", "shop-descriptor*.xml")
        for name in names:
            rel = "shops-xml/" + name
            m = self.load(rel)
            shop_id = m.text("shop/@id")
            s = "shop/settings/@"
            m.uint(s + "price")
            respect_limit = m.float(s + "respect_limit")
            m.float(s + "item_price_k")
            n_slots = m.int(s + "n_slots")
            for key in ("max_n_game_packs", "max_items_from_pack", "max_packs", "n_items_for_buy",
                        "same_customers_served_bonus_n_customers",
                        "same_customers_served_bonus_increment_min",
                        "same_customers_served_bonus_increment_max"):
                if not m.has(s + key):
                    self.report("%s: settings lacks attribute %s" % (rel, key))
                m.uint(s + key)
            if m.uint(s + "same_customers_served_bonus_increment_min") > m.uint(s + "same_customers_served_bonus_increment_max"):
                self.report("%s: same-customers increment min exceeds max" % rel)
            if n_slots <= 0:
                self.report("%s: settings@n_slots must be above 0" % rel)
            customers = split_list(m.text(s + "available_customers"))
            for kind in customers:
                if kind not in CUSTOMER_KINDS:
                    self.report("%s: available_customers names %r, not a customer kind (the game "
                                "cannot start with this shop)" % (rel, kind))
            packs = split_list(m.text(s + "available_packs"))
            for pack in packs:
                if pack not in self.packs:
                    self.report("%s: available_packs names unknown pack %s" % (rel, pack))
            prices = []
            n = 0
            while True:
                text = m.text("shop/items/@generated-%d" % n)
                if not text:
                    break
                values = number_list(text, int, 3)
                if len(values) != 2:
                    self.report("%s: items@generated-%d %r does not hold two integers" % (rel, n, text))
                    break
                if not 0 < values[0] < values[1]:
                    self.report("%s: items@generated-%d should buy below its selling price" % (rel, n))
                prices.append(values)
                n += 1
            read = {"shop/items/@generated-%d" % n for n in range(len(prices))}
            extra = [k for k in m.entries if k.startswith("shop/items/@generated-") and k not in read]
            if extra:
                self.report("%s: %s is never read" % (rel, sorted(extra)[0]))
            if len(prices) < 6:
                self.report("%s: %d generated price pairs, at least 6 expected" % (rel, len(prices)))
            if shop_id in self.shops:
                self.report("%s: shop id %s is used twice" % (rel, shop_id))
            self.shops[shop_id] = {"customers": customers, "n_slots": n_slots, "respect_limit": respect_limit}
            if shop_id not in SHOP_TO_PACK:
                self.report("%s: shop id %s has no pack in the shop-to-pack table" % (rel, shop_id))
            elif SHOP_TO_PACK[shop_id] not in packs:
                self.report("%s: available_packs lacks %s" % (rel, SHOP_TO_PACK[shop_id]))
        if sorted(self.shops) != sorted(SHOP_TO_PACK) or list(self.shops) != sorted(self.shops):
            self.report("shops-xml: shops %s, expected shop-0 ... shop-3 in file order" % list(self.shops))
        covered = {k for shop in self.shops.values() for k in shop["customers"]}
        missing = [k for k in CUSTOMER_KINDS if k not in covered]
        if missing:
            self.report("shops-xml: no shop admits %s" % ", ".join(missing))

    def check_bonuses(self):
        known = {"price", "visible_in_game", "visible_in_shop", "obtain_item", "lifetime",
                 "recharge_time", "respect", "waiting_time_k", "item_price_k",
                 "assistant_items_capacity", "n_assistants", "speed_k", "pay_attention_k",
                 "inc_respect", "max_shop_items", "items_ranger_bounds"}
        for shop_id in self.shops:
            rel = "shops-xml/bonuses-settings-%s.xml" % shop_id
            if not os.path.isfile(os.path.join(self.root, rel)):
                self.report("%s: missing" % rel)
                continue
            m = self.load(rel)
            for top in {p.split("/")[0] for p in m.elements}:
                if top not in BONUS_KINDS:
                    self.report("%s: element %s is not a bonus kind and is never read" % (rel, top))
            for kind in BONUS_KINDS:
                levels = numbered("", lambda n: m.has("%s/upgrade-%d/@price" % (kind, n)))
                if not levels:
                    self.report("%s: %s has no upgrade-0 with a price" % (rel, kind))
                self.gap_check(m, kind, "upgrade-", len(levels), "element")
                for n in levels:
                    path = "%s/upgrade-%d/@" % (kind, n)
                    for key in (k.split("/@")[1] for k in m.entries if k.startswith(path)):
                        if key not in known:
                            self.report("%s: %s/upgrade-%d has unknown attribute %s" % (rel, kind, n, key))
                    if m.int(path + "price") < 0:
                        self.report("%s: %s/upgrade-%d has a negative price" % (rel, kind, n))
                    for key in ("lifetime", "recharge_time", "respect", "waiting_time_k",
                                "item_price_k", "speed_k", "pay_attention_k", "inc_respect"):
                        m.float(path + key)
                    m.int(path + "assistant_items_capacity")
                    m.int(path + "n_assistants")
                    m.uint(path + "max_shop_items")
                    if m.has(path + "items_ranger_bounds"):
                        values = number_list(m.text(path + "items_ranger_bounds"), int, 5)
                        if len(values) != 4 or values[2] <= 0 or values[3] <= 0:
                            self.report("%s: %s/upgrade-%d@items_ranger_bounds is not left;top;width;height"
                                        % (rel, kind, n))
            self.check_respect_reach(rel, m, self.shops[shop_id]["respect_limit"])
            base = "shop_items_quantity/upgrade-0/@"
            if m.uint(base + "max_shop_items") == 0:
                self.report("%s: shop_items_quantity/upgrade-0 lacks max_shop_items" % rel)
            if not m.has(base + "items_ranger_bounds"):
                self.report("%s: shop_items_quantity/upgrade-0 lacks items_ranger_bounds" % rel)

    def check_respect_reach(self, rel, m, limit):
        """An upgrade the bonuses screen offers (kinds 2 to 11) whose respect play in its shop
        never reaches shows a padlock for good."""
        upgrades = {}
        for kind in BONUS_KINDS[2:]:
            levels = numbered("", lambda n: m.has("%s/upgrade-%d/@price" % (kind, n)))
            upgrades[kind] = [(m.float("%s/upgrade-%d/@respect" % (kind, n)),
                               m.float("%s/upgrade-%d/@inc_respect" % (kind, n))) for n in levels]
        reach = respect_reach(limit, upgrades)
        for kind, levels in upgrades.items():
            for n, (respect, _) in enumerate(levels):
                if respect > reach:
                    self.report("%s: %s/upgrade-%d asks for respect %g, which the shop's days (up to its "
                                "respect limit %g) and its upgrades never reach (%.1f)"
                                % (rel, kind, n, respect, limit, reach))

    # ---- levels, respects, customer bonuses --------------------------------------------------

    def check_levels(self):
        self.levels = []
        names = self.listing("levels-xml", "level*.xml")
        min_tags = None
        for index, name in enumerate(names, start=1):
            rel = "levels-xml/" + name
            m = self.load(rel)
            level_id = m.text("level/@id")
            if level_id != "level_%03d" % index or name != level_id + ".xml":
                self.report("%s: id %r, expected level_%03d in a file of that name" % (rel, level_id, index))
            if level_id in self.levels:
                self.report("%s: level id %s is duplicated" % (rel, level_id))
            self.levels.append(level_id)
            if not m.text("level/@background"):
                self.report("%s: level has no background" % rel)
            s = "level/settings/@"
            for key in ("level_time", "max_requests_per_order", "n_slots", "max_tags_per_request"):
                if not m.has(s + key):
                    self.report("%s: settings lacks attribute %s" % (rel, key))
            if m.float(s + "level_time") <= 0:
                self.report("%s: settings@level_time must be above 0" % rel)
            if m.uint(s + "max_requests_per_order") == 0:
                self.report("%s: settings@max_requests_per_order must be above 0" % rel)
            if m.uint(s + "n_slots") == 0:
                self.report("%s: settings@n_slots must be above 0" % rel)
            tags = m.uint(s + "max_tags_per_request")
            min_tags = tags if min_tags is None else min(min_tags, tags)
            weights = {}
            for kind in CUSTOMER_KINDS:
                path = "level/customers/probability/@" + kind
                if not m.has(path):
                    self.report("%s: customers/probability lacks %s" % (rel, kind))
                weights[kind] = m.float(path)
                if weights[kind] < 0:
                    self.report("%s: customers/probability@%s is negative" % (rel, kind))
            for key in m.entries:
                if key.startswith("level/customers/probability/@") and key.split("@")[1] not in CUSTOMER_KINDS:
                    self.report("%s: customers/probability@%s is not a customer kind" % (rel, key.split("@")[1]))
            # A level is played in whichever shop the player opens, and the shop lets in only
            # its own kinds: every shop must find customers in every level.
            positive = {k for k, w in weights.items() if w > 0}
            if not positive:
                self.report("%s: no customer kind has a weight" % rel)
            else:
                for sid, shop in sorted(self.shops.items()):
                    if not positive & set(shop["customers"]):
                        self.report("%s: %s admits no kind the level weighs" % (rel, sid))
                if all(shop["n_slots"] < m.uint(s + "n_slots") for shop in self.shops.values()):
                    self.report("%s: n_slots above every shop's" % rel)
            waves = 0
            while m.uint("level/customers/waves/wave.%05d/@min_n_customers" % (waves + 1), 2**32 - 1) != 2**32 - 1:
                w = "level/customers/waves/wave.%05d/@" % (waves + 1)
                low, high = m.uint(w + "min_n_customers"), m.uint(w + "max_n_customers")
                if low > high or high == 0:
                    self.report("%s: wave %d has min %d and max %d" % (rel, waves + 1, low, high))
                if m.float(w + "time_to_next_wave") <= 0:
                    self.report("%s: wave %d needs a positive time_to_next_wave" % (rel, waves + 1))
                waves += 1
            written = [p for p in m.elements if p.startswith("level/customers/waves/")]
            if waves == 0:
                self.report("%s: no waves (write them as wave. elements)" % rel)
            if len(written) != waves:
                self.report("%s: %d wave elements written, %d read" % (rel, len(written), waves))
            orders = {}
            for kind in ORDER_KINDS:
                path = "level/orders/probability/@" + kind
                if not m.has(path):
                    self.report("%s: orders/probability lacks %s" % (rel, kind))
                orders[kind] = m.float(path)
                if orders[kind] < 0:
                    self.report("%s: orders/probability@%s is negative" % (rel, kind))
            if sum(orders.values()) - orders["by_prediction"] <= 0:
                self.report("%s: no order kind that makes orders has a weight" % rel)
        if len(self.levels) < 12:
            self.report("levels-xml: %d levels, at least 12 expected" % len(self.levels))
        # A level drops the pack requests with more tags than it allows, for the rest of the run;
        # the packs must still ask for every item after the strictest level.
        if min_tags is not None:
            for pack_id, (items, requests) in self.packs.items():
                kept = [r for r in requests if len(r) <= min_tags]
                for item_id in items:
                    tags = self.items.get(item_id, [])
                    if not any(all(t in tags for t in r) for r in kept):
                        self.report("packs-xml: %s: item %s matches no request of at most %d tags"
                                    % (pack_id, item_id, min_tags))

    def check_respects(self):
        rel = "levels-xml/respects.xml"
        m = self.load(rel)
        levels = []
        while True:
            k = m.float("respects/respect-%d/@item-price-k" % len(levels), FLT_MAX)
            if abs(k - FLT_MAX) < 1e31:
                break
            if k <= 0:
                self.report("%s: respect-%d has a price coefficient of %g" % (rel, len(levels), k))
            levels.append(k)
        if len(levels) != 8:
            self.report("%s: %d respect levels read, respect-0 ... respect-7 expected" % (rel, len(levels)))
        self.gap_check(m, "respects", "respect-", len(levels), "element")

    def check_customer_bonuses(self):
        rel = "levels-xml/customerbonuses.xml"
        m = self.load(rel)
        for top in {p.split("/")[0] for p in m.elements}:
            if top not in CUSTOMER_KINDS:
                self.report("%s: element %s is not a customer kind" % (rel, top))
        for kind in CUSTOMER_KINDS:
            for mood in MOODS:
                path = "%s/@%s" % (kind, mood)
                if not m.has(path):
                    self.report("%s: %s lacks %s" % (rel, kind, mood))
                m.int(path)

    # ---- graphics ---------------------------------------------------------------------------

    def check_graphics(self):
        files = ["levels-xml/common-graphics.xml"]
        files += ["shops-xml/%s-graphics.xml" % shop_id for shop_id in self.shops]
        for rel in files:
            if not os.path.isfile(os.path.join(self.root, rel)):
                self.report("%s: missing" % rel)
                continue
            m = self.load(rel)
            for listname in ("sprites", "animated-sprites"):
                count = len(numbered("", lambda n: m.text("%s/sprite%d/@id" % (listname, n))))
                self.gap_check(m, listname, "sprite", count, "element")
                for n in range(count):
                    e = "%s/sprite%d/@" % (listname, n)
                    m.int(e + "level")
                    if listname == "sprites":
                        if len(number_list(m.text(e + "position"), int, 3)) != 2:
                            self.report("%s: %s/sprite%d@position is not two integers" % (rel, listname, n))
                        continue
                    if m.int(e + "n_cols") <= 0 or m.int(e + "n_rows") <= 0:
                        self.report("%s: %s/sprite%d needs positive n_cols and n_rows" % (rel, listname, n))
                    m.float(e + "angle")
                    if m.float(e + "play_time") <= 0:
                        self.report("%s: %s/sprite%d needs a positive play_time" % (rel, listname, n))
                    for key in ("position", "speed", "accel"):
                        if (key == "position" or m.has(e + key)) and \
                                len(number_list(m.text(e + key), float, 3)) != 2:
                            self.report("%s: %s/sprite%d@%s is not two numbers" % (rel, listname, n, key))
            if not m.has("sprites/sprite0/@id"):
                self.report("%s: no still sprites" % rel)

    # ---- expeditions ------------------------------------------------------------------------

    def check_expeditions(self):
        names = self.listing("expeditions-xml", "expedition-descriptor*.xml")
        if len(names) < 2:
            self.report("expeditions-xml: %d expeditions, at least 2 expected" % len(names))
        ids = set()
        for name in names:
            rel = "expeditions-xml/" + name
            m = self.load(rel)
            exp_id = m.text("level/@id")
            if not exp_id or exp_id in ids:
                self.report("%s: expedition id %r is empty or used twice" % (rel, exp_id))
            ids.add(exp_id)
            m.int("level/@price")
            m.float("level/@n_respects_required")
            if m.float("level/@level_time") <= 0:
                self.report("%s: level@level_time must be above 0" % rel)
            else:
                self.check_time_limit_told(rel, exp_id, m.float("level/@level_time"))
            m.int("level/@hint_cost")
            if m.uint("level/@max_simultaneous_requests") == 0:
                self.report("%s: level@max_simultaneous_requests must be above 0" % rel)
            self.check_expedition(rel, m, exp_id)

    def check_hints_name_buttons(self):
        """A hint stands over its screen, whose buttons show no tooltip while it does: a button it
        names ("the upgrades button") is named by a word of a button's tooltip, which the player
        finds once the hint has gone."""
        path = os.path.join(self.root, "en.xml")
        if not os.path.isfile(path):
            return
        texts = ET.parse(path).getroot()
        words = set()
        for tooltips in texts.iter("tooltips"):
            for tooltip in tooltips.iter():
                words |= set(re.findall(r"[\w-]+", (tooltip.text or "").lower()))
        actions = texts.find("tutorial/actions")
        for hint in ([] if actions is None else list(actions)):
            for named in re.findall(r"\bthe ([\w-]+) button\b", hint.get("label", "")):
                if named.lower() not in words:
                    self.report("en.xml: the hint %s names the %s button, which no button's tooltip names"
                                % (hint.tag, named))

    def check_time_limit_told(self, rel, exp_id, seconds):
        """The set-off dialog tells the player the expedition's time limit before the clock
        starts: its description names it in minutes or in seconds."""
        text = self.load("en.xml").text("confirm-expedition/%s/@label" % exp_id)
        said = [int(n) * (60 if unit.startswith("minute") else 1)
                for n, unit in re.findall(r"\b(\d+) (minutes?|seconds?)\b", text)]
        if seconds not in said:
            self.report("%s: the set-off dialog of %s does not tell its time limit of %g seconds"
                        % (rel, exp_id, seconds))

    def check_expedition(self, rel, m, exp_id):
        # Active items.
        active = []
        riddle_items = []
        active_file = m.text("level/@active_items_file")
        if active_file:
            if not active_file.startswith("data/"):
                self.report("%s: active_items_file %s is not under data/" % (rel, active_file))
            arel = active_file[len("data/"):]
            if not os.path.isfile(os.path.join(self.root, arel)):
                self.report("%s: active_items_file %s does not exist" % (rel, active_file))
            else:
                a = self.load(arel)
                for n in numbered("", lambda n: a.text("items/item-%d/@id" % n)):
                    active.append(a.text("items/item-%d/@id" % n))
                    # Only riddle items are kept for the expedition; the others are dummies.
                    if a.text("items/item-%d/@riddle_id" % n):
                        riddle_items.append(active[-1])
                    if a.int("items/item-%d/@price" % n) <= 0:
                        self.report("%s: items/item-%d needs a positive price" % (arel, n))
                self.gap_check(a, "items", "item-", len(active), "element")
        # Toolbar combinations.
        results = []
        toolbar = numbered("", lambda n: m.text("level/toolbar-actions/generate_item_%d/@src_item_id" % n))
        self.gap_check(m, "level/toolbar-actions", "generate_item_", len(toolbar), "element")
        pairs = []
        for n in toolbar:
            e = "level/toolbar-actions/generate_item_%d/@" % n
            src, dst, result = m.text(e + "src_item_id"), m.text(e + "dst_item_id"), m.text(e + "result_item_id")
            if not dst or not result:
                self.report("%s: generate_item_%d needs dst_item_id and result_item_id" % (rel, n))
            if (src, dst) in pairs:
                self.report("%s: generate_item_%d repeats the pair (%s, %s)" % (rel, n, src, dst))
            pairs.append((src, dst))
            results.append(result)
        # Parties.
        items_dir = os.path.join(self.root, "expeditions-xml", "items")
        parties = []
        n = 0
        while os.path.isfile(os.path.join(items_dir, "%s-party_%d.xml" % (exp_id, n))):
            parties.append(self.read_party(rel, m, exp_id, n))
            n += 1
        if not parties:
            self.report("%s: no party items file %s-party_0.xml" % (rel, exp_id))
        pattern = re.compile(r"^%s-party_([0-9]+)\.xml$" % re.escape(exp_id), re.IGNORECASE)
        for name in os.listdir(items_dir) if os.path.isdir(items_dir) else []:
            p = pattern.match(name)
            if p and int(p.group(1)) >= len(parties):
                self.report("expeditions-xml/items/%s: never read (party_%d is missing)" % (name, len(parties)))
        self.gap_check(m, "level/parties", "party-", len(parties), "element")
        scene = {item["file_name"] for party in parties for item in party}
        toolbar_items = set(riddle_items) | set(results) | {i["file_name"] for p in parties for i in p if i["is_active"]}
        collection = scene | set(active) | set(results)
        for src, dst in pairs:
            for name in (src, dst):
                if name not in toolbar_items:
                    self.report("%s: toolbar combination names %s, which never reaches the toolbar" % (rel, name))
        for party_index, party in enumerate(parties):
            for item in party:
                fit = item["fit_item"]
                if fit and fit not in toolbar_items:
                    self.report("%s: party %d item %s fits %s, which never reaches the toolbar"
                                % (rel, party_index, item["file_name"], fit))
                for action, names in item["references"]:
                    for name in names:
                        if name not in collection:
                            self.report("%s: party %d action %s of %s names unknown item %s"
                                        % (rel, party_index, action, item["file_name"], name))
        # Help and hint conditions, keyed by the ids the reader walks.
        walked = []
        for party in parties:
            for item in party:
                walked.append(item["file_name"])
                if item["fit_item"]:
                    walked.append(item["fit_item"])
        generated = dict(zip(pairs, results))
        walked += [generated[pair] for pair in sorted(generated)]
        walked += active
        for base in ("help", "hint"):
            prefix = "level/" + base + "/"
            written = {p[len(prefix):].split("/")[0] for p in m.elements if p.startswith(prefix)}
            for item_id in sorted(written):
                if item_id not in walked:
                    self.report("%s: %s conditions of %s are never read (not an item of the expedition)"
                                % (rel, base, item_id))
                    continue
                count = 0
                while True:
                    q = "%s%s/condition-%d/@" % (prefix, item_id, count)
                    lists = {key: split_list(m.text(q + key)) for key in
                             ("invisible_items", "visible_items", "active_items_on_toolbar",
                              "used_active_items", "highlight_items")}
                    m.float(q + "recharge_time")
                    if not any(lists.values()):
                        break
                    for key, names in lists.items():
                        for name in names:
                            if name not in collection:
                                self.report("%s: %s/%s/condition-%d@%s names unknown item %s"
                                            % (rel, base, item_id, count, key, name))
                    count += 1
                if count == 0:
                    self.report("%s: %s/%s has no condition naming items" % (rel, base, item_id))
                self.gap_check(m, prefix + item_id, "condition-", count, "element")
        # What the campaign offers afterwards.
        shop = m.text("level/post-actions/shop-available-for-buy/@id")
        if shop and shop not in self.shops:
            self.report("%s: shop-available-for-buy names unknown shop %s" % (rel, shop))
        for pack in split_list(m.text("level/post-actions/packs-available-for-buy/@ids")):
            if pack not in self.packs:
                self.report("%s: packs-available-for-buy names unknown pack %s" % (rel, pack))

    def read_party(self, rel, m, exp_id, n):
        prel = "expeditions-xml/items/%s-party_%d.xml" % (exp_id, n)
        p = self.load(prel)
        known = {"file_name", "level", "fit_item", "is_active", "visible", "transparent", "position",
                 "scale", "angle", "brightness", "contrast", "opacity", "saturation", "colors_shift",
                 "need_coloring", "coloring_color"}
        items = []
        for k in numbered("", lambda k: p.text("item-%d/@file_name" % k)):
            e = "item-%d/@" % k
            for key in (x.split("/@")[1] for x in p.entries if x.startswith(e)):
                if key not in known:
                    self.report("%s: item-%d has unknown attribute %s" % (prel, k, key))
            p.int(e + "level")
            for key in ("scale", "angle", "brightness", "contrast", "opacity", "saturation", "colors_shift"):
                p.float(e + key)
            if p.has(e + "position") and len(number_list(p.text(e + "position"), int, 3)) != 2:
                self.report("%s: item-%d@position is not two integers" % (prel, k))
            if p.has(e + "coloring_color") and len(number_list(p.text(e + "coloring_color"), int, 4)) != 3:
                self.report("%s: item-%d@coloring_color is not three integers" % (prel, k))
            name = p.text(e + "file_name")
            if name in [i["file_name"] for i in items]:
                self.report("%s: file_name %s is used twice" % (prel, name))
            items.append({"file_name": name, "fit_item": p.text(e + "fit_item"),
                          "is_active": p.bool(e + "is_active"), "references": []})
        self.gap_check(p, "", "item-", len(items), "element")
        r = "level/parties/party-%d" % n
        names = [i["file_name"] for i in items]
        # Actions: only those under this party's item names are read.
        for path in m.elements:
            if path.startswith(r + "/actions/"):
                parts = path[len(r + "/actions/"):].split("/")
                if parts[0] not in names:
                    self.report("%s: actions of %s in party-%d are never read (no such party item)" % (rel, parts[0], n))
                elif len(parts) != 2 or parts[1] not in ACTIONS:
                    self.report("%s: party-%d action element %s is not an action" % (rel, n, "/".join(parts)))
        for item in items:
            a = "%s/actions/%s/" % (r, item["file_name"])
            for action in ACTIONS:
                e = a + action + "/@"
                if not any(x.startswith(e) for x in m.entries):
                    continue
                if action in ("inc_time", "inc_money"):
                    ok = m.float(e + "value") != 0
                elif action == "animation_to_xy":
                    ok = bool(m.text(e + "item_id"))
                    item["references"].append((action, [m.text(e + "item_id")] if ok else []))
                    m.float(e + "play_time")
                    if ok and m.float(e + "play_time") <= 0:
                        self.report("%s: party-%d %s animation_to_xy needs a positive play_time" % (rel, n, item["file_name"]))
                    if len(number_list(m.text(e + "position"), int, 3)) != 2:
                        self.report("%s: party-%d %s animation_to_xy@position is not two integers" % (rel, n, item["file_name"]))
                elif action in ("show_effect", "hide_effect"):
                    ok = bool(m.text(e + "effect_id"))
                elif action == "help":
                    ok = bool(m.text(e + "help_id"))
                else:
                    listed = split_list(m.text(e + "item_ids"))
                    ok = bool(listed)
                    item["references"].append((action, listed))
                if not ok:
                    self.report("%s: party-%d %s/%s is empty and never becomes an action" % (rel, n, item["file_name"], action))
        requests = numbered("", lambda k: m.text("%s/requests/request-%d/@item_ids" % (r, k)))
        self.gap_check(m, r + "/requests", "request-", len(requests), "element")
        for k in requests:
            e = "%s/requests/request-%d/@" % (r, k)
            listed = split_list(m.text(e + "item_ids"))
            for name in listed:
                if name not in names:
                    self.report("%s: party-%d request-%d refers to non-existent item %s (the expeditions "
                                "validator stops the game)" % (rel, n, k, name))
            if m.bool(e + "separate") and m.bool(e + "visible_in_interface") and len(listed) != 1:
                self.report("%s: party-%d request-%d is separate and shown, so it must hold one item" % (rel, n, k))
        # An item hidden for good while a request still asks for it can never be clicked: the
        # expedition could no longer be finished once that action ran.
        shown = set(name for item in items for action, listed in item["references"]
                    if action == "show_items" for name in listed)
        for k in requests:
            for name in split_list(m.text("%s/requests/request-%d/@item_ids" % (r, k))):
                for item in items:
                    for action, listed in item["references"]:
                        if action == "hide_items" and name in listed and name not in shown:
                            self.report("%s: party-%d %s hides %s for good, which request-%d asks for"
                                        % (rel, n, item["file_name"], name, k))
        return items

    # ---- everything -------------------------------------------------------------------------

    def check_file_names(self):
        for folder, _, files in os.walk(self.root):
            for name in files:
                rel = self.rel(os.path.join(folder, name))
                if rel != rel.lower():
                    self.report("%s: file names are lower-case" % rel)
                if os.path.splitext(name)[1] not in check_assets.ASSET_EXTENSIONS:
                    self.report("%s: not a kind of file the game reads" % rel)

    def check_assets(self):
        for problem in (check_assets.check_resources(self.root) +
                        check_assets.check_particles(self.root) +
                        check_assets.check_frame_tables(self.root) +
                        check_assets.check_skins(self.root) +
                        check_assets.check_effects(self.root) +
                        check_assets.check_sizes(os.path.dirname(os.path.normpath(self.root)))):
            self.report(problem)

    def check_world(self):
        for problem in check_world.check_world(self.root, self.config):
            self.report(problem)

    def check_named_files(self):
        config = self.config or os.path.join(os.path.dirname(os.path.normpath(self.root)), "config",
                                             "Varnwick.cfg.xml")
        for problem in check_named_files.check_named_files(self.root, config):
            self.report(problem)

    def run(self):
        steps = [self.check_file_names, self.check_items, self.check_item_names, self.check_packs, self.check_shops,
                 self.check_bonuses, self.check_levels, self.check_respects,
                 self.check_customer_bonuses, self.check_graphics, self.check_expeditions,
                 self.check_assets, self.check_world, self.check_named_files, self.check_hints_name_buttons]
        for step in steps:
            try:
                step()
            except DataError as error:
                self.report(str(error))
            except FileNotFoundError as error:
                self.report("%s: missing" % self.rel(error.filename))
        return self.problems


def compare_with_generator(root, generator):
    """Runs the generator into a scratch folder and compares the folder (with the configuration
    and the sheets beside it) with what it wrote."""
    with tempfile.TemporaryDirectory() as scratch, tempfile.TemporaryDirectory() as sheet:
        preview = os.path.join(sheet, "preview.png")
        names = os.path.join(sheet, NAMES_SHEET)
        run = subprocess.run([sys.executable, generator, "--out", scratch, "--preview", preview,
                              "--config", sheet, "--names", names], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
        if run.returncode != 0:
            said = run.stderr.strip().splitlines()
            return ["%s: failed (%s)" % (os.path.basename(generator), said[-1] if said else
                                         "exit status %d" % run.returncode)]
        problems = compare_with_output(root, scratch, preview, sheet)
        beside = os.path.dirname(os.path.normpath(root))
        for rel in CONFIG_FILES:
            mine = os.path.join(beside, rel)
            if not os.path.isfile(mine):
                problems.append("%s: missing next to the data folder" % rel)
            elif not filecmp.cmp(mine, os.path.join(sheet, rel), shallow=False):
                problems.append("%s: differs from what the generator writes" % rel)
        return problems


# The files the generator writes beside the data folder (the icons are the data's own icon drawn
# at the desktop's sizes).
CONFIG_FILES = ["config/Varnwick.cfg.xml", "publisher/app.xml", "varnwick.log.ini",
                "icons/varnwick-48.png", "icons/varnwick-128.png", "icons/varnwick-256.png"]
# Beside them: what the pictures were drawn with, and the sheet of every nameable object.
PICTURE_TOOLS = "picture-tools.txt"
NAMES_SHEET = "objects.png"


def tool_lines(path):
    with open(path) as f:
        return [line for line in f.read().splitlines() if line and not line.startswith("#")]


def picture_tools_problem(mine, generated):
    """Why the pictures cannot be compared, or None: the committed pictures were drawn with other
    package versions than this machine's generator draws with (other versions draw other
    bytes)."""
    if not os.path.isfile(mine):
        return "%s: missing next to the data folder" % PICTURE_TOOLS
    wanted, here = tool_lines(mine), tool_lines(generated)
    if wanted == here:
        return None
    differ = [(a, b) for a, b in zip(wanted, here) if a != b]
    return ("%s: cannot compare the pictures: they were drawn with %s, this machine has %s; "
            "install those versions (scripts/setup) or regenerate the content"
            % (PICTURE_TOOLS, ", ".join(a for a, _ in differ) or ", ".join(wanted),
               ", ".join(b for _, b in differ) or ", ".join(here)))


def compare_with_output(root, generated, generated_preview, generated_beside=None):
    """The differences between the data folder (with the contact sheet next to it) and a folder
    the generator wrote (with its contact sheet; with the folder it wrote beside the data, also
    the picture tools and the sheet of names). Pictures drawn with other package versions are
    not compared: that is reported once instead."""
    problems = []
    beside = os.path.dirname(os.path.normpath(root))
    pictures_comparable = True
    if generated_beside:
        problem = picture_tools_problem(os.path.join(beside, PICTURE_TOOLS),
                                        os.path.join(generated_beside, PICTURE_TOOLS))
        if problem:
            problems.append(problem)
            pictures_comparable = False
    sheets = [("preview.png", generated_preview, "contact sheet")]
    if generated_beside:
        sheets.append((NAMES_SHEET, os.path.join(generated_beside, NAMES_SHEET), "sheet of names"))
    for name, fresh, what in sheets if pictures_comparable else []:
        mine = os.path.join(beside, name)
        if not os.path.isfile(mine):
            problems.append("%s: missing next to the data folder" % name)
        elif not filecmp.cmp(mine, fresh, shallow=False):
            problems.append("%s: stale, the generator draws a different %s" % (name, what))
    for folder, _, files in os.walk(generated):
        for name in files:
            rel = os.path.relpath(os.path.join(folder, name), generated)
            mine = os.path.join(root, rel)
            if not os.path.isfile(mine):
                problems.append("%s: written by the generator but missing here" % rel)
            elif name.endswith(".png") and not pictures_comparable:
                continue
            elif not filecmp.cmp(mine, os.path.join(folder, name), shallow=False):
                problems.append("%s: differs from what the generator writes" % rel)
    for folder, _, files in os.walk(root):
        for name in files:
            rel = os.path.relpath(os.path.join(folder, name), root)
            if not os.path.isfile(os.path.join(generated, rel)):
                problems.append("%s: not written by the generator" % rel)
    return problems


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    default_root = os.path.normpath(os.path.join(here, "..", "..", "content", "data"))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", nargs="?", default=default_root)
    parser.add_argument("--generator", help="also compare the folder with this generator's output")
    args = parser.parse_args(argv)
    problems = Checker(args.root).run()
    if args.generator:
        problems += compare_with_generator(args.root, args.generator)
    for problem in problems:
        print(problem)
    print("%s: %d problem(s)" % (args.root, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
