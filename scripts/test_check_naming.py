#!/usr/bin/env python3
"""The naming check picks the files it checks: a branch's whole change since the merge base with
main, and on main the newest files of its last change within the bound."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.dirname(os.path.abspath(__file__))
RULES = os.path.join(os.path.dirname(SCRIPTS), '.clang-tidy')
SOUND = 'int sound_name() { return 1; }\n'


def bad(name):
    return f'int {name}() {{ return 1; }}\n'


class Repository:
    """A small repository with the check and the root naming rules; every commit a second later
    than the one before, so that the order of commits does not depend on the clock."""

    def __init__(self, root):
        self.root = root
        self.time = 1700000000
        os.makedirs(os.path.join(root, 'scripts'))
        shutil.copy(os.path.join(SCRIPTS, 'check-naming'), os.path.join(root, 'scripts'))
        shutil.copy(RULES, root)
        self.git('init', '-q', '-b', 'main')
        self.commit('the rules', {'base.cpp': SOUND})

    def git(self, *args):
        self.time += 1
        stamp = f'@{self.time} +0000'
        env = {**os.environ, 'GIT_AUTHOR_NAME': 'a', 'GIT_AUTHOR_EMAIL': 'a@example.org',
               'GIT_COMMITTER_NAME': 'a', 'GIT_COMMITTER_EMAIL': 'a@example.org',
               'GIT_AUTHOR_DATE': stamp, 'GIT_COMMITTER_DATE': stamp}
        subprocess.run(['git', *args], cwd=self.root, env=env, check=True, capture_output=True)

    def commit(self, message, files):
        for path, text in files.items():
            with open(os.path.join(self.root, path), 'w') as handle:
                handle.write(text)
        self.git('add', '-A')
        self.git('commit', '-q', '-m', message)

    def check(self, units=None):
        # The check runs in this interpreter, not in whichever python3 its first line finds on the PATH.
        env = {**os.environ, 'VARNWICK_JOBS': '2'}
        env.pop('VARNWICK_NAMING_UNITS', None)
        if units:
            env['VARNWICK_NAMING_UNITS'] = str(units)
        result = subprocess.run([sys.executable, os.path.join(self.root, 'scripts', 'check-naming')], cwd=self.root,
                                env=env, capture_output=True, text=True)
        named = sorted({line.split(':')[0] for line in result.stdout.splitlines() if ': warning: ' in line})
        return result.returncode, [os.path.relpath(path, self.root) for path in named], result.stdout


class CheckNaming(unittest.TestCase):
    def setUp(self):
        # The check needs both; a machine set up for the tests has them, so their absence fails.
        for program, package in (('clang-tidy', 'clang-tidy'), ('git', 'git')):
            if not shutil.which(program):
                self.fail(f'the program {program} (package {package}) is missing: scripts/setup installs it')
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.repo = Repository(folder.name)

    def merge_a_branch_of_two_commits(self):
        self.repo.git('checkout', '-q', '-b', 'feature')
        self.repo.commit('older', {'older.cpp': bad('OlderName')})
        self.repo.commit('newer', {'newer.cpp': bad('NewerName'), 'good.cpp': SOUND})
        self.repo.git('checkout', '-q', 'main')
        self.repo.git('merge', '-q', '--no-ff', '-m', 'merge', 'feature')

    def test_on_main_the_last_change_is_checked_newest_first_within_the_bound(self):
        self.merge_a_branch_of_two_commits()
        cases = [
            (None, ['newer.cpp', 'older.cpp'], None),
            (2, ['newer.cpp'], '1 files of HEAD^1..HEAD left out'),
            (1, [], '2 files of HEAD^1..HEAD left out'),
        ]
        for units, named, left in cases:
            with self.subTest(units=units):
                status, found, out = self.repo.check(units)
                self.assertEqual(found, named, out)
                self.assertEqual(status, 1 if named else 0, out)
                if left:
                    self.assertIn(left, out)

    def test_a_branch_is_checked_whole_and_without_mains_last_change(self):
        self.merge_a_branch_of_two_commits()
        self.repo.git('checkout', '-q', '-b', 'topic')
        self.repo.commit('first', {'first.cpp': bad('FirstName')})
        self.repo.commit('second', {'second.cpp': SOUND})
        with open(os.path.join(self.repo.root, 'loose.cpp'), 'w') as handle:
            handle.write(bad('LooseName'))
        self.repo.git('add', 'loose.cpp')
        status, found, out = self.repo.check(1)
        self.assertEqual((status, found), (1, ['first.cpp', 'loose.cpp']), out)

    def test_a_sound_change_on_main_passes(self):
        self.repo.commit('sound', {'sound.cpp': SOUND})
        status, found, out = self.repo.check()
        self.assertEqual((status, found), (0, []), out)
        self.assertIn('1 files keep the naming rules', out)


if __name__ == '__main__':
    unittest.main()
