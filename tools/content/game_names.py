"""The names the game's code gives its kinds, as the data files must spell them."""

# Customer kinds 0-15 in enumeration order; kind 4 is "punk".
CUSTOMER_KINDS = [
    "businessman", "aged", "boy", "policeman", "punk", "rapper", "mafioso", "grandmother",
    "oldwoman", "lady", "oldlady", "monk", "adviser", "chineseboy", "driver", "nightlady",
]
# The places where customers wait for the counter: place i is CUSTOMER_PLACE_STEP * i below the
# configuration's customers' start.
CUSTOMER_PLACES = 6
CUSTOMER_PLACE_STEP = 80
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
# The tutorial's action names, which the hints of the language are filed under.
TUTORIAL_ACTIONS = [
    "campaign-activated", "campaign-players-money", "campaign-players-respect",
    "campaign-first-shop", "shop-activated", "customer-appeared", "customer-parking",
    "order-activated", "customer-start-operate", "assistant-reached-first-item",
    "assistant-reached-second-item", "customer-make-payment", "seller-reached-payment",
    "first-item-bought", "customer-left-dissatisfied", "customer-left-satisfied",
    "mission-over-by-time", "first-day-complete", "first-day-complete-part2",
    "second-day-complete", "third-day-complete", "fourth-day-complete", "expedition-available",
    "expedition-activated", "expedition-inc-money", "expedition-inc-time", "expedition-dec-time",
    "active-items-activated", "first-active-item-bought", "first-dummy-item-bought",
    "first-all-active-items-bought", "first-expedition-complete", "shop-is-full",
    "tips-money-appeared", "assistant-cannot-take-item", "active-item-took",
    "adrenalin-device-appeared", "customer-mood-worsened",
]
# The particle effects the game starts at a player's click and then leaves to themselves: the
# expedition's answer to a wrong pick, the working day's click combinations and the skin's own
# click effect. Each must end by itself, or it glows where the click was for the rest of the
# screen.
CLICK_EFFECTS = ["selected-incorrect-item", "click"] + [
    "click-combination-length%d" % n for n in range(1, 7)]
# The actions the working day posts, whose hints show over the day while it waits under them.
LEVEL_TUTORIAL_ACTIONS = [
    "customer-appeared", "customer-parking", "order-activated", "customer-start-operate",
    "assistant-reached-first-item", "assistant-reached-second-item", "customer-make-payment",
    "seller-reached-payment", "customer-left-dissatisfied", "customer-left-satisfied",
    "mission-over-by-time", "tips-money-appeared", "assistant-cannot-take-item",
    "adrenalin-device-appeared", "customer-mood-worsened",
]
