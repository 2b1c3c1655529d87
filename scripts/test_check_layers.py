#!/usr/bin/env python3
"""The layering check finds each kind of fault in a small tree, and nothing in a sound one."""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import subprocess
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check-layers')
# The check runs in this process, one interpreter for every case: it keeps no state from one run to
# the next (its command line itself is run by the layers test over the real tree).
_loader = importlib.machinery.SourceFileLoader('check_layers', CHECK)
_spec = importlib.util.spec_from_loader('check_layers', _loader)
check_layers = importlib.util.module_from_spec(_spec)
_loader.exec_module(check_layers)

# The README's table of the sound tree: folder, library, layer, dependencies, namespaces, label.
ROWS = [
    ('platform', 'varnwick_platform', 'platform', 'SDL2', '`platform`, `::` (Win32-shaped names)', '`platform`'),
    ('base/foundation', 'ostra_foundation', 'base', '`varnwick_platform`', '`ostra::io`, `ostra::g`', '`foundation`'),
    ('engine/graphics', 'lark_graphics', 'engine', '`ostra_foundation`', '`Lark`, `Lark::purge`', '`graphics`'),
    ('game/core', 'varnwick_core', 'game', '`lark_graphics`', '`ostra::varnwick::core`', '`core`'),
]


def readme(rows=ROWS):
    return ('| folder | library | layer | direct dependencies | namespaces | test label | holds |\n'
            '| --- | --- | --- | --- | --- | --- | --- |\n'
            + ''.join(f'| `{folder}/` | `{name}` | {layer} | {deps} | {spaces} | {label} | things |\n'
                      for folder, name, layer, deps, spaces, label in rows))


def row(library, **cells):
    """The sound table with some cells of one library's row changed."""
    keys = ('folder', 'name', 'layer', 'deps', 'spaces', 'label')
    return readme([tuple(cells.get(k, v) for k, v in zip(keys, r)) if r[1] == library else r for r in ROWS])


SOUND = {
    'CMakeLists.txt': 'set(VARNWICK_SOURCE_DIRS platform base/foundation engine/graphics game/core)\n',
    'README.md': readme(),
    'platform/CMakeLists.txt': 'varnwick_library(varnwick_platform)\n',
    'platform/time.h': '#pragma once\nnamespace platform {\nint now();\n}\nextern "C" int GetTickCount();\n'
                       'typedef struct _FILETIME {\nint low;\n} FILETIME;\n',
    'platform/time.cpp': '#include "platform/time.h"\nnamespace {\nint base;\n}\n',
    'base/foundation/CMakeLists.txt': 'varnwick_library(ostra_foundation DEPS varnwick_platform)\n',
    # Forward declarations and std declare nothing of their own; what the detail namespace holds
    # counts for ostra::g.
    'base/foundation/log.h': '#pragma once\n#include "platform/time.h"\n'
                             'namespace ostra::lark {\nclass Control;\n}\n'
                             'namespace ostra {\nnamespace io {\nclass Registry {};\n}\n}\n'
                             'namespace std {\ntemplate <class T> struct hash<ostra::io::Box<T>> { int x; };\n}\n',
    'base/foundation/log.cpp': '#include "base/foundation/log.h"\n'
                               'namespace ostra::g {\nnamespace detail {\nint pixels = 1\'000;\n}\n}\n'
                               '// namespace fake { int x; }\n'
                               'const char* text = "namespace fake { int y; }";\n'
                               'const char* raw = R"(namespace fake { int z; })";\n'
                               'int log_level() { return 0; }\n',
    'engine/graphics/CMakeLists.txt': 'varnwick_library(lark_graphics DEPS ostra_foundation)\n',
    'engine/graphics/Image.h': '#pragma once\n#include "platform/time.h"\n#include "base/foundation/log.h"\n'
                               '#include "engine/graphics/Color.h"\nnamespace Lark {\nclass Image {};\n}\n',
    # The source, its header and its _internal header are one module. A class only declared in
    # the global namespace, a function returning one and a specialisation of a template declared
    # elsewhere define no class there.
    'engine/graphics/Image.cpp': '#include "engine/graphics/Image.h"\n#include "Image_internal.h"\n'
                                 'struct SDL_Window;\nstruct SDL_Rect* clip_of(int) { return 0; }\n'
                                 'template <>\nstruct Traits<char> {\nint x;\n};\n',
    'engine/graphics/Image_internal.h': '#pragma once\n#include <engine/graphics/Color.h>\n',
    'engine/graphics/Color.h': '#pragma once\nnamespace Lark {\nnamespace purge {\nstruct Color {};\n}\n}\n',
    'game/core/CMakeLists.txt': 'varnwick_library(varnwick_core DEPS lark_graphics)\n',
    'game/core/session.cpp': '#include "engine/graphics/Image.h"\n#include "local.h"\n'
                             'namespace Lark {\ntemplate <>\nstruct Traits<int> {\nint x;\n};\n}\n'
                             'namespace ostra::varnwick::core {\nint day;\n}\n',
    # A game module's header declares what its own source defines; a definition in an anonymous
    # namespace and an overload its own header declares are no declarations of another module's;
    # below the game layer a header may be split over several sources.
    'game/core/day.h': '#pragma once\nnamespace ostra::varnwick::core {\nint day_of(int week);\n'
                       '[[nodiscard]] int week_of(int day);\n}\n',
    'game/core/day.cpp': '#include "game/core/day.h"\nnamespace ostra::varnwick::core {\n'
                         'int day_of(int week) { return week * 7; }\n}\n'
                         'int ostra::varnwick::core::week_of(int day) { return day / 7; }\n',
    'game/core/calendar.h': '#pragma once\nnamespace ostra::varnwick::core {\nint day_of(const char* name);\n}\n',
    'game/core/calendar.cpp': '#include "game/core/calendar.h"\nnamespace ostra::varnwick::core {\n'
                              'int day_of(const char* name) { return *name; }\n'
                              'namespace {\nint week_of(int day) { return day; }\n}\n}\n',
    'engine/graphics/Mix.cpp': 'namespace Lark {\nint blend(int a) { return a; }\n}\n',
    'engine/graphics/Blend.h': '#pragma once\nnamespace Lark {\nint blend(int a);\n}\n',
    # A type declared ahead that the library itself or a library it links defines.
    'game/core/ahead.h': '#pragma once\nnamespace Lark {\nclass Image;\n}\n'
                         'namespace ostra::varnwick::core {\nstruct Day;\nstruct Day final : Base {};\n}\n',
    'tests/platform/CMakeLists.txt': 'varnwick_test(platform_tests LABEL platform DEPS varnwick_platform)\n',
    'tests/base/foundation/CMakeLists.txt': 'varnwick_test(foundation_tests LABEL foundation DEPS ostra_foundation)\n',
    'tests/engine/graphics/CMakeLists.txt': 'varnwick_test(graphics_tests LABEL graphics DEPS lark_graphics)\n',
    'tests/engine/graphics/image_test.cpp': '#include "engine/graphics/Image.h"\n',
    'tests/game/core/CMakeLists.txt': '# The core.\nvarnwick_test(core_tests LABEL core DEPS varnwick_core)\n',
}

# Color, Canvas, sw/Blit and Image include each other in a loop, in every form of include.
CYCLE = {
    'engine/graphics/Color.cpp': '#include <engine/graphics/Canvas.h>\n',
    'engine/graphics/Canvas.h': '#pragma once\n#include "Image_internal.h"\n#include "sw/Blit.h"\n',
    'engine/graphics/sw/Blit.h': '#include "../Image.h"\n',
}


# A screen stack and a session controller: the classes whose pushes push screens.
SCREENS = {
    'game/core/screens.h': 'namespace ostra::varnwick::core {\nclass Stack {\npublic:\n'
                           '    void push(const ScreenPtr& screen);\n    void push_modal(const ScreenPtr& screen);\n};\n'
                           'class Controller {\npublic:\n'
                           '    virtual void push_screen(const std::shared_ptr<screens::Screen>& screen) = 0;\n'
                           '    virtual void push_modal_screen(const std::shared_ptr<screens::Screen>& screen) = 0;\n'
                           '};\n}\n',
}


def run(extra, *options, untracked=None):
    """The check's exit code and output on the sound tree with the files of extra written over it.
    With untracked, the tree is a git work tree whose index holds the rest, and those files are
    written after it (ignored ones by a .gitignore among them)."""
    with tempfile.TemporaryDirectory() as root:
        def write(files):
            for path, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), 'w') as handle:
                    handle.write(text)

        write({**SOUND, **extra})
        if untracked is not None:
            for command in (['init', '-q'], ['add', '-A']):
                subprocess.run(['git', *command], cwd=root, check=True, capture_output=True)
            write(untracked)
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(io.StringIO()):
            code = check_layers.main(['--root', root, *options])
        return code, out.getvalue()


class CheckLayers(unittest.TestCase):
    def test_a_sound_tree_passes(self):
        self.assertEqual(run({}), (0, 'check-layers: 4 libraries keep their layers\n'))

    def test_an_include_cycle_is_one_finding_with_an_include_per_dependency(self):
        self.assertEqual(run(CYCLE), (1, 'engine/graphics/: the modules Canvas, Color, Image, sw/Blit of lark_graphics '
                                         'include each other in a cycle:\n'
                                         '    engine/graphics/Canvas.h:2: includes "Image_internal.h"\n'
                                         '    engine/graphics/Canvas.h:3: includes "sw/Blit.h"\n'
                                         '    engine/graphics/Color.cpp:1: includes <engine/graphics/Canvas.h>\n'
                                         '    engine/graphics/Image.h:4: includes "engine/graphics/Color.h"\n'
                                         '    engine/graphics/sw/Blit.h:1: includes "../Image.h"\n'))
        two = dict(CYCLE, **{'game/core/a.h': '#include "game/core/b.h"\n', 'game/core/b.h': '#include "game/core/a.h"\n'})
        code, out = run(two)
        self.assertEqual((code, out.count('include each other')), (1, 2), out)
        self.assertIn('game/core/: the modules a, b of varnwick_core include each other in a cycle:\n'
                      '    game/core/a.h:1: includes "game/core/b.h"\n    game/core/b.h:1: includes "game/core/a.h"\n', out)
        self.assertEqual(run(CYCLE, '--no-cycles'), (0, 'check-layers: 4 libraries keep their layers\n'))

    def test_a_bad_link_is_reported_once(self):
        # The link is the cause: neither the cycle it closes, nor the table's dependencies, nor the
        # includes of the libraries around the cycle are reported for it.
        cases = [
            ('a link to a higher layer in the library call',
             {'base/foundation/CMakeLists.txt': 'varnwick_library(ostra_foundation DEPS varnwick_platform varnwick_core)\n'},
             'base/foundation/CMakeLists.txt: ostra_foundation links varnwick_core of the higher layer game/core/\n'),
            ('a link to a higher layer by target_link_libraries',
             {'platform/CMakeLists.txt': 'varnwick_library(varnwick_platform)\n'
                                         'target_link_libraries(varnwick_platform PUBLIC lark_graphics)\n'},
             'platform/CMakeLists.txt: varnwick_platform links lark_graphics of the higher layer engine/graphics/\n'),
            ('a module using the code of a higher layer',
             {'engine/graphics/CMakeLists.txt': 'varnwick_library(lark_graphics DEPS ostra_foundation)\n'
                                                'set_property(TARGET lark_graphics PROPERTY VARNWICK_USES varnwick_core)\n'},
             'engine/graphics/CMakeLists.txt: lark_graphics links varnwick_core of the higher layer game/core/\n'),
            ('a cycle of links inside one layer',
             {'base/foundation/CMakeLists.txt': 'varnwick_library(ostra_foundation DEPS varnwick_platform ostra_store)\n',
              'base/store/CMakeLists.txt': 'varnwick_library(ostra_store DEPS ostra_foundation)\n',
              'tests/base/store/CMakeLists.txt': 'varnwick_test(store_tests LABEL store DEPS ostra_store)\n',
              'CMakeLists.txt': 'set(VARNWICK_SOURCE_DIRS platform base/foundation base/store engine/graphics game/core)\n',
              'README.md': readme([ROWS[0], ROWS[1][:3] + ('`varnwick_platform`, `ostra_store`',) + ROWS[1][4:],
                                   ('base/store', 'ostra_store', 'base', '`ostra_foundation`', '', '`store`')] + ROWS[2:])},
             'the libraries link in a cycle: ostra_foundation -> ostra_store -> ostra_foundation\n'),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                self.assertEqual(run(files), (1, expected))

    def test_a_function_declared_in_one_module_and_defined_in_another(self):
        # Every form of definition: inside the namespace, qualified by it, a template.
        cases = [
            ('game/core/session.cpp:13: defines ostra::varnwick::core::week_of, which game/core/day.h:4 of another '
             'module declares',
             {'game/core/session.cpp': SOUND['game/core/session.cpp'] + 'namespace ostra::varnwick {\n'
                                       'int core::week_of(int day) { return day; }\n}\n'}),
            ('tools/report/report.cpp:2: defines ostra::varnwick::core::day_of, which tools/report/day.h:3 of another '
             'module declares',
             {'tools/report/day.h': '#pragma once\nnamespace ostra::varnwick::core {\n'
                                    'template <class T> int day_of(T week);\n}\n',
              'tools/report/report.cpp': 'namespace ostra::varnwick::core {\n'
                                         'template <class T>\nint day_of(T week) { return 0; }\n}\n',
              'tools/report/CMakeLists.txt': 'add_library(varnwick_report STATIC report.cpp)\n'
                                             'target_link_libraries(varnwick_report PUBLIC varnwick_core)\n'}),
        ]
        for expected, files in cases:
            with self.subTest(expected):
                code, out = run(files)
                self.assertEqual(code, 1, out)
                self.assertIn(expected + '\n', out)

    def test_the_one_push_and_distinct_private_names_pass(self):
        # The one push calls the stack; everyone else calls it by name; a push_back, a push in a
        # comment or a text, a namespace alias and a pair of private names below the game layer
        # are no findings.
        files = {
            'game/app/CMakeLists.txt': 'varnwick_library(varnwick_app DEPS varnwick_core)\n',
            'game/app/game_screen_system.cpp': 'namespace {\nint depth;\n}\n'
                                               'void push_screen(Stack& s, Ptr p) {\ns.push(p);\n}\n',
            'game/app/session_controller.cpp': 'void Controller::push_modal_screen(Ptr p) {\n'
                                               'screens_->push_modal(p);\n}\n',
            'game/core/menu.cpp': 'namespace gui = ostra::varnwick::gui;\nnamespace {\nint width;\n}\n'
                                  'void open(Stack& s) {\n// s.push(next);\nlist.push_back(1);\n'
                                  'log("s.push(next)");\npush_screen(s, next());\n}\n',
            'game/core/map.cpp': 'namespace gui = ostra::varnwick::gui;\nnamespace {\nint height;\n'
                                 'class Cell;\n}\n',
            'engine/graphics/Mix.cpp': 'namespace {\nint lerp(int a) { return a; }\n}\n',
            'engine/graphics/Fill.cpp': 'namespace {\nint lerp(int a) { return a; }\n}\n',
            'tests/game/app/CMakeLists.txt': 'varnwick_test(app_tests LABEL app DEPS varnwick_app)\n',
            'tests/game/app/menu_test.cpp': 'void show(Stack& s) {\ns.push(screen);\n}\n',
            'README.md': readme(ROWS + [('game/app', 'varnwick_app', 'game', '`varnwick_core`', '', '`app`')]),
            'CMakeLists.txt': 'set(VARNWICK_SOURCE_DIRS platform base/foundation engine/graphics game/core game/app)\n',
        }
        self.assertEqual(run(files), (0, 'check-layers: 5 libraries keep their layers\n'))

    def test_a_push_is_told_by_its_objects_type(self):
        # A push of a screen is a call of one of the push names on a screen stack or a session
        # controller, or a class derived from one: read from the declared type of the object it
        # is made on, in the file or the header of its module. Another type's method of the same
        # name is none; a call whose object has no declared type to read goes by its name.
        cases = [
            ('a queue of the standard library',
             {'game/core/orders.cpp': '#include <queue>\nvoid serve() {\nstd::queue<int> orders;\norders.push(1);\n}\n'},
             []),
            ('a stack of the standard library through a smart pointer',
             {'game/core/orders.cpp': 'void serve(const std::unique_ptr<std::stack<int>>& undo) {\nundo->push(2);\n}\n'},
             []),
            ('a class of the tree whose push takes no screen',
             {'game/core/tally.h': 'namespace ostra::varnwick::core {\nclass Tally {\npublic:\n'
                                   '    void push(int n);\n    void push_screen(const Shot& shot);\n};\n}\n',
              'game/core/orders.cpp': 'void count(Tally& tally) {\ntally.push(3);\ntally.push_screen(shot);\n}\n'},
             []),
            ('a screen stack',
             {'game/core/menu.cpp': 'void open(Stack& stack) {\nstack.push(next());\n}\n'},
             ['game/core/menu.cpp:2: pushes a screen by push']),
            ('a session controller through a pointer',
             {'game/core/menu.cpp': 'void open(const Controller* c) {\nc->push_modal_screen(box);\n}\n'},
             ['game/core/menu.cpp:2: pushes a screen by push_modal_screen']),
            ('a screen stack through a smart pointer',
             {'game/core/menu.cpp': 'void open() {\nauto box = next();\nstd::shared_ptr<core::Stack> stack = '
                                    'find();\nstack->push_modal(box);\n}\n'},
             ['game/core/menu.cpp:4: pushes a screen by push_modal']),
            ('a class derived from the screen stack',
             {'game/core/game_stack.h': 'namespace ostra::varnwick::core {\nclass GameStack final : public '
                                        'core::Stack, private Counted<GameStack> {\n};\n}\n',
              'game/core/menu.cpp': 'void open(GameStack& stack) {\nstack.push(next());\n}\n'},
             ['game/core/menu.cpp:2: pushes a screen by push']),
            ('members the module\'s header declares',
             {'game/core/menu.h': 'namespace ostra::varnwick::core {\nclass Menu {\n    Stack* screens_ = nullptr;\n'
                                  '    std::queue<int> pending_;\n};\n}\n',
              'game/core/menu.cpp': 'void Menu::open() {\npending_.push(1);\nscreens_->push(next());\n}\n'},
             ['game/core/menu.cpp:3: pushes a screen by push']),
            ('one name, a queue in one function and a screen stack in the next',
             {'game/core/menu.cpp': 'void serve() {\nstd::queue<int> s;\ns.push(1);\n}\n'
                                    'void open(Stack& s) {\ns.push(next());\n}\n'},
             ['game/core/menu.cpp:6: pushes a screen by push']),
            ('a name declared auto, a call\'s result and a name declared elsewhere go by the name',
             {'game/core/menu.cpp': 'void open() {\nauto& s = stack();\ns.push(next());\n'
                                    'stack().push(next());\nscreens.push(next());\n}\n'},
             ['game/core/menu.cpp:3: pushes a screen by push', 'game/core/menu.cpp:4: pushes a screen by push',
              'game/core/menu.cpp:5: pushes a screen by push']),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                _, out = run({**SCREENS, **files})
                found = [line.split(';')[0] for line in out.splitlines() if 'pushes a screen' in line]
                self.assertEqual(found, expected, out)

    def test_files_not_yet_added_to_git_are_read(self):
        untracked = {'engine/graphics/Fresh.h': '#include <game/core/session.cpp>\n',
                     '.gitignore': 'scratch/\n',
                     'engine/graphics/scratch/Old.h': '#include "game/core/session.cpp"\n'}
        self.assertEqual(run({}, untracked=untracked),
                         (1, 'engine/graphics/Fresh.h:1: includes <game/core/session.cpp> of varnwick_core of the '
                             'higher layer game/core/\n'))

    def test_each_fault_is_named(self):
        # One case per rule of the check's description.
        cases = [
            ('a header of a higher layer',
             {'engine/graphics/Font.h': '#include "game/core/session.cpp"\n'},
             'engine/graphics/Font.h:1: includes "game/core/session.cpp" of varnwick_core of the higher layer game/core/'),
            ('a header of a higher layer in angle brackets',
             {'engine/graphics/Font.h': '#include <game/core/session.cpp>\n'},
             'engine/graphics/Font.h:1: includes <game/core/session.cpp> of varnwick_core of the higher layer game/core/'),
            ('a header of a higher layer by a relative path',
             {'engine/graphics/sw/Blit.h': '#include "../../../game/core/session.cpp"\n'},
             'engine/graphics/sw/Blit.h:1: includes "../../../game/core/session.cpp" (game/core/session.cpp) of '
             'varnwick_core of the higher layer game/core/'),
            ('a library of the same layer it does not link',
             {'engine/font/CMakeLists.txt': 'varnwick_library(lark_font DEPS ostra_foundation)\n',
              'engine/font/Font.h': '#include "engine/graphics/Image.h"\n'},
             'engine/font/Font.h:1: includes "engine/graphics/Image.h" of lark_graphics, which lark_font does not link'),
            ('a type of a higher layer declared ahead',
             {'base/foundation/probe.h': '#pragma once\nnamespace Lark {\nclass Image;\n}\n'},
             'base/foundation/probe.h:3: declares Lark::Image of lark_graphics of the higher layer engine/graphics/'),
            ('a type of a library of the same layer it does not link declared ahead',
             {'engine/font/CMakeLists.txt': 'varnwick_library(lark_font DEPS ostra_foundation)\n',
              'engine/font/Font.h': 'namespace Lark {\nnamespace purge {\nenum class Color : int;\n}\n}\n',
              'engine/graphics/Color.h': 'namespace Lark {\nnamespace purge {\nenum class Color : int {};\n}\n}\n'},
             'engine/font/Font.h:3: declares Lark::purge::Color of lark_graphics, which lark_font does not link'),
            ('a header of the tests in a library',
             {'engine/graphics/Probe.cpp': '#include "../../tests/engine/graphics/image_test.cpp"\n'},
             'engine/graphics/Probe.cpp:1: a library includes "../../tests/engine/graphics/image_test.cpp" '
             '(tests/engine/graphics/image_test.cpp)'),
            ('a link to a higher layer',
             {'base/foundation/CMakeLists.txt': 'varnwick_library(ostra_foundation DEPS varnwick_platform lark_graphics)\n'},
             'base/foundation/CMakeLists.txt: ostra_foundation links lark_graphics of the higher layer engine/graphics/'),
            ('a library folder inside another',
             {'engine/graphics/swtri/CMakeLists.txt': 'varnwick_library(lark_swtri)\n'},
             'engine/graphics/swtri/CMakeLists.txt: the library lark_swtri lies inside the folder of lark_graphics'),
            ('a capital top folder',
             {'Gui/x.h': '\n'},
             'Gui/: a top-level folder starts with a capital letter'),
            ('a README row whose dependencies are wrong',
             {'README.md': row('lark_graphics', deps='`varnwick_platform`')},
             'README.md:5: lark_graphics links ostra_foundation; the table says varnwick_platform'),
            ('a README that misses a library',
             {'README.md': readme(ROWS[:1])},
             'README.md: the table of libraries does not list varnwick_core (game/core/)'),
            ('a README that lists a library twice',
             {'README.md': readme(ROWS + ROWS[-1:])},
             'README.md: the table of libraries lists varnwick_core more than once'),
            ('a README out of the build\'s order',
             {'README.md': readme([ROWS[0], ROWS[2], ROWS[1], ROWS[3]])},
             'README.md:5: ostra_foundation is listed after lark_graphics, which the build puts above it'),
            ('a README row with the wrong layer',
             {'README.md': row('lark_graphics', layer='base')},
             'README.md:5: the layer of lark_graphics is engine, not base'),
            ('a README row in the wrong folder',
             {'README.md': row('lark_graphics', folder='engine/gfx')},
             'README.md:5: lark_graphics lives in engine/graphics/, not engine/gfx/'),
            ('a README row of a library the build does not have',
             {'README.md': row('lark_graphics', name='lark_gfx')},
             'README.md:5: lark_gfx is not a library of the build'),
            ('a README row without namespaces and label',
             {'README.md': readme().replace('| `ostra::varnwick::core` | `core` | things |', '|')},
             'README.md:6: the row of varnwick_core has no namespaces or test label cell'),
            ('a test reaching above its layer',
             {'tests/engine/graphics/scene_test.cpp': '#include "game/core/session.cpp"\n'},
             'tests/engine/graphics/scene_test.cpp:1: a test of lark_graphics (engine) includes "game/core/session.cpp"'),
            ('a test taking the helpers of a higher layer\'s tests',
             {'tests/game/core/fixture.h': '#pragma once\n',
              'tests/engine/graphics/scene_test.cpp': '#include <tests/game/core/fixture.h>\n'},
             'tests/engine/graphics/scene_test.cpp:1: a test of lark_graphics (engine) includes '
             '<tests/game/core/fixture.h> of the higher layer game'),
            ('a namespace the table misses',
             {'engine/graphics/Blur.cpp': 'namespace Lark::filters {\nint radius;\n}\n'},
             'README.md:5: the namespaces of lark_graphics are Lark, Lark::filters, Lark::purge; '
             'the table says Lark, Lark::purge (Lark::filters at engine/graphics/Blur.cpp:1)'),
            ('a namespace the table names that holds only forward declarations',
             {'engine/graphics/Color.h': 'namespace Lark {\nnamespace purge {\nstruct Color;\n}\n}\n'},
             'README.md:5: the namespaces of lark_graphics are Lark; the table says Lark, Lark::purge'),
            ('a detail namespace in the table',
             {'README.md': row('ostra_foundation', spaces='`ostra::io`, `ostra::g`, `ostra::g::detail`')},
             'README.md:4: the namespaces of ostra_foundation are ostra::g, ostra::io; '
             'the table says ostra::g, ostra::g::detail, ostra::io'),
            ('a class in the global namespace the table misses',
             {'engine/graphics/Bass.h': '#pragma once\n\nclass BASS_INSTANCE final {\n};\n'},
             'README.md:5: the namespaces of lark_graphics are ::, Lark, Lark::purge; '
             'the table says Lark, Lark::purge (:: at engine/graphics/Bass.h:3)'),
            ('a class template in the global namespace the table misses',
             {'engine/graphics/Handle.cpp': 'template <class T>\nstruct Handle : Base<T> {\nT value;\n};\n'},
             'README.md:5: the namespaces of lark_graphics are ::, Lark, Lark::purge; '
             'the table says Lark, Lark::purge (:: at engine/graphics/Handle.cpp:1)'),
            ('the global namespace in the table of a library with only functions and variables there',
             {'README.md': row('ostra_foundation', spaces='`ostra::io`, `ostra::g`, `::`')},
             'README.md:4: the namespaces of ostra_foundation are ostra::g, ostra::io; '
             'the table says ::, ostra::g, ostra::io'),
            ('a test label other than the folder gives',
             {'tests/game/core/CMakeLists.txt': 'varnwick_test(game_tests LABEL game DEPS varnwick_core)\n'},
             'tests/game/core/CMakeLists.txt:1: the tests of varnwick_core carry the label game; its folder names it core'),
            ('a test program not named after its label',
             {'tests/game/core/CMakeLists.txt': '\nvarnwick_test(session_tests LABEL core DEPS varnwick_core)\n'},
             'tests/game/core/CMakeLists.txt:2: the test program of the label core is named session_tests, not core_tests'),
            ('two folders with one last name',
             {'base/graphics/CMakeLists.txt': 'varnwick_library(ostra_graphics DEPS varnwick_platform)\n',
              'tests/base/graphics/CMakeLists.txt': 'varnwick_test(graphics_tests LABEL graphics DEPS ostra_graphics)\n'},
             'tests/engine/graphics/CMakeLists.txt:1: the tests of lark_graphics carry the label graphics; '
             'its folder names it engine_graphics'),
            ('a library without tests',
             {'tests/engine/graphics/CMakeLists.txt': '\n'},
             'engine/graphics/: lark_graphics has no tests (tests/engine/graphics/CMakeLists.txt, label graphics)'),
            ('a screen pushed straight onto a stack',
             {**SCREENS, 'game/core/menu.cpp': 'void open(Stack& s) {\ns.push(next());\n}\n'},
             'game/core/menu.cpp:2: pushes a screen by push; the game pushes through push_screen or '
             'push_modal_screen of its screen system'),
            ('a modal screen pushed straight onto a stack by a tool',
             {**SCREENS, 'tools/report/report.cpp': 'void open(Stack* s) {\ns->push_modal (box);\n}\n'},
             'tools/report/report.cpp:2: pushes a screen by push_modal'),
            ('a screen pushed by the session controller outside the one push',
             {**SCREENS, 'game/core/menu.cpp': 'void open() {\nget_session_controller()->push_modal_screen(box);\n}\n'},
             'game/core/menu.cpp:2: pushes a screen by push_modal_screen'),
            ('a private constant two files of a game library give',
             {'game/core/a.cpp': 'namespace ostra::varnwick::core {\nnamespace {\nconstexpr char kStyle[] = "x";\n}\n}\n',
              'game/core/b.cpp': '#include "x.h"\nnamespace {\nconstexpr char kStyle[] = "x";\n}\n'},
             'game/core/b.cpp:3: the private name kStyle is given in game/core/a.cpp:3 of varnwick_core too'),
            ('a static function and a private class of the same name in two files of a game library',
             {'game/core/a.cpp': 'static int cell(int x) { return x; }\n',
              'game/core/b.cpp': 'namespace {\nstruct cell {\nint x;\n};\n}\n'},
             'game/core/b.cpp:2: the private name cell is given in game/core/a.cpp:1 of varnwick_core too'),
            ('a README row whose test label is wrong',
             {'README.md': row('varnwick_core', label='`core`, `logic`')},
             'README.md:6: the tests of varnwick_core carry the label core; the table says core, logic'),
            ('a README row that tells the label of tests the folder does not carry',
             {'tests/game/core/CMakeLists.txt': 'varnwick_test(game_tests LABEL game DEPS varnwick_core)\n'},
             'README.md:6: the tests of varnwick_core carry the label game; the table says core'),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                code, out = run(files)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)


if __name__ == '__main__':
    unittest.main()
