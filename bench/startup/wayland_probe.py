#!/usr/bin/python3
"""Starts one program as a Wayland client of a running weston and times it
from the exec to its first frame committed: the first wl_surface.commit,
after a buffer was attached, on the surface of its xdg_toplevel with the
given title (the moment xdg-shell maps a window). Then ends the program and
reports its peak resident set size.

Usage: wayland_probe.py <window title> <timeout seconds> <proto log> -- <program> [args...]
Prints one line: shown_ms=<float> maxrss_kb=<int> cpu_ms=<float> exit=<int>

The protocol messages come from weston's own protocol logger, read from
<proto log>, which `weston-debug proto` (weston started with --debug) keeps
writing; the probe reads what was added after it started the program. Each
line carries weston's wall-clock time in milliseconds, so the figure does not
depend on how fast the probe reads. cpu_ms is the CPU time the program had
used when the frame was seen.

xdg-shell gives no one but the compositor a way to close a client's window,
so the program is stopped with SIGTERM, 200 ms after its first frame: long
enough for the work it queues behind its first frame (both programs are
treated alike). The peak resident set size comes from wait4(), the figure
GNU time reports as "Maximum resident set size".
"""

import datetime
import os
import re
import signal
import sys
import time

LINE = re.compile(r"^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+)\]\[proto\] client (\S+) rq (.*)$")
GET_XDG = re.compile(r"xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)")
GET_TOP = re.compile(r"xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\)")
TITLE = re.compile(r'xdg_toplevel@(\d+)\.set_title\("(.*)"\)$')
ATTACH = re.compile(r"wl_surface@(\d+)\.attach\((\S+?),")
COMMIT = re.compile(r"wl_surface@(\d+)\.commit\(\)")


def cpu_ms(pid):
    total = 0.0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0]) / 1e6
    except OSError:
        return -1.0
    return total


class Tracker:
    """Follows each client's surfaces to the first frame of the window with
    the wanted title."""

    def __init__(self, title):
        self.title = title
        self.xdg = {}      # (client, xdg_surface) -> wl_surface
        self.top = {}      # (client, xdg_toplevel) -> wl_surface
        self.target = None
        self.attached = False

    def feed(self, line):
        m = LINE.match(line)
        if not m:
            return None
        stamp, client, request = m.groups()
        if g := GET_XDG.search(request):
            self.xdg[(client, g.group(1))] = g.group(2)
        elif g := GET_TOP.search(request):
            self.top[(client, g.group(2))] = self.xdg.get((client, g.group(1)))
        elif g := TITLE.search(request):
            if g.group(2) == self.title and self.target is None:
                self.target = (client, self.top.get((client, g.group(1))))
        elif self.target and (g := ATTACH.search(request)):
            if (client, g.group(1)) == self.target:
                self.attached = g.group(2) != "nil"
        elif self.target and self.attached and (g := COMMIT.search(request)):
            if (client, g.group(1)) == self.target:
                when = datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S.%f")
                return when.timestamp()
        return None


def main():
    if len(sys.argv) < 6 or sys.argv[4] != "--":
        print(f"usage: {sys.argv[0]} <window title> <timeout seconds> <proto log> -- "
              "<program> [args...]", file=sys.stderr)
        return 2
    title, timeout, log = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    program = sys.argv[5:]
    tracker = Tracker(title)
    with open(log, "rb") as f:
        f.seek(0, os.SEEK_END)
        t0 = time.time()
        pid = os.fork()
        if pid == 0:
            try:
                os.execvp(program[0], program)
            finally:
                os._exit(127)
        shown = None
        pending = b""
        while shown is None:
            chunk = f.read()
            if chunk:
                pending += chunk
                *lines, pending = pending.split(b"\n")
                for raw in lines:
                    shown = tracker.feed(raw.decode(errors="replace"))
                    if shown is not None:
                        break
                continue
            if time.time() - t0 > timeout or os.waitpid(pid, os.WNOHANG)[0] == pid:
                print(f'no first frame of "{title}" within the time limit', file=sys.stderr)
                try:
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)
                except OSError:
                    pass
                return 1
            time.sleep(0.002)
    cpu = cpu_ms(pid)
    time.sleep(0.2)
    os.kill(pid, signal.SIGTERM)
    _, status, usage = os.wait4(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    code = code if code >= 0 else 128 - code
    print(f"shown_ms={(shown - t0) * 1000:.2f} maxrss_kb={usage.ru_maxrss} cpu_ms={cpu:.2f} "
          f"exit={code}")
    return 0 if code in (0, 128 + signal.SIGTERM) else 1


if __name__ == "__main__":
    sys.exit(main())
