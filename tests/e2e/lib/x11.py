"""The X side of every run: the test's own Xvfb, the accessibility bus on
it, real input with xdotool (every run drives its desktop through an X
display, the nested compositors' windows included), what the X server and
the window manager tell about windows, and the driver of the program as an
X11 client."""

import os
import select
import subprocess

from .base import Failure, fail_later, log, run, settle, wait_for
from .program import (ABOUT_SIZE, MAIN_TITLE, Controls, design_pixel_factor, laid_out_sizes,
                      scaled_design,
                      start as start_program)

SCREEN = (1280, 1024)


def start_x(session, dpi=96, screen=SCREEN):
    """Xvfb on a display it picks itself (-displayfd), its screen `screen`
    (width, height) pixels, with Xft.dpi set: Qt takes its logical dots per
    inch from that resource, not from the X server's screen size. Sets
    DISPLAY in session.env."""
    r, w = os.pipe()
    out = open(os.path.join(session.tmp, "xvfb.log"), "wb")
    x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0",
                          f"{screen[0]}x{screen[1]}x24", "-nolisten", "tcp", "-noreset",
                          "-dpi", str(dpi)],
                         stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                         pass_fds=(w,))
    session.procs.append(x)
    os.close(w)
    data = b""

    def reported():
        nonlocal data
        if x.poll() is not None:
            raise Failure("Xvfb did not report a display: " + session.read_log("xvfb.log"))
        ready, _, _ = select.select([r], [], [], 0.5)
        if ready:
            chunk = os.read(r, 64)
            if not chunk:
                raise Failure("Xvfb closed its display pipe: " + session.read_log("xvfb.log"))
            data += chunk
        return data.endswith(b"\n")
    wait_for(reported, 20, "Xvfb to report its display")
    os.close(r)
    session.env["DISPLAY"] = ":" + data.decode().strip()
    log(f"Xvfb on display {session.env['DISPLAY']}")
    run(["xrdb", "-merge", "-nocpp"], env=session.env, input=f"Xft.dpi: {dpi}\n")
    got = run(["xrdb", "-query"], env=session.env)
    if f"Xft.dpi:\t{dpi}" not in got:
        raise Failure(f"Xft.dpi was not set: {got!r}")


def start_a11y(session):
    """The accessibility bus in the session's D-Bus, announced on the X
    display's root window."""
    session.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], "a11y.log")
    wait_for(lambda: "unix:" in run(["xprop", "-root", "AT_SPI_BUS"], env=session.env,
                                    check=False),
             15, "the accessibility bus")
    # pyatspi, in this process, finds the bus through them.
    os.environ.update({k: session.env[k] for k in ("DISPLAY", "XDG_RUNTIME_DIR")})


class Input:
    """Real input through the X server (xdotool), in X screen pixels."""

    def __init__(self, session):
        self.s = session

    def xdo(self, *args, timeout=10):
        return run(["xdotool", *map(str, args)], env=self.s.env, timeout=timeout).strip()

    def key(self, *keys):
        self.xdo("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdo("type", "--delay", "40", "--clearmodifiers", "--", text)

    def move(self, x, y):
        """The pointer to (x, y), once the X server has it there. The move is
        made again for as long as the pointer is elsewhere, as a hand would.
        weston's x11 backend grabs the pointer, confined to its output
        window, when it reads a button press, and lets it go when it reads
        the release. On a busy machine it reads a click after the next move
        has taken the pointer out of the window, and the grab puts the
        pointer back on the window's edge."""
        x, y = round(x), round(y)

        def there():
            if self.location() == (x, y):
                return True
            self.xdo("mousemove", x, y)
            return False
        wait_for(there, 10, f"the pointer at ({x}, {y})")

    def location(self):
        out = self.xdo("getmouselocation", "--shell")
        vals = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(vals["X"]), int(vals["Y"])

    def click_at(self, x, y, repeat=1):
        self.move(x, y)
        if repeat == 1:
            self.xdo("click", "1")
        else:
            # Within Qt's and the window managers' double-click interval.
            self.xdo("click", "--repeat", repeat, "--delay", "80", "1")

    def paced_drag(self, start, end, steps=5):
        """A left-button drag from start to end in `steps` moves, paced as a
        hand moves: a window manager takes a press and a release in one
        burst for a click, and some act on the pointer's rest before the
        release. The pauses are part of the input, not waits on the
        program: nothing a test can read tells that a window manager has
        seen the press as the start of a drag."""
        (x0, y0), (x1, y1) = start, end
        moves = []
        for k in range(1, steps + 1):
            moves += ["mousemove", round(x0 + (x1 - x0) * k / steps),
                      round(y0 + (y1 - y0) * k / steps), "sleep", "0.1"]
        self.move(x0, y0)
        self.xdo("sleep", "0.2", "mousedown", "1",
                 "sleep", "0.2", *moves, "sleep", "0.4", "mouseup", "1")


class X:
    """What the X server and the window manager's properties say about the
    program's windows (X window ids; geometry in device pixels)."""

    def __init__(self, session):
        self.s = session

    def xdo(self, *args, timeout=10):
        return run(["xdotool", *map(str, args)], env=self.s.env, timeout=timeout).strip()

    def active(self):
        out = run(["xdotool", "getactivewindow"], env=self.s.env, check=False).strip()
        return int(out) if out.isdigit() else None

    def visible(self, name):
        """Viewable windows of the program with exactly this title."""
        out = run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.s.app.pid),
                   "--name", f"^{name}$"], env=self.s.env, check=False)
        # xdotool can meet one window twice while a window manager reparents
        # it during the search: each window once, in xdotool's order.
        return list(dict.fromkeys(int(w) for w in out.split()))

    def geometry(self, wid):
        """Position of the client area on the screen and its size."""
        out = run(["xwininfo", "-id", str(wid)], env=self.s.env)
        vals = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            vals[key] = value.strip()
        return (int(vals["Absolute upper-left X"]), int(vals["Absolute upper-left Y"]),
                int(vals["Width"]), int(vals["Height"]))

    def stacking(self):
        """The managed windows, bottom to top (_NET_CLIENT_LIST_STACKING)."""
        out = run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=self.s.env)
        if "#" not in out:
            return []
        return [int(v.strip(), 16) for v in out.split("#", 1)[1].split(",") if v.strip()]

    def frame_extents(self, wid):
        out = self.prop(wid, "_NET_FRAME_EXTENTS")
        if "=" not in out:
            raise Failure(f"window {wid} has no frame: {out.strip()}")
        return tuple(int(v) for v in out.split("=")[1].split(","))  # left, right, top, bottom

    def prop(self, wid, *atoms):
        return run(["xprop", "-id", str(wid), *atoms], env=self.s.env)

    def wm_state(self, wid):
        return self.prop(wid, "_NET_WM_STATE")

    def allowed_actions(self, wid):
        out = self.prop(wid, "_NET_WM_ALLOWED_ACTIONS")
        if "=" not in out:
            return set()
        return {a.strip().replace("_NET_WM_ACTION_", "")
                for a in out.split("=", 1)[1].split(",")}

    def motif_hints(self, wid):
        """(flags, functions, decorations) of _MOTIF_WM_HINTS."""
        out = self.prop(wid, "_MOTIF_WM_HINTS")
        if "=" not in out:
            raise Failure(f"window {wid} has no _MOTIF_WM_HINTS: {out.strip()}")
        values = [int(v, 0) for v in out.split("=", 1)[1].split(",")]
        return values[0], values[1], values[2]

    def work_area(self):
        """The root window's work area (x, y, width, height): the screen less
        the panels' struts."""
        out = run(["xprop", "-root", "_NET_WORKAREA"], env=self.s.env)
        if "=" not in out:
            return (0, 0) + SCREEN
        return tuple(int(v) for v in out.split("=")[1].split(",")[:4])

    def request_state(self, wid, op, *props):
        """A _NET_WM_STATE request, as a pager or a launcher sends it."""
        run(["wmctrl", "-i", "-r", str(wid), "-b", f"{op},{','.join(props)}"], env=self.s.env)

    def screenshot(self, wid, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        run(["import", "-window", str(wid), path], env=self.s.env, timeout=20)
        log(f"screenshot {path}")


class X11Driver(Controls):
    """The program as an X11 client under a window manager (desktops.Openbox
    or desktops.WindowManager): windows by X id, clicks at X screen pixels.
    Implements the scenarios' driver interface (see tests/e2e/README.md)."""

    platform = "x11"

    def __init__(self, session, wm, exe_name=None, env=None):
        super().__init__(session)
        self.program_env = env
        self.wm = wm
        self.x = X(session)
        self.input = Input(session)
        self.exe_name = exe_name
        self.main_wid = None

    # -- start-up and the end

    def start(self):
        start_program(self.s, exe_name=self.exe_name, env=self.program_env)
        wids = wait_for(lambda: self.app_alive() and self.x.visible(MAIN_TITLE), 30,
                        "the main window to be mapped")
        if len(wids) != 1:
            raise Failure(f"expected one main window, found {wids}")
        self.main_wid = wids[0]
        self.find_main_window()
        self.expect_main_active("after start-up")
        self.check_centred(self.main_wid, "the main window")

    def keys_to_main(self):
        """Keys go to the main window whatever the pointer does."""
        self.x.xdo("windowfocus", "--sync", self.main_wid)

    def close_main(self, how="alt+F4"):
        if how == "alt+F4":
            self.key("alt+F4")
        elif how == "window manager":
            # As the window manager's close button does (_NET_CLOSE_WINDOW).
            run(["wmctrl", "-i", "-c", str(self.main_wid)], env=self.s.env)
        else:
            self.click_at(*self.wm.close_button(self.x, self.main_wid))
        self.s.expect_exit(how)

    # -- input

    def key(self, *keys):
        self.input.key(*keys)

    def type(self, text):
        self.input.type(text)

    def click_at(self, x, y):
        self.input.click_at(x, y)

    def point(self, acc, title=MAIN_TITLE, window=None):
        """Centre of a control in X screen pixels. AT-SPI and X may count in
        different units on a scaled screen, so the control's place is taken
        relative to its window and scaled to the X window's size."""
        wx, wy, ww, wh = self.x.geometry(self.wid(title))
        fx, fy, fw, fh = self.a.extents(window or self.main)
        x, y, w, h = self.a.extents(acc)
        sx, sy = ww / fw, wh / fh
        return round(wx + (x - fx + w / 2) * sx), round(wy + (y - fy + h / 2) * sy)

    def click(self, acc, title=MAIN_TITLE, window=None):
        self.click_at(*self.point(acc, title, window))

    def select_all_and_type(self, key, text):
        self.key("ctrl+a")
        if text:
            self.type(text)
        else:
            self.key("BackSpace")
        self.expect_box(key, text)

    # -- windows

    def wid(self, title):
        if title == MAIN_TITLE:
            return self.main_wid
        wids = [w for w in self.x.visible(title) if w != self.main_wid]
        if len(wids) != 1:
            raise Failure(f"expected one {title!r} window, found {wids}")
        return wids[0]

    def window(self, title, timeout=10):
        """Waits for the one shown window of that title; returns its id."""
        wids = wait_for(lambda: self.x.visible(title), timeout, f"the {title} window")
        if len(wids) != 1:
            raise Failure(f"expected one {title} window, found {wids}")
        return wids[0]

    def shown(self, title):
        return bool(self.x.visible(title))

    def topmost(self):
        """The managed window at the top of the stacking order; the active
        one where the window manager keeps no stacking list."""
        ids = self.x.stacking()
        top = ids[-1] if ids else None
        if top is None and not self.wm.stacking_list:
            return self.x.active()
        return top

    def expect_front(self, title, when):
        """The window is the active X window and at the top of the stack."""
        wid = self.wid(title)
        try:
            wait_for(lambda: self.x.active() == wid, 10, f"the {title} window to be active")
        except Failure:
            raise Failure(f"{title} ({wid}) is not the active window ({self.x.active()}) {when}")
        wait_for(lambda: self.topmost() == wid, 10, f"the {title} window to be in front")

    def expect_gone(self, title, when):
        wait_for(lambda: not self.x.visible(title), 10, f"{title} to close {when}")

    def activate(self, title):
        """Gives the window the keyboard, as a click on its task-bar entry."""
        self.x.xdo("windowactivate", "--sync", self.wid(title))

    def expect_main_active(self, when):
        wait_for(lambda: self.x.active() == self.main_wid, 10,
                 f"the main window to be the active X window {when}")
        wait_for(lambda: self.a.has(self.main, "ACTIVE"), 10,
                 f"the main window to be active over AT-SPI {when}")
        wait_for(lambda: self.topmost() == self.main_wid, 10,
                 f"the main window to be in front {when}")
        if not (self.a.has(self.main, "ENABLED") and self.a.has(self.main, "SENSITIVE")):
            raise Failure(f"the main window is not enabled {when}")
        log(f"ok: main window enabled, active and in front {when}")

    def expect_main_usable(self, when, focus):
        self.expect_main_active(when)
        self.expect_focus(focus)

    def rect(self, title):
        """The window's own area (x0, y0, x1, y1) in click coordinates."""
        x, y, w, h = self.x.geometry(self.wid(title))
        return x, y, x + w, y + h

    def frame(self, title):
        """The window with the window manager's frame (x0, y0, x1, y1)."""
        x, y, w, h = self.x.geometry(self.wid(title))
        left, right, top, bottom = self.x.frame_extents(self.wid(title))
        return x - left, y - top, x + w + right, y + h + bottom

    def screenshot(self, title, name):
        self.x.screenshot(self.wid(title), os.path.join(self.s.args.screenshots, name))

    def shot_name(self, what):
        """A screenshot's file name: what it shows and the run's density."""
        return f"{what}-{self.s.args.dpi}dpi.png"

    # -- message boxes

    def wait_box(self, title, message):
        """A modal box of the program: its X window is active and it carries
        the message. Returns the X window id."""
        def find():
            wids = [w for w in self.x.visible(title) if w != self.main_wid]
            return wids[0] if len(wids) == 1 else None
        wid = wait_for(find, 15, f"a message box titled {title!r}")
        wait_for(lambda: self.x.active() == wid, 10, f"the {title!r} box to be active")

        def box_acc():
            for w in self.a.windows():
                if w is None or w == self.main or not self.a.has(w, "SHOWING"):
                    continue
                if self.a.find(w, name=message) is not None:
                    return w
            return None
        acc = wait_for(box_acc, 10, f"the text {message!r} in a shown window")
        if acc.name != title:
            raise Failure(f"the box with {message!r} is titled {acc.name!r}, not {title!r}")
        log(f"ok: box {title!r} says {message!r}")
        return wid

    def dismiss_box(self, wid, title):
        self.key("Return")
        wait_for(lambda: wid not in self.x.visible(title), 10, f"the {title!r} box to close")

    # -- sizes and places

    def check_centred(self, wid, what):
        """The window (with its frame) sits in the middle of the screen. Qt
        lifts a dialog centred over its parent by about a title bar's
        height, hence the tolerance; a window placed by the window manager
        alone would land near a corner."""
        x, y, w, h = self.x.geometry(wid)
        left, right, top, bottom = self.x.frame_extents(wid)
        cx = x - left + (left + w + right) / 2
        cy = y - top + (top + h + bottom) / 2
        if abs(cx - SCREEN[0] / 2) > 48 or abs(cy - SCREEN[1] / 2) > 48:
            fail_later(self.failures, f"{what} is not centred on the screen: its centre is at "
                                      f"({cx:.0f}, {cy:.0f}), not (640, 512)")
        else:
            log(f"ok: {what} centred on the screen ({cx:.0f}, {cy:.0f})")

    def check_size(self, wid, design, what, scaled=True):
        """The main window's layout follows the screen density; the About
        window keeps its design pixels on every screen, doubled at 2x."""
        _, _, w, h = self.x.geometry(wid)
        dpi = self.s.args.dpi
        if scaled:
            want = laid_out_sizes(design, dpi)
            log(f"{what}: client area {w}x{h} device pixels at {dpi} dpi (design "
                f"{design[0]}x{design[1]} at 120 dpi; laid out for line heights near "
                f"{20 * dpi / 120:.1f}: {', '.join(f'{a}x{b}' for a, b in want)})")
            ok = (w, h) in want
        else:
            f = design_pixel_factor(dpi)
            want = (scaled_design(design[0], f), scaled_design(design[1], f))
            log(f"{what}: client area {w}x{h} device pixels at {dpi} dpi (design "
                f"{design[0]}x{design[1]}, {f} device pixel(s) per design pixel)")
            ok = (w, h) == want
        if not ok:
            fail_later(self.failures, f"{what} is {w}x{h} device pixels at {dpi} dpi, "
                                      f"not {want}")
        return w, h

    def check_about_size(self):
        wid = self.wid("About")
        self.check_size(wid, ABOUT_SIZE, "About window", scaled=False)
        self.check_centred(wid, "the About window")

    def relative_places(self):
        """Every control of the main window relative to the window, in the
        window's own AT-SPI units."""
        fx, fy, _, _ = self.a.extents(self.main)
        places = {}
        for acc in self.a.walk(self.main):
            if acc == self.main:
                continue
            x, y, w, h = self.a.extents(acc)
            places[(acc.getRoleName(), acc.name)] = (x - fx, y - fy, w, h)
        return places

    def steady_capture(self, wid, what):
        """The window's pixels once they have stopped changing (a hover
        highlight fading, a window painting itself for the first time)."""
        from .images import window_pnm
        return settle(lambda: window_pnm(self.s, wid, "ppm"), f"the pixels of {what}",
                      quiet=0.3)
