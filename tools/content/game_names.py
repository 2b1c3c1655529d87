"""The names the game's code gives its kinds, as the data files must spell them."""

# Customer kinds 0-15 in enumeration order; kind 4 is "punk".
CUSTOMER_KINDS = [
    "businessman", "aged", "boy", "policeman", "punk", "rapper", "mafioso", "grandmother",
    "oldwoman", "lady", "oldlady", "monk", "adviser", "chineseboy", "driver", "nightlady",
]
# Customer moods 0-4, best first.
MOODS = ["satisfied", "almost_satisfied", "so_so", "almost_dissatisfied", "dissatisfied"]
# Order kinds 0-4.
ORDER_KINDS = ["by_prediction", "by_tag", "by_count", "by_item_image", "by_request"]
# Bonus kinds 0-11.
BONUS_KINDS = [
    "same_customers_served", "several_assistants_served_customer", "coffee_device",
    "journal_table", "assistant_items_capacity", "number_of_assistants", "wallpaper",
    "adrenalin_device", "makeup_set", "advertising_courses", "shop_items_quantity", "carpet",
]
# Expedition item actions 0-9, in the order an item's action list keeps them.
ACTIONS = ["inc_time", "inc_money", "animation_to_xy", "show_items", "hide_items", "show_effect",
           "hide_effect", "set_transparent", "reset_transparent", "help"]
# The session's fixed table of which pack stocks which shop.
SHOP_TO_PACK = {"shop-%d" % n: "pack-%d" % n for n in range(4)}
