#!/usr/bin/env python3
"""Where the windows open on small screens under a real window manager.

For each screen (640x480 and 800x600) and density (96 and 192 dpi, set as
Xft.dpi), starts a private Xvfb of that size with openbox, starts the
program and checks the main window, About and the "Error" box: the window
with its frame (openbox's _NET_FRAME_EXTENTS round the client area) lies
inside the screen where it fits; where it is taller or wider than the
screen, its frame starts at the screen's top or left edge, so its title bar
is on the screen. Prints each window's client geometry and frame.

Standalone: it needs Xvfb, xrdb, openbox, xdotool, xprop and xwininfo, and
imports nothing from the other end-to-end modules.

Usage: placement_e2e.py --app PROGRAM [--timeout SECONDS] [--screenshots DIR]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

CASES = [(640, 480, 96), (640, 480, 192), (800, 600, 96), (800, 600, 192)]


class Failure(Exception):
    pass


def wait_for(what, condition, timeout):
    """Polls `condition` until it gives something true; fails after `timeout` s."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.02)


def run(env, *argv):
    return subprocess.run(argv, env=env, capture_output=True, text=True, timeout=30)


class Session:
    def __init__(self, width, height, dpi, timeout):
        self.timeout = timeout
        self.work = tempfile.mkdtemp(prefix="vantorel-placement-")
        os.chmod(self.work, 0o700)
        self.procs = []
        read, write = os.pipe()
        self.procs.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("QT_", "WAYLAND_", "XDG_SESSION"))}
        self.env.update(DISPLAY=f":{number}", HOME=self.work, XDG_RUNTIME_DIR=self.work,
                        XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                        QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8", NO_AT_BRIDGE="1")
        subprocess.run(["xrdb", "-merge", "-nocpp"], input=f"Xft.dpi: {dpi}\n", text=True,
                       env=self.env, check=True)
        self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                           stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))
        wait_for("openbox", lambda: "window id" in run(
            self.env, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout, timeout)

    def start(self, app):
        self.procs.append(subprocess.Popen([app], env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))

    def window(self, name):
        def found():
            out = run(self.env, "xdotool", "search", "--onlyvisible", "--name",
                      f"^{re.escape(name)}$").stdout.split()
            return out[0] if out else None
        return wait_for(f"the window '{name}'", found, self.timeout)

    def frame(self, wid):
        """(x, y, w, h) of the client area and (left, right, top, bottom)."""
        extents = run(self.env, "xprop", "-id", wid, "_NET_FRAME_EXTENTS").stdout
        m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", extents)
        if not m:
            return None
        info = run(self.env, "xwininfo", "-id", wid).stdout
        if "IsViewable" not in info:
            return None
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        w = int(re.search(r"Width:\s+(\d+)", info).group(1))
        h = int(re.search(r"Height:\s+(\d+)", info).group(1))
        return (x, y, w, h), tuple(int(v) for v in m.groups())

    def settled_frame(self, wid):
        """The geometry once the window manager has framed the window and the
        program has placed it: the same on three readings in a row."""
        seen = []

        def settled():
            seen.append(self.frame(wid))
            return seen[-1] if seen[-1] and seen[-3:] == [seen[-1]] * 3 else None
        return wait_for(f"window {wid} to settle", settled, self.timeout)

    def keys(self, wid, *keys):
        run(self.env, "xdotool", "windowactivate", "--sync", wid)
        run(self.env, "xdotool", "key", "--clearmodifiers", *keys)

    def screenshot(self, path):
        if shutil.which("import"):
            run(self.env, "import", "-window", "root", path)

    def close(self):
        for p in reversed(self.procs):
            p.terminate()
        for p in reversed(self.procs):
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(self.work, ignore_errors=True)


def check(what, screen, geometry):
    (x, y, w, h), (left, right, top, bottom) = geometry
    sw, sh = screen
    fx, fy, fw, fh = x - left, y - top, w + left + right, h + top + bottom
    across = fx >= 0 and fx + fw <= sw if fw <= sw else fx == 0
    down = fy >= 0 and fy + fh <= sh if fh <= sh else fy == 0
    line = (f"{what}: client {w}x{h} at {x},{y}, frame {left},{right},{top},{bottom}: "
            f"window {fw}x{fh} at {fx},{fy}")
    print(("ok   " if across and down else "FAIL ") + line, flush=True)
    return across and down


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--screenshots")
    args = parser.parse_args()
    ok = True
    deadline = time.monotonic() + args.timeout
    for width, height, dpi in CASES:
        print(f"screen {width}x{height} at {dpi} dpi", flush=True)
        s = Session(width, height, dpi, max(5.0, min(30.0, deadline - time.monotonic())))
        try:
            s.start(args.app)
            main_window = s.window("Vantorel")
            ok &= check("  main window", (width, height), s.settled_frame(main_window))
            # The focus starts in the first box; About is five Tabs on.
            s.keys(main_window, *(["Tab"] * 5), "space")
            about = s.window("About")
            ok &= check("  About", (width, height), s.settled_frame(about))
            if args.screenshots:
                os.makedirs(args.screenshots, exist_ok=True)
                s.screenshot(os.path.join(args.screenshots,
                                          f"placement-{width}x{height}-{dpi}dpi-about.png"))
            s.keys(about, "Return")  # OK; the focus goes back to About's button
            wait_for("About to close", lambda: not run(
                s.env, "xdotool", "search", "--onlyvisible", "--name", "^About$").stdout, 10)
            # Tab goes round to the first box, which is empty: Enter there
            # brings the "Error" box.
            s.keys(main_window, "Tab", "Return")
            box = s.window("Error")
            ok &= check("  Error box", (width, height), s.settled_frame(box))
        except Failure as e:
            print(f"FAIL {e}", flush=True)
            ok = False
        finally:
            s.close()
    print("placement: all windows on the screen" if ok else "placement: FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
