#!/usr/bin/env python3
"""The layering check finds each kind of fault in a small tree, and nothing in a sound one."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check-layers')

SOUND = {
    'platform/CMakeLists.txt': 'varnwick_library(varnwick_platform)\n',
    'platform/time.h': '#pragma once\n',
    'base/foundation/CMakeLists.txt': 'varnwick_library(ostra_foundation DEPS varnwick_platform)\n',
    'base/foundation/log.h': '#pragma once\n#include "platform/time.h"\n',
    'engine/graphics/CMakeLists.txt': 'varnwick_library(lark_graphics DEPS ostra_foundation)\n',
    'engine/graphics/Image.h': '#pragma once\n#include "platform/time.h"\n#include "base/foundation/log.h"\n',
    'game/core/CMakeLists.txt': 'varnwick_library(varnwick_core DEPS lark_graphics)\n',
    'game/core/session.cpp': '#include "engine/graphics/Image.h"\n#include "local.h"\n',
    'tests/engine/graphics/image_test.cpp': '#include "engine/graphics/Image.h"\n',
}


def run(extra):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**SOUND, **extra}.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as handle:
                handle.write(text)
        result = subprocess.run([sys.executable, CHECK, '--root', root], capture_output=True, text=True)
        return result.returncode, result.stdout


class CheckLayers(unittest.TestCase):
    def test_a_sound_tree_passes(self):
        self.assertEqual(run({}), (0, 'check-layers: 4 libraries keep their layers\n'))

    def test_each_fault_is_named(self):
        cases = [
            ('a header of a higher layer',
             {'engine/graphics/Font.h': '#include "game/core/session.cpp"\n'},
             'engine/graphics/Font.h:1: includes "game/core/session.cpp" of varnwick_core, which lark_graphics does not link'),
            ('a library of the same layer it does not link',
             {'engine/font/CMakeLists.txt': 'varnwick_library(lark_font DEPS ostra_foundation)\n',
              'engine/font/Font.h': '#include "engine/graphics/Image.h"\n'},
             'engine/font/Font.h:1: includes "engine/graphics/Image.h" of lark_graphics, which lark_font does not link'),
            ('a link to a higher layer',
             {'base/foundation/CMakeLists.txt': 'varnwick_library(ostra_foundation DEPS varnwick_platform lark_graphics)\n'},
             'base/foundation/CMakeLists.txt: ostra_foundation links lark_graphics of the higher layer engine/graphics/'),
            ('a cycle',
             {'platform/CMakeLists.txt': 'varnwick_library(varnwick_platform DEPS ostra_foundation)\n'},
             'the libraries link in a cycle'),
            ('a library folder inside another',
             {'engine/graphics/swtri/CMakeLists.txt': 'varnwick_library(lark_swtri)\n'},
             'engine/graphics/swtri/CMakeLists.txt: the library lark_swtri lies inside the folder of lark_graphics'),
            ('a capital top folder',
             {'Gui/x.h': '\n'},
             'Gui/: a top-level folder starts with a capital letter'),
            ('a README row whose dependencies are wrong',
             {'README.md': '| folder | library | layer | direct dependencies |\n| --- | --- | --- | --- |\n'
                           '| `platform/` | `varnwick_platform` | platform | SDL2 |\n'
                           '| `base/foundation/` | `ostra_foundation` | base | `varnwick_platform` |\n'
                           '| `engine/graphics/` | `lark_graphics` | engine | `varnwick_platform` |\n'},
             'README.md:5: lark_graphics links ostra_foundation; the table says varnwick_platform'),
            ('a README that misses a library',
             {'README.md': '| `platform/` | `varnwick_platform` | platform | SDL2 |\n'},
             'README.md: the table of libraries does not list varnwick_core (game/core/)'),
            ('a test reaching above its layer',
             {'tests/engine/graphics/scene_test.cpp': '#include "game/core/session.cpp"\n'},
             'tests/engine/graphics/scene_test.cpp:1: a test of lark_graphics (engine) includes "game/core/session.cpp"'),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                code, out = run(files)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)


if __name__ == '__main__':
    unittest.main()
