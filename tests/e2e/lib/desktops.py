"""The window managers and compositors the tests run under: one small class
each, started on a session (which has its Xvfb already), and what each one
can be asked and told. They share helpers, not base classes."""

import glob
import json
import os
import pwd
import re
import shutil
import subprocess
import tempfile

from .base import Failure, log, run, wait_for

# ------------------------------------------------------------------ X11


def wait_for_wm_check(session, name, timeout):
    """The _NET_SUPPORTING_WM_CHECK window on the root: the window manager
    has taken the screen."""
    wait_for(lambda: "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                        env=session.env, check=False),
             timeout, f"{name} to manage the screen")


class Openbox:
    """openbox in its default set-up, the window manager of the main suite.
    Its title bar is known to the pixel (for clicks on its buttons); it
    closes the active window on Alt+F4 and minimises a transient window
    together with its parent."""

    name = "openbox"
    stacking_list = True
    closes_on_alt_f4 = True
    minimises_transients_with_parent = True
    about_has_own_title_bar = False  # openbox insists on its own buttons

    def __init__(self, session):
        self.s = session

    def start(self):
        self.s.spawn(["openbox", "--sm-disable"], "openbox.log")
        wait_for_wm_check(self.s, "openbox", 15)

    @staticmethod
    def close_button(x, wid):
        """Openbox's default title layout ends with the close button, at the
        right end of the title bar."""
        gx, gy, w, h = x.geometry(wid)
        left, right, top, bottom = x.frame_extents(wid)
        if top < 8:
            raise Failure(f"window {wid} has no title bar (frame extents {left, right, top, bottom})")
        button = top - 4  # the title bar's height less its border
        return gx + w + right - 2 - button // 2 - 2, gy - top // 2

    @staticmethod
    def title_button(x, wid, index):
        """Centre of a title-bar button, counted from the right (0 close,
        1 maximise, 2 iconify: openbox's default layout NLIMC). Openbox
        makes each button as high as the title's label less 2 and puts them
        1 + padding (3) apart; the label is the title bar's height less
        twice the padding (2), and the top frame extent adds a border line
        above and below the title."""
        gx, gy, w, h = x.geometry(wid)
        left, right, top, bottom = x.frame_extents(wid)
        if top < 8:
            raise Failure(f"window {wid} has no title bar (frame extents {left, right, top, bottom})")
        size = top - 8
        step = size + 4
        return gx + w - step * (index + 1) + size // 2, gy - top // 2


# How each window manager of the desktop matrix runs on the test's own Xvfb.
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


class WindowManager:
    """One of WINDOW_MANAGERS, driven only through the EWMH requests every
    one of them understands. Some keep no stacking list (xfwm4 without a
    desktop) or bind no Alt+F4 (KWin without its global shortcuts
    service)."""

    stacking_list = False
    closes_on_alt_f4 = False
    minimises_transients_with_parent = False
    about_has_own_title_bar = False

    def __init__(self, session, name):
        self.s = session
        self.name = name

    def start(self):
        if shutil.which(WINDOW_MANAGERS[self.name][0]) is None:
            raise Failure(f"{self.name} is not installed (scripts/install-deps.sh test)")
        env = dict(self.s.env)
        env["KWIN_COMPOSE"] = "N"  # no OpenGL on Xvfb
        # The GTK window managers would otherwise start an accessibility bus
        # of their own through D-Bus, without the X display.
        env["NO_AT_BRIDGE"] = "1"
        self.s.spawn(WINDOW_MANAGERS[self.name], f"{self.name}.log", env=env)
        wait_for_wm_check(self.s, self.name, 20)
        # A window manager sets its check window before it has finished
        # starting (under load, xfwm4 took a window mapped then as one that
        # was there before it and gave it no focus). It is ready once a new
        # window that asks for the focus (_NET_ACTIVE_WINDOW, as Qt asks for
        # it) gets it: a probe window is mapped, asks until it is the active
        # window, and is closed again.
        env = self.s.env
        probe = subprocess.Popen(["xmessage", "-name", "vantorel-wm-probe", "probe"],
                                 env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            def probe_active():
                out = run(["xdotool", "search", "--onlyvisible", "--classname",
                           "^vantorel-wm-probe$"], env=env, check=False).split()
                active = run(["xdotool", "getactivewindow"], env=env, check=False).strip()
                if out and active not in out:
                    run(["xdotool", "windowactivate", out[-1]], env=env, check=False)
                return bool(out) and active in out
            wait_for(probe_active, 30, f"{self.name} to give a new window the focus")
        finally:
            probe.kill()
            probe.wait()
        wait_for(lambda: not run(["xdotool", "search", "--classname", "^vantorel-wm-probe$"],
                                 env=env, check=False).split(), 10,
                 f"{self.name} to let the probe window go")
        log(f"{self.name} manages the screen")


# ------------------------------------------------------------- Wayland

def focus_window_under(session, x=20, y=20):
    """Keys reach a nested compositor's window under the pointer (Xvfb has
    no window manager to give the focus elsewhere); its window sits at the
    screen's top left."""
    run(["xdotool", "mousemove", str(x), str(y)], env=session.env)
    wait_for(lambda: f"x:{x} y:{y} " in run(["xdotool", "getmouselocation"], env=session.env),
             10, "the pointer over the compositor's window")


class View:
    """One xdg_toplevel surface in weston's scene graph, in global logical
    coordinates (the whole surface, decoration included)."""

    # Qt 6.4's default Wayland decoration ("bradient"): a 30 px title bar
    # and a 3 px border, buttons 18 px wide and 5 px apart, 8 px from the
    # right edge, right to left close, maximise, minimise. In surface
    # (logical) pixels.
    DECORATION = {"left": 3, "top": 30, "right": 3, "bottom": 3}
    BUTTONS = {"close": 0, "maximize": 1, "minimize": 2}
    # Frameless windows that draw their own title bar: Qt draws no
    # decoration round them, the whole surface is theirs.
    OWN_TITLE_BAR = {"About"}

    def __init__(self, title, pid, x0, y0, x1, y1, opaque):
        self.title, self.pid = title, pid
        self.x0, self.y0, self.x1, self.y1 = x0, y0, x1, y1
        self.opaque = opaque

    def content(self):
        """The window's own area: the surface less Qt's decoration."""
        if self.opaque:
            return self.opaque
        if self.title in self.OWN_TITLE_BAR:
            return self.x0, self.y0, self.x1, self.y1
        d = self.DECORATION
        return self.x0 + d["left"], self.y0 + d["top"], self.x1 - d["right"], self.y1 - d["bottom"]

    def button(self, which):
        """Centre of a decoration button."""
        right = self.x1 - self.DECORATION["right"] - 8
        i = self.BUTTONS[which]
        return right - 18 * i - 5 * i - 9, self.y0 + self.DECORATION["top"] / 2

    def size(self):
        return self.x1 - self.x0, self.y1 - self.y0

    def __eq__(self, other):
        return isinstance(other, View) and repr(self) == repr(other)

    def __repr__(self):
        return f"{self.title!r} ({self.x0},{self.y0})-({self.x1},{self.y1})"


VIEW_RE = re.compile(r"View \d+ \(role xdg_toplevel, PID (\d+), .*?top-level window '(.*)' of")
CURSOR_RE = re.compile(r"View \d+ \(role wl_pointer-cursor, PID (\d+),")
POS_RE = re.compile(r"position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)")
OPAQUE_RE = re.compile(r"\[opaque: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)\]")


class Weston:
    """weston with its x11 backend in the test's Xvfb (no panel, no lock
    screen, output scale 1 or 2, --debug for its scene graph). Qt draws the
    title bars. weston closes nothing on Alt+F4."""

    name = "weston"
    socket = "vantorel-e2e"
    closes_on_alt_f4 = False
    minimises_transients_with_parent = False
    about_has_own_title_bar = True  # weston draws no title bars

    def __init__(self, session, scale):
        self.s = session
        self.scale = scale
        # weston's output, in logical pixels (its window on the X screen is
        # this times the scale): room is left around it on the 1280x1024
        # screen, for the pointer to leave it.
        self.output = (1024, 768) if scale == 1 else (600, 480)
        self.wid = None

    def start(self):
        ini = os.path.join(self.s.tmp, "weston.ini")
        with open(ini, "w") as f:
            # No panel, no lock screen, and no on-screen keyboard over the
            # windows (weston starts one as its input method otherwise).
            f.write("[core]\nidle-time=0\n\n[shell]\npanel-position=none\nlocking=false\n\n"
                    "[input-method]\npath=\n")
        self.s.spawn(["weston", "--backend=x11-backend.so", f"--socket={self.socket}",
                      f"--config={ini}", f"--width={self.output[0]}",
                      f"--height={self.output[1]}", f"--scale={self.scale}", "--debug"],
                     "weston.log")
        wait_for(lambda: os.path.exists(os.path.join(self.s.tmp, self.socket)), 20,
                 "weston's socket")
        found = wait_for(lambda: re.search(r"x11 output \d+x\d+, window id (\d+)",
                                           self.s.read_log("weston.log")), 20,
                         "weston's output window")
        self.wid = int(found.group(1))
        # Keyboard input goes to weston's window whatever the pointer does.
        run(["xdotool", "windowfocus", "--sync", str(self.wid)], env=self.s.env)
        log(f"weston on {self.s.env['DISPLAY']}, socket {self.socket}, scale {self.scale}, "
            f"output window {self.wid}")

    def scene_text(self):
        env = dict(self.s.env, WAYLAND_DISPLAY=self.socket)
        return run(["weston-debug", "scene-graph"], env=env, timeout=10, check=False)

    def cursor(self):
        """Where the program's cursor is drawn (its top left corner), or None
        while the pointer is over no surface of the program."""
        lines = self.scene_text().splitlines()
        for i, line in enumerate(lines):
            m = CURSOR_RE.search(line)
            if m and int(m.group(1)) == self.s.app.pid:
                for after in lines[i + 1:i + 4]:
                    if p := POS_RE.search(after):
                        return int(p.group(1)), int(p.group(2))
        return None

    def scene(self):
        """The program's toplevel views, front to back."""
        views = []
        current = None
        for line in self.scene_text().splitlines():
            m = VIEW_RE.search(line)
            if m:
                current = None
                if int(m.group(1)) == self.s.app.pid:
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


class KWinWayland:
    """kwin_wayland in a window of the test's Xvfb (a copy of the binary:
    the installed one carries a file capability, which a container
    refuses). KWin draws the title bars. Requests go to KWin through its
    scripting interface on the session bus, as its own title bar, menu and
    shortcuts would send them."""

    name = "kwin_wayland"
    socket = "vantorel-kwin"
    output = (1024, 768)

    def __init__(self, session):
        self.s = session
        self.scripts = 0

    def start(self):
        installed = shutil.which("kwin_wayland")
        if installed is None:
            raise Failure("kwin_wayland is not installed (scripts/install-deps.sh test)")
        copy = os.path.join(self.s.tmp, "kwin_wayland")
        shutil.copy(installed, copy)
        self.s.spawn([copy, "--x11-display", self.s.env["DISPLAY"], "--socket", self.socket,
                      "--width", str(self.output[0]), "--height", str(self.output[1]),
                      "--no-lockscreen"], "kwin.log")
        wait_for(lambda: os.path.exists(os.path.join(self.s.tmp, self.socket)), 20,
                 "kwin_wayland's socket")
        wait_for(lambda: "org.kde.KWin" in run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"], env=self.s.env),
            20, "KWin on the session bus")
        # KWin takes its bus name before it has registered its scripting
        # object: wait for the object, which every request goes through.
        wait_for(lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
             "org.freedesktop.DBus.Introspectable.Introspect"], env=self.s.env,
            capture_output=True, text=True).returncode == 0, 20, "KWin's scripting object")
        log(f"kwin_wayland on socket {self.socket}")

    def script(self, body):
        """Runs a KWin script with `c(caption)` (the program's window of that
        caption), `activate(window)` and `out(text)` at hand; returns what it
        printed, once KWin has run it to its end."""
        self.scripts += 1
        tag = f"VT{self.scripts}:"
        path = os.path.join(self.s.tmp, f"script{self.scripts}.js")
        with open(path, "w") as f:
            # KWin 6 lists windows with windowList() and has activeWindow;
            # KWin 5.27 has clientList() and activeClient.
            f.write("var kwin6 = typeof workspace.windowList == 'function';\n"
                    "function c(caption) {"
                    " var cs = kwin6 ? workspace.windowList() : workspace.clientList();"
                    " for (var i = 0; i < cs.length; i++)"
                    f" if (cs[i].caption == caption && cs[i].pid == {self.s.app.pid}) return cs[i];"
                    " return null; }\n"
                    "function activate(w) {"
                    " if (kwin6) workspace.activeWindow = w; else workspace.activeClient = w; }\n"
                    f"function out(text) {{ print('{tag}' + text); }}\n" + body + "\n"
                    f"print('{tag}end');\n")
        reply = run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                     "/Scripting", "org.kde.kwin.Scripting.loadScript", f"string:{path}",
                     f"string:vantorel{self.scripts}"], env=self.s.env)
        number = reply.split("int32")[-1].strip()
        # KWin 5.27 puts a loaded script at /NUMBER (later ones at
        # /Scripting/ScriptNUMBER).
        for path in (f"/{number}", f"/Scripting/Script{number}"):
            r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                                path, "org.kde.kwin.Script.run"], env=self.s.env,
                               capture_output=True, text=True, timeout=10)
            if r.returncode == 0:
                break
        else:
            raise Failure(f"KWin did not run script {number}: {r.stderr.strip()}")

        def printed():
            lines = [line.split(tag, 1)[1] for line in self.s.read_log("kwin.log").splitlines()
                     if tag in line]
            return lines if lines and lines[-1] == "end" else None
        return wait_for(printed, 10, f"KWin to run script {number} to its end")[:-1]

    def window(self, caption):
        """(x, y, width, height, maximizable, resizeable, minimizable,
        minimized) of the program's window, or None."""
        got = self.script(f"var w = c('{caption}'); if (w) out([w.frameGeometry.x,"
                          " w.frameGeometry.y, w.frameGeometry.width, w.frameGeometry.height,"
                          " w.maximizable, w.resizeable, w.minimizable, w.minimized].join(' '));")
        if not got:
            return None
        v = got[-1].split()
        # KWin 6 gives the frame in fractional logical pixels (402.5).
        return tuple(round(float(x)) for x in v[:4]) + tuple(x == "true" for x in v[4:])


class MutterNested:
    """mutter as a nested Wayland compositor in a window of the test's Xvfb
    (800x600); Qt draws the title bars. Requests are mutter's own key
    bindings, typed into its window."""

    name = "mutter"
    socket = "vantorel-mutter"

    def __init__(self, session):
        self.s = session

    def start(self):
        if shutil.which("mutter") is None:
            raise Failure("mutter is not installed (scripts/install-deps.sh test)")
        self.s.spawn(["mutter", "--wayland", "--nested", f"--wayland-display={self.socket}"],
                     "mutter.log")
        wait_for(lambda: os.path.exists(os.path.join(self.s.tmp, self.socket)), 20,
                 "mutter's socket")
        focus_window_under(self.s)
        log(f"mutter (nested) on socket {self.socket}")


SWAY_CONFIG = """\
# No bar, no wallpaper, no XWayland: the program's windows alone.
xwayland disable
focus_follows_mouse no
default_border normal 2
default_floating_border normal 2
"""


class Sway:
    """sway (wlroots) with its x11 backend in a window of the test's Xvfb,
    pixman rendering, a config of the test's own. sway will not run as
    root: it runs as the unprivileged user `nobody` (setpriv; a user
    namespace cannot be made inside a chroot, where CI runs the tests),
    with a runtime folder of its own that holds its config and both its
    sockets. The program connects to the Wayland socket by its full path.
    Requests go through sway's IPC socket with swaymsg, as sway's own key
    bindings would send them; `swaymsg -t get_tree` tells each window's
    place, size, state and focus. sway draws the title bars."""

    name = "sway"

    def __init__(self, session):
        self.s = session
        self.socket = None

    def start(self):
        for tool in ("sway", "swaymsg", "setpriv"):
            if shutil.which(tool) is None:
                raise Failure(f"{tool} is not installed (scripts/install-deps.sh test)")
        user = pwd.getpwnam("nobody")
        # Beside the session's folder, which stays the program's own (0700).
        runtime = tempfile.mkdtemp(prefix="vantorel-sway-")
        self.s.cleanups.append(lambda: shutil.rmtree(runtime, ignore_errors=True))
        os.chown(runtime, user.pw_uid, user.pw_gid)
        config = os.path.join(runtime, "sway.config")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG)
        env = dict(self.s.env)
        env.pop("WAYLAND_DISPLAY", None)
        env.update({"WLR_BACKENDS": "x11", "WLR_RENDERER": "pixman",
                    "WLR_LIBINPUT_NO_DEVICES": "1", "XDG_RUNTIME_DIR": runtime,
                    "HOME": runtime})
        sway = self.s.spawn(["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                             "--clear-groups", "sway", "--config", config], "sway.log", env=env)

        def socket():
            if sway.poll() is not None:
                raise Failure(f"sway ended with code {sway.returncode}:\n"
                              + self.s.read_log("sway.log")[-3000:])
            # wlroots takes the first free wayland-N in sway's
            # XDG_RUNTIME_DIR.
            return [p for p in glob.glob(os.path.join(runtime, "wayland-*"))
                    if not p.endswith(".lock")]
        self.socket = wait_for(socket, 20, "sway's Wayland socket")[0]
        self.s.env["SWAYSOCK"] = wait_for(
            lambda: glob.glob(os.path.join(runtime, "sway-ipc.*.sock")), 20,
            "sway's IPC socket")[0]
        wait_for(lambda: subprocess.run(["swaymsg", "-t", "get_version"], env=self.s.env,
                                        capture_output=True).returncode == 0, 20,
                 "sway to answer on its IPC socket")
        focus_window_under(self.s)
        log(f"sway {json.loads(self.swaymsg('-t', 'get_version'))['human_readable']} "
            f"on socket {self.socket}")

    def swaymsg(self, *args):
        return run(["swaymsg", "--raw", *args], env=self.s.env)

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
        pid = self.s.app.pid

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
        path = os.path.join(self.s.args.screenshots, name)
        env = dict(self.s.env, WAYLAND_DISPLAY=self.socket)
        run(["grim", path], env=env, timeout=20)
        log(f"screenshot {path}")
        return path
