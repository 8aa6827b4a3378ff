#!/usr/bin/python3
"""End-to-end test of Vantorel in a real X server with real input.

The run starts its own Xvfb (on a display it picks itself) with the screen
density set through the Xft.dpi resource, openbox so that windows get
activated and decorated as on a desktop, and the accessibility bus inside a
private session D-Bus; it launches the program and drives it with xdotool,
reading back over AT-SPI what it shows (lib/scenarios.py says what each
scenario does).

Usage:
    vantorel_e2e.py --app PATH --scenario main|about|maximise|a11y --dpi 96|120|144|192
                    [--exe-name NAME] [--screenshots DIR] [--timeout SECONDS]

Exit status: 0 passed, 1 failed. Every wait has its own limit, the whole run
has one (--timeout), and the outer stage kills the whole process group it
started whatever happens.
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lib import base, desktops, scenarios, x11  # noqa: E402

SCENARIOS = {"main": scenarios.main, "about": scenarios.about,
             "maximise": scenarios.maximise, "a11y": scenarios.a11y}


def main():
    p = base.argument_parser()
    p.add_argument("--scenario", choices=sorted(SCENARIOS), required=True)
    p.add_argument("--dpi", type=int, default=96)
    p.add_argument("--exe-name", help="run a copy of the program under this file name")
    args, code = base.parse(p, os.path.abspath(__file__))
    if args is None:
        return code
    session = base.Session(args)
    d = None

    def body():
        nonlocal d
        d = base.start_desktop(
            session, desktops.Openbox(session),
            lambda s, wm: x11.X11Driver(s, wm, exe_name=args.exe_name), args.dpi)
        SCENARIOS[args.scenario](d)
        if not d.failures:
            base.log(f"PASS: {args.scenario} at {args.dpi} dpi")
    return base.run_inner(session, body, os.path.join(
        args.screenshots, f"failure-{args.scenario}-{args.dpi}dpi.png"), driver=lambda: d)


if __name__ == "__main__":
    sys.exit(main())
