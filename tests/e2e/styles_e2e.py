#!/usr/bin/python3
"""The main window under the widget styles and platform themes Debian offers
for Qt 6, at one scale: no control overlaps another and every box's text lies
inside its box, from AT-SPI extents, with a screenshot of the window.

Usage:
    styles_e2e.py --app PATH --style NAME [--dpi 96] [--scale-factor 1.5]
                  [--screenshots DIR] [--timeout SECONDS]

Styles: fusion, windows, adwaita, adwaita-dark, gtk3, gtk3-dark, and the
ones Debian 13 ships: breeze, gnome (QGnomePlatform), kvantum, oxygen. A
style whose plugin is not installed fails the run, unless --skip-missing is
given (then the run exits 77, which CTest counts as skipped): Debian 12 has
no Qt 6 build of the last four.

The session (Xvfb, openbox, the accessibility bus) and the driver are the
library's (lib/x11.py's X11Driver).
"""

import glob
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lib import base, desktops, images, x11  # noqa: E402
from lib.base import log, wait_for  # noqa: E402

HERE = os.path.abspath(__file__)
SKIPPED = 77

# Each style: the environment that asks for it, and the plugin file it needs
# (under Qt 6's plugin folder).
STYLES = {
    "fusion": ({"QT_STYLE_OVERRIDE": "Fusion"}, None),
    "windows": ({"QT_STYLE_OVERRIDE": "Windows"}, None),
    "adwaita": ({"QT_STYLE_OVERRIDE": "Adwaita"}, "styles/adwaita*.so"),
    "adwaita-dark": ({"QT_STYLE_OVERRIDE": "Adwaita-Dark"}, "styles/adwaita*.so"),
    # GTK's own accessibility bridge stays out of the program (it can hang
    # an AT-SPI reader).
    "gtk3": ({"QT_QPA_PLATFORMTHEME": "gtk3", "NO_AT_BRIDGE": "1"},
             "platformthemes/libqgtk3.so"),
    "gtk3-dark": ({"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark",
                   "NO_AT_BRIDGE": "1"}, "platformthemes/libqgtk3.so"),
    "breeze": ({"QT_STYLE_OVERRIDE": "Breeze"}, "styles/breeze*.so"),
    "gnome": ({"QT_QPA_PLATFORMTHEME": "gnome", "NO_AT_BRIDGE": "1"},
              "platformthemes/libqgnomeplatform*.so"),
    "kvantum": ({"QT_STYLE_OVERRIDE": "kvantum"}, "styles/libkvantum*.so"),
    "oxygen": ({"QT_STYLE_OVERRIDE": "Oxygen"}, "styles/oxygen*.so"),
}

PLUGIN_DIRS = ("/usr/lib/x86_64-linux-gnu/qt6/plugins", "/usr/lib/*/qt6/plugins")

# Texts the boxes show in a session: typed, and the results written back.
STEPS = (
    ("MPGBox", "145.9"),      # gives Decibelbox "  1.94"
    ("Decibelbox", "282.5"),  # gives MPGBox "  1.00"
    ("MPGBox", "1"),          # gives Decibelbox "282.50", as wide as a result gets
)


def plugin_installed(pattern):
    if pattern is None:
        return True
    return any(glob.glob(os.path.join(d, pattern)) for d in PLUGIN_DIRS)


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def controls(d):
    """Every control of the main window with its role, name and extents."""
    # By role, not by its name: Qt 6.8's AT-SPI says "button" where Qt 6.4
    # says "push button".
    p = d.a.pyatspi
    kinds = {p.ROLE_LABEL: "label", p.ROLE_TEXT: "text", p.ROLE_PUSH_BUTTON: "push button"}
    out = []
    for acc in d.a.walk(d.main):
        if acc == d.main or acc.getRole() not in kinds:
            continue
        out.append((acc, kinds[acc.getRole()], acc.name, d.a.extents(acc)))
    return out


def text_extents(d, acc):
    """The extents of each character of a box's text, in screen
    coordinates, with the character."""
    t = acc.queryText()
    n = t.characterCount
    text = t.getText(0, n)
    out = []
    for i in range(n):
        e = t.getCharacterExtents(i, d.a.pyatspi.DESKTOP_COORDS)
        out.append((text[i], tuple(e)))
    return out


def check_layout(d, when):
    problems = []
    found = controls(d)
    if len(found) != 14:
        problems.append(f"{len(found)} controls found, not 14")
    for i, (_, ra, na, ea) in enumerate(found):
        for _, rb, nb, eb in found[i + 1:]:
            if overlap(ea, eb):
                problems.append(f"{ra} {na!r} {ea} overlaps {rb} {nb!r} {eb}")
    for acc, role, name, box in found:
        if role != "text":
            continue
        for ch, e in text_extents(d, acc):
            if ch == " ":
                continue
            # Qt gives a character's place along the text from the box's
            # left edge, unscrolled, and its height as the font's: each must
            # lie within the box, clear of the thinnest frame a style draws.
            if e[0] + e[2] > box[0] + box[2] - 1 or e[3] > box[3] - 2:
                problems.append(f"{ch!r} of {d.a.text(acc)!r} at {e} does not fit the box "
                                f"{name!r} {box}")
    if problems:
        for p in problems:
            log("FAIL (continuing): " + p)
        d.failures.extend(f"{when}: {p}" for p in problems)
    else:
        log(f"ok {when}: {len(found)} controls, none overlapping, every box's text inside it")


def box_crop(d, acc, path):
    """The pixels of a box's inside (one device pixel in from its edges) in a
    screenshot of the main window."""
    img = images.file_rgb(path)
    wx, wy, ww, wh = d.x.geometry(d.main_wid)
    fx, fy, fw, fh = d.a.extents(d.main)
    sx, sy = ww / fw, wh / fh
    x, y, w, h = d.a.extents(acc)
    left, right = round((x - fx) * sx) + 1, round((x - fx + w) * sx) - 1
    top, bottom = round((y - fy) * sy) + 1, round((y - fy + h) * sy) - 1
    return [row[left:right] for row in img[top:bottom]]


def changed_runs(a, b):
    """The runs of columns, [first, last], in which two crops differ."""
    columns = sorted({i for ra, rb in zip(a, b) for i, (pa, pb) in enumerate(zip(ra, rb))
                      if pa != pb})
    runs = []
    for c in columns:
        if runs and c == runs[-1][1] + 1:
            runs[-1][1] = c
        else:
            runs.append([c, c])
    return runs


def caret_only(runs, width):
    """Whether the differences are no more than a caret at each of two
    places: at most two runs, each a thin line."""
    return len(runs) <= 2 and all(r[1] - r[0] < width for r in runs)


def settled_crop(d, acc, key, name):
    """A crop of the box once the style has finished animating it (its
    focus frame fades in): two screenshots in a row that differ in the
    caret's blinking at most."""
    previous = None
    shots = 0

    def settled():
        nonlocal previous, shots
        path = os.path.join(d.s.tmp, f"{key}-{name}-{shots}.png")
        shots += 1
        d.x.screenshot(d.main_wid, path)
        crop = box_crop(d, acc, path)
        # Settled: nothing changed but, maybe, the caret blinking at its
        # one place; a fading frame or background changes more.
        runs = changed_runs(previous, crop) if previous is not None else None
        done = runs is not None and len(runs) <= 1 and caret_only(runs, d.caret_width)
        previous = crop
        return crop if done else None
    return wait_for(settled, 10, f"the picture of {key} to settle")


def check_whole_text(d, shots, tag):
    """Each box's text is drawn whole: with the caret at its start (Home)
    and at its end (End) the box shows the same picture but for the caret.
    A text wider than the room its box leaves it scrolls by End, so the
    two differ across the text."""
    wx, wy, ww, wh = d.x.geometry(d.main_wid)
    fx, fy, fw, fh = d.a.extents(d.main)
    d.caret_width = max(2, round(2 * ww / fw))
    for key, acc in d.boxes.items():
        d.click(acc)
        d.expect_focus(key)
        # The pointer away from the box: no hover highlight.
        d.x.xdo("mousemove", wx + ww - 2, wy + wh - 2)
        text = acc.queryText()
        pictures = []
        for keyname, offset in (("Home", 0), ("End", text.characterCount)):
            d.key(keyname)
            wait_for(lambda: acc.queryText().caretOffset == offset, 10,
                     f"the caret of {key} at {offset}")
            pictures.append(settled_crop(d, acc, key, keyname))
        runs = changed_runs(*pictures)
        shown = d.box(key)
        if not caret_only(runs, d.caret_width):
            d.failures.append(f"{key}'s text {shown!r} does not fit its box: Home and End show "
                              f"it at different places (columns {runs})")
            log("FAIL (continuing): " + d.failures[-1])
            d.x.screenshot(d.main_wid, os.path.join(shots, f"style-{tag}-{key}-end.png"))
        else:
            log(f"ok: {key}'s text {shown!r} stays in place from Home to End (caret at {runs})")


def scenario(d, shots, tag):
    d.start()
    d.expect_focus("MPGBox")
    check_layout(d, "at start")
    results = {}
    for key, text in STEPS:
        d.click(d.boxes[key])
        d.expect_focus(key)
        d.select_all_and_type(key, text)
        d.key("Return")
        other = "Decibelbox" if key == "MPGBox" else "MPGBox"
        d.expect_box(key, text)
        results[other] = d.box(other)
        log(f"{other} shows {results[other]!r}, the cost {d.price()!r}")
        check_layout(d, f"after converting {text} from {key}")
    # Three digits, the point and two decimals: the widest result a box
    # is made for.
    if len(results.get("Decibelbox", "").strip()) != 6:
        d.failures.append(f"1 mpg gave {results.get('Decibelbox')!r}, not a result of six "
                          "characters")
    d.x.screenshot(d.main_wid, os.path.join(shots, f"style-{tag}.png"))
    check_whole_text(d, shots, tag)


def main():
    p = base.argument_parser()
    p.add_argument("--style", choices=sorted(STYLES), required=True)
    p.add_argument("--dpi", type=int, default=96)
    p.add_argument("--scale-factor", help="QT_SCALE_FACTOR for the program")
    p.add_argument("--skip-missing", action="store_true",
                   help="skip (exit 77) when the style's plugin is not installed")
    args, code = base.parse(p, HERE, tools=("convert",))
    if args is None:
        return code
    pattern = STYLES[args.style][1]
    if not plugin_installed(pattern):
        log(f"{args.style}: no Qt 6 plugin {pattern} on this system")
        return SKIPPED if args.skip_missing else 1
    env = dict(STYLES[args.style][0])
    if args.scale_factor:
        env["QT_SCALE_FACTOR"] = args.scale_factor
    tag = f"{args.style}-" + (f"x{args.scale_factor}" if args.scale_factor else f"{args.dpi}dpi")
    session = base.Session(args)
    d = None

    def body():
        nonlocal d
        d = base.start_desktop(session, desktops.Openbox(session),
                               lambda s, wm: x11.X11Driver(s, wm, env=env), args.dpi)
        scenario(d, args.screenshots, tag)
        if not d.failures:
            log(f"PASS: {tag}")
    return base.run_inner(session, body,
                          os.path.join(args.screenshots, f"failure-style-{tag}.png"),
                          driver=lambda: d)


if __name__ == "__main__":
    sys.exit(main())
