#!/usr/bin/env python3
"""Lists every test that CTest reported as skipped, with its reason, from the JUnit files of CTest
runs (ctest --output-junit FILE), so that a check that did not run is never passed over in
silence: one line for each, the lines of its reason joined by " / ". For a GoogleTest program the
reasons are what its skipped tests gave ("file:line: Skipped" and the message under it); for any
other test, the last lines of its output.

    skipped_tests.py build/test/Testing/results.xml build/tsan/Testing/results.xml

Prints nothing when no test was skipped (a file that is missing, from a run that did not get so
far, is passed over); exits 0 either way."""
import re
import sys
import xml.etree.ElementTree as ElementTree

# A GoogleTest skip: "path:line: Skipped", its message on the lines after, up to the test's end
# ("[  SKIPPED ] Suite.Test (0 ms)").
GTEST_SKIP = re.compile(r'^(?P<where>\S+:\d+): Skipped\n(?P<message>.*?)\n\[  SKIPPED \] (?P<test>\S+) \(',
                        re.MULTILINE | re.DOTALL)


def reasons(output):
    """The skips an output tells of, as (test, where, message); empty when it tells of none."""
    found = []
    for match in GTEST_SKIP.finditer(output):
        message = ' / '.join(line.strip() for line in match.group('message').splitlines() if line.strip())
        found.append((match.group('test'), match.group('where'), message))
    return found


def skipped(path):
    """The skipped tests of one JUnit file, as (CTest test, output)."""
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError):
        return []
    tests = []
    for case in root.iter('testcase'):
        if case.find('skipped') is None or case.get('status') == 'disabled':
            continue
        out = case.find('system-out')
        tests.append((case.get('name'), out.text if out is not None and out.text else ''))
    return tests


def main(paths):
    lines = []
    for path in paths:
        for test, output in skipped(path):
            told = reasons(output)
            if told:
                for name, where, message in told:
                    lines.append(f'  {test}: {name} ({where}): {message}')
            else:
                tail = [line for line in output.splitlines() if line.strip()][-3:]
                lines.append(f'  {test}: ' + (' / '.join(tail) if tail else 'no reason given'))
    if lines:
        print(f'test: {len(lines)} skipped, each a check that did not run here:')
        print('\n'.join(lines))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
