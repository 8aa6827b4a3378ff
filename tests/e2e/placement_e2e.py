#!/usr/bin/env python3
"""Where the windows open on small screens under a real window manager.

For each screen (640x480 and 800x600) and density (96 and 192 dpi, set as
Xft.dpi), starts a private Xvfb of that size with openbox, starts the
program and checks the main window, About and the "Error" box: the window
with its frame (openbox's _NET_FRAME_EXTENTS round the client area) lies
inside the screen where it fits; where it is taller or wider than the
screen, its frame starts at the screen's top or left edge, so its title bar
is on the screen. Prints each window's client geometry and frame, and saves
placement-<size>-<dpi>dpi-about.png.

Usage: placement_e2e.py --app PROGRAM [--timeout SECONDS] [--screenshots DIR]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lib import base, desktops, program, x11  # noqa: E402
from lib.base import Failure, log, wait_for  # noqa: E402

CASES = [(640, 480, 96), (640, 480, 192), (800, 600, 96), (800, 600, 192)]


def window(x, title):
    """The one shown window of the program with that title."""
    wids = wait_for(lambda: x.visible(title), 30, f"the window {title!r}")
    if len(wids) != 1:
        raise Failure(f"expected one {title!r} window, found {wids}")
    return wids[0]


def settled_frame(x, wid):
    """The client area (x, y, w, h) and the frame (left, right, top, bottom)
    once the window manager has framed the window and the program has placed
    it (the program places a window again once it knows its frame)."""
    def read():
        return x.geometry(wid), x.frame_extents(wid)
    wait_for(read, 15, f"window {wid} to be framed")
    return base.settle(read, f"window {wid}'s place", quiet=0.5, timeout=15)


def check(what, screen, geometry):
    (x, y, w, h), (left, right, top, bottom) = geometry
    sw, sh = screen
    fx, fy, fw, fh = x - left, y - top, w + left + right, h + top + bottom
    across = fx >= 0 and fx + fw <= sw if fw <= sw else fx == 0
    down = fy >= 0 and fy + fh <= sh if fh <= sh else fy == 0
    line = (f"{what}: client {w}x{h} at {x},{y}, frame {left},{right},{top},{bottom}: "
            f"window {fw}x{fh} at {fx},{fy}")
    log(("ok   " if across and down else "FAIL ") + line)
    return across and down


def one_screen(args, width, height, dpi):
    """The three windows on one screen; False where one is off it."""
    log(f"screen {width}x{height} at {dpi} dpi")
    s = base.Session(args)
    try:
        x11.start_x(s, dpi, screen=(width, height))
        desktops.Openbox(s).start()
        x11.start_a11y(s)
        program.start(s)
        x = x11.X(s)
        keys = x11.Input(s)
        ok = True

        def to(wid, *typed):
            x.xdo("windowactivate", "--sync", wid)
            keys.key(*typed)

        main_window = window(x, program.MAIN_TITLE)
        ok &= check("  main window", (width, height), settled_frame(x, main_window))
        # The focus starts in the first box; About is five Tabs on.
        to(main_window, *(["Tab"] * 5), "space")
        about = window(x, "About")
        ok &= check("  About", (width, height), settled_frame(x, about))
        base.run(["import", "-window", "root",
                  os.path.join(args.screenshots,
                               f"placement-{width}x{height}-{dpi}dpi-about.png")],
                 env=s.env, timeout=20, check=False)
        to(about, "Return")  # OK; the focus goes back to About's button
        wait_for(lambda: not x.visible("About"), 10, "About to close")
        # Tab goes round to the first box, which is empty: Enter there
        # brings the "Error" box.
        to(main_window, "Tab", "Return")
        box = window(x, "Error")
        ok &= check("  Error box", (width, height), settled_frame(x, box))
        return ok
    except Failure as e:
        log(f"FAIL {e}")
        text = s.read_log("app.log").strip()
        if text:
            print("Program output:\n" + text[-3000:], flush=True)
        return False
    finally:
        s.close()


def main():
    p = base.argument_parser(timeout=120)
    args, code = base.parse(p, os.path.abspath(__file__),
                            tools=("Xvfb", "xrdb", "openbox", "xdotool", "xprop", "xwininfo"))
    if args is None:
        return code

    def body():
        failed = [f"{w}x{h} at {dpi} dpi" for w, h, dpi in CASES
                  if not one_screen(args, w, h, dpi)]
        if failed:
            raise Failure("a window off the screen, or not shown: " + ", ".join(failed))
        log("placement: all windows on the screen")

    # Each screen has a session of its own; this one only holds the run.
    return base.run_inner(base.Session(args), body,
                          os.path.join(args.screenshots, "placement-failure.png"))


if __name__ == "__main__":
    sys.exit(main())
