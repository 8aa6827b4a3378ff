#!/usr/bin/python3
"""End-to-end test of Vantorel as a native Wayland client.

The run starts its own Xvfb and, inside it, weston with its x11 backend (a
private XDG_RUNTIME_DIR, no panel, output scale 1 or 2). The program, a
copy named MyConv.Exe, runs with QT_QPA_PLATFORM=wayland and no X display:
it talks to weston alone, and Qt draws its window decorations. xdotool
types and clicks on the outer X display, into weston's output window, so
the input reaches the program through the compositor as a user's would.
AT-SPI reads the program back; where its windows are and which is in front
comes from weston's scene graph (weston --debug, weston-debug scene-graph).

Usage:
    vantorel_wayland_e2e.py --app PATH --scenario main|about --scale 1|2
                            [--screenshots DIR] [--timeout SECONDS]

Exit status: 0 passed, 1 failed.
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lib import base, desktops, scenarios, wayland  # noqa: E402

SCENARIOS = {"main": scenarios.main_wayland, "about": scenarios.about}


def main():
    p = base.argument_parser()
    p.add_argument("--scenario", choices=sorted(SCENARIOS), required=True)
    p.add_argument("--scale", type=int, choices=(1, 2), default=1)
    args, code = base.parse(p, os.path.abspath(__file__),
                            tools=("weston", "weston-debug", "Xvfb", "xdotool"))
    if args is None:
        return code
    args.dpi = 96  # the outer X server's; Qt on Wayland does not read it
    session = base.Session(args)
    weston = desktops.Weston(session, args.scale)
    d = None

    def body():
        nonlocal d
        d = base.start_desktop(session, weston, wayland.WestonDriver)
        SCENARIOS[args.scenario](d)
        if not d.failures:
            base.log(f"PASS: {args.scenario} on Wayland at scale {args.scale}")
    return base.run_inner(
        session, body,
        os.path.join(args.screenshots, f"failure-wayland-{args.scenario}-scale{args.scale}.png"),
        driver=lambda: d, logs=("weston.log",),
        extra=lambda: print(f"Scene graph: {weston.scene()}", flush=True))


if __name__ == "__main__":
    sys.exit(main())
