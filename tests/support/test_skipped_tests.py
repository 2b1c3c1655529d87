#!/usr/bin/env python3
"""The list of skipped tests that ./test prints at its end names every test CTest skipped, with the
reason each GoogleTest test gave, and only those (not the passed, failed or disabled ones): over
JUnit files as CTest 3.25 writes them."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
LISTER = os.path.join(HERE, 'skipped_tests.py')


def case(name, status, output, result=''):
    return (f'\t<testcase name="{name}" classname="{name}" time="0.1" status="{status}">\n'
            f'{result}\t\t<system-out>{output}</system-out>\n\t</testcase>\n')


def junit(*cases):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)" tests="1">\n' +
            ''.join(cases) + '</testsuite>\n')


SKIPPED = '\t\t<skipped message="SKIP_RETURN_CODE=77"/>\n'
# A program whose second suite skipped both its tests, the second with a message of two lines.
TWO_SKIPS = """Note: Google Test filter = Window.*
[ RUN      ] Window.Passes
[       OK ] Window.Passes (0 ms)
[ RUN      ] Window.Opens
/src/tests/window_test.cpp:90: Skipped
Xvfb is installed but its X server did not start
[  SKIPPED ] Window.Opens (0 ms)
[ RUN      ] Window.Closes
/src/tests/window_test.cpp:120: Skipped
no mount namespace of its own can be made here:
unshare: Operation not permitted
[  SKIPPED ] Window.Closes (1 ms)
[  SKIPPED ] 2 tests, listed below:
[  SKIPPED ] Window.Opens
[  SKIPPED ] Window.Closes
"""


class SkippedTests(unittest.TestCase):
    def list_of(self, *files):
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for number, text in enumerate(files):
                paths.append(os.path.join(folder, f'{number}.xml'))
                with open(paths[-1], 'w') as handle:
                    handle.write(text)
            paths.append(os.path.join(folder, 'not-written.xml'))  # a run that did not get so far
            result = subprocess.run([sys.executable, LISTER, *paths], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_each_skipped_test_is_named_with_its_reason(self):
        listed = self.list_of(
            junit(case('window_tests.Window', 'notrun', TWO_SKIPS, SKIPPED),
                  case('window_tests', 'run', '[  PASSED  ] 3 tests.'),
                  case('window_tests.Failing', 'fail', '[  FAILED  ] Failing.One',
                       '\t\t<failure message="Failed"/>\n'),
                  case('window_tests.DISABLED_Old', 'disabled', 'Disabled')),
            junit(case('sound_check', 'notrun', 'first line\n\nwhy it skipped\n', SKIPPED)))
        self.assertEqual(listed.splitlines(), [
            'test: 3 skipped, each a check that did not run here:',
            '  window_tests.Window: Window.Opens (/src/tests/window_test.cpp:90): '
            'Xvfb is installed but its X server did not start',
            '  window_tests.Window: Window.Closes (/src/tests/window_test.cpp:120): '
            'no mount namespace of its own can be made here: / unshare: Operation not permitted',
            '  sound_check: first line / why it skipped',
        ])

    def test_a_run_without_skips_lists_nothing(self):
        self.assertEqual(self.list_of(junit(case('window_tests', 'run', '[  PASSED  ] 3 tests.'))), '')


if __name__ == '__main__':
    unittest.main()
