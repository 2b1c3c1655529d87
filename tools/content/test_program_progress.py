#!/usr/bin/env python3
"""The waits on a program (program_progress.py) judge it by the time it had.

A program starved of a processor is waited for, one that sleeps or spins is given up, the work of
the processes it started counts as its own, and a wait that runs out of wall-clock time names the
time the program had. The starved programs share one processor with programs that spin beside them,
so that they get a small part of it whatever the rest of the machine does.
"""

import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import program_progress  # noqa: E402

# The programs a case waits for: each uses WORK seconds of processor time and ends, sleeps, spins,
# or has a process it starts do one of those while it waits for that process's end.
WORK = 0.25
PROGRAMS = {
    "works": "import time\nwhile time.process_time() < %r: pass\n" % WORK,
    "sleeps": "import time\ntime.sleep(3600)\n",
    "spins": "while True: pass\n",
}
PROGRAMS["has it done"] = "import subprocess, sys\nsubprocess.run([sys.executable, '-c', %r])\n" % PROGRAMS["works"]
PROGRAMS["has it spin"] = "import subprocess, sys\nsubprocess.run([sys.executable, '-c', %r])\n" % PROGRAMS["spins"]
# The programs that spin beside a starved one on its processor.
HOGS = 7


def shared_processor():
    return max(os.sched_getaffinity(0))


class Hogs:
    """The spinning programs, each in a session of its own as the program waited for is: where the
    scheduler shares the processor among sessions first, each has as large a share."""

    def __init__(self, cpu):
        self.processes = [subprocess.Popen([sys.executable, "-c", PROGRAMS["spins"]], start_new_session=True,
                                           preexec_fn=lambda: os.sched_setaffinity(0, {cpu})) for _ in range(HOGS)]

    def stop(self):
        for process in self.processes:
            process.kill()
            process.wait()


class WithoutTestLimit:
    """The test's own time limit taken away while it lives: a wait then has its own on the wall
    clock."""

    def __enter__(self):
        self.saved = os.environ.pop("VARNWICK_TEST_TIMEOUT", None)

    def __exit__(self, *_):
        if self.saved is not None:
            os.environ["VARNWICK_TEST_TIMEOUT"] = self.saved


# (the case, the program, starved, the wait's limits, text of why it gives up or None: it ends)
CASES = [
    # starved, it takes several times its own time on the wall clock, and ends
    ("a starved program that works to its end", "works", True, dict(own=1.0, stall=1.0), None),
    # its helper is starved, and it waits for it
    ("a program whose starved helper works", "has it done", True, dict(own=1.0, stall=1.0), None),
    ("a program that sleeps", "sleeps", False, dict(stall=1.0), "s of its own time: it hangs"),
    ("a program that takes longer than its own time allows", "spins", False, dict(own=1.0),
     "s of its own time (at most 1.0 s)"),
    ("a program that spins past its budget", "spins", False, dict(cpu=0.5, stall=5.0), "s of processor time"),
    ("a program whose helper spins past its budget", "has it spin", False, dict(cpu=0.5, stall=5.0),
     "s of processor time"),
    # a starved program that spins for ever meets the wall's limit, which says how little of its
    # own time it had
    ("a starved program that spins for ever", "spins", True, dict(wall=3.0),
     "a wait's limit on the wall clock ran out (3 s); the program had 0."),
]


class WaitsJudgeTheTimeTheProgramHad(unittest.TestCase):
    def test_each_case(self):
        cpu = shared_processor()
        with WithoutTestLimit():
            for name, program, starved, limits, gives_up in CASES:
                with self.subTest(name):
                    hogs = Hogs(cpu) if starved else None
                    try:
                        started = time.monotonic()
                        run = program_progress.run_program(
                            [sys.executable, "-c", PROGRAMS[program]], what=name,
                            preexec_fn=lambda: os.sched_setaffinity(0, {cpu}), **limits)
                        wall = time.monotonic() - started
                    finally:
                        if hogs:
                            hogs.stop()
                    if gives_up is None:
                        self.assertEqual((run.returncode, run.why), (0, None))
                        # starved beside the spinning programs: the wall clock ran well past the
                        # processor time it needed
                        self.assertGreater(wall, 2 * WORK)
                    else:
                        self.assertIsNone(run.returncode)
                        self.assertIn(gives_up, run.why or "")
                        self.assertIn(name, run.why, "names what it waited for")

    def test_the_command_ends_what_it_gave_up_with_its_group(self):
        with WithoutTestLimit():
            started = subprocess.run([sys.executable, os.path.join(HERE, "program_progress.py"), "--stall", "1",
                                      "--what", "the sleeper", "--", "sh", "-c", "sleep 3600 & echo $!; wait"],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(started.returncode, 124, started.stderr)
        self.assertIn("for the sleeper: the program used no processor time", started.stderr)
        sleeper = int(started.stdout.split()[0])
        time.sleep(0.2)
        self.assertFalse(program_progress.running(sleeper), "the sleep the shell started was ended too")
        ended = subprocess.run([sys.executable, os.path.join(HERE, "program_progress.py"), "--", "sh", "-c",
                                "exit 3"])
        self.assertEqual(ended.returncode, 3)


if __name__ == "__main__":
    unittest.main()
