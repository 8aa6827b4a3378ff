#!/usr/bin/python3
"""What the screen reader Orca says while Vantorel is used from the keyboard.

The program runs as in vantorel_e2e.py (its own Xvfb, openbox, a private
session D-Bus with the accessibility bus), with Orca started beside it. Orca
writes every utterance to its debug log as SPEECH OUTPUT: '...', whether or
not a speech server is there to say it. Orca opens that log block-buffered;
it is run here through a small shim that opens it line-buffered, so each
step's utterances can be read as soon as Orca has spoken them.

Usage:
    orca_e2e.py --app PATH [--dpi 96] [--timeout SECONDS] [--probe]

--probe only prints what Orca says at each step, checking nothing.

Exit status: 0 passed, 1 failed.
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lib import base, desktops, orca as orca_lib, x11  # noqa: E402


def main():
    p = base.argument_parser(timeout=150)
    p.add_argument("--dpi", type=int, default=96)
    p.add_argument("--probe", action="store_true")
    args, code = base.parse(p, os.path.abspath(__file__))
    if args is None:
        return code
    session = base.Session(args)
    # For a build with AddressSanitizer: Qt's AT-SPI bridge hands every key
    # to the screen reader and waits for its answer; when Orca is slow to
    # answer (the bridge then warns keyEventError), what it holds for those
    # keys is still allocated at exit. Only Qt Gui's frames are passed over,
    # in this run alone; the other runs under ASan still check them.
    session.env["LSAN_OPTIONS"] = base.lsan_options(session.tmp, "orca", ("libQt6Gui.so",))
    orca = orca_lib.Orca(session)
    d = None

    def driver(s, wm):
        orca.start()  # on the accessibility bus, before the program
        return x11.X11Driver(s, wm)

    def body():
        nonlocal d
        d = base.start_desktop(session, desktops.Openbox(session), driver, args.dpi)
        (orca_lib.probe if args.probe else orca_lib.scenario)(d, orca)
        base.log("PASS: what Orca says")

    def save():
        orca.stop()
        try:
            saved = os.path.join(args.screenshots, f"orca-debug-{args.dpi}dpi.log")
            with open(saved, "w", encoding="utf-8") as f:
                f.write(orca.text())
            base.log(f"Orca's debug log saved as {saved}")
        except OSError as e:
            base.log(f"could not save Orca's debug log: {e}")
        print("Everything Orca said:", flush=True)
        for line in orca.utterances():
            print(f"  SPEECH OUTPUT: '{line}'", flush=True)
    session.cleanups.insert(0, save)
    return base.run_inner(session, body, os.path.join(
        args.screenshots, f"failure-orca-{args.dpi}dpi.png"), driver=lambda: d)


if __name__ == "__main__":
    sys.exit(main())
