"""Writes the game program's log settings, "varnwick.log.ini", beside its data folder.

The program switches every log record off when it starts; this file, read from the program's
folder at the first record, switches on what a player's error report and the content checks
read: the errors and warnings of every channel, and the information records of the channels that
report a fault there (the platform's message boxes, the animations' missing pictures). The other
information records (screens pushed, files opened, the simulation's trace) stay off, so the log
of a normal run holds only what went wrong. A developer enables more in the program's copy, for
example "[Logic.Game]" followed by "*".
"""

import os

LOG_SETTINGS_FILE = "varnwick.log.ini"

# Channels whose information records name a fault of the content or a box a player saw.
INFO_CHANNELS = ["platform", "animationA3d"]


def log_settings_text():
    lines = [
        "; The game's log, varnwick.log in ~/.local/state/varnwick/ (the run before in varnwick.prev.log).",
        "; Every record passes the global set; the default set, copied into every channel, lets",
        "; errors and warnings through and keeps information records off.",
        "[!]",
        "*",
        "[*]",
        "e=*",
        "w=*",
        "; Information records that tell of a fault.",
    ]
    for channel in INFO_CHANNELS:
        lines += ["[%s]" % channel, "i=*"]
    return "\n".join(lines) + "\n"


def write_log_settings(folder):
    """Writes the settings file into folder (the one beside data/); returns its relative path."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, LOG_SETTINGS_FILE), "w", encoding="ascii", newline="\n") as out:
        out.write(log_settings_text())
    return LOG_SETTINGS_FILE
