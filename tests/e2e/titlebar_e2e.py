#!/usr/bin/python3
"""About's own title bar beside the main window's on weston, where Qt draws
the title bars (its "bradient" decoration): the same bar height, the same
colours, the title in the same font at the same height, and the same close
button, compared on screenshots of the two windows, each while it is the
active one. The two screenshots side by side are saved as
titlebar-weston-scale<N>.png.

Usage:
    titlebar_e2e.py --app PATH [--scale 1|2] [--screenshots DIR] [--timeout S]

The session (Xvfb, weston, the accessibility bus) and the driver are the
library's (lib/wayland.py's WestonDriver).
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lib import base, desktops, images, wayland  # noqa: E402
from lib.base import log, run, settle, wait_for  # noqa: E402
from lib.program import MAIN_TITLE  # noqa: E402

DECORATION = desktops.View.DECORATION
HERE = os.path.abspath(__file__)

# Qt's decoration's close button: 18 px square, 8 px in from the surface's
# right edge, centred in the bar (logical pixels).
BUTTON = 18
BUTTON_RIGHT = 8


def far(a, b, limit=60):
    return max(abs(x - y) for x, y in zip(a, b)) > limit


def title_ink(img, s, left, right, bg):
    """Rows and darkest colour of the title's ink in the bar, between
    `left` and `right` (logical pixels)."""
    rows = []
    darkest = None
    for y in range(DECORATION["top"] * s):
        for x in range(left * s, right * s):
            px = img[y][x]
            if far(px, bg):
                rows.append(y)
                if darkest is None or sum(px) < sum(darkest):
                    darkest = px
    if not rows:
        return None
    return min(rows), max(rows), darkest


def compare(d, main_path, about_path, scale):
    s = scale
    main = images.file_rgb(main_path)
    about = images.file_rgb(about_path)
    problems = []
    mw, aw = len(main[0]) // s, len(about[0]) // s
    # The bar's colour, left of the title.
    bg_main = main[2 * s][40 * s]
    bg_about = about[2 * s][40 * s]
    if bg_main != bg_about:
        problems.append(f"the bar's colour is {bg_about} in About, {bg_main} in the main window")
    # The close button, pixel for pixel (each window active when taken).
    top = (DECORATION["top"] - BUTTON) // 2

    def crop(img, width):
        x0 = (width - BUTTON - BUTTON_RIGHT) * s
        return [row[x0:x0 + BUTTON * s] for row in img[top * s:(top + BUTTON) * s]]
    a, b = crop(main, mw), crop(about, aw)
    differ = sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb) if far(pa, pb, 24))
    if differ:
        problems.append(f"the close buttons differ in {differ} of {(BUTTON * s) ** 2} pixels")
    # The title: its ink's top and bottom rows and its colour.
    icon_end = DECORATION["left"] + 5 + 22 + 5
    t_main = title_ink(main, s, icon_end, mw - 3 * BUTTON - 2 * 5 - BUTTON_RIGHT - 5, bg_main)
    t_about = title_ink(about, s, icon_end, aw - BUTTON - BUTTON_RIGHT - 5, bg_about)
    if t_main is None or t_about is None:
        problems.append(f"no title ink: main {t_main}, About {t_about}")
    else:
        if abs(t_main[0] - t_about[0]) > s or abs(t_main[1] - t_about[1]) > s:
            problems.append(f"the titles' ink spans rows {t_main[:2]} in the main window, "
                            f"{t_about[:2]} in About")
        if far(t_main[2], t_about[2], 16):
            problems.append(f"the title's colour is {t_about[2]} in About, {t_main[2]} in "
                            "the main window")
    if problems:
        for p in problems:
            log("FAIL (continuing): " + p)
        d.failures.extend(problems)
    else:
        log(f"ok: About's bar as the main window's: colour {bg_about}, the close button "
            f"pixel for pixel, the title's ink on rows {t_about[:2]} in {t_about[2]}")


def settled_screenshot(d, title, frame, path, scale):
    """A screenshot of the window while it is the active one, once the
    compositor has finished showing it (weston fades its whole output in as
    it starts) and Qt has drawn its decoration as active: the title bar
    unchanged for a second (below it, a caret may blink). A busy machine can
    leave the inactive bar on screen for a while after AT-SPI reports the
    window active, so two shots in a row are not enough."""
    wait_for(lambda: d.a.has(frame, "ACTIVE"), 10, f"{title!r} to be active over AT-SPI")

    def bar():
        d.screenshot(title, path)
        return images.file_rgb(path)[:DECORATION["top"] * scale]
    settle(bar, f"the picture of {title!r}'s title bar", quiet=1.0, timeout=20)


def scenario(d, shots, scale):
    d.start()
    tag = f"scale{scale}"
    main_path = os.path.join(d.s.tmp, "main.png")
    about_path = os.path.join(d.s.tmp, "about.png")
    settled_screenshot(d, MAIN_TITLE, d.main, main_path, scale)
    d.click(d.about)
    d.view("About")
    about = wait_for(lambda: d.a.window("About"), 10, "About on the accessibility bus")
    ok = d.a.must_find(about, "PUSH_BUTTON", "OK")
    wait_for(lambda: d.a.has(ok, "FOCUSED"), 10, "the focus on About's OK button")
    d.expect_front("About", "once opened")
    _, bar = wayland.about_bar(d.a, about, scale)
    if bar != DECORATION["top"]:
        d.failures.append(f"About's title bar is {bar} px high, Qt's decoration "
                          f"{DECORATION['top']}")
        log("FAIL (continuing): " + d.failures[-1])
    settled_screenshot(d, "About", about, about_path, scale)
    compare(d, main_path, about_path, scale)
    side = os.path.join(shots, f"titlebar-weston-{tag}.png")
    os.makedirs(shots, exist_ok=True)
    run(["convert", main_path, about_path, "-background", "gray50", "-splice", "8x0",
         "+append", side], timeout=20)
    log(f"screenshot {side}")


def main():
    p = base.argument_parser()
    p.add_argument("--scale", type=int, choices=(1, 2), default=1)
    args, code = base.parse(p, HERE, tools=("weston", "weston-debug", "Xvfb", "xdotool",
                                            "convert"))
    if args is None:
        return code
    args.dpi = 96  # the outer X server's; Qt on Wayland does not read it
    session = base.Session(args)
    weston = desktops.Weston(session, args.scale)
    d = None

    def body():
        nonlocal d
        d = base.start_desktop(session, weston, wayland.WestonDriver)
        scenario(d, args.screenshots, args.scale)
        if not d.failures:
            log(f"PASS: About's title bar on weston at scale {args.scale}")
    return base.run_inner(
        session, body,
        os.path.join(args.screenshots, f"failure-titlebar-weston-scale{args.scale}.png"),
        driver=lambda: d, logs=("weston.log",))


if __name__ == "__main__":
    sys.exit(main())
