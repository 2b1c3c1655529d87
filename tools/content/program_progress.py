#!/usr/bin/env python3
"""Waiting on a program by the time it had, not by the wall clock.

On a busy machine a program waits for a processor a good part of the time, and a wait measured on
the wall clock takes a starved program for a hung one. A wait here follows the program's own clock
instead: the wall time less the time it waited for a processor, read from the scheduler's account
of each of its threads (/proc/PID/task/TID/schedstat: the time run and the time waited, in
nanoseconds), for the program and every process it started (its descendants: a forked helper does
its work), or for a process group. A wait gives up when
- the program has had `own` seconds of its own time (it takes longer than it may: it hangs, or works
  in circles);
- it has used `cpu` seconds of processor time (where that is what the wait is about: the work it was
  given);
- it has had `stall` seconds of its own time and used no processor time in them: it sleeps, or waits
  for something that never comes, and hangs;
- the wall clock runs past the test's own time limit (VARNWICK_TEST_TIMEOUT, CTest's limit for it,
  less a tenth and at least half a minute, counted from the start of this process), or without one
  past `wall` seconds of the wait: the program never got a processor, and the wait says so with the
  time it had.
The time the waiting thread itself waited for a processor counts as the program's wait too, where
it is the longer: a watcher that did not run cannot have seen the program's answer, and that time is
not held against the program.

    wait = ProgramWait(process.pid, "the program's end", own=600)
    while process.poll() is None:
        time.sleep(0.05)
        why = wait.check()
        if why and process.poll() is None:
            raise Hang(why)

    run = run_program([program, "--script", script], own=600)      # output and status, or why

As a command it runs a program under the same rules, in a process group of its own that it ends
when the wait gives up (exit code 124, why on the standard error or in the file --say names); the
test's own time limit is not read then, --wall is the wait's limit on the wall clock:

    program_progress.py [--own S] [--cpu S] [--stall S] [--wall S] [--what TEXT] [--say FILE] -- COMMAND...
"""

import argparse
import os
import selectors
import signal
import subprocess
import sys
import time

# How long (seconds of the program's own time) a program may use no processor time before a wait
# takes it for hung: a program at work, however loaded the machine, uses some within that time.
STALL_SECONDS = 180
# The wall-clock seconds one wait may last where the test has no time limit of its own: what
# `./test` gives a test that sets none (ten minutes).
WAIT_WALL_SECONDS = 600


def _schedstat(path):
    """(time run, time waited for a processor) in nanoseconds from a schedstat file; None when the
    thread is gone."""
    try:
        with open(path) as f:
            fields = f.read().split()
        return int(fields[0]), int(fields[1])
    except (OSError, ValueError, IndexError):
        return None


def _stat_fields(pid):
    """The fields of a process's stat line after its name (the state first); [] without one."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            line = f.read()
    except OSError:
        return []
    return line[line.rfind(")") + 1:].split()


def running(pid):
    """Whether the process runs (one ended and not yet reaped has ended)."""
    fields = _stat_fields(pid)
    return bool(fields) and fields[0] not in ("Z", "X")


def _threads(pid):
    try:
        return [int(tid) for tid in os.listdir("/proc/%d/task" % pid)]
    except OSError:
        return []


def _thread_start(pid, tid):
    """When the thread started, in seconds after the boot (the 22nd field of its stat line)."""
    try:
        with open("/proc/%d/task/%d/stat" % (pid, tid)) as f:
            line = f.read()
        return int(line[line.rfind(")") + 1:].split()[19]) / os.sysconf("SC_CLK_TCK")
    except (OSError, ValueError, IndexError):
        return 0.0


def program_processes(pid, group=False):
    """The process and its descendants, or (`group`) the processes of the process group `pid`."""
    if group:
        found = []
        for name in os.listdir("/proc"):
            if name.isdigit():
                fields = _stat_fields(int(name))
                if len(fields) > 2 and fields[2] == str(pid) and fields[0] not in ("Z", "X"):
                    found.append(int(name))
        return found
    found, todo = [], [pid]
    while todo:
        process = todo.pop()
        found.append(process)
        for tid in _threads(process):
            try:
                with open("/proc/%d/task/%d/children" % (process, tid)) as f:
                    todo += [int(child) for child in f.read().split() if int(child) not in found]
            except OSError:
                pass
    return found


def test_time_left():
    """The seconds the test may still take: CTest's limit for it (VARNWICK_TEST_TIMEOUT) less a tenth
    of it (at least half a minute), counted from the start of this process; None without a limit."""
    limit = float(os.environ.get("VARNWICK_TEST_TIMEOUT", "0") or 0)
    if limit <= 0:
        return None
    fields = _stat_fields(os.getpid())
    started = int(fields[19]) / os.sysconf("SC_CLK_TCK")
    ran = time.clock_gettime(time.CLOCK_BOOTTIME) - started
    return limit - max(30.0, limit / 10) - ran


class ProgramClock:
    """The own time and the processor time of a program (a process and its descendants, or a process
    group) since the clock was made, read whenever tick() is called: each interval between two
    readings adds its wall time less what the program's threads waited for a processor in it, or
    the watching thread if that waited longer (never less than nothing)."""

    def __init__(self, pid, group=False):
        self.pid = pid
        self.group = group
        self.own = 0.0
        self.cpu = 0.0
        self.wall = 0.0
        # the own time since the program last used processor time
        self.idle = 0.0
        self._threads = {}
        self._watcher = None
        self._at = None
        self._boot = 0.0
        self._owed = 0.0
        self.skip()

    def _read(self):
        threads = {}
        for process in program_processes(self.pid, self.group):
            for tid in _threads(process):
                times = _schedstat("/proc/%d/task/%d/schedstat" % (process, tid))
                if times:
                    threads[tid] = (process, times)
        watcher = _schedstat("/proc/thread-self/schedstat")
        return threads, watcher

    def _advance(self, own_counts):
        threads, watcher = self._read()
        now = time.monotonic()
        boot = time.clock_gettime(time.CLOCK_BOOTTIME)
        ran = waited = 0
        for tid, (process, times) in threads.items():
            before = self._threads.get(tid)
            if before is None:
                # A thread seen for the first time counts from its start only if it started since
                # the last reading (one not seen then for another reason counts from now).
                fresh = self._at is not None and _thread_start(process, tid) >= self._boot - 0.02
                before = (0, 0) if fresh else times
            ran += max(0, times[0] - before[0])
            waited += max(0, times[1] - before[1])
        # the watcher's wait mostly overlaps the program's (they share the processors): the longer
        # of the two counts
        if own_counts and watcher and self._watcher:
            waited = max(waited, watcher[1] - self._watcher[1])
        self.cpu += ran / 1e9
        if own_counts and self._at is not None:
            # A wait is counted once it is over (when the thread runs again): a wait longer than the
            # interval it ended in is partly an earlier interval's, and what it exceeds the interval
            # by is taken off the next ones.
            elapsed = now - self._at
            left = elapsed - waited / 1e9 - self._owed
            own = max(0.0, left)
            self._owed = max(0.0, -left)
            self.wall += elapsed
            self.own += own
            self.idle = 0.0 if ran else self.idle + own
        elif ran:
            self.idle = 0.0
        self._threads = {tid: times for tid, (_, times) in threads.items()}
        self._watcher, self._at, self._boot = watcher, now, boot

    def skip(self):
        """Takes a reading without counting the time since the last one as the program's own: the
        watcher did something else meanwhile (its processor time still counts)."""
        self._advance(False)

    def tick(self):
        """Takes a reading: the interval since the last one counts."""
        self._advance(True)


class ProgramWait:
    """One wait, or a series of waits, on a program: see the module's text."""

    def __init__(self, pid, what, own=None, cpu=None, stall=STALL_SECONDS, wall=WAIT_WALL_SECONDS, group=False,
                 test_limit=True):
        self.pid = pid
        self.what = what
        self.own = own
        self.cpu = cpu
        self.stall = stall
        self.wall = wall
        self.test_limit = test_limit
        self.clock = ProgramClock(pid, group)
        self.began = time.monotonic()
        self.group = group

    def begin(self, what=None):
        """Starts a wait (for `what`, when given) after the watcher did something else: the time
        since the last check is not the program's, and the wall-clock limit counts from now."""
        if what is not None:
            self.what = what
        self.clock.skip()
        self.began = time.monotonic()

    def check(self):
        """Takes a reading; None while the wait goes on, else why it gives up, naming what it waited
        for (also "the program ended" once it has ended)."""
        clock = self.clock
        clock.tick()
        if not self.group and not running(self.pid):
            return "the program ended"
        waited = time.monotonic() - self.began
        waiting = "waiting %d s for %s" % (waited, self.what)
        had = "the program had %.1f s of its own time (it waited for a processor the rest) and used %.1f s " \
              "of processor time" % (clock.own, clock.cpu)
        left = test_time_left() if self.test_limit else None
        if left is not None and left <= 0:
            return "%s: the test's own time limit ran out (CTest's limit for it, %s s, less a tenth or at " \
                   "least 30 s); %s" % (waiting, os.environ["VARNWICK_TEST_TIMEOUT"], had)
        if left is None and waited > self.wall:
            return "%s: a wait's limit on the wall clock ran out (%d s); %s" % (waiting, self.wall, had)
        if self.own is not None and clock.own > self.own:
            return "%s: the program had %.1f s of its own time (at most %s s) and used %.1f s of processor " \
                   "time" % (waiting, clock.own, self.own, clock.cpu)
        if self.cpu is not None and clock.cpu > self.cpu:
            return "%s: the program used %.1f s of processor time (at most %s s)" % (waiting, clock.cpu, self.cpu)
        if clock.idle > self.stall:
            return "%s: the program used no processor time in %.1f s of its own time: it hangs" % (
                waiting, clock.idle)
        return None


class RunResult:
    """A program's run: `returncode` (None when the wait gave up and the program was killed), its
    output, and `why` the wait gave up."""

    def __init__(self, returncode, output, why):
        self.returncode = returncode
        self.output = output
        self.why = why


def _end_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except OSError:
        pass
    process.wait()


def run_program(args, what=None, own=None, cpu=None, stall=STALL_SECONDS, wall=WAIT_WALL_SECONDS,
                test_limit=True, moment=0.05, **popen):
    """Runs the program (its standard output and error together, as bytes) and waits for its end by
    the rules of ProgramWait. A program the wait gives up on is killed with every process of its
    group (it runs in a group of its own); its output so far is kept."""
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True,
                               **popen)
    wait = ProgramWait(process.pid, what or "%s to end" % os.path.basename(str(args[0])), own, cpu, stall, wall,
                       test_limit=test_limit)
    output = []
    why = None
    with selectors.DefaultSelector() as selector:
        selector.register(process.stdout, selectors.EVENT_READ)
        open_output = True
        while open_output or process.poll() is None:
            if open_output and selector.select(timeout=moment):
                chunk = os.read(process.stdout.fileno(), 65536)
                if chunk:
                    output.append(chunk)
                else:
                    open_output = False
            elif not open_output:
                time.sleep(moment)
            reason = wait.check()
            if reason and reason != "the program ended":
                why = reason
                break
    if why:
        _end_group(process)
    else:
        process.wait()
    process.stdout.close()
    return RunResult(None if why else process.returncode, b"".join(output), why)


def main(argv):
    parser = argparse.ArgumentParser(description="Runs a command and waits for its end by the time it had.")
    parser.add_argument("--own", type=float, help="seconds of its own time it may take")
    parser.add_argument("--cpu", type=float, help="processor seconds it may use")
    parser.add_argument("--stall", type=float, default=STALL_SECONDS,
                        help="seconds of its own time it may use no processor time")
    parser.add_argument("--wall", type=float, default=WAIT_WALL_SECONDS, help="wall-clock seconds at most")
    parser.add_argument("--what", help="what the wait is for, named when it gives up")
    parser.add_argument("--say", help="write why the wait gave up into this file (else on the standard error)")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    process = subprocess.Popen(command, start_new_session=True)
    wait = ProgramWait(process.pid, args.what or "%s to end" % command[0], args.own, args.cpu, args.stall,
                       args.wall, test_limit=False)
    while process.poll() is None:
        time.sleep(0.05)
        why = wait.check()
        if why and why != "the program ended":
            _end_group(process)
            if args.say:
                with open(args.say, "w") as f:
                    f.write(why + "\n")
            else:
                print("program_progress: %s" % why, file=sys.stderr)
            return 124
    return process.returncode if process.returncode >= 0 else 128 - process.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
