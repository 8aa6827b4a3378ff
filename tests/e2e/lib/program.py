"""The program under test: how it is started, what its windows are called
and measure, and its main window's controls read back over AT-SPI."""

import os
import shutil

from .atspi import A11y
from .base import Failure, log, lsan_options, wait_for

MAIN_TITLE = "Vantorel"
# The edit boxes by key, with their accessible names (their labels'
# captions).
BOXES = {
    "MPGBox": "Miles per gallon :",
    "Decibelbox": "Litres per 100 km :",
    "pplitre": "At a price per litre of",
    "distance": "a journey of ",
}
# What a screen reader is told about each box beside its name: its unit.
BOX_DESCRIPTIONS = {
    "MPGBox": "miles per gallon",
    "Decibelbox": "litres per 100 km",
    "pplitre": "pence per litre",
    "distance": "miles",
}
DESIGN_SIZE = (263, 289)  # the main window's client area at 120 pixels per inch
ABOUT_SIZE = (225, 328)   # About's client area in design pixels
ABOUT_OK = (72, 292, 89, 25)  # its OK button in it
ABOUT_PICTURE = "A red car passing a fuel pump on a country road"
# The dedication's line breaks in its design: Liberation Sans (the fallback
# of fonts-liberation2 for the design's font) at the design's 11 pixels sets
# it in 5 lines in its 195-pixel width.
DEDICATION_LINES = 5
DEDICATION_AREA = (16, 140, 195, 112)  # design pixels in the About window

# Libraries below Qt's Wayland platform that do not free everything at exit.
WAYLAND_LEAKERS = ("libQt6WaylandClient.so", "libqwayland-generic.so", "libwayland-client.so",
                   "libxkbcommon.so", "libEGL_mesa.so", "libEGL.so", "libgallium",
                   "libwayland-egl.so", "libqwayland-egl.so")
# Where a compositor offers the primary selection (sway), text selected in
# an edit box is handed to Qt's Wayland clipboard, which still holds it at
# exit; its holder is the plugin's (passed over above), the text and its
# QMimeData are allocated here.
WAYLAND_HELD_AT_EXIT = ("QClipboard::setText",)


def application_title(path):
    """The title the program gives itself: its file name up to the first
    ".", lower case after the first character, at most 255 characters."""
    name = os.path.basename(path).split(".", 1)[0]
    return (name[:1] + name[1:].lower())[:255]


def start(session, wayland=None, exe_name=None, env=None):
    """Starts the program with the accessibility bridge on: on the session's
    X display (xcb), or as a native Wayland client of the socket `wayland`
    with no X display to fall back to. exe_name runs a copy under that file
    name (the application title follows it; a symbolic link would not do,
    the program reads its name back from /proc). Sets session.app and
    session.title."""
    e = dict(session.env)
    e["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    if wayland is None:
        e["QT_QPA_PLATFORM"] = "xcb"
    else:
        e.pop("DISPLAY", None)
        e.update({"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": wayland,
                  "LSAN_OPTIONS": lsan_options(session.tmp, "wayland",
                                               WAYLAND_LEAKERS + WAYLAND_HELD_AT_EXIT)})
    e.update(env or {})
    exe = session.args.app
    if exe_name:
        exe = os.path.join(session.tmp, "bin", exe_name)
        os.makedirs(os.path.dirname(exe), exist_ok=True)
        shutil.copy2(session.args.app, exe)
    session.app = session.spawn([exe], "app.log", env=e)
    session.title = application_title(exe)
    where = "X11" if wayland is None else f"Wayland ({wayland})"
    log(f"started {exe} (pid {session.app.pid}) on {where}; its application title is "
        f"{session.title!r}")


def design_pixel_factor(dpi):
    """Device pixels per design pixel of a window that is not rescaled for the
    density but follows the desktop's scale: dpi / 96 (1.25 at 120 dpi)."""
    return dpi / 96


def scaled_design(v, f):
    """A design length at f device pixels per design pixel, rounded half up
    as the program rounds it."""
    return int(v * f + 0.5)


def device_pixel_ratio(dpi):
    """The whole device pixel ratio the program runs at: 1 below 192 dpi."""
    return max(1, int(dpi / 96 + 1e-6))


def laid_out_sizes(design, dpi):
    """The client sizes the main window's layout can have at this density:
    the design size times h / 20 in logical pixels (rounded half up), for a
    line height h measured from the fonts near 20 * dpi / 120, times the
    device pixel ratio."""
    r = device_pixel_ratio(dpi)
    ideal = 20 * dpi / 120 / r
    sizes = []
    for h in range(int(ideal) - 1, int(ideal) + 3):
        if abs(h - ideal) <= 1:
            sizes.append(tuple(r * ((2 * v * h + 20) // 40) for v in design))
    return sizes


def about_factor(scale):
    """About's size in device pixels per design pixel on Wayland: its design
    pixels on a screen of ratio 1, two device pixels for each on a screen of
    ratio 2 (its picture has a version drawn at twice the size)."""
    return 2 if scale >= 2 else 1


class Controls:
    """The main window and its controls over AT-SPI, and what they show:
    what every driver has (as its base: d.a, d.main, d.boxes, d.convert,
    d.about, d.box(), d.price(), d.expect*())."""

    def __init__(self, session):
        self.s = session
        self.a = A11y(session)
        self.main = None
        self.failures = []

    def find_main_window(self):
        """The main window and its controls, once the program is on the
        accessibility bus."""
        wait_for(self.a.find_app, 20, "the program on the accessibility bus")
        self.main = wait_for(lambda: self.a.window(MAIN_TITLE), 20,
                             "the main window on the accessibility bus")
        self.boxes = {k: self.a.must_find(self.main, "TEXT", name) for k, name in BOXES.items()}
        self.convert = self.a.must_find(self.main, "PUSH_BUTTON", "Convert")
        self.about = self.a.must_find(self.main, "PUSH_BUTTON", "About")

    def app_alive(self):
        return self.s.app_alive()

    def box(self, key):
        return self.a.text(self.boxes[key])

    def texts(self):
        return {k: self.box(k) for k in BOXES}

    def price(self):
        """The cost label's caption. It sits right of "will cost you" on the
        same row, and is found by position because its caption is its only
        name."""
        anchor = self.a.must_find(self.main, "LABEL", "will cost you")
        ax, ay, aw, ah = self.a.extents(anchor)
        best = None
        for acc in self.a.walk(self.main):
            if acc.getRole() != self.a.pyatspi.ROLE_LABEL or acc == anchor:
                continue
            x, y, w, h = self.a.extents(acc)
            if x > ax and abs((y + h / 2) - (ay + ah / 2)) < ah and (best is None or x < best[0]):
                best = (x, acc.name)
        if best is None:
            raise Failure("no label right of 'will cost you'")
        return best[1]

    def expect(self, what, get, want, timeout=10):
        got = None

        def ok():
            nonlocal got
            got = get()
            return got == want
        try:
            wait_for(ok, timeout, what)
        except Failure:
            raise Failure(f"{what}: expected {want!r}, got {got!r}")
        log(f"ok: {what} = {want!r}")

    def expect_box(self, key, want, timeout=10):
        self.expect(f"{key} text", lambda: self.box(key), want, timeout)

    def expect_price(self, want, timeout=10):
        self.expect("Price caption", self.price, want, timeout)

    def expect_focus(self, key):
        acc = self.boxes.get(key) or {"Convert": self.convert, "About": self.about}[key]
        wait_for(lambda: self.a.has(acc, "FOCUSED"), 10, f"the focus in {key}")
        log(f"ok: focus in {key}")

    def expect_main_disabled(self, when):
        wait_for(lambda: not self.a.has(self.main, "ENABLED"), 10,
                 f"the main window to be disabled {when}")
