#!/usr/bin/python3
"""End-to-end tests of Vantorel's windows under several window managers and
compositors, and under a dark theme.

Scenarios:
  x11 --wm NAME        the main window's maximise (a request as wmctrl or a
                       launcher sends it), restore and a border drag; About's
                       border as the window manager has it (_NET_WM_ALLOWED_ACTIONS,
                       _MOTIF_WM_HINTS, the window type); a minimise of About
                       from the window manager; a maximise and full-screen
                       request to About. NAME is one of WINDOW_MANAGERS.
  wayland-about        on weston (scale 1 or 2): About's own title bar (one
                       close button named Close, the client area right below
                       it); clicks where Qt's decoration had its maximise
                       button, then a key; a drag on the bar, which moves
                       About; its close button. The program survives and
                       About keeps its size.
  kwin-wayland         kwin_wayland in a window of the test's Xvfb, KWin's own
                       title bars: the main window's maximise, restore and a
                       resize; About's answers to maximise and full-screen
                       requests; KWin's minimise of About and of the "Error"
                       box, which the program sees only as the window's
                       suspension (Qt 6.5 and later) or not at all (Qt 6.4)
                       (requests sent by KWin scripts).
  mutter-wayland       mutter as a nested Wayland compositor, Qt's own title
                       bars: the main window's maximise and restore (mutter's
                       Alt+F10), the same request to About.
  sway-wayland         sway (wlroots, x11 backend) in a window of the
                       test's Xvfb, in a user namespace, requests sent with
                       swaymsg: the main window tiled at its laid-out size,
                       full screen and back, floated; About floating, its
                       size kept through full-screen and resize requests;
                       OK and sway's kill on About leave the main window
                       usable.
  dark                 under a dark palette (--theme), every label, edit box
                       and button of both windows reads at a contrast of at
                       least 4.5:1 against its background, measured on
                       screenshots cropped to each control's AT-SPI extents.

Usage:
    desktops_e2e.py --app PATH
                    --scenario x11|wayland-about|kwin-wayland|mutter-wayland|sway-wayland|dark
                    [--wm NAME] [--scale 1|2] [--theme adwaita-dark|gtk3-dark]
                    [--screenshots DIR] [--timeout SECONDS]

The X server, accessibility bus, AT-SPI reader, drivers and waits come from
vantorel_e2e.py and vantorel_wayland_e2e.py.
"""

import glob
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantorel_e2e as base  # noqa: E402
import vantorel_wayland_e2e as wl  # noqa: E402
from vantorel_e2e import Failure, log, run, wait_for  # noqa: E402

HERE = os.path.abspath(__file__)
MAIN_TITLE = base.MAIN_TITLE

# How each window manager runs on the test's own Xvfb, and what it is
# waited for by: the _NET_SUPPORTING_WM_CHECK window on the root.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "xfwm4": ["xfwm4", "--compositor=off"],
    "fluxbox": ["fluxbox"],
    "kwin_x11": ["kwin_x11", "--replace"],
    "icewm": ["icewm"],
    "jwm": ["jwm"],
    "metacity": ["metacity"],
    "marco": ["marco", "--replace"],
    "mutter": ["mutter", "--x11", "--replace"],
}


# ------------------------------------------------------------------- X11

class WmSession(base.Session):
    """The base session with another window manager in openbox's place."""

    def __init__(self, args):
        super().__init__(args)
        self.wm = args.wm

    def start_wm(self):
        if shutil.which(WINDOW_MANAGERS[self.wm][0]) is None:
            raise Failure(f"{self.wm} is not installed (scripts/install-deps.sh test)")
        env = dict(self.env)
        env["KWIN_COMPOSE"] = "N"  # no OpenGL on Xvfb
        # The GTK window managers would otherwise start an accessibility bus
        # of their own through D-Bus, without the X display.
        env["NO_AT_BRIDGE"] = "1"
        self.spawn(WINDOW_MANAGERS[self.wm], f"{self.wm}.log", env=env)
        wait_for(lambda: "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                            env=self.env, check=False),
                 20, f"{self.wm} to manage the screen")
        # A window manager sets its check window before it has finished
        # starting (under load, xfwm4 took a window mapped then as one that
        # was there before it and gave it no focus). It is ready once a new
        # window that asks for the focus (_NET_ACTIVE_WINDOW, as Qt asks for
        # it) gets it: a probe window is mapped, asks until it is the active
        # window, and is closed again.
        probe = subprocess.Popen(["xmessage", "-name", "vantorel-wm-probe", "probe"],
                                 env=self.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            def probe_active():
                out = run(["xdotool", "search", "--onlyvisible", "--classname",
                           "^vantorel-wm-probe$"], env=self.env, check=False).split()
                active = run(["xdotool", "getactivewindow"], env=self.env, check=False).strip()
                if out and active not in out:
                    run(["xdotool", "windowactivate", out[-1]], env=self.env, check=False)
                return bool(out) and active in out
            wait_for(probe_active, 30, f"{self.wm} to give a new window the focus")
        finally:
            probe.kill()
            probe.wait()
        wait_for(lambda: not run(["xdotool", "search", "--classname", "^vantorel-wm-probe$"],
                                 env=self.env, check=False).split(), 10,
                 f"{self.wm} to let the probe window go")
        log(f"{self.wm} manages the screen")


class WmDriver(base.Driver):
    """The X11 driver, for window managers that keep no stacking list
    (xfwm4 without a desktop) or bind no Alt+F4 (KWin without its global
    shortcuts service)."""

    def __init__(self, session):
        super().__init__(session)
        stacked = self.x.topmost
        self.x.topmost = lambda: stacked() or self.x.active()

    def close_main_by_wm(self):
        """Closes the main window as the window manager's close button does
        (_NET_CLOSE_WINDOW); the program ends with status 0."""
        run(["wmctrl", "-i", "-c", str(self.main_wid)], env=self.s.env)
        try:
            code = self.s.app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after its main window was closed")
        if code != 0:
            raise Failure(f"the program exited with code {code}:\n" + self.s.read_log("app.log"))
        log("ok: closing the main window ended the program with code 0")


def xprop(d, wid, *atoms):
    return run(["xprop", "-id", str(wid), *atoms], env=d.s.env)


def allowed_actions(d, wid):
    out = xprop(d, wid, "_NET_WM_ALLOWED_ACTIONS")
    if "=" not in out:
        return set()
    return {a.strip().replace("_NET_WM_ACTION_", "") for a in out.split("=", 1)[1].split(",")}


def motif_hints(d, wid):
    """(flags, functions, decorations) of _MOTIF_WM_HINTS."""
    out = xprop(d, wid, "_MOTIF_WM_HINTS")
    if "=" not in out:
        raise Failure(f"window {wid} has no _MOTIF_WM_HINTS: {out.strip()}")
    values = [int(v, 0) for v in out.split("=", 1)[1].split(",")]
    return values[0], values[1], values[2]


MWM_FUNC = {"resize": 0x2, "minimize": 0x8, "maximize": 0x10}
MWM_DECOR = {"resizeh": 0x4, "minimize": 0x20, "maximize": 0x40}


def fills(d, wid, area):
    """Whether the window with its frame fills the work area. Some window
    managers (icewm) keep a maximised window's side borders, which then lie
    outside the work area: each edge may be off by up to that border."""
    x, y, w, h = d.x.geometry(wid)
    left, right, top, bottom = d.x.frame_extents(wid)
    ax, ay, aw, ah = area
    edges = ((x - left, ax, left), (y - top, ay, max(left, 1)),
             (x + w + right, ax + aw, right), (y + h + bottom, ay + ah, bottom))
    return all(abs(got - want) <= slack for got, want, slack in edges)


def expect_usable(d, when):
    """The main window is enabled and on screen, and a click into it (on a
    label, which takes no focus of its own) makes it the active window."""
    wait_for(lambda: d.a.has(d.main, "ENABLED") and d.x.visible(MAIN_TITLE), 10,
             f"the main window to be enabled and shown {when}")
    d.click(d.a.must_find(d.main, "LABEL", "will cost you"))
    wait_for(lambda: d.x.active() == d.main_wid, 10, f"the main window to be active {when}")
    log(f"ok: main window enabled, shown and active {when}")


def wmctrl_state(d, wid, op, *props):
    run(["wmctrl", "-i", "-r", str(wid), "-b", f"{op},{','.join(props)}"], env=d.s.env)


def scenario_x11(d, shots):
    wm = d.s.wm
    d.start()
    wid = d.main_wid
    laid_out = d.x.geometry(wid)
    log(f"{wm}: main window {laid_out}, frame {d.x.frame_extents(wid)}")

    # 1. Maximise as a request (wmctrl, a launcher, a pager): the frame fills
    # the work area; restore brings back the laid-out size and place.
    wmctrl_state(d, wid, "add", "maximized_vert", "maximized_horz")
    area = d.work_area()
    try:
        wait_for(lambda: fills(d, wid, area), 10, "the main window to fill the work area")
    except Failure:
        raise Failure(f"{wm}: maximised, the main window is {d.x.geometry(wid)} with frame "
                      f"{d.x.frame_extents(wid)}, not filling the work area {area}; "
                      f"{d.wm_state(wid).strip()}")
    log(f"ok: {wm}: maximised, the main window fills the work area {area}")
    d.x.screenshot(wid, os.path.join(shots, f"desktop-{wm}-maximised.png"))
    wmctrl_state(d, wid, "remove", "maximized_vert", "maximized_horz")
    wait_for(lambda: d.x.geometry(wid) == laid_out, 10,
             f"the main window back at {laid_out} after the restore")
    log(f"ok: {wm}: restored to {laid_out}")

    # 2. A drag on the bottom-right corner of the frame, held still before
    # the button is let go: the window ends at its laid-out size.
    x, y, w, h = d.x.geometry(wid)
    left, right, top, bottom = d.x.frame_extents(wid)
    cx = x + w + right // 2 if right else x + w - 2
    cy = y + h + (bottom + 1) // 2 if bottom else y + h - 2
    d.xdo("mousemove", cx, cy, "sleep", "0.2", "mousedown", "1", "sleep", "0.2",
          "mousemove", cx + 60, cy + 50, "sleep", "0.1", "mousemove", cx + 150, cy + 120,
          "sleep", "0.5", "mouseup", "1")
    time.sleep(0.2)
    during = d.x.geometry(wid)
    try:
        wait_for(lambda: d.x.geometry(wid) == laid_out, 5,
                 "the main window back at its laid-out size after a border drag")
    except Failure:
        raise Failure(f"{wm}: a border drag left the main window at {d.x.geometry(wid)}, "
                      f"not {laid_out}")
    log(f"ok: {wm}: a border drag ({during[2]}x{during[3]} while dragged) ends at "
        f"{laid_out[2]}x{laid_out[3]}")
    expect_usable(d, f"under {wm} after the drag")

    # 3. About's border as the window manager has it.
    d.x.xdo("windowfocus", "--sync", wid)
    d.click(d.about)
    about = wait_for(lambda: d.x.visible("About"), 10, "the About window")[0]
    wait_for(lambda: not d.a.has(d.main, "ENABLED"), 10, "the main window to be disabled")
    wtype = xprop(d, about, "_NET_WM_WINDOW_TYPE")
    if "_NET_WM_WINDOW_TYPE_UTILITY" not in wtype:
        raise Failure(f"About is not a utility (tool) window: {wtype.strip()}")
    flags, functions, decorations = motif_hints(d, about)
    # A wrong hint fails the test at the end; the behaviour checks go on.
    for name in ("resize", "minimize", "maximize"):
        if flags & 1 and functions & MWM_FUNC[name]:
            d.failures.append(f"About's _MOTIF_WM_HINTS offer {name} (functions {functions:#x})")
            log("FAIL (continuing): " + d.failures[-1])
    for name in ("resizeh", "minimize", "maximize"):
        if flags & 2 and decorations & MWM_DECOR[name]:
            d.failures.append(f"About's _MOTIF_WM_HINTS ask for a {name} decoration "
                              f"(decorations {decorations:#x})")
            log("FAIL (continuing): " + d.failures[-1])
    actions = allowed_actions(d, about)
    offered = actions & {"MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE", "FULLSCREEN", "MINIMIZE"}
    log(f"{wm}: About: {wtype.strip()}; motif {flags:#x} {functions:#x} {decorations:#x}; "
        f"allowed actions {sorted(actions)}")
    # What the window manager makes of the hints is its own affair: openbox
    # keeps minimise for every window but menus and toolbars (it lets no
    # _MOTIF_WM_HINTS remove a button), xfwm4 and icewm offer full screen.
    # Maximise and resize are offered by none.
    if offered & {"MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE"}:
        raise Failure(f"{wm} offers {sorted(offered)} for About")
    d.x.screenshot(about, os.path.join(shots, f"desktop-{wm}-about.png"))
    about_size = d.x.geometry(about)[2:]

    # 4. Maximise and full-screen requests to About leave it as it is.
    for props in (("maximized_vert", "maximized_horz"), ("fullscreen",)):
        wmctrl_state(d, about, "add", *props)
        time.sleep(0.6)
        state = d.wm_state(about)
        size = d.x.geometry(about)[2:]
        if "MAXIMIZED" in state or "FULLSCREEN" in state or size != about_size:
            raise Failure(f"{wm}: after a {'+'.join(props)} request About is {size} with "
                          f"{state.strip()}")
        d.app_alive()
        log(f"ok: {wm}: a {'+'.join(props)} request left About at {size[0]}x{size[1]}, normal")

    # 5. The window manager is asked to minimise About on its own. It may
    # refuse (About offers no minimise), take the main window along
    # (openbox: restoring the main window brings About back, in charge) or
    # minimise About alone, which dismisses it. Whichever: no frame is left
    # behind, and the user ends with a usable main window.
    d.xdo("windowminimize", about)
    time.sleep(1)

    # The window manager and the program answer in their own time: take the
    # outcome once it holds together (About on screen with the main window
    # waiting on it, or About gone), not while About is still being unmapped
    # after it has handed the main window back.
    def settled():
        about_on = bool(d.x.visible("About"))
        main_on = bool(d.x.visible(MAIN_TITLE))
        if about_on and d.a.has(d.main, "ENABLED"):
            return None
        return about_on, main_on

    try:
        about_shown, main_shown = wait_for(settled, 5, "About's minimise to settle")
    except Failure:
        about_shown, main_shown = bool(d.x.visible("About")), bool(d.x.visible(MAIN_TITLE))
    if not about_shown and not main_shown:
        outcome = "minimised with the main window"
        d.x.xdo("windowactivate", wid)
        wait_for(lambda: d.x.visible("About"), 10, "About back with the main window")
        about_shown = True
    elif about_shown:
        outcome = "refused"
    else:
        outcome = "dismissed"
    if about_shown:
        if d.a.has(d.main, "ENABLED"):
            raise Failure(f"{wm}: About is shown ({outcome}) but the main window is enabled")
        if "HIDDEN" in d.wm_state(about):
            raise Failure(f"{wm}: About is mapped but minimised ({outcome})")
        d.x.xdo("windowactivate", about)
        wait_for(lambda: d.x.active() == about, 10, f"About to be active ({outcome})")
        d.x.key("Return")
        wait_for(lambda: not d.x.visible("About"), 10, "About to close by Enter")
    time.sleep(0.8)
    if d.x.visible("About"):
        raise Failure(f"{wm}: a frame of About is on screen after its minimise ({outcome}): "
                      f"{d.x.visible('About')}")
    expect_usable(d, f"under {wm} after About's minimise ({outcome})")
    log(f"ok: {wm}: About's minimise: {outcome}; no frame left, main window usable")

    # About opens again as a normal window.
    d.click(d.about)
    about = wait_for(lambda: d.x.visible("About"), 10, "the About window again")[0]
    wait_for(lambda: d.x.active() == about, 10, "About to be active again")
    if "HIDDEN" in d.wm_state(about):
        raise Failure(f"{wm}: About opened again minimised")
    d.x.key("Return")
    wait_for(lambda: not d.x.visible("About"), 10, "About to close by Enter")
    expect_usable(d, f"under {wm} at the end")
    d.close_main_by_wm()


# --------------------------------------------------------------- Wayland

def scenario_wayland_about(d, tag):
    d.start()
    d.click(d.about)
    d.view("About")
    about = wait_for(lambda: d.a.window("About"), 10, "About on the accessibility bus")
    ok = d.a.must_find(about, "PUSH_BUTTON", "OK")
    wait_for(lambda: d.a.has(ok, "FOCUSED"), 10, "the focus on About's OK button")
    # About's own title bar: one close button, the client area below it.
    close, bar = d.about_bar(about)
    before = d.view("About")
    size = (before.x1 - before.x0, before.y1 - before.y0)
    d.screenshot("About", f"desktop-wayland-about-{tag}.png")

    def expect_size(when):
        v = d.view("About")
        got = (v.x1 - v.x0, v.y1 - v.y0)
        if got != size:
            raise Failure(f"{when} About is {got}, not {size}")
        return v

    # Where Qt's decoration put its maximise button, twice, each time
    # followed by a key press, which draws a frame: the compositor ends a
    # client that draws its fixed size while maximised.
    for attempt in range(2):
        d.click_decoration("About", "maximize")
        time.sleep(0.5)
        d.key("shift")
        time.sleep(0.5)
        d.app_alive()
        v = expect_size("after a click where Qt's maximise button was")
        if (v.x0, v.y0) != (before.x0, before.y0):
            raise Failure(f"a click on About's title bar moved it: {before} -> {v}")
        if not d.views(MAIN_TITLE):
            raise Failure("the main window is gone")
        log(f"ok: a click where Qt's maximise button was ({attempt + 1}) left About at "
            f"{v.x1 - v.x0}x{v.y1 - v.y0}, in its place; the program runs")

    # A drag on the title bar moves About by as much as the pointer went.
    start = d.about_title_point(bar)
    shift = (60, 40)
    d.drag_global(start, (start[0] + shift[0], start[1] + shift[1]))
    moved = (before.x0 + shift[0], before.y0 + shift[1])

    def at_new_place():
        v = d.view("About")
        return v if (v.x0, v.y0) == moved else None
    try:
        wait_for(at_new_place, 10, f"About at {moved} after the drag")
    except Failure:
        raise Failure(f"a drag by {shift} on About's title bar left it at {d.view('About')}, "
                      f"not at {moved}")
    expect_size("after a drag on its title bar")
    d.app_alive()
    log(f"ok: a drag by {shift} on About's title bar moved it to {moved}, same size")

    # About still works: Enter on OK dismisses it.
    wait_for(lambda: d.a.has(ok, "FOCUSED"), 10, "the focus on About's OK button")
    d.key("Return")
    d.expect_gone("About", "after Enter on OK")
    # A click into the main window first: weston gives the pointer's first
    # click after a window closes to the window that gets the focus.
    d.expect_main_usable("after About", "About", click=True)

    # Again, and the bar's close button dismisses it as a close from the
    # window manager would: the main window is enabled, with the focus.
    d.click(d.about)
    about = wait_for(lambda: d.a.window("About"), 10, "About on the accessibility bus again")
    ok = d.a.must_find(about, "PUSH_BUTTON", "OK")
    wait_for(lambda: d.a.has(ok, "FOCUSED"), 10, "the focus on About's OK button again")
    close, _ = d.about_bar(about)
    d.expect_main_disabled("while About is shown again")
    d.click(close, "About", about)
    d.expect_gone("About", "after its close button")
    d.expect_main_usable("after About's close button", "About")
    d.close_main()


# ------------------------------------------------------ KWin on Wayland

KWIN_SOCKET = "vantorel-kwin"
KWIN_OUTPUT = (1024, 768)


class KWinSession(base.Session):
    """Xvfb, kwin_wayland in a window of it (a copy of the binary: the
    installed one carries a file capability, which a container refuses),
    the accessibility bus and the program as a native Wayland client. KWin
    draws the title bars itself. Requests go to KWin through its scripting
    interface on the session bus, as its own title bar, menu and shortcuts
    would send them."""

    def start_kwin(self):
        installed = shutil.which("kwin_wayland")
        if installed is None:
            raise Failure("kwin_wayland is not installed (scripts/install-deps.sh test)")
        copy = os.path.join(self.tmp, "kwin_wayland")
        shutil.copy(installed, copy)
        self.spawn([copy, "--x11-display", self.env["DISPLAY"], "--socket", KWIN_SOCKET,
                    "--width", str(KWIN_OUTPUT[0]), "--height", str(KWIN_OUTPUT[1]),
                    "--no-lockscreen"], "kwin.log")
        wait_for(lambda: os.path.exists(os.path.join(self.tmp, KWIN_SOCKET)), 20,
                 "kwin_wayland's socket")
        wait_for(lambda: "org.kde.KWin" in run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"], env=self.env),
            20, "KWin on the session bus")
        # KWin takes its bus name before it has registered its scripting
        # object: wait for the object, which every request goes through.
        wait_for(lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
             "org.freedesktop.DBus.Introspectable.Introspect"], env=self.env,
            capture_output=True, text=True).returncode == 0, 20, "KWin's scripting object")
        self.scripts = 0
        log(f"kwin_wayland on socket {KWIN_SOCKET}")

    def start_app(self):
        self.start_wayland_app(KWIN_SOCKET, "KWin")
        self.title = base.application_title(self.args.app)

    def start_wayland_app(self, socket, compositor):
        """The program on the compositor's Wayland socket, with no X display
        to fall back to."""
        env = dict(self.env)
        env.pop("DISPLAY", None)
        env.update({"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": socket,
                    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                    "LSAN_OPTIONS": wl.wayland_lsan_options(self.tmp)})
        self.app = self.spawn([self.args.app], "app.log", env=env)
        log(f"started {self.args.app} (pid {self.app.pid}) on {compositor}'s Wayland")

    def kwin(self, body):
        """Runs a KWin script with `c(caption)` (the program's window of that
        caption), `activate(window)` and `out(text)` at hand; returns what it
        printed."""
        self.scripts += 1
        tag = f"VT{self.scripts}:"
        path = os.path.join(self.tmp, f"script{self.scripts}.js")
        with open(path, "w") as f:
            # KWin 6 lists windows with windowList() and has activeWindow;
            # KWin 5.27 has clientList() and activeClient.
            f.write("var kwin6 = typeof workspace.windowList == 'function';\n"
                    "function c(caption) {"
                    " var cs = kwin6 ? workspace.windowList() : workspace.clientList();"
                    " for (var i = 0; i < cs.length; i++)"
                    f" if (cs[i].caption == caption && cs[i].pid == {self.app.pid}) return cs[i];"
                    " return null; }\n"
                    "function activate(w) {"
                    " if (kwin6) workspace.activeWindow = w; else workspace.activeClient = w; }\n"
                    f"function out(text) {{ print('{tag}' + text); }}\n" + body + "\n")
        reply = run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                     "/Scripting", "org.kde.kwin.Scripting.loadScript", f"string:{path}",
                     f"string:vantorel{self.scripts}"], env=self.env)
        number = reply.split("int32")[-1].strip()
        # KWin 5.27 puts a loaded script at /NUMBER (later ones at
        # /Scripting/ScriptNUMBER).
        for path in (f"/{number}", f"/Scripting/Script{number}"):
            r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                                path, "org.kde.kwin.Script.run"], env=self.env,
                               capture_output=True, text=True, timeout=10)
            if r.returncode == 0:
                break
        else:
            raise Failure(f"KWin did not run script {number}: {r.stderr.strip()}")
        time.sleep(0.3)
        return [line.split(tag, 1)[1] for line in self.read_log("kwin.log").splitlines()
                if tag in line]


def kwin_window(s, caption):
    """(x, y, width, height, maximizable, resizeable, minimizable, minimized)
    of the program's window, or None."""
    got = s.kwin(f"var w = c('{caption}'); if (w) out([w.frameGeometry.x, w.frameGeometry.y,"
                 " w.frameGeometry.width, w.frameGeometry.height, w.maximizable, w.resizeable,"
                 " w.minimizable, w.minimized].join(' '));")
    if not got:
        return None
    v = got[-1].split()
    # KWin 6 gives the frame in fractional logical pixels (402.5).
    return tuple(round(float(x)) for x in v[:4]) + tuple(x == "true" for x in v[4:])


def kwin_minimise(s, title):
    """KWin minimises the window `title` (and may take the main window
    along), and then the main window, which waits on it, is activated as
    its task-bar entry or Alt+Tab would.
    Returns "dismissed" if the program answered the window as by OK (it is
    gone) or "brought back" if it is shown again, not minimised; fails if it
    is still minimised, the main window waiting on nothing to be seen."""
    s.kwin(f"c('{title}').minimized = true;")

    def minimised_or_gone():
        w = kwin_window(s, title)
        return w is None or w[7]
    wait_for(minimised_or_gone, 10, f"{title} to be minimised by KWin")
    s.kwin(f"activate(c('{MAIN_TITLE}'));")

    def settled():
        w = kwin_window(s, title)
        if w is None:
            return "dismissed"
        return None if w[7] else "brought back"
    try:
        return wait_for(settled, 10, f"{title} to be answered or back after the main window "
                        "was activated")
    except Failure:
        raise Failure(f"KWin minimised {title}; activating the main window left it minimised, "
                      "the main window waiting on nothing to be seen")


def scenario_kwin_wayland(s, shots):
    a = base.A11y(s)
    wait_for(lambda: s.app.poll() is None and kwin_window(s, MAIN_TITLE), 30,
             "the main window on KWin")
    wait_for(a.find_app, 20, "the program on the accessibility bus")
    main = wait_for(lambda: a.window(MAIN_TITLE), 20, "the main window on the accessibility bus")
    first = kwin_window(s, MAIN_TITLE)
    laid_out = first[2:4]
    log(f"main window on KWin: {first}")

    def alive():
        if s.app.poll() is not None:
            raise Failure(f"the program exited with code {s.app.returncode}:\n"
                          + s.read_log("app.log"))

    # 1. Maximise and restore, as KWin's title bar or its shortcut does.
    s.kwin(f"c('{MAIN_TITLE}').setMaximize(true, true);")
    wait_for(lambda: kwin_window(s, MAIN_TITLE)[2:4] == KWIN_OUTPUT, 10,
             "the main window to fill KWin's output")
    log(f"ok: KWin Wayland: maximised, the main window fills {KWIN_OUTPUT}")
    s.kwin(f"c('{MAIN_TITLE}').setMaximize(false, false);")
    wait_for(lambda: kwin_window(s, MAIN_TITLE)[2:4] == laid_out, 10,
             "the main window back at its laid-out size")
    log(f"ok: KWin Wayland: restored to {laid_out}")

    # 2. A resize, as a border drag ends: the window goes back.
    x, y = first[0], first[1]
    s.kwin(f"var w = c('{MAIN_TITLE}'); w.frameGeometry = {{x: {x}, y: {y}, "
           f"width: {laid_out[0] + 150}, height: {laid_out[1] + 120}}};")
    time.sleep(0.5)
    wait_for(lambda: kwin_window(s, MAIN_TITLE)[2:4] == laid_out, 10,
             "the main window back at its laid-out size after a resize")
    log("ok: KWin Wayland: a resize ends at the laid-out size")

    # 3. About, opened by its button's action.
    about_button = a.must_find(main, "PUSH_BUTTON", "About")
    about_button.queryAction().doAction(0)
    about = wait_for(lambda: kwin_window(s, "About"), 10, "About on KWin")
    wait_for(lambda: not a.has(main, "ENABLED"), 10, "the main window to be disabled")
    log(f"About on KWin: {about}")
    if about[4] or about[5]:
        raise Failure(f"KWin offers maximise or resize for About: maximizable {about[4]}, "
                      f"resizeable {about[5]}")
    log(f"ok: KWin Wayland: About is neither maximisable nor resizeable "
        f"(minimizable {about[6]})")
    # KWin draws the title bars here, About's as the main window's: About
    # has no title bar of its own (no push button besides OK), and KWin's
    # frame round it is larger than its window, by KWin's border and bar.
    about_acc = wait_for(lambda: a.window("About"), 10, "About on the accessibility bus")
    names = sorted(acc.name for acc in a.walk(about_acc)
                   if acc.getRole() == a.pyatspi.ROLE_PUSH_BUTTON)
    if names != ["OK"]:
        raise Failure(f"About's push buttons on KWin are {names}, not OK alone: it draws a "
                      "title bar of its own")
    own = tuple(a.extents(about_acc)[2:])
    if own != wl.ABOUT_SIZE or not (about[2] >= own[0] and about[3] > own[1] + 10):
        raise Failure(f"About's frame on KWin is {about[2:4]} round its window {own}: "
                      f"not KWin's title bar round its client area {wl.ABOUT_SIZE}")
    screenshot(s, os.path.join(shots, "desktop-kwin-wayland-about.png"))
    log(f"ok: KWin Wayland: KWin's frame {about[2]}x{about[3]} round About's {own[0]}x{own[1]}")

    # 4. Maximise and full-screen requests to About.
    for request in ("setMaximize(true, true)", "fullScreen = true"):
        s.kwin(f"c('About').{request};")
        time.sleep(0.8)
        alive()
        got = kwin_window(s, "About")
        if got[2:4] != about[2:4]:
            raise Failure(f"after {request} About is {got[2:4]}, not {about[2:4]}")
        log(f"ok: KWin Wayland: {request} left About at {got[2]}x{got[3]}; the program runs")

    # 5. KWin minimises About. With Qt 6.5 and later the program sees it
    # suspended while the main window is not, and dismisses it as by OK, as
    # it does every minimise of About alone; Qt 6.4 is told nothing, and
    # activating the main window (its task-bar entry, Alt+Tab), which waits
    # on About, brings About back in front. Either way the user is never
    # left with a disabled main window and nothing to be seen.
    outcome = kwin_minimise(s, "About")
    if outcome == "brought back":
        ok = a.must_find(wait_for(lambda: a.window("About"), 10, "About on the bus"),
                         "PUSH_BUTTON", "OK")
        ok.queryAction().doAction(0)
    wait_for(lambda: a.has(main, "ENABLED"), 10, f"the main window to be enabled ({outcome})")
    log(f"ok: KWin Wayland: KWin's minimise of About: {outcome}; the main window takes input")

    # 6. The "Error" box (Convert with no number), a modal box, minimised
    # by KWin. KWin 5 minimises it alone: activating the main window answers
    # it as by OK, as a minimise from Qt's decoration does. KWin 6 takes the
    # main window along and brings both back when the main window is
    # activated, the box in front, to be answered. Then the main window
    # takes input again.
    convert = a.must_find(main, "PUSH_BUTTON", "Convert")
    convert.queryAction().doAction(0)
    wait_for(lambda: kwin_window(s, "Error"), 10, "the Error box on KWin")
    outcome = kwin_minimise(s, "Error")
    if outcome == "brought back":
        box = wait_for(lambda: a.window("Error"), 10, "the Error box on the bus")
        a.must_find(box, "PUSH_BUTTON", "OK").queryAction().doAction(0)
        wait_for(lambda: kwin_window(s, "Error") is None, 10, "the Error box to close by OK")
    mpg = a.must_find(main, "TEXT", base.BOXES["MPGBox"])
    mpg.queryEditableText().setTextContents("30")
    convert.queryAction().doAction(0)
    litres = a.must_find(main, "TEXT", base.BOXES["Decibelbox"])
    wait_for(lambda: a.text(litres) == "  9.42", 10, "a conversion after the Error box")
    log(f"ok: KWin Wayland: the main window converts again after the Error box ({outcome})")
    s.kwin(f"c('{MAIN_TITLE}').closeWindow();")
    code = s.app.wait(timeout=20)
    if code != 0:
        raise Failure(f"the program exited with code {code}:\n" + s.read_log("app.log"))
    log("ok: KWin Wayland: closing the main window ended the program with code 0")


# ----------------------------------------------------- mutter on Wayland

MUTTER_SOCKET = "vantorel-mutter"


class MutterSession(KWinSession):
    """mutter as a nested Wayland compositor in a window of the test's Xvfb
    (800x600); Qt draws the title bars. Requests are mutter's own key
    bindings, typed into its window."""

    def start_mutter(self):
        if shutil.which("mutter") is None:
            raise Failure("mutter is not installed (scripts/install-deps.sh test)")
        self.spawn(["mutter", "--wayland", "--nested", f"--wayland-display={MUTTER_SOCKET}"],
                   "mutter.log")
        wait_for(lambda: os.path.exists(os.path.join(self.tmp, MUTTER_SOCKET)), 20,
                 "mutter's socket")
        # Keys reach mutter's window at the screen's top left, under the
        # pointer (Xvfb has no window manager to give the focus elsewhere).
        run(["xdotool", "mousemove", "20", "20"], env=self.env)
        log(f"mutter (nested) on socket {MUTTER_SOCKET}")

    def start_app(self):
        self.start_wayland_app(MUTTER_SOCKET, "mutter")

    def key(self, *keys):
        run(["xdotool", "key", "--clearmodifiers", *keys], env=self.env)


def scenario_mutter_wayland(s, shots):
    a = base.A11y(s)
    wait_for(a.find_app, 30, "the program on the accessibility bus")
    main = wait_for(lambda: a.window(MAIN_TITLE), 20, "the main window on the accessibility bus")
    box = a.must_find(main, "TEXT", base.BOXES["MPGBox"])
    wait_for(lambda: a.has(box, "FOCUSED"), 10, "the focus in MPGBox")

    def size(window):
        return a.extents(window)[2:]

    def alive():
        if s.app.poll() is not None:
            raise Failure(f"the program exited with code {s.app.returncode}:\n"
                          + s.read_log("app.log"))

    laid_out = size(main)
    # 1. mutter's maximise toggle (Alt+F10), twice.
    s.key("alt+F10")
    wait_for(lambda: size(main)[0] > 3 * laid_out[0], 10, "the main window to be maximised")
    log(f"ok: mutter Wayland: maximised, the main window is {size(main)}")
    s.key("alt+F10")
    wait_for(lambda: size(main) == laid_out, 10, f"the main window back at {laid_out}")
    log(f"ok: mutter Wayland: restored to {laid_out}")

    # 2. About (Tab to its button, Enter), then mutter's maximise toggle on
    # it and a key: About keeps its size and the program runs.
    s.key("Tab", "Tab", "Tab", "Tab", "Tab", "Return")
    about = wait_for(lambda: a.window("About"), 10, "About on the accessibility bus")
    ok = a.must_find(about, "PUSH_BUTTON", "OK")
    wait_for(lambda: a.has(ok, "FOCUSED"), 10, "the focus on About's OK button")
    wl.about_bar(a, about)
    about_size = size(about)
    time.sleep(1)  # mutter's fade-in of a new window
    screenshot(s, os.path.join(shots, "desktop-mutter-wayland-about.png"))
    for attempt in range(2):
        s.key("alt+F10")
        time.sleep(0.8)
        s.key("shift")
        time.sleep(0.5)
        alive()
        wait_for(lambda: size(about) == about_size, 10, f"About back at {about_size}")
        log(f"ok: mutter Wayland: a maximise request ({attempt + 1}) left About at "
            f"{about_size}; the program runs")
    wait_for(lambda: a.has(ok, "FOCUSED"), 10, "the focus on About's OK button")
    s.key("Return")
    wait_for(lambda: a.has(main, "ENABLED"), 10, "the main window to be enabled after OK")
    log("ok: mutter Wayland: OK dismissed About")

    # 3. About again, closed by its own title bar's close button (its
    # action, as a screen reader would press it).
    a.must_find(main, "PUSH_BUTTON", "About").queryAction().doAction(0)
    about = wait_for(lambda: a.window("About"), 10, "About on the accessibility bus again")
    wait_for(lambda: not a.has(main, "ENABLED"), 10, "the main window to be disabled")
    close, _ = wl.about_bar(a, about)
    close.queryAction().doAction(0)
    wait_for(lambda: a.window("About") is None, 10, "About to close by its close button")
    wait_for(lambda: a.has(main, "ENABLED"), 10,
             "the main window to be enabled after About's close button")
    log("ok: mutter Wayland: About's close button dismissed it, the main window is enabled")


# ---------------------------------------------------- sway on Wayland

SWAY_CONFIG = """\
# No bar, no wallpaper, no XWayland: the program's windows alone.
xwayland disable
focus_follows_mouse no
default_border normal 2
default_floating_border normal 2
"""


class SwaySession(KWinSession):
    """sway (wlroots) with its x11 backend in a window of the test's Xvfb,
    pixman rendering, a config of the test's own. sway will not run as
    root: it runs as the unprivileged user `nobody` (setpriv; a user
    namespace cannot be made inside a chroot, where CI runs the tests),
    with a runtime folder of its own that holds its config and both its
    sockets. The program connects to the Wayland socket by its full path.
    Requests go through sway's IPC socket with swaymsg, as
    sway's own key bindings would send them; `swaymsg -t get_tree` tells
    each window's place, size, state and focus. sway draws the title bars."""

    def start_sway(self):
        for tool in ("sway", "swaymsg", "setpriv"):
            if shutil.which(tool) is None:
                raise Failure(f"{tool} is not installed (scripts/install-deps.sh test)")
        user = pwd.getpwnam("nobody")
        # Beside the session's folder, which stays the program's own (0700).
        runtime = tempfile.mkdtemp(prefix="vantorel-sway-")
        self.sway_runtime = runtime
        os.chown(runtime, user.pw_uid, user.pw_gid)
        config = os.path.join(runtime, "sway.config")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG)
        env = dict(self.env)
        env.pop("WAYLAND_DISPLAY", None)
        env.update({"WLR_BACKENDS": "x11", "WLR_RENDERER": "pixman",
                    "WLR_LIBINPUT_NO_DEVICES": "1", "XDG_RUNTIME_DIR": runtime,
                    "HOME": runtime})
        sway = self.spawn(["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                           "--clear-groups", "sway", "--config", config], "sway.log", env=env)

        def socket():
            if sway.poll() is not None:
                raise Failure(f"sway ended with code {sway.returncode}:\n"
                              + self.read_log("sway.log")[-3000:])
            # wlroots takes the first free wayland-N in sway's
            # XDG_RUNTIME_DIR.
            return [p for p in glob.glob(os.path.join(runtime, "wayland-*"))
                    if not p.endswith(".lock")]
        found = wait_for(socket, 20, "sway's Wayland socket")
        self.socket = found[0]
        self.env["SWAYSOCK"] = wait_for(
            lambda: glob.glob(os.path.join(runtime, "sway-ipc.*.sock")), 20,
            "sway's IPC socket")[0]
        wait_for(lambda: subprocess.run(["swaymsg", "-t", "get_version"], env=self.env,
                                        capture_output=True).returncode == 0, 20,
                 "sway to answer on its IPC socket")
        # Keys reach sway's window at the screen's top left, under the
        # pointer (Xvfb has no window manager to give the focus elsewhere).
        run(["xdotool", "mousemove", "20", "20"], env=self.env)
        log(f"sway {json.loads(self.swaymsg('-t', 'get_version'))['human_readable']} "
            f"on socket {self.socket}")

    def start_app(self):
        self.start_wayland_app(self.socket, "sway")

    def close(self):
        super().close()
        if getattr(self, "sway_runtime", None):
            shutil.rmtree(self.sway_runtime, ignore_errors=True)

    def swaymsg(self, *args):
        return run(["swaymsg", "--raw", *args], env=self.env)

    def command(self, command):
        """A sway command; fails the test if sway refuses it."""
        replies = json.loads(self.swaymsg(command))
        if not all(r.get("success") for r in replies):
            raise Failure(f"sway refused {command!r}: {replies}")
        log(f"swaymsg {command!r}")

    def window(self, title):
        """The program's window of that title as sway has it: its node of
        the tree with `floating` (among the workspace's floating nodes) and
        `output` (the output's rectangle) added; None if there is none."""
        pid = self.app.pid

        def walk(node, floating, output):
            if node.get("type") == "output":
                output = node["rect"]
            if node.get("pid") == pid and node.get("name") == title:
                return dict(node, floating=floating, output=output)
            for child in node.get("nodes", []):
                found = walk(child, floating, output)
                if found:
                    return found
            for child in node.get("floating_nodes", []):
                found = walk(child, True, output)
                if found:
                    return found
            return None
        return walk(json.loads(self.swaymsg("-t", "get_tree")), False, None)

    def screenshot(self, name):
        """The whole output as sway composes it (grim, over the screencopy
        protocol); None where grim is not installed."""
        if shutil.which("grim") is None:
            return None
        path = os.path.join(self.args.screenshots, name)
        env = dict(self.env, WAYLAND_DISPLAY=self.socket)
        run(["grim", path], env=env, timeout=20)
        log(f"screenshot {path}")
        return path


def rect(r):
    return (r["x"], r["y"], r["width"], r["height"])


def pixel(path, x, y):
    """The colour of one pixel of a picture, as ImageMagick writes it."""
    out = run(["convert", path, "-crop", f"1x1+{x}+{y}", "+repage", "-depth", "8", "txt:-"])
    return out.splitlines()[-1].split()[2]


def scenario_sway_wayland(s, shots):
    d = base.BaseDriver(s)
    a = d.a
    wait_for(lambda: d.app_alive() and s.window(MAIN_TITLE), 30, "the main window on sway")
    d.find_main_window()
    main = d.main
    d.expect_focus("MPGBox")

    def size(window):
        return tuple(a.extents(window)[2:])

    def describe(title):
        n = s.window(title)
        return (f"{'floating' if n['floating'] else 'tiled'}, container {rect(n['rect'])}, "
                f"content {rect(n['window_rect'])}, asked for {rect(n['geometry'])[2:]}, "
                f"full screen {n['fullscreen_mode']}, focused {n['focused']}, "
                f"border {n['border']}")

    def expect_main_usable(when, mpg, litres):
        """The main window is enabled and focused by sway, and a number typed
        into MPGBox converts."""
        wait_for(lambda: a.has(main, "ENABLED"), 10, f"the main window to be enabled {when}")
        wait_for(lambda: s.window(MAIN_TITLE)["focused"], 10,
                 f"sway's focus on the main window {when}")
        expect_laid_out(when)
        d.expect_focus("MPGBox")
        d.key("ctrl+a")
        d.type(mpg)
        d.key("Return")
        d.expect_box("Decibelbox", litres)
        log(f"ok: sway: main window enabled, focused and converting {when}")

    def expect_laid_out(when):
        """The main window at its laid-out size, and still there a moment
        later. sway sends a tiled window the tile's size whenever its focus
        changes; the program takes it and goes back to its laid-out size
        once the size has settled (TForm::KeepLaidOutSize)."""
        seen = set()
        start = time.monotonic()

        def back():
            seen.add(size(main))
            return size(main) == laid_out
        try:
            wait_for(back, 5, f"the main window at {laid_out} {when}")
        except Failure:
            raise Failure(f"{when} the main window stays at {size(main)}, not {laid_out}; "
                          f"{describe(MAIN_TITLE)}")
        took = time.monotonic() - start
        time.sleep(1)
        if size(main) != laid_out:
            raise Failure(f"{when} the main window went on to {size(main)}")
        seen.discard(laid_out)
        log(f"ok: sway: main window at {laid_out[0]}x{laid_out[1]} {when}"
            + (f" (before, for {took:.1f} s, {sorted(seen)})" if seen else ""))

    # 1. How sway places the main window. It offers maximise (it has no
    # fixed size), so sway tiles it: the tile is the whole workspace. The
    # program keeps its laid-out size inside the tile (its controls stay
    # where they are laid out; sway centres the smaller surface), as it
    # does on every desktop where it is neither maximised nor full screen.
    # Output scale 1, 96 logical dots per inch.
    layouts = base.laid_out_sizes(base.DESIGN_SIZE, 96)
    laid_out = wait_for(lambda: size(main) in layouts and size(main), 10,
                        f"the main window at a laid-out size {layouts}")
    expect_laid_out("at start")
    node = s.window(MAIN_TITLE)
    log(f"sway: main window: {describe(MAIN_TITLE)}; its own size {size(main)}")
    if node["floating"]:
        log("sway: the main window floats")
    else:
        content = rect(node["window_rect"])
        if content[2] < laid_out[0] or content[3] < laid_out[1]:
            raise Failure(f"sway's tile {content} is smaller than the main window {laid_out}")
        log(f"ok: sway: the main window is tiled and keeps its laid-out size "
            f"{laid_out[0]}x{laid_out[1]} in a tile of {content[2]}x{content[3]}")
    s.screenshot("desktop-sway-main.png")
    d.type("30")
    d.key("Return")
    d.expect_box("Decibelbox", "  9.42")
    log("ok: sway: a conversion typed into the main window")

    # 2. Full screen by request, as sway's binding (Mod+f) sends it: the
    # window fills the output; back from it, the window is at its laid-out
    # size again and usable.
    main_id = node["id"]
    output = rect(node["output"])
    s.command(f"[con_id={main_id}] fullscreen enable")
    try:
        wait_for(lambda: size(main) == output[2:], 10, "the main window to fill the output")
    except Failure:
        raise Failure(f"full screen on sway, the main window is {size(main)}, not {output[2:]}; "
                      f"{describe(MAIN_TITLE)}")
    time.sleep(1)
    d.app_alive()
    if size(main) != output[2:] or s.window(MAIN_TITLE)["fullscreen_mode"] != 1:
        raise Failure(f"the main window left full screen by itself: {size(main)}, "
                      f"{describe(MAIN_TITLE)}")
    log(f"sway: full screen: {describe(MAIN_TITLE)}; its own size {size(main)}")
    shot = s.screenshot("desktop-sway-main-fullscreen.png")
    if shot:
        # The window's own background reaches the output's far corner.
        w, h = output[2:]
        near, far = pixel(shot, 2, 2), pixel(shot, w - 3, h - 3)
        if near != far:
            raise Failure(f"full screen, the output's corners differ ({near} at the top left, "
                          f"{far} at the bottom right): the window does not fill it")
    log(f"ok: sway: full screen, the main window fills the output {output[2]}x{output[3]}")
    s.command(f"[con_id={main_id}] fullscreen disable")
    wait_for(lambda: not s.window(MAIN_TITLE)["fullscreen_mode"], 10,
             "sway to take the main window out of full screen")
    log(f"sway: back from full screen: {describe(MAIN_TITLE)}")
    expect_main_usable("after full screen", "40", "  7.06")

    # 3. The user floats the main window (Mod+Shift+space): sway gives it
    # the size it asks for, and tiles it again at the user's request.
    s.command(f"[con_id={main_id}] floating enable")
    wait_for(lambda: s.window(MAIN_TITLE)["floating"], 10, "the main window to float")
    expect_laid_out("floating")
    content = rect(s.window(MAIN_TITLE)["window_rect"])
    log(f"sway: floating: {describe(MAIN_TITLE)}; its own size {size(main)}")
    if content[2:] != laid_out:
        raise Failure(f"floating, the main window is {size(main)} in sway's {content[2:]}, "
                      f"not {laid_out}")
    log(f"ok: sway: floating, the main window is {laid_out[0]}x{laid_out[1]}")
    s.command(f"[con_id={main_id}] floating disable")
    wait_for(lambda: not s.window(MAIN_TITLE)["floating"], 10, "the main window tiled again")
    expect_laid_out("tiled again")

    # 4. About: sway floats it (a transient window of fixed size). A full
    # screen and a resize request leave its size as it is and end nothing.
    def open_about(how):
        d.about.queryAction().doAction(0)
        about = wait_for(lambda: a.window("About"), 10, f"About on the accessibility bus ({how})")
        node = wait_for(lambda: s.window("About"), 10, f"About on sway ({how})")
        wait_for(lambda: not a.has(main, "ENABLED"), 10, "the main window to be disabled")
        wait_for(lambda: s.window("About")["focused"], 10, "sway's focus on About")
        ok = a.must_find(about, "PUSH_BUTTON", "OK")
        time.sleep(0.5)
        node = s.window("About")
        log(f"sway: About ({how}): {describe('About')}; its own size {size(about)}")
        if not node["floating"]:
            raise Failure(f"sway tiles About: {describe('About')}")
        return about, ok, node

    about, ok, node = open_about("first")
    about_size = size(about)
    s.screenshot("desktop-sway-about.png")
    about_id = node["id"]

    def expect_about_kept(request):
        # What sway and the program make of the request, watched for a
        # moment: sway's container and full-screen state, About's size.
        seen = set()
        end = time.monotonic() + 1.2
        while time.monotonic() < end:
            n = s.window("About")
            if n:
                seen.add((rect(n["rect"])[2:], n["fullscreen_mode"], size(about)))
            time.sleep(0.05)
        d.app_alive()
        got = size(about)
        log(f"sway: About after {request}: {describe('About')}; its own size {got}; seen "
            f"(container, full screen, About's size): {sorted(seen)}")
        if got != about_size:
            raise Failure(f"after {request} About is {got}, not {about_size}")
        if not s.window("About") or not s.window(MAIN_TITLE):
            raise Failure(f"a window is gone after {request}")
        log(f"ok: sway: {request} left About at {got[0]}x{got[1]}; the program runs")

    s.command(f"[con_id={about_id}] fullscreen enable")
    expect_about_kept("a full-screen request")
    # About turns full screen down, as it does on X11: sway then has it
    # floating at its own size again.
    wait_for(lambda: not s.window("About")["fullscreen_mode"], 10,
             "About to turn full screen down")
    s.screenshot("desktop-sway-about-fullscreen.png")
    s.command(f"[con_id={about_id}] fullscreen disable")
    wait_for(lambda: not s.window("About")["fullscreen_mode"], 10, "About out of full screen")
    expect_about_kept("the end of full screen")
    s.command(f"[con_id={about_id}] resize set {about_size[0] + 200} {about_size[1] + 150}")
    expect_about_kept("a resize request")
    s.screenshot("desktop-sway-about-resized.png")
    if not s.window("About")["floating"]:
        raise Failure(f"About no longer floats: {describe('About')}")

    # 5. About's OK button, then sway's kill (Mod+Shift+q) on About opened
    # again: each leaves the main window enabled and usable.
    wait_for(lambda: a.has(ok, "FOCUSED"), 10, "the focus on About's OK button")
    ok.queryAction().doAction(0)
    wait_for(lambda: s.window("About") is None, 10, "About to close by OK")
    expect_main_usable("after About's OK", "50", "  5.65")
    about, ok, node = open_about("again")
    s.command(f"[con_id={node['id']}] kill")
    wait_for(lambda: s.window("About") is None, 10, "About to close by sway's kill")
    d.app_alive()
    expect_main_usable("after sway's kill on About", "60", "  4.71")

    # 6. sway's kill on the main window closes it: the program ends with 0.
    s.command(f"[con_id={main_id}] kill")
    try:
        code = s.app.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end after sway closed its main window")
    if code != 0:
        raise Failure(f"the program exited with code {code}:\n" + s.read_log("app.log"))
    log("ok: sway: closing the main window ended the program with code 0")


# ------------------------------------------------------------- dark theme

THEMES = {
    # adwaita-qt6's dark style and palette.
    "adwaita-dark": {"QT_STYLE_OVERRIDE": "Adwaita-Dark"},
    # Qt's GTK 3 platform theme with GTK's own dark Adwaita.
    # GTK's own accessibility bridge stays out of the program: Qt's is the
    # one that describes its windows.
    "gtk3-dark": {"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark",
                  "NO_AT_BRIDGE": "1"},
}


class ThemeSession(base.Session):
    def __init__(self, args):
        super().__init__(args)
        self.theme = args.theme

    def start_app(self):
        self.env.update(THEMES[self.theme])
        if self.theme == "gtk3-dark":
            self.env["LSAN_OPTIONS"] = gtk_lsan_options(self.tmp)
        super().start_app()


# GTK 3 under Qt's platform theme, and what it loads: on Debian 13 they
# leave font and GL memory allocated at exit. The program itself uses
# neither fontconfig nor GL.
GTK_LEAKERS = ("libqgtk3.so", "libgtk-3.so", "libgdk-3.so", "libpango", "libepoxy.so",
               "libGLX_mesa.so", "libfontconfig.so")


def gtk_lsan_options(tmp):
    """LSAN_OPTIONS for a build with AddressSanitizer under the GTK 3 theme:
    only stacks through those libraries are passed over."""
    supp = os.path.join(tmp, "lsan-gtk.supp")
    with open(supp, "w") as f:
        f.write("".join(f"leak:{lib}\n" for lib in GTK_LEAKERS))
    return f"suppressions={supp}:fast_unwind_on_malloc=0:print_suppressions=0"


def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def rgb_rows(session, wid):
    """The window's client area as rows of (r, g, b)."""
    return [[tuple(row[3 * x:3 * x + 3]) for x in range(len(row) // 3)]
            for row in base.pnm_rows(base.window_pnm(session, wid, "ppm"), b"P6", 3)]


def text_contrast(rows, box):
    """Contrast between the text and the background inside box (x, y, w,
    h): the background is the commonest colour, the text the colour
    farthest from it in luminance."""
    x, y, w, h = box
    counts = {}
    for j in range(max(0, y), min(y + h, len(rows))):
        for i in range(max(0, x), min(x + w, len(rows[j]))):
            counts[rows[j][i]] = counts.get(rows[j][i], 0) + 1
    if not counts:
        raise Failure(f"nothing to measure in {box}")
    background = max(counts, key=counts.get)
    lb = luminance(background)
    ink = max(counts, key=lambda c: abs(luminance(c) - lb))
    return contrast(ink, background), background, ink


def control_box(d, acc, wid, window, inset):
    """A control's area in its window's client pixels, less `inset` pixels
    on each side (an edit box's or a button's frame)."""
    wx, wy, ww, wh = d.x.geometry(wid)
    fx, fy, fw, fh = d.a.extents(window)
    x, y, w, h = d.a.extents(acc)
    sx, sy = ww / fw, wh / fh
    return (round((x - fx) * sx) + inset, round((y - fy) * sy) + inset,
            round(w * sx) - 2 * inset, round(h * sy) - 2 * inset)


def check_window_contrast(d, wid, window, what, shots):
    rows = rgb_rows(d.s, wid)
    d.x.screenshot(wid, os.path.join(shots, f"dark-{d.s.theme}-{what}.png"))
    worst = None
    for acc in d.a.walk(window):
        role = d.a.role(acc)
        if role not in ("label", "text", "push button"):
            continue
        if role == "label" and not acc.name:
            continue
        inset = 0 if role == "label" else 3
        box = control_box(d, acc, wid, window, inset)
        ratio, background, ink = text_contrast(rows, box)
        log(f"{what}: {role} {acc.name!r}: contrast {ratio:.2f} (text {ink}, background "
            f"{background})")
        if ratio < 4.5:
            d.failures.append(f"{what}: {role} {acc.name!r} reads at {ratio:.2f}:1 "
                              f"(text {ink} on {background})")
        worst = ratio if worst is None else min(worst, ratio)
    if worst is None:
        raise Failure(f"no text found in {what}")
    log(f"{what}: lowest contrast {worst:.2f}:1")


def scenario_dark(d, shots):
    d.start()
    # Texts in every box, so that each shows some.
    d.x.xdo("windowfocus", "--sync", d.main_wid)
    d.x.type("30")
    d.x.key("Return")
    d.expect_box("Decibelbox", "  9.42")
    check_window_contrast(d, d.main_wid, d.main, "main", shots)
    d.click(d.about)
    about_wid = wait_for(lambda: d.x.visible("About"), 10, "the About window")[0]
    wait_for(lambda: d.x.active() == about_wid, 10, "About to be active")
    about = wait_for(lambda: d.a.window("About"), 10, "About on the accessibility bus")
    time.sleep(0.3)
    check_window_contrast(d, about_wid, about, "about", shots)
    d.x.key("Return")
    d.expect_main_active("after About")
    d.close_main_by_wm()


# ------------------------------------------------------------------ main

def screenshot(session, path):
    """The whole X screen, the nested compositor's window in it."""
    run(["import", "-window", "root", path], env=session.env, timeout=20)
    log(f"screenshot {path}")


def failure_screenshot(session, path):
    """The whole screen after a failure, where the X server still answers."""
    try:
        run(["import", "-window", "root", path], env=session.env, timeout=20)
    except Exception:
        pass


# The compositors with a Wayland session of their own in a window of the
# Xvfb: the session, how it starts the compositor, the scenario and the
# compositor's log.
COMPOSITORS = {
    "kwin-wayland": (KWinSession, "start_kwin", scenario_kwin_wayland, "kwin.log"),
    "mutter-wayland": (MutterSession, "start_mutter", scenario_mutter_wayland, "mutter.log"),
    "sway-wayland": (SwaySession, "start_sway", scenario_sway_wayland, "sway.log"),
}


def inner(args):
    base.arm_time_limit(args.timeout)
    driver = None
    wayland = args.scenario == "wayland-about"
    if args.scenario in COMPOSITORS:
        session_class, start, scenario, name = COMPOSITORS[args.scenario]
        session = session_class(args)
        try:
            session.start_x()
            session.start_a11y()
            getattr(session, start)()
            session.start_app()
            scenario(session, args.screenshots)
            log(f"PASS: {args.scenario}")
            return 0
        except Exception as e:
            base.report_failure(e, None)
            print(f"{name}:\n" + session.read_log(name)[-3000:], flush=True)
            failure_screenshot(session, os.path.join(
                args.screenshots, f"failure-desktop-{args.scenario}.png"))
            return 1
        finally:
            signal.alarm(0)
            base.print_program_output(session, last=4000)
            session.close()
    if wayland:
        session = wl.WaylandSession(args)
    elif args.scenario == "dark":
        session = ThemeSession(args)
    else:
        session = WmSession(args)
    try:
        session.start_x()
        if wayland:
            session.start_weston()
            session.start_a11y()
        else:
            # The accessibility bus first: it has the X display to itself.
            session.start_a11y()
            session.start_wm()
        if wayland:
            driver = wl.Driver(session)
            scenario_wayland_about(driver, f"scale{args.scale}")
        else:
            driver = WmDriver(session)
            {"x11": scenario_x11, "dark": scenario_dark}[args.scenario](driver, args.screenshots)
        if driver.failures:
            raise Failure("; ".join(driver.failures))
        log(f"PASS: {args.scenario} {args.wm or args.theme or ''}")
        return 0
    except Exception as e:
        base.report_failure(e, driver)
        tag = args.wm or args.theme or f"scale{args.scale}"
        failure_screenshot(session, os.path.join(
            args.screenshots, f"failure-desktop-{args.scenario}-{tag}.png"))
        return 1
    finally:
        signal.alarm(0)
        base.print_program_output(session, last=4000)
        if wayland and driver is not None and driver.failures:
            print("weston:\n" + session.read_log("weston.log")[-3000:], flush=True)
        session.close()


def main():
    p = base.argument_parser()
    p.add_argument("--scenario", required=True,
                   choices=("x11", "wayland-about", "kwin-wayland", "mutter-wayland",
                            "sway-wayland", "dark"))
    p.add_argument("--wm", choices=sorted(WINDOW_MANAGERS))
    p.add_argument("--scale", type=int, choices=(1, 2), default=1)
    p.add_argument("--theme", choices=sorted(THEMES))
    p.add_argument("--dpi", type=int, default=96)
    p.add_argument("--exe-name")
    args = p.parse_args()
    args.screenshots = os.path.abspath(args.screenshots)
    os.makedirs(args.screenshots, exist_ok=True)
    if args.scenario == "x11" and not args.wm:
        p.error("--wm is needed for the x11 scenario")
    if args.scenario == "dark" and not args.theme:
        p.error("--theme is needed for the dark scenario")
    if not os.access(args.app, os.X_OK):
        log(f"FAIL: {args.app} is not an executable")
        return 1
    return inner(args) if args.inner else base.outer(args, HERE)


if __name__ == "__main__":
    sys.exit(main())
