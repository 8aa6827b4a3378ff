#!/usr/bin/python3
"""End-to-end test of Vantorel as a native Wayland client.

The test starts its own Xvfb and, inside it, weston with its x11 backend (a
private XDG_RUNTIME_DIR, no panel, output scale 1 or 2). The program runs
with QT_QPA_PLATFORM=wayland: it talks to weston alone, and Qt draws its
window decorations itself. xdotool types and clicks on the outer X display,
into weston's output window, so the input reaches the program through the
compositor as a user's would. What the program shows is read back over
AT-SPI, as in vantorel_e2e.py, and where its windows are and in what order
they are stacked comes from weston's own scene graph (weston --debug,
weston-debug scene-graph).

Usage:
    vantorel_wayland_e2e.py --app PATH --scenario main|about --scale 1|2
                            [--screenshots DIR] [--timeout SECONDS]

Exit status: 0 passed, 1 failed. The shared pieces (the outer stage that
owns the process group, the X server, the accessibility bus, the AT-SPI
reader, the waits, and the driver's base with the controls and their
reading back) come from vantorel_e2e.py.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantorel_e2e as base  # noqa: E402
from vantorel_e2e import Failure, log, run, wait_for  # noqa: E402

HERE = os.path.abspath(__file__)
SOCKET = "vantorel-e2e"
MAIN_TITLE = "Vantorel"
DESIGN_SIZE = (263, 289)  # main window client area at 120 pixels per inch
ABOUT_SIZE = (225, 328)   # About's client area in design pixels
ABOUT_OK = (72, 292, 89, 25)  # its OK button in it

# Qt 6.4's default Wayland decoration ("bradient"): a 30 px title bar and a
# 3 px border, buttons 18 px wide and 5 px apart, 8 px from the right edge,
# right to left close, maximise, minimise. In surface (logical) pixels.
DECORATION = {"left": 3, "top": 30, "right": 3, "bottom": 3}
BUTTONS = {"close": 0, "maximize": 1, "minimize": 2}
# Frameless windows that draw their own title bar: Qt draws no decoration
# round them, the whole surface is theirs.
OWN_TITLE_BAR = {"About"}

# Libraries below Qt's Wayland platform that do not free everything at exit.
WAYLAND_LEAKERS = ("libQt6WaylandClient.so", "libqwayland-generic.so", "libwayland-client.so",
                   "libxkbcommon.so", "libEGL_mesa.so", "libEGL.so", "libgallium",
                   "libwayland-egl.so", "libqwayland-egl.so")


# Where a compositor offers the primary selection (sway), text selected in
# an edit box is handed to Qt's Wayland clipboard, which still holds it at
# exit; its holder is the plugin's (passed over above), the text and its
# QMimeData are allocated here.
WAYLAND_HELD_AT_EXIT = ("QClipboard::setText",)


def wayland_lsan_options(tmp):
    """LSAN_OPTIONS for a Wayland client built with AddressSanitizer: Qt 6.4's
    Wayland plugin and the libraries under it leave memory allocated at exit.
    Only their frames are passed over (full stacks, so that they can be told
    apart); a leak with none of them in its stack still fails the run."""
    supp = os.path.join(tmp, "lsan-wayland.supp")
    with open(supp, "w") as f:
        f.write("".join(f"leak:{frame}\n" for frame in WAYLAND_LEAKERS + WAYLAND_HELD_AT_EXIT))
    return f"suppressions={supp}:fast_unwind_on_malloc=0:print_suppressions=0"


class View:
    """One xdg_toplevel surface in weston's scene graph, in global logical
    coordinates (the whole surface, decoration included)."""

    def __init__(self, title, pid, x0, y0, x1, y1, opaque):
        self.title, self.pid = title, pid
        self.x0, self.y0, self.x1, self.y1 = x0, y0, x1, y1
        self.opaque = opaque

    def content(self):
        """The window's own area: the surface less Qt's decoration."""
        if self.opaque:
            return self.opaque
        if self.title in OWN_TITLE_BAR:
            return self.x0, self.y0, self.x1, self.y1
        return (self.x0 + DECORATION["left"], self.y0 + DECORATION["top"],
                self.x1 - DECORATION["right"], self.y1 - DECORATION["bottom"])

    def button(self, which):
        """Centre of a decoration button."""
        right = self.x1 - DECORATION["right"] - 8
        x = right - 18 * BUTTONS[which] - 5 * BUTTONS[which] - 9
        return x, self.y0 + DECORATION["top"] / 2

    def __repr__(self):
        return f"{self.title!r} ({self.x0},{self.y0})-({self.x1},{self.y1})"


# How far the cursor's top left corner may be from the pointer (its hot
# spot), in logical pixels.
CURSOR_SLACK = 32

VIEW_RE = re.compile(r"View \d+ \(role xdg_toplevel, PID (\d+), .*?top-level window '(.*)' of")
CURSOR_RE = re.compile(r"View \d+ \(role wl_pointer-cursor, PID (\d+),")
POS_RE = re.compile(r"position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)")
OPAQUE_RE = re.compile(r"\[opaque: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)\]")


class WaylandSession(base.Session):
    """Xvfb, weston inside it, the accessibility bus and the program."""

    def __init__(self, args):
        args.dpi = 96  # the outer X server's; Qt on Wayland does not read it
        super().__init__(args)
        self.scale = args.scale
        # weston's output, in logical pixels (its window on the X screen is
        # this times the scale): room is left around it on the 1280x1024
        # screen, for the pointer to leave it.
        self.output = (1024, 768) if self.scale == 1 else (600, 480)
        self.env.pop("QT_QPA_PLATFORM", None)

    def start_weston(self):
        ini = os.path.join(self.tmp, "weston.ini")
        with open(ini, "w") as f:
            # No panel, no lock screen, and no on-screen keyboard over the
            # windows (weston starts one as its input method otherwise).
            f.write("[core]\nidle-time=0\n\n[shell]\npanel-position=none\nlocking=false\n\n"
                    "[input-method]\npath=\n")
        self.spawn(["weston", "--backend=x11-backend.so", f"--socket={SOCKET}",
                    f"--config={ini}", f"--width={self.output[0]}", f"--height={self.output[1]}",
                    f"--scale={self.scale}", "--debug"], "weston.log")
        wait_for(lambda: os.path.exists(os.path.join(self.tmp, SOCKET)), 20,
                 "weston's socket")
        found = wait_for(lambda: re.search(r"x11 output \d+x\d+, window id (\d+)",
                                           self.read_log("weston.log")), 20,
                         "weston's output window")
        self.weston_wid = int(found.group(1))
        # Keyboard input goes to weston's window whatever the pointer does.
        run(["xdotool", "windowfocus", "--sync", str(self.weston_wid)], env=self.env)
        log(f"weston on {self.env['DISPLAY']}, socket {SOCKET}, scale {self.scale}, "
            f"output window {self.weston_wid}")

    def start_app(self):
        env = dict(self.env)
        # A native Wayland client: no X display to fall back to.
        env.pop("DISPLAY", None)
        env.update({"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": SOCKET,
                    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        env["LSAN_OPTIONS"] = wayland_lsan_options(self.tmp)
        # Run as a copy named MyConv.Exe: the uncaught-error box is captioned
        # with the title derived from it ("Myconv"), which tells it apart
        # from the main window ("Vantorel").
        exe = os.path.join(self.tmp, "bin", "MyConv.Exe")
        os.makedirs(os.path.dirname(exe), exist_ok=True)
        shutil.copy2(self.args.app, exe)
        self.title = base.application_title(exe)
        self.app = self.spawn([exe], "app.log", env=env)
        log(f"started {exe} (pid {self.app.pid}) on Wayland; its title is {self.title!r}")

    def scene_text(self):
        env = dict(self.env)
        env["WAYLAND_DISPLAY"] = SOCKET
        return run(["weston-debug", "scene-graph"], env=env, timeout=10, check=False)

    def cursor(self):
        """Where the program's cursor is drawn (its top left corner), or None
        while the pointer is over no surface of the program."""
        lines = self.scene_text().splitlines()
        for i, line in enumerate(lines):
            m = CURSOR_RE.search(line)
            if m and int(m.group(1)) == self.app.pid:
                for after in lines[i + 1:i + 4]:
                    if p := POS_RE.search(after):
                        return int(p.group(1)), int(p.group(2))
        return None

    def scene(self):
        """The program's toplevel views, front to back."""
        out = self.scene_text()
        views = []
        current = None
        for line in out.splitlines():
            m = VIEW_RE.search(line)
            if m:
                current = None
                if int(m.group(1)) == self.app.pid:
                    current = [m.group(2), int(m.group(1)), None, None]
                    views.append(current)
                continue
            if current is None:
                continue
            if current[2] is None and (m := POS_RE.search(line)):
                current[2] = tuple(int(v) for v in m.groups())
            elif m := OPAQUE_RE.search(line):
                current[3] = tuple(int(v) for v in m.groups())
            elif line.strip().startswith("View ") or line.startswith("Layer"):
                current = None
        return [View(t, p, *pos, opaque) for t, p, pos, opaque in views if pos]


class Driver(base.BaseDriver):
    """The program as a Wayland client of weston: windows from weston's
    scene graph, clicks through weston's output window."""

    def __init__(self, session):
        super().__init__(session)
        self.main_view = None

    # -- windows as the compositor has them

    def views(self, title=None):
        return [v for v in self.s.scene() if title is None or v.title == title]

    def view(self, title, timeout=10):
        def one():
            vs = self.views(title)
            return vs[0] if len(vs) == 1 else None
        return wait_for(one, timeout, f"one {title!r} window in weston's scene graph")

    def expect_front(self, title, when):
        wait_for(lambda: [v.title for v in self.views()][:1] == [title], 10,
                 f"{title!r} in front {when}")
        log(f"ok: {title!r} in front {when}")

    def expect_gone(self, title, when):
        wait_for(lambda: not self.views(title), 10, f"{title!r} to leave the screen {when}")
        wait_for(lambda: self.a.window(title) is None, 10,
                 f"{title!r} to be hidden over AT-SPI {when}")
        log(f"ok: {title!r} gone {when}")

    # -- input through the outer X server

    def click_global(self, gx, gy):
        """A click at a point in weston's global (logical) coordinates."""
        self.pointer_to(gx, gy)
        self.xdo("click", "1")

    def drag_global(self, start, end, steps=10):
        """Presses the first button at `start`, moves the pointer to `end` in
        `steps` steps and releases it there (global logical coordinates)."""
        self.pointer_to(*start)
        self.xdo("mousedown", "1")
        time.sleep(0.2)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i / steps
            y = start[1] + (end[1] - start[1]) * i / steps
            self.xdo("mousemove", round(x * self.s.scale), round(y * self.s.scale))
            time.sleep(0.05)
        time.sleep(0.2)
        self.xdo("mouseup", "1")

    def pointer_to(self, gx, gy):
        """The pointer to a point in weston's global (logical) coordinates,
        once the program has been told it is there. weston's x11 backend
        takes the pointer's absolute position only when it enters the output
        window, so the pointer leaves the window first and comes back in at
        the target."""
        ow, oh = self.s.output
        self.xdo("mousemove", ow * self.s.scale + 40, oh * self.s.scale + 40)
        time.sleep(0.1)
        self.xdo("mousemove", round(gx * self.s.scale), round(gy * self.s.scale))
        time.sleep(0.15)
        # weston sends a button to the surface that has the pointer's focus.
        # weston 14 gives that focus to the surface under the pointer some
        # time after the pointer got there (over 0.1 s here, the program
        # then told of the entry but never of the click); a button pressed
        # before goes to no one. The program sets its cursor when it is
        # told the pointer entered, so the click waits for that cursor at
        # the point.
        def near(pos):
            return pos and abs(pos[0] - gx) <= CURSOR_SLACK and abs(pos[1] - gy) <= CURSOR_SLACK
        wait_for(lambda: near(self.s.cursor()), 10, f"the program's cursor at ({gx:.0f}, {gy:.0f})")

    def point(self, acc, view, window):
        """Centre of a control in global logical coordinates. Qt reports
        AT-SPI positions relative to the window's own area on Wayland; they
        are scaled to the window's size in the scene graph."""
        cx0, cy0, cx1, cy1 = view.content()
        fx, fy, fw, fh = self.a.extents(window)
        x, y, w, h = self.a.extents(acc)
        sx, sy = (cx1 - cx0) / fw, (cy1 - cy0) / fh
        return cx0 + (x - fx + w / 2) * sx, cy0 + (y - fy + h / 2) * sy

    def click(self, acc, title=MAIN_TITLE, window=None):
        self.click_global(*self.point(acc, self.view(title), window or self.main))

    def click_decoration(self, title, which):
        self.click_global(*self.view(title).button(which))

    # -- About's own title bar (a frameless tool window draws its own)

    def about_bar(self, about):
        return about_bar(self.a, about, self.s.scale)

    def about_title_point(self, bar):
        """A point on About's title bar: left of its middle, on no button
        (where Qt's decoration had its maximise button, the bar has the
        title or nothing)."""
        v = self.view("About")
        return v.x0 + 30, v.y0 + bar / 2

    # -- reading back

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

    def expect_main_disabled(self, when):
        wait_for(lambda: not self.a.has(self.main, "ENABLED"), 10,
                 f"the main window to be disabled {when}")

    # -- start-up and the end

    def start(self):
        self.s.start_app()
        self.main_view = wait_for(lambda: self.app_alive() and self.views(MAIN_TITLE), 30,
                                  "the main window in weston's scene graph")[0]
        self.find_main_window()
        self.expect_focus("MPGBox")
        log(f"ok: main window up: {self.main_view}")

    def close_main(self):
        """Qt's own decoration: its close button sends the window a close
        event (weston closes nothing on Alt+F4)."""
        self.click_decoration(MAIN_TITLE, "close")
        try:
            code = self.s.app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            # Where it hangs, when gdb is there to say.
            if shutil.which("gdb"):
                stacks = subprocess.run(["gdb", "-p", str(self.s.app.pid), "-batch", "-ex",
                                         "thread apply all bt"], capture_output=True, text=True,
                                        timeout=60)
                print(stacks.stdout, flush=True)
            raise Failure("the program did not end after its main window was closed")
        if code != 0:
            raise Failure(f"the program exited with code {code}:\n" + self.s.read_log("app.log"))
        log("ok: the decoration's close button ended the program with code 0")

    # -- sizes and pictures

    def check_size(self, title, design, scaled):
        """Device pixels of the window's own area. The main window is laid
        out for the output's density (96 logical ppi times the scale); About
        keeps its design pixels, drawn for a ratio of 1."""
        cx0, cy0, cx1, cy1 = self.view(title).content()
        w, h = (cx1 - cx0) * self.s.scale, (cy1 - cy0) * self.s.scale
        factor = 96 * self.s.scale / 120 if scaled else about_factor(self.s.scale)
        want = (design[0] * factor, design[1] * factor)
        log(f"{title}: {w}x{h} device pixels at scale {self.s.scale} (design "
            f"{design[0]}x{design[1]}, x{factor:.2f} = {want[0]:.0f}x{want[1]:.0f})")
        if not (abs(w - want[0]) <= 0.12 * want[0] and abs(h - want[1]) <= 0.12 * want[1]):
            self.failures.append(f"{title} is {w}x{h} device pixels at scale {self.s.scale}, "
                                 f"far from {want[0]:.0f}x{want[1]:.0f}")
            log("FAIL (continuing): " + self.failures[-1])

    def screenshot(self, title, name):
        """The window as the compositor shows it, decoration included, in
        device pixels."""
        # A window may still be taking its final size (a message box sizes
        # itself as it is shown): wait until the compositor has it steady.
        last = None
        for _ in range(20):
            v = self.view(title)
            if last is not None and repr(v) == repr(last):
                break
            last = v
            time.sleep(0.2)
        s = self.s.scale
        path = os.path.join(self.s.args.screenshots, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        geometry = f"{(v.x1 - v.x0) * s}x{(v.y1 - v.y0) * s}+{v.x0 * s}+{v.y0 * s}"
        run(["import", "-window", "root", "-crop", geometry, "+repage", path],
            env=self.s.env, timeout=20)
        log(f"screenshot {path}")


def about_bar(a, about, scale=1):
    """About's own title bar, read back: its close button (the one push
    button besides OK, which must be named "Close" and take no focus) and
    the bar's height in logical pixels, the window's height less its
    client area (About's design size) and the border below it (Qt's
    decoration's, which About's bar copies). Checks that the client area
    sits right below the bar: the OK button where its design puts it, the
    border's width in from the left."""
    a.clear()
    buttons = [acc for acc in a.walk(about)
               if acc.getRole() == a.pyatspi.ROLE_PUSH_BUTTON]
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
    side, bottom = DECORATION["left"] + DECORATION["right"], DECORATION["bottom"]
    bar = fh - client[1] - bottom
    if fw != client[0] + side:
        raise Failure(f"About is {fw} wide, not its client area's {client[0]} + {side}")
    cx, cy, cw, ch = a.extents(close)
    if not (0 < bar < client[1] // 4 and cy - fy >= 0 and cy - fy + ch <= bar):
        raise Failure(f"About's title bar: {bar} px high, its close button at "
                      f"{(cx - fx, cy - fy, cw, ch)} in the window {fw}x{fh}")
    ox, oy, ow, oh = a.extents(ok)
    want = tuple(round(v * k) for v in ABOUT_OK)
    got = (ox - fx - DECORATION["left"], oy - fy - bar, ow, oh)
    if got != want:
        raise Failure(f"About's OK button is at {got} in its client area, not {want}")
    log(f"ok: About: {fw}x{fh} logical pixels, its client area {client[0]}x{client[1]} "
        f"below a {bar} px title bar with one close button, inside a "
        f"{DECORATION['left']}-px border")
    return close, bar


def about_factor(scale):
    """About's size in device pixels per design pixel: its design pixels on
    a screen of ratio 1, two device pixels for each on a screen of ratio 2
    (its picture has a version drawn at twice the size)."""
    return 2 if scale >= 2 else 1


# ------------------------------------------------------------------ scenarios

def scenario_main(d, tag):
    d.start()
    d.check_size(MAIN_TITLE, DESIGN_SIZE, scaled=True)
    d.type("30")
    d.expect_box("MPGBox", "30")
    d.key("Return")
    d.expect_box("Decibelbox", "  9.42")
    d.expect_price("£ 10.54")
    d.expect_focus("MPGBox")
    d.screenshot(MAIN_TITLE, f"main-wayland-{tag}.png")

    # A click places the caret in the mpg box; an empty source box gives the
    # "Error" box, in front, with the main window disabled behind it.
    d.click(d.boxes["MPGBox"])
    d.expect_focus("MPGBox")
    d.key("ctrl+a")
    d.key("BackSpace")
    d.expect_box("MPGBox", "")

    def error_box(how):
        d.key("Return")
        box = wait_for(lambda: d.a.window("Error"), 15, f"the Error box ({how})")
        if d.a.find(box, name="Invalid or missing number !") is None:
            raise Failure("the Error box does not say 'Invalid or missing number !':\n"
                          + d.a.dump(box))
        d.view("Error")
        d.expect_front("Error", f"while the Error box is shown ({how})")
        log(f"ok: box 'Error' says 'Invalid or missing number !' ({how})")

    error_box("first")
    d.screenshot("Error", f"error-wayland-{tag}.png")
    d.key("Return")
    d.expect_gone("Error", "after Enter")
    d.expect_main_usable("after the Error box", "MPGBox")
    d.expect_box("Decibelbox", "  9.42")
    d.expect_price("£ 10.54")

    # Minimising the box from Qt's decoration answers it: nothing is left
    # waiting on a window the user cannot see.
    error_box("to minimise")
    d.click_decoration("Error", "minimize")
    d.expect_gone("Error", "after its minimise button")
    d.expect_main_usable("after the Error box was minimised", "MPGBox", click=True)

    # The program goes on as before.
    d.type("40")
    d.key("Return")
    d.expect_box("Decibelbox", "  7.06")
    d.expect_price("£  7.90")

    # An invalid distance escapes the command and is reported in the box
    # captioned with the application title; minimised, it is answered too.
    title = d.s.title
    d.click(d.boxes["distance"])
    d.expect_focus("distance")
    d.key("ctrl+a")
    d.type("x")
    d.expect_box("distance", "x")
    d.key("Return")
    box = wait_for(lambda: d.a.window(title), 15, f"the {title!r} box")
    message = "'x' is not a valid floating point value."
    d.a.must_find(box, name=message)
    d.expect_front(title, "while the uncaught-error box is shown")
    log(f"ok: box {title!r} says {message!r}")
    d.screenshot(title, f"uncaught-wayland-{tag}.png")
    d.click_decoration(title, "minimize")
    d.expect_gone(title, "after its minimise button")
    d.expect_main_usable("after the uncaught-error box was minimised", "distance", click=True)
    d.key("ctrl+a")
    d.type("100")
    d.key("Return")
    d.expect_price("£  7.90")
    d.close_main()


def scenario_about(d, tag):
    d.start()
    d.type("30")
    d.key("Return")
    d.expect_box("Decibelbox", "  9.42")
    before = d.texts()

    def open_about(how):
        if how == "mouse":
            d.click(d.about)
        else:
            d.expect_focus("About")
            d.key("Return")
        d.view("About")
        about = wait_for(lambda: d.a.window("About"), 10, "About on the accessibility bus")
        ok = d.a.must_find(about, "PUSH_BUTTON", "OK")
        wait_for(lambda: d.a.has(ok, "FOCUSED"), 10, "the focus on About's OK button")
        d.expect_front("About", f"once opened ({how})")
        d.expect_main_disabled(f"while About is shown ({how})")
        log(f"ok: About opened ({how}), in front with the focus, main window disabled")
        return about

    def after_dismiss(how, click=False):
        d.expect_gone("About", f"after {how}")
        d.expect_main_usable(f"after About was dismissed ({how})", "About", click)
        got = d.texts()
        if got != before:
            raise Failure(f"the boxes changed across About: {before} -> {got}")

    # 1. Mouse, then Enter on OK. The disabled main window ignores a click
    # and a key meanwhile.
    about = open_about("mouse")
    d.check_size("About", ABOUT_SIZE, scaled=False)
    d.screenshot("About", f"about-wayland-{tag}.png")
    # weston places About where it likes, over part of the main window at
    # times. The click goes to the mpg box, or else to the first point of the
    # main window's own area (its corners, a few pixels in) that About does
    # not cover: a click on About, its close button say, would prove
    # nothing about the main window.
    a = d.view("About")

    def covered(x, y, margin=4):
        return a.x0 - margin <= x <= a.x1 + margin and a.y0 - margin <= y <= a.y1 + margin
    m0x, m0y, m1x, m1y = d.view(MAIN_TITLE).content()
    points = [d.point(d.boxes["MPGBox"], d.view(MAIN_TITLE), d.main),
              (m0x + 6, m0y + 6), (m1x - 6, m0y + 6), (m0x + 6, m1y - 6), (m1x - 6, m1y - 6)]
    point = next((p for p in points if not covered(*p)), None)
    if point is None:
        raise Failure(f"About ({a.x0},{a.y0})-({a.x1},{a.y1}) covers the whole main window")
    d.click_global(*point)
    d.type("5")
    time.sleep(0.5)
    if d.box("MPGBox") != "30":
        raise Failure(f"the main window took input while About was shown: {d.box('MPGBox')!r}")
    if not d.views("About"):
        raise Failure("a click on the disabled main window closed About")
    log("ok: the disabled main window ignored a click and a key")
    # The click went to the main window's surface; a click on About's
    # picture gives it the keyboard back.
    cx0, cy0, _, _ = d.view("About").content()
    d.click_global(cx0 + 40, cy0 + 40)
    ok = d.a.must_find(about, "PUSH_BUTTON", "OK")
    wait_for(lambda: d.a.has(ok, "FOCUSED"), 10, "the focus back on About's OK button")
    d.key("Escape")
    time.sleep(0.5)
    if not d.views("About") or d.a.has(d.main, "ENABLED"):
        raise Failure("Escape dismissed the About window")
    log("ok: Escape left About open")
    d.key("Return")
    after_dismiss("Enter on OK")

    # 2. Enter on the About button. About draws its own title bar: one
    # close button, nothing where Qt's decoration had its minimise button.
    about = open_about("keyboard")
    close, _ = d.about_bar(about)
    d.click_decoration("About", "minimize")
    time.sleep(0.5)
    d.app_alive()
    if not d.views("About") or d.a.has(d.main, "ENABLED"):
        raise Failure("a click where Qt's minimise button was dismissed About")
    log("ok: a click where Qt's minimise button was left About open")

    # 3. Its close button dismisses it.
    d.click(close, "About", about)
    after_dismiss("its close button")

    # 4. A click on the dedication acts as OK.
    about = open_about("mouse")
    labels = [acc for acc in d.a.walk(about) if acc.getRole() == d.a.pyatspi.ROLE_LABEL]
    if not labels:
        raise Failure("the About window has no text")
    dedication = max(labels, key=lambda acc: len(acc.name))
    d.click(dedication, "About", about)
    after_dismiss("a click on the dedication")

    d.close_main()


def inner(args):
    session = WaylandSession(args)
    base.arm_time_limit(args.timeout)
    driver = None
    tag = f"scale{args.scale}"
    failure_shot = os.path.join(args.screenshots, f"failure-wayland-{args.scenario}-{tag}.png")
    if os.path.exists(failure_shot):
        os.remove(failure_shot)
    try:
        session.start_x()
        session.start_weston()
        session.start_a11y()
        driver = Driver(session)
        {"main": scenario_main, "about": scenario_about}[args.scenario](driver, tag)
        if driver.failures:
            raise Failure("; ".join(driver.failures))
        log(f"PASS: {args.scenario} on Wayland at scale {args.scale}")
        return 0
    except Exception as e:
        base.report_failure(e, driver,
                            lambda: print(f"Scene graph: {session.scene()}", flush=True))
        try:
            run(["import", "-window", "root", failure_shot], env=session.env, timeout=20)
            log(f"screenshot {failure_shot}")
        except Exception:
            pass
        return 1
    finally:
        signal.alarm(0)
        for name, what in (("app.log", "Program output"), ("weston.log", "weston")):
            text = session.read_log(name).strip()
            if text and (name == "app.log" or driver is None or driver.failures):
                print(f"{what}:\n" + text[-4000:], flush=True)
        session.close()


def main():
    p = base.argument_parser()
    p.add_argument("--scenario", choices=("main", "about"), required=True)
    p.add_argument("--scale", type=int, choices=(1, 2), default=1)
    args = p.parse_args()
    args.screenshots = os.path.abspath(args.screenshots)
    if not os.access(args.app, os.X_OK):
        log(f"FAIL: {args.app} is not an executable")
        return 1
    for tool in ("weston", "weston-debug", "Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            log(f"FAIL: {tool} is not installed (scripts/install-deps.sh test)")
            return 1
    return inner(args) if args.inner else base.outer(args, HERE)


if __name__ == "__main__":
    sys.exit(main())
