#!/usr/bin/python3
"""End-to-end tests of Vantorel's windows under several window managers and
compositors, and under a dark theme (lib/desktop_scenarios.py says what
each one checks).

Scenarios:
  x11 --wm NAME        the main window's maximise, restore and border drag;
                       About's border as the window manager has it, its
                       answers to maximise, full-screen and minimise
                       requests. NAME is one of desktops.WINDOW_MANAGERS.
  wayland-about        on weston (--scale 1 or 2): About's own title bar,
                       clicks where Qt's maximise button was, a drag on the
                       bar, its close button.
  kwin-wayland         kwin_wayland, requests sent as KWin scripts.
  mutter-wayland       mutter as a nested Wayland compositor.
  sway-wayland         sway (wlroots, x11 backend), requests sent with swaymsg.
  dark                 under a dark palette (--theme), the contrast of every
                       label, edit box and button of both windows.

Usage:
    desktops_e2e.py --app PATH
                    --scenario x11|wayland-about|kwin-wayland|mutter-wayland|sway-wayland|dark
                    [--wm NAME] [--scale 1|2] [--theme adwaita-dark|gtk3-dark]
                    [--screenshots DIR] [--timeout SECONDS]
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lib import base, desktops, wayland, x11  # noqa: E402
from lib import desktop_scenarios as scenarios  # noqa: E402

# The compositors with a Wayland session of their own in a window of the
# Xvfb: the compositor, the scenario and the compositor's log.
COMPOSITORS = {
    "kwin-wayland": (desktops.KWinWayland, scenarios.kwin_wayland, "kwin.log"),
    "mutter-wayland": (desktops.MutterNested, scenarios.mutter_wayland, "mutter.log"),
    "sway-wayland": (desktops.Sway, scenarios.sway_wayland, "sway.log"),
}


def main():
    p = base.argument_parser()
    p.add_argument("--scenario", required=True,
                   choices=("x11", "wayland-about", "dark") + tuple(COMPOSITORS))
    p.add_argument("--wm", choices=sorted(desktops.WINDOW_MANAGERS))
    p.add_argument("--scale", type=int, choices=(1, 2), default=1)
    p.add_argument("--theme", choices=sorted(scenarios.THEMES))
    p.add_argument("--dpi", type=int, default=96)
    args = p.parse_known_args()[0]
    if args.scenario == "x11" and not args.wm:
        p.error("--wm is needed for the x11 scenario")
    if args.scenario == "dark" and not args.theme:
        p.error("--theme is needed for the dark scenario")
    args, code = base.parse(p, os.path.abspath(__file__))
    if args is None:
        return code
    session = base.Session(args)
    d = None
    logs = ()
    shot = os.path.join(args.screenshots, f"failure-desktop-{args.scenario}.png")
    extra = None

    if args.scenario in COMPOSITORS:
        compositor, scenario, name = COMPOSITORS[args.scenario]
        logs = (name,)

        def body():
            nonlocal d
            x11.start_x(session)
            x11.start_a11y(session)
            d = wayland.NestedDriver(session, compositor(session))
            d.wm.start()
            scenario(d)
            base.log(f"PASS: {args.scenario}")
    elif args.scenario == "wayland-about":
        shot = os.path.join(args.screenshots,
                            f"failure-desktop-{args.scenario}-scale{args.scale}.png")
        logs = ("weston.log",)
        weston = desktops.Weston(session, args.scale)
        extra = lambda: print(f"Scene graph: {weston.scene()}", flush=True)  # noqa: E731

        def body():
            nonlocal d
            d = base.start_desktop(session, weston, wayland.WestonDriver)
            scenarios.weston_about(d)
            if not d.failures:
                base.log(f"PASS: {args.scenario}")
    else:
        tag = args.wm or args.theme
        shot = os.path.join(args.screenshots, f"failure-desktop-{args.scenario}-{tag}.png")

        def body():
            nonlocal d
            x11.start_x(session)
            # The accessibility bus first: it has the X display to itself.
            x11.start_a11y(session)
            if args.scenario == "x11":
                wm = desktops.WindowManager(session, args.wm)
                env = None
            else:
                wm = desktops.Openbox(session)
                env = dict(scenarios.THEMES[args.theme])
                if args.theme == "gtk3-dark":
                    env["LSAN_OPTIONS"] = base.lsan_options(session.tmp, "gtk",
                                                            scenarios.GTK_LEAKERS)
            wm.start()
            d = x11.X11Driver(session, wm, env=env)
            {"x11": scenarios.x11, "dark": scenarios.dark}[args.scenario](d)
            if not d.failures:
                base.log(f"PASS: {args.scenario} {tag}")
    return base.run_inner(session, body, shot, driver=lambda: d, logs=logs, extra=extra)


if __name__ == "__main__":
    sys.exit(main())
