"""The sample game's data, as Python tables: the shops and their items, prices, the levels, the
bonus settings, the level graphics and the expeditions. make_content.py writes them into the XML
files the game reads; the picture modules (make_world.py, make_screens.py) draw what they name.
"""

from game_names import CUSTOMER_KINDS

# ---- Shops and their themes ----------------------------------------------------------------
#
# Each theme has three categories and four colours; every item is one category in one colour
# with one trait, so no two items of a pack carry the same tags.
#
# A shop's good days raise the respect while it is below the shop's respect_limit, and its
# upgrades' inc_respect add to it: a shop offers only the upgrades whose respect that reaches
# (up to top_upgrade_respect; the content check computes the reach).

SHOPS = [
    {
        "id": "shop-0", "name": "Inkwell & Quire", "theme": "books, pens and paper",
        "price": 0, "respect_limit": 1, "top_upgrade_respect": 2.5, "item_price_k": 1.0, "n_slots": 4,
        "customers": ["businessman", "aged", "boy", "lady", "monk", "adviser", "oldwoman"],
        "price_scale": 1.0, "scs": (3, 5, 15),
        "categories": ["book", "pen", "paper"],
        "colours": ["red", "blue", "green", "black"],
        "items": [
            ("pocket_almanac", "book", "red", "pocket"),
            ("tide_atlas", "book", "blue", "old"),
            ("herbal_primer", "book", "green", "gift"),
            ("bound_ledger", "book", "black", "fancy"),
            ("crimson_quill", "pen", "red", "old"),
            ("cobalt_fountain_pen", "pen", "blue", "fancy"),
            ("jade_pencil", "pen", "green", "pocket"),
            ("ebony_dip_pen", "pen", "black", "gift"),
            ("sealed_letter", "paper", "red", "fancy"),
            ("sky_notepad", "paper", "blue", "pocket"),
            ("leaf_stationery", "paper", "green", "gift"),
            ("charcoal_sketchpad", "paper", "black", "old"),
        ],
        "predictions": ["exam_week", "poetry_fair", "ink_shortage"],
    },
    {
        "id": "shop-1", "name": "Fernhollow Greenhouse", "theme": "plants, seeds and garden tools",
        "price": 500, "respect_limit": 1, "top_upgrade_respect": 2.5, "item_price_k": 1.1, "n_slots": 5,
        "customers": ["grandmother", "oldlady", "lady", "boy", "policeman", "driver", "oldwoman"],
        "price_scale": 1.5, "scs": (3, 8, 20),
        "categories": ["plant", "seed", "tool"],
        "colours": ["yellow", "white", "purple", "orange"],
        "items": [
            ("sunflower_sprout", "plant", "yellow", "large"),
            ("white_orchid", "plant", "white", "rare"),
            ("lavender_bush", "plant", "purple", "fragrant"),
            ("marigold_pot", "plant", "orange", "small"),
            ("sunseed_packet", "seed", "yellow", "small"),
            ("moonflower_seeds", "seed", "white", "fragrant"),
            ("violet_bulbs", "seed", "purple", "rare"),
            ("pumpkin_seeds", "seed", "orange", "large"),
            ("golden_trowel", "tool", "yellow", "rare"),
            ("linen_gloves", "tool", "white", "small"),
            ("violet_shears", "tool", "purple", "small"),
            ("copper_watering_can", "tool", "orange", "large"),
        ],
        "predictions": ["spring_rain", "flower_show", "early_frost"],
    },
    {
        "id": "shop-2", "name": "Cogwheel Corner", "theme": "clocks, toys and gadgets",
        "price": 6000, "respect_limit": 3.5, "item_price_k": 1.2, "n_slots": 5,
        "customers": ["boy", "chineseboy", "businessman", "rapper", "driver", "adviser", "aged"],
        "price_scale": 2.2, "scs": (4, 12, 30),
        "categories": ["clock", "toy", "gadget"],
        "colours": ["silver", "brass", "wood", "tin"],
        "items": [
            ("silver_pocket_watch", "clock", "silver", "tiny"),
            ("brass_mantel_clock", "clock", "brass", "heavy"),
            ("cuckoo_clock", "clock", "wood", "musical"),
            ("tin_alarm_clock", "clock", "tin", "windup"),
            ("silver_spinning_top", "toy", "silver", "tiny"),
            ("brass_music_box", "toy", "brass", "musical"),
            ("wooden_train", "toy", "wood", "heavy"),
            ("tin_robot", "toy", "tin", "windup"),
            ("silver_compass", "gadget", "silver", "tiny"),
            ("brass_barometer", "gadget", "brass", "heavy"),
            ("wooden_abacus", "gadget", "wood", "heavy"),
            ("clockwork_lantern", "gadget", "tin", "windup"),
        ],
        "predictions": ["fair_day", "birthday_rush", "gear_shortage"],
    },
    {
        "id": "shop-3", "name": "Nightjar Bazaar", "theme": "jewels, masks and curios",
        "price": 9000, "respect_limit": 3.5, "item_price_k": 1.35, "n_slots": 6,
        "customers": ["mafioso", "nightlady", "punk", "rapper", "monk", "policeman", "grandmother"],
        "price_scale": 3.0, "scs": (4, 20, 45),
        "categories": ["jewel", "mask", "trinket"],
        "colours": ["gold", "crimson", "jade", "pearl"],
        "items": [
            ("gold_ring", "jewel", "gold", "shiny"),
            ("crimson_brooch", "jewel", "crimson", "antique"),
            ("jade_bracelet", "jewel", "jade", "carved"),
            ("pearl_necklace", "jewel", "pearl", "shiny"),
            ("gold_festival_mask", "mask", "gold", "mystic"),
            ("crimson_dragon_mask", "mask", "crimson", "carved"),
            ("jade_spirit_mask", "mask", "jade", "mystic"),
            ("pearl_masquerade_mask", "mask", "pearl", "antique"),
            ("gold_scarab", "trinket", "gold", "antique"),
            ("crimson_lantern", "trinket", "crimson", "mystic"),
            ("jade_frog", "trinket", "jade", "carved"),
            ("pearl_shell_box", "trinket", "pearl", "shiny"),
        ],
        "predictions": ["moon_festival", "masked_ball", "caravan_arrives"],
    },
]

# What a player reads of each item: its name in the interface and in the shop, made of the
# words its tags use (its trait, colour and kind), the picture showing the colour, so that an
# order in words ("a red pen") names what the player sees ("Old red quill pen").
ITEM_NAMES = {
    "pocket_almanac": "Red pocket book", "tide_atlas": "Old blue atlas book",
    "herbal_primer": "Green herbal gift book", "bound_ledger": "Fancy black ledger book",
    "crimson_quill": "Old red quill pen", "cobalt_fountain_pen": "Fancy blue fountain pen",
    "jade_pencil": "Green pocket pen", "ebony_dip_pen": "Black dip pen gift",
    "sealed_letter": "Fancy red-sealed paper envelope", "sky_notepad": "Blue pocket note paper",
    "leaf_stationery": "Green leaf paper gift", "charcoal_sketchpad": "Old black paper sketchbook",
    "sunflower_sprout": "Large yellow sunflower plant", "white_orchid": "Rare white orchid plant",
    "lavender_bush": "Fragrant purple lavender plant", "marigold_pot": "Small orange marigold plant",
    "sunseed_packet": "Small yellow sunflower seed", "moonflower_seeds": "Fragrant white moonflower seed",
    "violet_bulbs": "Rare purple bulb seed", "pumpkin_seeds": "Large orange pumpkin seed",
    "golden_trowel": "Rare yellow trowel tool", "linen_gloves": "Small white glove tool",
    "violet_shears": "Small purple shears tool", "copper_watering_can": "Large orange watering tool",
    "silver_pocket_watch": "Tiny silver watch clock", "brass_mantel_clock": "Heavy brass mantel clock",
    "cuckoo_clock": "Musical wood cuckoo clock", "tin_alarm_clock": "Windup tin alarm clock",
    "silver_spinning_top": "Tiny silver spinning top toy", "brass_music_box": "Musical brass box toy",
    "wooden_train": "Heavy wood train toy", "tin_robot": "Windup tin robot toy",
    "silver_compass": "Tiny silver compass gadget", "brass_barometer": "Heavy brass barometer gadget",
    "wooden_abacus": "Heavy wood abacus gadget", "clockwork_lantern": "Windup tin lantern gadget",
    "gold_ring": "Shiny gold ring jewel", "crimson_brooch": "Antique crimson brooch jewel",
    "jade_bracelet": "Carved jade bracelet jewel", "pearl_necklace": "Shiny pearl necklace jewel",
    "gold_festival_mask": "Mystic gold festival mask", "crimson_dragon_mask": "Carved crimson dragon mask",
    "jade_spirit_mask": "Mystic jade spirit mask", "pearl_masquerade_mask": "Antique pearl mask",
    "gold_scarab": "Antique gold scarab trinket", "crimson_lantern": "Mystic crimson lantern trinket",
    "jade_frog": "Carved jade frog trinket", "pearl_shell_box": "Shiny pearl shell trinket",
}

PACK_PRICES = [0, 900, 1800, 3200]

# Buying and selling prices of shop-0; the other shops scale them.
BASE_PRICES = [(8, 14), (10, 17), (12, 20), (14, 24), (16, 27), (18, 30), (21, 35), (24, 40)]

RESPECT_PRICE_K = [1.0, 1.05, 1.1, 1.15, 1.2, 1.3, 1.4, 1.5]

# What a customer of each kind pays on top for each item when fully satisfied; worse moods pay a
# share that falls fast, so quick service pays: the tips are a large part of the day's money
# and a quick player earns about half as much again as a slow one.
CUSTOMER_TIPS = {
    "businessman": 288, "aged": 120, "boy": 72, "policeman": 144, "punk": 96, "rapper": 216,
    "mafioso": 480, "grandmother": 112, "oldwoman": 96, "lady": 240, "oldlady": 168, "monk": 64,
    "adviser": 264, "chineseboy": 80, "driver": 128, "nightlady": 360,
}
MOOD_SHARE = [1.0, 0.2, 0.06, 0.02, 0.0]

# ---- Levels --------------------------------------------------------------------------------
#
# Level ids are formed from the day within a level set: with "game/@levels_in_levelset" 30 the
# first set (before the lighthouse) is level_001 to level_030 and the second set (before the
# observatory) level_031 to level_060. A level is played in whichever shop the player opens, and
# the shop admits only its own customer kinds, so every level weighs all sixteen kinds. The
# days grow harder through the campaign: longer and busier, more requests per order, more of
# the impatient kinds, and fewer orders by picture.

LEVELS_IN_LEVELSET = 30
LEVELSETS = 2
# Kinds that lose patience quickly (their waiting time in properties.xml is under 50 seconds).
IMPATIENT = {"businessman", "punk", "rapper", "mafioso", "driver", "nightlady"}
# Each kind's weight on the first day, the impatient kinds rare; they gain weight day by day,
# so the first days are generous and the later ones tighter.
BASE_KIND_WEIGHTS = {
    "businessman": 2, "aged": 4, "boy": 3, "policeman": 3, "punk": 1, "rapper": 1, "mafioso": 1,
    "grandmother": 4, "oldwoman": 2, "lady": 3, "oldlady": 3, "monk": 3, "adviser": 2,
    "chineseboy": 3, "driver": 1, "nightlady": 1,
}

# The days are paced for a person at the mouse: a new player needs about 12 seconds of clicks
# (seat, open the order, fetch, hand over, collect) for a customer with one request and a few
# more for each further request, so customers come one or two at a time, a pause apart.
# A player new to the game also looks the level over for 6 to 8 seconds before each of those
# steps, so that one customer takes 30 to 50 seconds of play: the first four days bring a
# customer every 20 to 24 seconds, (seconds, waves) of each, a wave being (min customers, max
# customers, seconds to the next wave): five, six, six and seven customers, the last entering
# before the day's time runs out, so that each day lasts two minutes or more.
FIRST_DAYS = {
    1: (100, [(1, 1, 22), (1, 1, 24), (1, 1, 24), (1, 1, 24), (1, 1, 24)]),
    2: (125, [(1, 1, 24)] * 6),
    3: (120, [(1, 1, 22)] * 6),
    4: (130, [(1, 1, 20)] * 7),
}
# The kinds of the first days, while the player is new to the game: only the regulars of the
# first two shops (the old woman and the old lady), who have time to spare: their waiting time in
# properties.xml is the longest, so that a first-time player who serves the one who finds the
# counter free keeps her satisfied face and the day raises the respect, and the ones who queue
# behind her are served long before the dissatisfied face. A calm kind (80 to 90 seconds) would
# leave that player nobody to satisfy on a day it came first, and a quarter of a slow day's
# customers with the dissatisfied face. The later shops, which open after the lighthouse when
# these days are over, admit neither regular: the rapper, whom neither of the first two shops
# admits, stands in for their customers, so that every shop finds customers on every day.
FIRST_DAYS_KIND_WEIGHTS = {
    "businessman": 0, "aged": 0, "boy": 0, "policeman": 0, "punk": 0, "rapper": 1, "mafioso": 0,
    "grandmother": 0, "oldwoman": 6, "lady": 0, "oldlady": 6, "monk": 0, "adviser": 0,
    "chineseboy": 0, "driver": 0, "nightlady": 0,
}


def level_table(number):
    """(home shop, time, slots, max requests, max tags, orders (tag, count, image, request),
    waves, kind weights) of level number 1 ... LEVELS_IN_LEVELSET * LEVELSETS."""
    d = (number - 1) / float(LEVELS_IN_LEVELSET * LEVELSETS - 1)
    levelset = (number - 1) // LEVELS_IN_LEVELSET
    home = min(3, levelset * 2 + (number - 1) % LEVELS_IN_LEVELSET // 15)
    time = 110 + int(round(8 * d)) * 10
    slots = min(6, 3 + int(3 * d + 0.5))
    requests = 1 + int(d + 0.5)
    tags = 2 if d < 0.4 else 3
    orders = (int(round(3 * d)), int(round(2 * d)), 3 - int(round(2 * d)), 1 + int(round(d)))
    # A wave a pause apart until the day's time. In the first level set (one request an order),
    # after the first days, customers come a little faster than a new player serves them, so a
    # quick player serves them in a better mood; the second level set (two requests an order)
    # gives each customer more time and brings a second customer every fourth wave.
    pause = 15 if levelset == 0 else 22
    waves = []
    for j in range(time // pause):
        waves.append((1, 2 if j % 4 == 3 and d > 0.5 else 1, pause))
    if number in FIRST_DAYS:
        time, waves = FIRST_DAYS[number][0], list(FIRST_DAYS[number][1])
    weights = {}
    for kind in CUSTOMER_KINDS:
        weights[kind] = BASE_KIND_WEIGHTS[kind] + (int(round(4 * d)) if kind in IMPATIENT else 0)
    if number in FIRST_DAYS:
        weights = dict(FIRST_DAYS_KIND_WEIGHTS)
    return home, time, slots, requests, tags, orders, waves, weights


# ---- Bonus settings ------------------------------------------------------------------------
#
# Per kind, the upgrade levels: price (before the shop's scale) and the attributes written.
# Kinds 0 and 1 are rewards earned in play: never sold, free, shown only in the game.

BONUS_UPGRADES = {
    "same_customers_served": [
        {"price": 0, "visible_in_shop": "false", "lifetime": "1"},
    ],
    "several_assistants_served_customer": [
        {"price": 0, "visible_in_shop": "false", "lifetime": "1"},
    ],
    # The two devices the seller walks to are the level's buttons for them, drawn as the
    # machines themselves: the hall draws them no second time.
    "coffee_device": [
        {"price": 400, "respect": "0.5", "lifetime": "20", "recharge_time": "45", "visible_in_game": "false"},
        {"price": 900, "respect": "1.5", "lifetime": "30", "recharge_time": "35", "visible_in_game": "false"},
    ],
    # The magazine table stands in the hall by the waiting customers.
    "journal_table": [
        {"price": 300, "respect": "0.5", "waiting_time_k": "1.15"},
        {"price": 700, "respect": "2", "waiting_time_k": "1.1"},
    ],
    "assistant_items_capacity": [
        {"price": 500, "respect": "1", "assistant_items_capacity": "2", "visible_in_game": "false"},
        {"price": 1100, "respect": "2.5", "assistant_items_capacity": "3",
         "visible_in_game": "false"},
    ],
    # Another assistant shows as himself, at his parking place.
    "number_of_assistants": [
        {"price": 800, "respect": "1", "n_assistants": "2", "visible_in_game": "false"},
        {"price": 1600, "respect": "3", "n_assistants": "3", "visible_in_game": "false"},
    ],
    "wallpaper": [
        {"price": 350, "respect": "0.5", "pay_attention_k": "1.1", "inc_respect": "0.2"},
        {"price": 750, "respect": "2", "pay_attention_k": "1.1", "inc_respect": "0.3"},
    ],
    "adrenalin_device": [
        {"price": 600, "respect": "1.5", "lifetime": "10", "recharge_time": "60", "speed_k": "1.5",
         "visible_in_game": "false"},
        {"price": 1200, "respect": "3", "lifetime": "14", "recharge_time": "50", "speed_k": "1.1",
         "visible_in_game": "false"},
    ],
    "makeup_set": [
        {"price": 450, "respect": "1", "item_price_k": "1.1", "inc_respect": "0.3",
         "visible_in_game": "false"},
    ],
    "advertising_courses": [
        {"price": 650, "respect": "1.5", "pay_attention_k": "1.2", "inc_respect": "0.5",
         "visible_in_game": "false"},
        {"price": 1400, "respect": "3.5", "pay_attention_k": "1.15", "inc_respect": "0.7",
         "visible_in_game": "false"},
    ],
    # The shop's base shelves come free with the shop (level 0); larger shelves widen the
    # items ranger. Rectangles are left; top; width; height in scene pixels.
    "shop_items_quantity": [
        {"price": 0, "visible_in_shop": "false", "max_shop_items": "8",
         "items_ranger_bounds": "120;380;560;150"},
        {"price": 700, "respect": "1", "max_shop_items": "10",
         "items_ranger_bounds": "120;370;580;165"},
        {"price": 1500, "respect": "2.5", "max_shop_items": "12",
         "items_ranger_bounds": "120;360;600;180"},
    ],
    # The first carpet asks no respect: the one upgrade a new player can buy on the first day.
    "carpet": [
        {"price": 250, "respect": "0", "speed_k": "1.1", "inc_respect": "0.2"},
        {"price": 600, "respect": "2", "speed_k": "1.1", "inc_respect": "0.3"},
    ],
}
BONUS_ATTRIBUTE_ORDER = [
    "price", "visible_in_game", "visible_in_shop", "obtain_item", "lifetime", "recharge_time",
    "respect", "waiting_time_k", "item_price_k", "assistant_items_capacity", "n_assistants",
    "speed_k", "pay_attention_k", "inc_respect", "max_shop_items", "items_ranger_bounds",
]

# ---- Level graphics ------------------------------------------------------------------------
#
# Sprite ids are picture paths under the data folder's "Gui/Sprites/"; the pictures themselves
# are drawn separately. The first sprite of a shop's file is the shop's front picture. What hangs
# on the back wall or stands against it is drawn above level 10, where the level draws the bought
# upgrades: a bought wallpaper papers the wall behind it.

COMMON_GRAPHICS = {
    "sprites": [
        {"id": "common/entrance-door", "position": "46;570", "level": "5"},
        {"id": "common/trade-desk-front", "position": "180;320", "level": "420"},
        {"id": "common/floor-rug", "position": "250;470", "level": "2"},
    ],
    "animated-sprites": [
        {"id": "common/wall-clock", "n_cols": "4", "n_rows": "2", "position": "540;100",
         "level": "16", "play_time": "2"},
        {"id": "common/dust-motes", "n_cols": "8", "n_rows": "1", "position": "400;210",
         "level": "700", "play_time": "3.5", "angle": "0"},
    ],
}

SHOP_GRAPHICS = [
    {
        "sprites": [
            {"id": "shop-0/front", "position": "0;0", "level": "11"},
            {"id": "shop-0/bookcase-left", "position": "170;30", "level": "20"},
            {"id": "shop-0/bookcase-right", "position": "585;30", "level": "20"},
            {"id": "shop-0/hanging-maps", "position": "330;40", "level": "18"},
        ],
        "animated-sprites": [
            {"id": "shop-0/candle-flame", "n_cols": "6", "n_rows": "1", "position": "560;250",
             "level": "430", "play_time": "0.8"},
        ],
    },
    {
        "sprites": [
            {"id": "shop-1/front", "position": "0;0", "level": "11"},
            {"id": "shop-1/fern-stand", "position": "180;40", "level": "20"},
            {"id": "shop-1/glass-roof", "position": "0;0", "level": "19"},
        ],
        "animated-sprites": [
            {"id": "shop-1/butterfly", "n_cols": "4", "n_rows": "1", "position": "160;120",
             "level": "650", "play_time": "0.6", "speed": "6;-2", "accel": "0;0.4"},
            {"id": "shop-1/fountain", "n_cols": "5", "n_rows": "2", "position": "690;330",
             "level": "12", "play_time": "1.5"},
        ],
    },
    {
        "sprites": [
            {"id": "shop-2/front", "position": "0;0", "level": "11"},
            {"id": "shop-2/gear-wall", "position": "40;60", "level": "18"},
            {"id": "shop-2/toy-shelf", "position": "550;50", "level": "20"},
        ],
        "animated-sprites": [
            {"id": "shop-2/pendulum", "n_cols": "8", "n_rows": "1", "position": "260;90",
             "level": "21", "play_time": "2", "angle": "0"},
        ],
    },
    {
        "sprites": [
            {"id": "shop-3/front", "position": "0;0", "level": "11"},
            {"id": "shop-3/silk-curtain", "position": "0;20", "level": "19"},
            {"id": "shop-3/lantern-string", "position": "180;10", "level": "21"},
            {"id": "shop-3/carpet-pile", "position": "620;380", "level": "12"},
        ],
        "animated-sprites": [
            {"id": "shop-3/incense-smoke", "n_cols": "6", "n_rows": "2", "position": "740;190",
             "level": "640", "play_time": "2.4", "angle": "-4"},
        ],
    },
]

# ---- Expeditions ---------------------------------------------------------------------------
#
# Each expedition: its settings, the active items sold for it (a riddle id makes an item a
# riddle item), parties of scene items with their actions and requests, toolbar combinations,
# help and hint conditions keyed by item id, and what the campaign offers afterwards.

EXPEDITIONS = [
    {
        "file": "expedition-descriptor-1.xml",
        "id": "lighthouse",
        "attributes": {"price": "300", "n_respects_required": "0", "level_time": "240",
                       "hint_cost": "40", "max_simultaneous_requests": "3",
                       "sounds_file": "expeditions-xml/lighthouse-sounds.xml",
                       "music_file": "data/music/lighthouse.txt"},
        "active_items": [
            ("oil_can", 120, "riddle-oil-can"),
            ("brass_key", 150, "riddle-brass-key"),
            ("fishing_net", 60, ""),
        ],
        "parties": [
            {
                # Later items lie over earlier ones. The decoys are not on any list and do
                # nothing; the scene parts at the end (rock, grass, drum) cover parts of the
                # objects behind them and let clicks through.
                "items": [
                    {"file_name": "rope_coil", "position": "92;404"},
                    {"file_name": "ship_bell", "position": "512;170"},
                    {"file_name": "sea_chart", "position": "262;446"},
                    {"file_name": "starfish", "position": "198;318"},
                    {"file_name": "gull_feather", "position": "700;118"},
                    {"file_name": "lantern_base", "position": "604;224", "fit_item": "oil_can"},
                    {"file_name": "lantern_glass", "position": "610;196", "visible": "false"},
                    {"file_name": "locked_chest", "position": "404;392", "fit_item": "brass_key"},
                    {"file_name": "captain_log", "position": "410;398", "visible": "false"},
                    {"file_name": "brass_tube", "position": "640;432", "is_active": "true"},
                    {"file_name": "cracked_lens", "position": "160;452", "is_active": "true"},
                    {"file_name": "fog_window", "position": "690;192", "fit_item": "spyglass"},
                    {"file_name": "distant_ship", "position": "704;206", "visible": "false"},
                    {"file_name": "treasure_map", "position": "530;440"},
                    {"file_name": "old_anchor", "position": "20;292"},
                    {"file_name": "sea_shell", "position": "352;466"},
                    {"file_name": "red_crab", "position": "360;330"},
                    {"file_name": "tin_bucket", "position": "730;392"},
                    {"file_name": "life_ring", "position": "560;300"},
                    {"file_name": "silver_fish", "position": "462;468"},
                    {"file_name": "shore_rock", "position": "214;332", "transparent": "true"},
                    {"file_name": "beach_grass", "position": "176;452", "transparent": "true"},
                    {"file_name": "oil_drum", "position": "568;432", "transparent": "true"},
                ],
                "actions": {
                    "lantern_base": [("inc_time", {"value": "15"}),
                                     ("show_items", {"item_ids": "lantern_glass"})],
                    "locked_chest": [("inc_money", {"value": "40"}),
                                     ("show_items", {"item_ids": "captain_log"})],
                    "fog_window": [("show_items", {"item_ids": "distant_ship"}),
                                   ("set_transparent", {"item_ids": "fog_window"})],
                    "distant_ship": [("reset_transparent", {"item_ids": "fog_window"})],
                    "ship_bell": [("show_effect", {"effect_id": "bell-ring"})],
                    "starfish": [("help", {"help_id": "starfish-tip"})],
                    "old_anchor": [("animation_to_xy", {"item_id": "old_anchor",
                                                        "position": "20;560",
                                                        "play_time": "1.5",
                                                        "hide_on_stop": "true"})],
                },
                "requests": [
                    {"item_ids": "rope_coil, ship_bell, sea_chart"},
                    {"item_ids": "starfish gull_feather old_anchor"},
                    {"item_ids": "lantern_glass, captain_log"},
                    {"item_ids": "distant_ship", "visible_in_interface": "true"},
                    {"item_ids": "treasure_map", "separate": "true",
                     "visible_in_interface": "true"},
                ],
            },
            {
                "items": [
                    {"file_name": "tide_pool", "position": "120;420"},
                    {"file_name": "keeper_hat", "position": "480;160"},
                    {"file_name": "message_bottle", "position": "300;380", "fit_item": "brass_key"},
                    {"file_name": "secret_note", "position": "305;370", "visible": "false"},
                    {"file_name": "stone_stair", "position": "620;260"},
                    {"file_name": "weather_vane", "position": "560;40", "angle": "12"},
                ],
                "actions": {
                    "message_bottle": [("show_items", {"item_ids": "secret_note"}),
                                       ("inc_money", {"value": "25"})],
                },
                "requests": [
                    {"item_ids": "tide_pool, keeper_hat, stone_stair"},
                    {"item_ids": "secret_note weather_vane"},
                ],
            },
        ],
        "toolbar": [
            ("brass_tube", "cracked_lens", "spyglass"),
            ("cracked_lens", "brass_tube", "spyglass"),
        ],
        "help": {
            "lantern_base": [
                {"help_id": "lantern-needs-oil", "visible_items": "lantern_base",
                 "active_items_on_toolbar": "oil_can", "highlight_items": "lantern_base"},
                {"help_id": "lantern-is-dark", "invisible_items": "lantern_glass",
                 "recharge_time": "10"},
            ],
            "locked_chest": [
                {"help_id": "chest-is-locked", "visible_items": "locked_chest",
                 "highlight_items": "locked_chest"},
            ],
            "fog_window": [
                {"help_id": "fog-too-thick", "visible_items": "fog_window",
                 "invisible_items": "distant_ship"},
            ],
            "oil_can": [
                {"help_id": "oil-can-use", "active_items_on_toolbar": "oil_can",
                 "highlight_items": "lantern_base"},
            ],
            # The spyglass is made, not found: each of its parts says what it is for.
            "brass_tube": [
                {"help_id": "spyglass-parts", "active_items_on_toolbar": "cracked_lens"},
                {"help_id": "tube-needs-lens", "visible_items": "brass_tube"},
            ],
            "cracked_lens": [
                {"help_id": "spyglass-parts", "active_items_on_toolbar": "brass_tube"},
                {"help_id": "lens-needs-tube", "visible_items": "cracked_lens"},
            ],
            "spyglass": [
                {"help_id": "spyglass-ready", "active_items_on_toolbar": "spyglass",
                 "used_active_items": "brass_tube, cracked_lens",
                 "highlight_items": "fog_window"},
            ],
            "message_bottle": [
                {"help_id": "bottle-stuck", "visible_items": "message_bottle",
                 "highlight_items": "message_bottle"},
            ],
        },
        "hint": {
            "rope_coil": [{"visible_items": "rope_coil", "highlight_items": "rope_coil"}],
            "ship_bell": [{"visible_items": "ship_bell", "highlight_items": "ship_bell"}],
            "sea_chart": [{"visible_items": "sea_chart", "highlight_items": "sea_chart"}],
            "starfish": [{"visible_items": "starfish", "highlight_items": "starfish"}],
            "lantern_glass": [
                {"invisible_items": "lantern_glass", "highlight_items": "lantern_base",
                 "recharge_time": "8"},
                {"visible_items": "lantern_glass", "highlight_items": "lantern_glass"},
            ],
            "captain_log": [
                {"invisible_items": "captain_log", "highlight_items": "locked_chest",
                 "recharge_time": "8"},
                {"visible_items": "captain_log", "highlight_items": "captain_log"},
            ],
            "distant_ship": [
                {"invisible_items": "distant_ship", "highlight_items": "fog_window, brass_tube",
                 "recharge_time": "12"},
            ],
            "treasure_map": [{"visible_items": "treasure_map", "highlight_items": "treasure_map"}],
        },
        "post": {"shop": "shop-2", "packs": "pack-2"},
    },
    {
        "file": "expedition-descriptor-2.xml",
        "id": "observatory",
        "attributes": {"price": "700", "n_respects_required": "2", "level_time": "300",
                       "hint_cost": "60", "max_simultaneous_requests": "2",
                       "sounds_file": "expeditions-xml/observatory-sounds.xml",
                       "music_file": "data/music/observatory.txt"},
        "active_items": [
            ("star_atlas", 200, "riddle-star-atlas"),
            ("lens_cloth", 180, "riddle-lens-cloth"),
            ("tin_whistle", 50, ""),
        ],
        "parties": [
            {
                "items": [
                    {"file_name": "orrery", "position": "360;270"},
                    {"file_name": "moon_globe", "position": "470;108"},
                    {"file_name": "owl_figurine", "position": "360;106"},
                    {"file_name": "telescope_base", "position": "186;270", "fit_item": "lens_cloth"},
                    {"file_name": "comet_view", "position": "80;60", "visible": "false"},
                    {"file_name": "star_chart_frame", "position": "450;170", "fit_item": "star_atlas"},
                    {"file_name": "constellation_note", "position": "466;186", "visible": "false"},
                    {"file_name": "brass_gear", "position": "700;456", "is_active": "true"},
                    {"file_name": "copper_spring", "position": "84;440", "is_active": "true"},
                    {"file_name": "clockwork_door", "position": "620;250", "fit_item": "gear_train"},
                    {"file_name": "hidden_drawer", "position": "638;330", "visible": "false"},
                    {"file_name": "meteor_stone", "position": "292;452"},
                    {"file_name": "quill_box", "position": "490;290"},
                    {"file_name": "hourglass", "position": "430;292"},
                    {"file_name": "candle", "position": "536;112"},
                    {"file_name": "book_pile", "position": "560;440"},
                    {"file_name": "globe", "position": "408;108"},
                    {"file_name": "test_tube", "position": "200;460"},
                    {"file_name": "wooden_chair", "position": "262;410", "transparent": "true"},
                    {"file_name": "potted_fern", "position": "716;420", "transparent": "true"},
                ],
                "actions": {
                    "telescope_base": [("inc_time", {"value": "20"}),
                                       ("show_items", {"item_ids": "comet_view"})],
                    "star_chart_frame": [("inc_money", {"value": "60"}),
                                         ("show_items", {"item_ids": "constellation_note"})],
                    "clockwork_door": [("animation_to_xy", {"item_id": "clockwork_door",
                                                            "position": "730;250",
                                                            "play_time": "2"}),
                                       ("show_items", {"item_ids": "hidden_drawer"})],
                    "orrery": [("show_effect", {"effect_id": "star-glow"})],
                },
                "requests": [
                    {"item_ids": "orrery, moon_globe, owl_figurine"},
                    {"item_ids": "comet_view, constellation_note"},
                    {"item_ids": "meteor_stone hidden_drawer"},
                    {"item_ids": "quill_box", "separate": "1"},
                ],
            },
            {
                "items": [
                    {"file_name": "sundial", "position": "100;300"},
                    {"file_name": "astrolabe", "position": "420;220"},
                    {"file_name": "night_lamp", "position": "640;120", "fit_item": "star_atlas"},
                    {"file_name": "sleeping_cat", "position": "300;480"},
                ],
                "actions": {
                    "night_lamp": [("inc_time", {"value": "-5"})],
                },
                "requests": [
                    {"item_ids": "sundial, astrolabe, sleeping_cat"},
                ],
            },
        ],
        "toolbar": [
            ("brass_gear", "copper_spring", "gear_train"),
            ("copper_spring", "brass_gear", "gear_train"),
        ],
        "help": {
            "telescope_base": [
                {"help_id": "lens-is-dusty", "visible_items": "telescope_base",
                 "active_items_on_toolbar": "lens_cloth", "highlight_items": "telescope_base"},
            ],
            "star_chart_frame": [
                {"help_id": "chart-is-empty", "visible_items": "star_chart_frame",
                 "highlight_items": "star_chart_frame"},
            ],
            "clockwork_door": [
                {"help_id": "door-needs-gears", "visible_items": "clockwork_door",
                 "invisible_items": "hidden_drawer"},
            ],
            "lens_cloth": [
                {"help_id": "cloth-use", "active_items_on_toolbar": "lens_cloth",
                 "highlight_items": "telescope_base"},
            ],
            "gear_train": [
                {"help_id": "gears-ready", "active_items_on_toolbar": "gear_train",
                 "used_active_items": "brass_gear, copper_spring",
                 "highlight_items": "clockwork_door"},
            ],
        },
        "hint": {
            "orrery": [{"visible_items": "orrery", "highlight_items": "orrery"}],
            "moon_globe": [{"visible_items": "moon_globe", "highlight_items": "moon_globe"}],
            "owl_figurine": [{"visible_items": "owl_figurine", "highlight_items": "owl_figurine"}],
            "comet_view": [
                {"invisible_items": "comet_view", "highlight_items": "telescope_base",
                 "recharge_time": "8"},
                {"visible_items": "comet_view", "highlight_items": "comet_view"},
            ],
            "hidden_drawer": [
                {"invisible_items": "hidden_drawer",
                 "highlight_items": "brass_gear, copper_spring, clockwork_door",
                 "recharge_time": "12"},
            ],
            "meteor_stone": [{"visible_items": "meteor_stone", "highlight_items": "meteor_stone"}],
            "quill_box": [{"visible_items": "quill_box", "highlight_items": "quill_box"}],
        },
        "post": {"shop": "shop-3", "packs": "pack-3"},
    },
]

CONDITION_ATTRIBUTES = ["help_id", "invisible_items", "visible_items", "active_items_on_toolbar",
                        "used_active_items", "highlight_items", "recharge_time"]
ITEM_ATTRIBUTES = ["file_name", "position", "fit_item", "is_active", "visible", "transparent",
                   "scale", "angle", "brightness", "contrast", "opacity", "saturation",
                   "colors_shift", "need_coloring", "coloring_color"]
