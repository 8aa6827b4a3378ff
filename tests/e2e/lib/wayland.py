"""The program as a native Wayland client of weston (desktops.Weston):
windows from weston's scene graph, input through weston's output window on
the outer X display. Also About's own title bar, read back over AT-SPI on
any compositor where About draws it."""

import os

from .base import Failure, log, run, settle, wait_for
from .desktops import View
from .program import (ABOUT_OK, ABOUT_SIZE, DESIGN_SIZE, MAIN_TITLE, Controls, about_factor,
                      start as start_program)
from .x11 import Input

# How far the cursor's top left corner may be from the pointer (its hot
# spot), in logical pixels.
CURSOR_SLACK = 32


class WestonDriver(Controls):
    """Implements the scenarios' driver interface (see tests/e2e/README.md)
    on weston. Click coordinates are weston's global logical pixels."""

    platform = "wayland"

    def __init__(self, session, weston, exe_name="MyConv.Exe"):
        super().__init__(session)
        self.wm = weston
        self.input = Input(session)
        self.scale = weston.scale
        self.exe_name = exe_name
        self.main_view = None

    # -- start-up and the end

    def start(self):
        start_program(self.s, wayland=self.wm.socket, exe_name=self.exe_name)
        self.main_view = wait_for(lambda: self.app_alive() and self.views(MAIN_TITLE), 30,
                                  "the main window in weston's scene graph")[0]
        self.find_main_window()
        self.expect_focus("MPGBox")
        log(f"ok: main window up: {self.main_view}")

    def keys_to_main(self):
        """weston's output window has the X keyboard focus from its start."""

    def close_main(self, how="the decoration's close button"):
        """Qt's own decoration: its close button sends the window a close
        event (weston closes nothing on Alt+F4)."""
        self.click_decoration(MAIN_TITLE, "close")
        self.s.expect_exit(how)

    # -- windows as the compositor has them

    def views(self, title=None):
        return [v for v in self.wm.scene() if title is None or v.title == title]

    def view(self, title, timeout=10):
        def one():
            vs = self.views(title)
            return vs[0] if len(vs) == 1 else None
        return wait_for(one, timeout, f"one {title!r} window in weston's scene graph")

    def window(self, title, timeout=10):
        self.view(title, timeout)
        return title

    def shown(self, title):
        return bool(self.views(title))

    def expect_front(self, title, when):
        wait_for(lambda: [v.title for v in self.views()][:1] == [title], 10,
                 f"{title!r} in front {when}")
        log(f"ok: {title!r} in front {when}")

    def expect_gone(self, title, when):
        wait_for(lambda: not self.views(title), 10, f"{title!r} to leave the screen {when}")
        wait_for(lambda: self.a.window(title) is None, 10,
                 f"{title!r} to be hidden over AT-SPI {when}")
        log(f"ok: {title!r} gone {when}")

    def activate(self, title):
        """A client cannot take the keyboard on weston 10 (no
        xdg-activation): a click into the window's own area (About's
        picture) gives it the keyboard."""
        cx0, cy0, _, _ = self.view(title).content()
        self.click_at(cx0 + 40, cy0 + 40)

    def expect_main_usable(self, when, focus, click=False):
        """The main window is enabled, in front and has the keyboard focus
        where it was: the user can go on. weston takes the keyboard from a
        window that is minimised and gives it to no one, and a client cannot
        take it back (weston 10 has no xdg-activation): after a minimise the
        user clicks into the main window, here on a label, which takes no
        focus of its own."""
        wait_for(lambda: self.a.has(self.main, "ENABLED") and self.a.has(self.main, "SENSITIVE"),
                 10, f"the main window to be enabled {when}")
        self.expect_front(MAIN_TITLE, when)
        if click:
            self.click(self.a.must_find(self.main, "LABEL", "will cost you"))
        self.expect_focus(focus)
        log(f"ok: main window enabled, in front, focus in {focus} {when}")

    def rect(self, title):
        """The window's own area (x0, y0, x1, y1) in click coordinates."""
        return self.view(title).content()

    def frame(self, title):
        """The whole surface, Qt's decoration included."""
        v = self.view(title)
        return v.x0, v.y0, v.x1, v.y1

    def shot_name(self, what):
        """A screenshot's file name: what it shows, on Wayland, at the
        output's scale."""
        return f"{what}-wayland-scale{self.scale}.png"

    # -- input through the outer X server

    def key(self, *keys):
        self.input.key(*keys)

    def type(self, text):
        self.input.type(text)

    def click_at(self, gx, gy):
        """A click at a point in weston's global (logical) coordinates."""
        self.pointer_to(gx, gy)
        self.input.xdo("click", "1")

    def pointer_to(self, gx, gy):
        """The pointer to a point in weston's global (logical) coordinates,
        once the program has been told it is there. weston's x11 backend
        takes the pointer's absolute position only when it enters the output
        window, so the pointer leaves the window first and comes back in at
        the target."""
        ow, oh = self.wm.output
        self.input.move(ow * self.scale + 40, oh * self.scale + 40)
        self.input.move(gx * self.scale, gy * self.scale)
        # weston sends a button to the surface that has the pointer's focus.
        # weston 14 gives that focus to the surface under the pointer some
        # time after the pointer got there (over 0.1 s here, the program
        # then told of the entry but never of the click); a button pressed
        # before goes to no one. The program sets its cursor when it is
        # told the pointer entered, so the click waits for that cursor at
        # the point.
        def near(pos):
            return pos and abs(pos[0] - gx) <= CURSOR_SLACK and abs(pos[1] - gy) <= CURSOR_SLACK
        wait_for(lambda: near(self.wm.cursor()), 10,
                 f"the program's cursor at ({gx:.0f}, {gy:.0f})")

    def drag(self, start, end, steps=10):
        """Presses the first button at `start`, moves the pointer to `end` in
        `steps` steps and releases it there (global logical coordinates),
        paced as a hand moves (Input.paced_drag): weston 14 shows nothing
        when it takes the press as the start of a move (the program's
        cursor stays), so the pauses are part of the input."""
        self.pointer_to(*start)
        s = self.scale
        self.input.paced_drag((start[0] * s, start[1] * s), (end[0] * s, end[1] * s), steps)

    def point(self, acc, title=MAIN_TITLE, window=None):
        """Centre of a control in global logical coordinates. Qt reports
        AT-SPI positions relative to the window's own area on Wayland; they
        are scaled to the window's size in the scene graph."""
        cx0, cy0, cx1, cy1 = self.view(title).content()
        fx, fy, fw, fh = self.a.extents(window or self.main)
        x, y, w, h = self.a.extents(acc)
        sx, sy = (cx1 - cx0) / fw, (cy1 - cy0) / fh
        return cx0 + (x - fx + w / 2) * sx, cy0 + (y - fy + h / 2) * sy

    def click(self, acc, title=MAIN_TITLE, window=None):
        self.click_at(*self.point(acc, title, window))

    def click_decoration(self, title, which):
        self.click_at(*self.view(title).button(which))

    # -- About's own title bar (a frameless tool window draws its own)

    def about_title_point(self, bar):
        """A point on About's title bar: left of its middle, on no button
        (where Qt's decoration had its maximise button, the bar has the
        title or nothing)."""
        v = self.view("About")
        return v.x0 + 30, v.y0 + bar / 2

    # -- sizes and pictures

    def check_size(self, title, design, scaled):
        """Device pixels of the window's own area. The main window is laid
        out for the output's density (96 logical ppi times the scale); About
        keeps its design pixels, drawn for a ratio of 1."""
        cx0, cy0, cx1, cy1 = self.view(title).content()
        w, h = (cx1 - cx0) * self.scale, (cy1 - cy0) * self.scale
        factor = 96 * self.scale / 120 if scaled else about_factor(self.scale)
        want = (design[0] * factor, design[1] * factor)
        log(f"{title}: {w}x{h} device pixels at scale {self.scale} (design "
            f"{design[0]}x{design[1]}, x{factor:.2f} = {want[0]:.0f}x{want[1]:.0f})")
        if not (abs(w - want[0]) <= 0.12 * want[0] and abs(h - want[1]) <= 0.12 * want[1]):
            self.failures.append(f"{title} is {w}x{h} device pixels at scale {self.scale}, "
                                 f"far from {want[0]:.0f}x{want[1]:.0f}")
            log("FAIL (continuing): " + self.failures[-1])

    def check_main_size(self):
        self.check_size(MAIN_TITLE, DESIGN_SIZE, scaled=True)

    def check_about_size(self):
        self.check_size("About", ABOUT_SIZE, scaled=False)

    def screenshot(self, title, name):
        """The window as the compositor shows it, decoration included, in
        device pixels."""
        # A window may still be taking its final size (a message box sizes
        # itself as it is shown): wait until the compositor has it steady.
        v = settle(lambda: self.view(title), f"the {title!r} window's place and size",
                   quiet=0.3)
        s = self.scale
        path = os.path.join(self.s.args.screenshots, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        geometry = f"{(v.x1 - v.x0) * s}x{(v.y1 - v.y0) * s}+{v.x0 * s}+{v.y0 * s}"
        run(["import", "-window", "root", "-crop", geometry, "+repage", path],
            env=self.s.env, timeout=20)
        log(f"screenshot {path}")


class NestedDriver(Controls):
    """The program on a compositor in a window of the Xvfb that the test
    asks for what it wants in its own terms (desktops.KWinWayland's
    scripts, MutterNested's key bindings, Sway's swaymsg): the controls over
    AT-SPI, keys typed into the compositor's window."""

    platform = "wayland"

    def __init__(self, session, compositor):
        super().__init__(session)
        self.wm = compositor
        self.input = Input(session)

    def start(self):
        start_program(self.s, wayland=self.wm.socket)

    def key(self, *keys):
        self.input.key(*keys)

    def type(self, text):
        self.input.type(text)


def about_bar(a, about, scale=1):
    """About's own title bar, read back: its close button (the one push
    button besides OK, which must be named "Close" and take no focus) and
    the bar's height in logical pixels, the window's height less its
    client area (About's design size) and the border below it (Qt's
    decoration's, which About's bar copies). Checks that the client area
    sits right below the bar: the OK button where its design puts it, the
    border's width in from the left."""
    buttons = a.all(about, "PUSH_BUTTON")
    names = sorted(acc.name for acc in buttons)
    if names != ["Close", "OK"]:
        raise Failure(f"About's push buttons are {names}, not Close and OK:\n"
                      + a.dump(about))
    close = next(acc for acc in buttons if acc.name == "Close")
    ok = next(acc for acc in buttons if acc.name == "OK")
    if a.has(close, "FOCUSABLE"):
        raise Failure("About's close button takes the focus")
    k = about_factor(scale) / scale  # logical pixels per design pixel
    fx, fy, fw, fh = a.extents(about)
    client = (round(ABOUT_SIZE[0] * k), round(ABOUT_SIZE[1] * k))
    border = View.DECORATION
    side, bottom = border["left"] + border["right"], border["bottom"]
    bar = fh - client[1] - bottom
    if fw != client[0] + side:
        raise Failure(f"About is {fw} wide, not its client area's {client[0]} + {side}")
    cx, cy, cw, ch = a.extents(close)
    if not (0 < bar < client[1] // 4 and cy - fy >= 0 and cy - fy + ch <= bar):
        raise Failure(f"About's title bar: {bar} px high, its close button at "
                      f"{(cx - fx, cy - fy, cw, ch)} in the window {fw}x{fh}")
    ox, oy, ow, oh = a.extents(ok)
    want = tuple(round(v * k) for v in ABOUT_OK)
    got = (ox - fx - border["left"], oy - fy - bar, ow, oh)
    if got != want:
        raise Failure(f"About's OK button is at {got} in its client area, not {want}")
    log(f"ok: About: {fw}x{fh} logical pixels, its client area {client[0]}x{client[1]} "
        f"below a {bar} px title bar with one close button, inside a "
        f"{border['left']}-px border")
    return close, bar
