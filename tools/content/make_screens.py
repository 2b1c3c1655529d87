"""The skins, texts and pictures of Varnwick's screens: the menus, dialogs, between-level screens
and the interface of the level and expedition screens.

A content module of make_assets.py: it offers its pictures, skin elements and texts as plain
data, and the assembler writes them into common_skin.xml, skin_en.xml, en.xml and resources.xml
with the engine's own part. Everything is drawn with the canvas and palette of make_assets.py.
"""

import make_assets as assets  # noqa: F401


def pictures():
    return []


def skin_elements():
    return []


def language_elements():
    return []


def texts():
    return {}
