#!/usr/bin/python3
"""End-to-end test of Vantorel in a real X server with real input.

The test starts its own Xvfb (on a display it picks itself), sets the screen
density through the Xft.dpi resource, runs openbox so that windows get
activated and decorated the way a desktop does it, starts the accessibility
bus inside a private session D-Bus, launches the program and drives it with
xdotool: keystrokes and mouse clicks go through the X server exactly as a
user's would. What the program shows is read back over AT-SPI (pyatspi): the
edit boxes by their accessible names (their labels' captions), the cost label
by its caption, the enabled/active/focused states of the windows and
controls.

Usage:
    vantorel_e2e.py --app PATH --scenario main|about|maximise|a11y --dpi 96|120|144|192
                    [--screenshots DIR] [--timeout SECONDS]

Exit status: 0 passed, 1 failed.

The test never hangs: every wait has its own limit, the whole run has one
(--timeout), and the outer process kills the whole process group it started
(X server, window manager, buses, program) whatever happens.
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.abspath(__file__)


class Failure(Exception):
    pass


def log(msg):
    print(f"[{time.strftime('%H:%M:%S')}] {msg}", flush=True)


# ---------------------------------------------------------------- outer stage

def outer(args, script=HERE):
    """Runs the inner stage of `script` (this file by default) under
    dbus-run-session in a process group of its own, and tears the whole group
    down at the end."""
    cmd = ["dbus-run-session", "--", sys.executable, script, "--inner"] + sys.argv[1:]
    proc = subprocess.Popen(cmd, start_new_session=True, stdin=subprocess.DEVNULL)
    pgid = proc.pid
    try:
        code = proc.wait(timeout=args.timeout + 10)
    except subprocess.TimeoutExpired:
        log(f"FAIL: the test did not finish within {args.timeout + 10} s; killing it")
        code = 1
    except KeyboardInterrupt:
        code = 1
    finally:
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(pgid, sig)
            except ProcessLookupError:
                break
            time.sleep(0.3)
    return code


# ---------------------------------------------------------------- inner stage

class Session:
    """The X server, window manager, accessibility bus and the program."""

    def __init__(self, args):
        self.args = args
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="vantorel-e2e-")
        os.chmod(self.tmp, 0o700)
        self.env = dict(os.environ)
        for var in ("WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                    "QT_FONT_DPI", "QT_ENABLE_HIGHDPI_SCALING", "QT_AUTO_SCREEN_SCALE_FACTOR",
                    "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI",
                    "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME", "NO_AT_BRIDGE"):
            self.env.pop(var, None)
        self.env.update({
            "XDG_RUNTIME_DIR": self.tmp,
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "HOME": self.tmp,
            "LC_ALL": "C.UTF-8",
            "LANG": "C.UTF-8",
        })
        self.app = None
        self.app_log = os.path.join(self.tmp, "app.log")

    def spawn(self, cmd, logname, env=None):
        out = open(os.path.join(self.tmp, logname), "wb")
        p = subprocess.Popen(cmd, env=env or self.env, stdin=subprocess.DEVNULL,
                             stdout=out, stderr=subprocess.STDOUT, pass_fds=())
        self.procs.append(p)
        return p

    def start_x(self):
        r, w = os.pipe()
        out = open(os.path.join(self.tmp, "xvfb.log"), "wb")
        x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp", "-noreset", "-dpi", str(self.args.dpi)],
                             stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                             pass_fds=(w,))
        self.procs.append(x)
        os.close(w)
        data = b""
        deadline = time.monotonic() + 20
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or x.poll() is not None:
                raise Failure("Xvfb did not report a display: " + self.read_log("xvfb.log"))
            ready, _, _ = select.select([r], [], [], left)
            if ready:
                chunk = os.read(r, 64)
                if not chunk:
                    raise Failure("Xvfb closed its display pipe: " + self.read_log("xvfb.log"))
                data += chunk
        os.close(r)
        self.env["DISPLAY"] = ":" + data.decode().strip()
        log(f"Xvfb on display {self.env['DISPLAY']}")

        # Qt takes its logical dots per inch from the Xft.dpi resource, not
        # from the X server's screen size.
        run(["xrdb", "-merge", "-nocpp"], env=self.env, input=f"Xft.dpi: {self.args.dpi}\n")
        got = run(["xrdb", "-query"], env=self.env)
        if f"Xft.dpi:\t{self.args.dpi}" not in got:
            raise Failure(f"Xft.dpi was not set: {got!r}")

    def start_wm(self):
        self.spawn(["openbox", "--sm-disable"], "openbox.log")
        wait_for(lambda: "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                            env=self.env, check=False),
                 15, "openbox to manage the screen")

    def start_a11y(self):
        self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], "a11y.log")
        wait_for(lambda: "unix:" in run(["xprop", "-root", "AT_SPI_BUS"], env=self.env,
                                        check=False),
                 15, "the accessibility bus")
        os.environ.update({k: self.env[k] for k in ("DISPLAY", "XDG_RUNTIME_DIR")})

    def start_app(self):
        env = dict(self.env)
        env.update({"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        exe = self.args.app
        if self.args.exe_name:
            # The application title comes from the executable's own file name
            # (read back from /proc, so a symbolic link would not do).
            exe = os.path.join(self.tmp, "bin", self.args.exe_name)
            os.makedirs(os.path.dirname(exe))
            shutil.copy2(self.args.app, exe)
        self.app = self.spawn([exe], "app.log", env=env)
        self.title = application_title(exe)
        log(f"started {exe} (pid {self.app.pid}); its application title is {self.title!r}")

    def read_log(self, name):
        try:
            with open(os.path.join(self.tmp, name), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
        deadline = time.monotonic() + 3
        for p in reversed(self.procs):
            try:
                p.wait(timeout=max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                p.kill()
                try:
                    p.wait(timeout=2)
                except subprocess.TimeoutExpired:
                    pass
        shutil.rmtree(self.tmp, ignore_errors=True)


def application_title(path):
    """The title the program gives itself: its file name up to the first
    ".", lower case after the first character, at most 255 characters."""
    name = os.path.basename(path).split(".", 1)[0]
    return (name[:1] + name[1:].lower())[:255]


def run(cmd, env=None, input=None, timeout=10, check=True):
    try:
        r = subprocess.run(cmd, env=env, input=input, capture_output=True, text=True,
                           timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(cmd)} did not finish within {timeout} s")
    if check and r.returncode != 0:
        raise Failure(f"{' '.join(cmd)} failed ({r.returncode}): {r.stderr.strip()}")
    return r.stdout


def wait_for(pred, timeout, what, interval=0.05):
    """Polls pred until it returns something true; fails after timeout s."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            value = pred()
            if value:
                return value
            last = value
        except Failure:
            raise
        except Exception as e:  # the accessibility tree changes under us
            last = f"{type(e).__name__}: {e}"
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what} (last: {last!r})")
        time.sleep(interval)


# ------------------------------------------------------------------ X helpers

class X:
    def __init__(self, session):
        self.s = session

    def xdo(self, *args, timeout=10):
        return run(["xdotool", *map(str, args)], env=self.s.env, timeout=timeout).strip()

    def active(self):
        out = run(["xdotool", "getactivewindow"], env=self.s.env, check=False).strip()
        return int(out) if out.isdigit() else None

    def visible(self, name):
        """Viewable windows of the program with exactly this title."""
        out = run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.s.app.pid), "--name",
                   f"^{name}$"], env=self.s.env, check=False)
        # xdotool can meet one window twice while a window manager reparents
        # it during the search: each window once, in xdotool's order.
        return list(dict.fromkeys(int(w) for w in out.split()))

    def geometry(self, wid):
        """Position of the client area on the screen and its size, in device
        pixels."""
        out = run(["xwininfo", "-id", str(wid)], env=self.s.env)
        vals = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            vals[key] = value.strip()
        return (int(vals["Absolute upper-left X"]), int(vals["Absolute upper-left Y"]),
                int(vals["Width"]), int(vals["Height"]))

    def topmost(self):
        """The managed window at the top of the window manager's stacking
        order."""
        out = run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=self.s.env)
        if "#" not in out:
            return None
        ids = [int(v.strip(), 16) for v in out.split("#", 1)[1].split(",") if v.strip()]
        return ids[-1] if ids else None

    def frame_extents(self, wid):
        out = run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], env=self.s.env)
        if "=" not in out:
            raise Failure(f"window {wid} has no frame: {out.strip()}")
        return tuple(int(v) for v in out.split("=")[1].split(","))  # left, right, top, bottom

    def key(self, *keys):
        self.xdo("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdo("type", "--delay", "40", "--clearmodifiers", "--", text)

    def click_at(self, x, y):
        self.xdo("mousemove", x, y)
        time.sleep(0.1)
        self.xdo("click", "1")

    def screenshot(self, wid, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        run(["import", "-window", str(wid), path], env=self.s.env, timeout=20)
        log(f"screenshot {path}")


# ---------------------------------------------------------- AT-SPI helpers

class A11y:
    def __init__(self, session):
        import gi
        gi.require_version("Atspi", "2.0")
        import pyatspi
        self.pyatspi = pyatspi
        self.s = session
        self.app = None

    def find_app(self):
        pid = self.s.app.pid
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.get_process_id() == pid:
                # Read everything live: the tests look at values that the
                # program changes while no event listener is registered here.
                a.set_cache_mask(0)
                self.app = a
                return a
        return None

    def clear(self):
        if self.app is not None:
            self.app.clear_cache()

    def walk(self, acc, depth=0):
        yield acc
        if depth > 12:
            return
        for i in range(acc.childCount):
            c = acc.getChildAtIndex(i)
            if c is not None:
                yield from self.walk(c, depth + 1)

    def windows(self):
        self.clear()
        return [self.app.getChildAtIndex(i) for i in range(self.app.childCount)]

    def window(self, name, showing=True):
        for w in self.windows():
            if w is not None and w.name == name and (not showing or self.has(w, "SHOWING")):
                return w
        return None

    def find(self, root, role=None, name=None, pred=None):
        self.clear()
        for acc in self.walk(root):
            if role is not None and acc.getRole() != getattr(self.pyatspi, "ROLE_" + role):
                continue
            if name is not None and acc.name.strip() != name.strip():
                continue
            if pred is not None and not pred(acc):
                continue
            return acc
        return None

    def must_find(self, root, role=None, name=None, pred=None, timeout=10):
        return wait_for(lambda: self.find(root, role, name, pred), timeout,
                        f"a {role or 'control'} named {name!r} in {root.name!r}")

    def has(self, acc, state):
        return acc.getState().contains(getattr(self.pyatspi, "STATE_" + state))

    def text(self, acc):
        t = acc.queryText()
        return t.getText(0, t.characterCount)

    def extents(self, acc):
        e = acc.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def role(self, acc):
        return acc.getRoleName()

    def description(self, acc):
        return acc.description

    def relations(self, acc):
        """The control's relations as (relation name, [target names]), for
        example ("labelled-by", ["will cost you"])."""
        out = []
        for rel in acc.getRelationSet():
            kind = rel.getRelationType()
            name = kind.value_nick if hasattr(kind, "value_nick") else str(kind)
            targets = [rel.getTarget(i) for i in range(rel.getNTargets())]
            out.append((name, [t.name for t in targets if t is not None]))
        return out

    def related(self, acc, relation):
        """Names of the controls `acc` has this relation to."""
        return [n for kind, names in self.relations(acc) if kind == relation for n in names]

    def dump(self, root=None):
        root = root or self.app
        lines = []
        for acc in self.walk(root):
            depth = 0
            p = acc
            while p is not None and p != root and depth < 20:
                p = p.parent
                depth += 1
            states = [s.value_nick for s in acc.getState().get_states()]
            try:
                extents = self.extents(acc)
            except NotImplementedError:  # the application object has none
                extents = ()
            line = f"{'  ' * depth}{acc.getRoleName()} {acc.name!r} {extents} {','.join(states)}"
            if acc.description:
                line += f" description={acc.description!r}"
            for kind, names in self.relations(acc):
                line += f" {kind}={names!r}"
            lines.append(line)
        return "\n".join(lines)


# ------------------------------------------------------------------ the test

BOXES = {
    "MPGBox": "Miles per gallon :",
    "Decibelbox": "Litres per 100 km :",
    "pplitre": "At a price per litre of",
    "distance": "a journey of ",
}
MAIN_TITLE = "Vantorel"
DESIGN_SIZE = (263, 289)  # client area in device pixels at 120 pixels per inch


class BaseDriver:
    """What the X11 and the Wayland runs share: the program's controls found
    over AT-SPI, reading them back, waiting for what they show, and keys
    typed with xdotool. A run's Driver adds where the windows are and how a
    click reaches them."""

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
        if self.s.app.poll() is not None:
            raise Failure(f"the program exited with code {self.s.app.returncode}:\n"
                          + self.s.read_log("app.log"))
        return True

    # -- reading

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

    # -- keys, on the X display the session runs

    def xdo(self, *args):
        return run(["xdotool", *map(str, args)], env=self.s.env).strip()

    def key(self, *keys):
        self.xdo("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdo("type", "--delay", "40", "--clearmodifiers", "--", text)


class Driver(BaseDriver):
    """The program on X11, under openbox."""

    def __init__(self, session):
        super().__init__(session)
        self.x = X(session)
        self.main_wid = None

    # -- start-up

    def start(self):
        self.s.start_app()
        wids = wait_for(lambda: self.app_alive() and self.x.visible(MAIN_TITLE), 30,
                        "the main window to be mapped")
        if len(wids) != 1:
            raise Failure(f"expected one main window, found {wids}")
        self.main_wid = wids[0]
        self.find_main_window()
        self.expect_main_active("after start-up")
        self.check_centred(self.main_wid, "the main window")

    def expect_main_active(self, when):
        wait_for(lambda: self.x.active() == self.main_wid, 10,
                 f"the main window to be the active X window {when}")
        wait_for(lambda: self.a.has(self.main, "ACTIVE"), 10,
                 f"the main window to be active over AT-SPI {when}")
        wait_for(lambda: self.x.topmost() == self.main_wid, 10,
                 f"the main window to be in front {when}")
        if not (self.a.has(self.main, "ENABLED") and self.a.has(self.main, "SENSITIVE")):
            raise Failure(f"the main window is not enabled {when}")
        log(f"ok: main window enabled, active and in front {when}")

    # -- acting

    def point(self, acc, wid=None, window=None):
        """Centre of a control in X screen coordinates. AT-SPI and X may
        count in different units on a scaled screen, so the control's place
        is taken relative to its window and scaled to the X window's size."""
        wx, wy, ww, wh = self.x.geometry(wid or self.main_wid)
        fx, fy, fw, fh = self.a.extents(window or self.main)
        x, y, w, h = self.a.extents(acc)
        sx, sy = ww / fw, wh / fh
        return round(wx + (x - fx + w / 2) * sx), round(wy + (y - fy + h / 2) * sy)

    def click(self, acc):
        self.x.click_at(*self.point(acc))

    def select_all_and_type(self, key, text):
        self.x.key("ctrl+a")
        if text:
            self.x.type(text)
        else:
            self.x.key("BackSpace")
        self.expect_box(key, text)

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
        self.x.key("Return")
        wait_for(lambda: wid not in self.x.visible(title), 10, f"the {title!r} box to close")

    # -- windows

    def close_main(self, how):
        if how == "alt+F4":
            self.x.key("alt+F4")
        else:
            self.click_close_button(self.main_wid)
        try:
            code = self.s.app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end after its main window was closed ({how})")
        if code != 0:
            raise Failure(f"the program exited with code {code}:\n" + self.s.read_log("app.log"))
        log(f"ok: closing the main window ({how}) ended the program with code 0")

    def click_close_button(self, wid):
        """Openbox's default title layout ends with the close button, at the
        right end of the title bar."""
        x, y, w, h = self.x.geometry(wid)
        left, right, top, bottom = self.x.frame_extents(wid)
        if top < 8:
            raise Failure(f"window {wid} has no title bar (frame extents {left, right, top, bottom})")
        button = top - 4  # the title bar's height less its border
        self.x.click_at(x + w + right - 2 - button // 2 - 2, y - top // 2)

    def check_centred(self, wid, what):
        """The window (with its frame) sits in the middle of the 1280x1024
        screen. Qt lifts a dialog centred over its parent by about a title
        bar's height, hence the tolerance; a window placed by the window
        manager alone would land near a corner."""
        x, y, w, h = self.x.geometry(wid)
        left, right, top, bottom = self.x.frame_extents(wid)
        cx = x - left + (left + w + right) / 2
        cy = y - top + (top + h + bottom) / 2
        if abs(cx - 640) > 48 or abs(cy - 512) > 48:
            self.failures.append(f"{what} is not centred on the screen: its centre is at "
                                 f"({cx:.0f}, {cy:.0f}), not (640, 512)")
            log("FAIL (continuing): " + self.failures[-1])
        else:
            log(f"ok: {what} centred on the screen ({cx:.0f}, {cy:.0f})")

    def check_size(self, wid, design, what, scaled=True):
        """The main window's layout follows the screen density; the About
        window keeps its design, scaled with the desktop (dpi / 96)."""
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
            # A wrong size does not stop the behaviour checks; it fails the
            # test at the end.
            self.failures.append(f"{what} is {w}x{h} device pixels at {dpi} dpi, "
                                 f"not {want}")
            log("FAIL (continuing): " + self.failures[-1])
        return w, h

    # -- the window manager's frame

    def title_button(self, wid, index):
        """Centre of a title-bar button, counted from the right (0 close,
        1 maximise, 2 iconify: openbox's default layout NLIMC). Openbox
        makes each button as high as the title's label less 2 and puts them
        1 + padding (3) apart; the label is the title bar's height less
        twice the padding (2), and the top frame extent adds a border line
        above and below the title."""
        x, y, w, h = self.x.geometry(wid)
        left, right, top, bottom = self.x.frame_extents(wid)
        if top < 8:
            raise Failure(f"window {wid} has no title bar (frame extents {left, right, top, bottom})")
        size = top - 8
        step = size + 4
        return x + w - step * (index + 1) + size // 2, y - top // 2

    def drag(self, x0, y0, x1, y1):
        """A left-button drag from (x0, y0) to (x1, y1) in a few steps."""
        steps = []
        for k in range(1, 6):
            steps += ["mousemove", round(x0 + (x1 - x0) * k / 5), round(y0 + (y1 - y0) * k / 5),
                      "sleep", "0.1"]
        self.xdo("mousemove", x0, y0, "sleep", "0.2", "mousedown", "1", "sleep", "0.2", *steps,
                 "mouseup", "1")
        time.sleep(0.5)

    def wm_state(self, wid):
        return run(["xprop", "-id", str(wid), "_NET_WM_STATE"], env=self.s.env)

    def work_area(self):
        """The root window's work area (x, y, width, height): the screen less
        the panels' struts."""
        out = run(["xprop", "-root", "_NET_WORKAREA"], env=self.s.env)
        if "=" not in out:
            return (0, 0, 1280, 1024)
        return tuple(int(v) for v in out.split("=")[1].split(",")[:4])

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


def scenario_main(d, shots):
    d.start()
    d.expect_focus("MPGBox")
    d.x.xdo("windowfocus", "--sync", d.main_wid)

    # A first conversion from miles per gallon. Enter with Shift held
    # clicks nothing.
    d.x.type("30")
    d.expect_box("MPGBox", "30")
    d.x.key("shift+Return")
    time.sleep(0.5)
    if d.box("Decibelbox") != "" or d.x.visible(".*") != [d.main_wid]:
        raise Failure(f"Shift+Enter converted: Decibelbox {d.box('Decibelbox')!r}")
    log("ok: Shift+Enter did nothing")
    d.x.key("Return")
    d.expect_box("Decibelbox", "  9.42")
    d.expect_price("£ 10.54")
    d.expect_focus("MPGBox")
    d.check_size(d.main_wid, DESIGN_SIZE, "main window")
    d.x.screenshot(d.main_wid, os.path.join(shots, f"main-{d.s.args.dpi}dpi.png"))

    # Writing "  9.42" changed the litres box, so Enter converts back; the
    # keypad's Enter is an Enter too.
    d.x.key("KP_Enter")
    d.expect_box("MPGBox", " 29.99")
    d.expect_price("£ 10.54")
    d.expect_box("Decibelbox", "  9.42")

    # Now 40 mpg; then Convert by mouse while the focus is in the mpg box:
    # leaving the box names it the source again, so the mpg text stays and is
    # not replaced by the back-conversion of 7.06 (" 40.01").
    d.select_all_and_type("MPGBox", "40")
    d.x.key("Return")
    d.expect_box("Decibelbox", "  7.06")
    d.expect_price("£  7.90")
    d.click(d.convert)
    d.expect_focus("Convert")
    time.sleep(0.5)
    d.expect_box("MPGBox", "40")
    d.expect_box("Decibelbox", "  7.06")
    d.expect_price("£  7.90")

    # An empty source box: the "Error" dialog, nothing else changes, and the
    # main window comes back active with the focus where it was.
    d.click(d.boxes["MPGBox"])
    d.expect_focus("MPGBox")
    d.select_all_and_type("MPGBox", "")
    d.x.key("Return")
    wid = d.wait_box("Error", "Invalid or missing number !")
    d.check_centred(wid, "the Error dialog")
    d.dismiss_box(wid, "Error")
    d.expect_main_active("after the Error dialog")
    d.expect_focus("MPGBox")
    d.expect_box("Decibelbox", "  7.06")
    d.expect_price("£  7.90")
    d.x.type("30")
    d.x.key("Return")
    d.expect_box("Decibelbox", "  9.42")
    d.expect_price("£ 10.54")

    # An invalid distance escapes the command and is reported in the box
    # captioned with the application title (from the executable's name); the converted value stays, the
    # cost does not change, and the window takes input again afterwards.
    d.select_all_and_type("MPGBox", "40")
    d.click(d.boxes["distance"])
    d.expect_focus("distance")
    # A click places the caret and selects nothing: the typed digit is added.
    d.x.type("5")
    d.expect("distance after a click and a key", lambda: sorted(d.box("distance")),
             sorted("1005"))
    d.select_all_and_type("distance", "x")
    d.x.key("Return")
    wid = d.wait_box(d.s.title, "'x' is not a valid floating point value.")
    d.expect_box("Decibelbox", "  7.06")
    d.expect_price("£ 10.54")
    d.dismiss_box(wid, d.s.title)
    d.expect_main_active("after the error box")
    d.expect_focus("distance")
    d.select_all_and_type("distance", "100")
    d.x.key("Return")
    d.expect_price("£  7.90")
    if len(d.x.visible(MAIN_TITLE)) != 1:
        raise Failure("an error box is still shown after a valid conversion")

    # Tabbing out of the litres box leaves it the source: Enter in the price
    # box converts from litres. Tab selects the whole price, so typing
    # replaces it.
    d.click(d.boxes["Decibelbox"])
    d.expect_focus("Decibelbox")
    d.x.key("Tab")
    d.expect_focus("pplitre")
    d.x.key("Return")
    d.expect_box("MPGBox", " 40.01")
    d.expect_price("£  7.90")
    d.x.type("50")
    d.expect_box("pplitre", "50")
    d.x.key("Return")
    d.expect_box("Decibelbox", "  7.06")
    d.expect_price("£  5.65")

    check_written_result_shows_its_start(d, shots)
    check_double_click_sets_direction(d)

    d.close_main("title bar close button")


def box_crop(d, key, shot):
    """The box's pixels in a screenshot of the main window, as rows of grey
    levels (0 black .. 255 white), in X (device) pixels."""
    wx, wy, ww, wh = d.x.geometry(d.main_wid)
    fx, fy, fw, fh = d.a.extents(d.main)
    x, y, w, h = d.a.extents(d.boxes[key])
    sx, sy = ww / fw, wh / fh
    left, top = round((x - fx) * sx), round((y - fy) * sy)
    width, height = round(w * sx), round(h * sy)
    pgm = subprocess.run(["convert", shot, "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                          "-colorspace", "Gray", "-depth", "8", "pgm:-"],
                         capture_output=True, timeout=20, check=True).stdout
    return [list(row) for row in pnm_rows(pgm, b"P5", 1)]


def check_written_result_shows_its_start(d, shots):
    """0.001 mpg makes "282500.00" and 1E-35 makes " 2.8E+0037", both wider
    than the litres box: the box shows their start, caret at 0, and each is
    cut at the right edge only."""
    for source, written in (("0.001", "282500.00"), ("1E-35", " 2.8E+0037")):
        d.click(d.boxes["MPGBox"])
        d.expect_focus("MPGBox")
        d.select_all_and_type("MPGBox", source)
        d.x.key("Return")
        d.expect_box("Decibelbox", written)
        caret = d.boxes["Decibelbox"].queryText().caretOffset
        if caret != 0:
            raise Failure(f"the caret of Decibelbox is at {caret} after the program wrote "
                          f"{written!r}, not 0")
        log(f"ok: Decibelbox caret at 0 after {written!r}")
        shot = os.path.join(shots, f"main-long-result-{source}-{d.s.args.dpi}dpi.png")
        d.x.screenshot(d.main_wid, shot)
        rows = box_crop(d, "Decibelbox", shot)
        height, width = len(rows), len(rows[0])
        # Ink: text pixels, well darker than the frame. The frame takes the
        # outermost pixels; the text starts after a padding of a few pixels
        # (and after the leading blank of " 2.8E+0037").
        scale = d.s.args.dpi / 96
        frame = max(2, round(2 * scale))
        ink = [x for x in range(frame, width - frame)
               if any(rows[y][x] < 110 for y in range(frame, height - frame))]
        if not ink:
            raise Failure(f"no text drawn in Decibelbox for {written!r}")
        first_run = 1
        while ink[first_run - 1] + 1 in ink:
            first_run += 1
        log(f"Decibelbox crop {width}x{height}: ink from column {ink[0]} to {ink[-1]}, "
            f"first glyph {first_run} columns wide")
        padding = frame + round((6 + (4 if written.startswith(" ") else 0)) * scale)
        if not frame < ink[0] <= padding or first_run < 3:
            raise Failure(f"Decibelbox does not start {written!r} at the left padding: ink "
                          f"from column {ink[0]} (padding up to {padding}), first glyph "
                          f"{first_run} columns wide (a sliver of a cut glyph is narrower)")
        # Cut by the box, the text runs to its inner edge (about 2.5 logical
        # pixels in from the outside); a text scrolled to its end stops short
        # of it by the room the caret keeps there, two pixels or more.
        if ink[-1] < width - 2 - round(2.5 * scale):
            raise Failure(f"{written!r} in Decibelbox ends at column {ink[-1]} of {width}: "
                          "it should be cut at the right edge")
        log(f"ok: Decibelbox shows the start of {written!r}, cut at the right edge")


def check_double_click_sets_direction(d):
    """A click in MPGBox within the double-click interval of the one before
    is a click too: it makes MPGBox the source again."""
    d.click(d.boxes["Decibelbox"])
    d.expect_focus("Decibelbox")
    d.select_all_and_type("Decibelbox", "5")
    d.click(d.boxes["MPGBox"])
    d.expect_focus("MPGBox")
    d.select_all_and_type("MPGBox", "40")
    x, y = d.point(d.boxes["MPGBox"])
    _, _, w, _ = d.a.extents(d.boxes["MPGBox"])
    end = x + round(w * 0.4)
    d.x.xdo("mousemove", end, y)
    time.sleep(0.1)
    # Click at the end, type 0, Enter and click again, all within Qt's
    # double-click interval (400 ms), as one burst of real input.
    d.x.xdo("click", "1", "key", "0", "Return", "click", "1")
    d.expect_box("MPGBox", "400")
    d.expect_box("Decibelbox", "  0.71")
    d.x.key("Return")
    time.sleep(0.5)
    d.expect_box("MPGBox", "400")
    d.expect_box("Decibelbox", "  0.71")
    log("ok: the second click of a double click made MPGBox the source")


def scenario_about(d, shots):
    d.start()
    d.expect_focus("MPGBox")
    d.x.xdo("windowfocus", "--sync", d.main_wid)
    d.x.type("30")
    d.x.key("Return")
    d.expect_box("Decibelbox", "  9.42")
    before = d.texts()

    def open_about(how):
        if how == "mouse":
            d.click(d.about)
        else:
            d.expect_focus("About")
            d.x.key("Return")
        wids = wait_for(lambda: d.x.visible("About"), 10, "the About window")
        if len(wids) != 1:
            raise Failure(f"expected one About window, found {wids}")
        wid = wids[0]
        try:
            wait_for(lambda: d.x.active() == wid, 10, "the About window to be active")
        except Failure:
            raise Failure(f"About ({wid}) is not the active window ({d.x.active()})")
        wait_for(lambda: d.x.topmost() == wid, 10, "the About window to be in front")
        wait_for(lambda: not d.a.has(d.main, "ENABLED"), 10,
                 "the main window to be disabled while About is shown")
        log(f"ok: About opened ({how}), active and in front, main window disabled")
        return wid

    def after_dismiss(wid, how):
        wait_for(lambda: wid not in d.x.visible("About"), 10, f"About to close ({how})")
        d.expect_main_active(f"after About was dismissed ({how})")
        d.expect_focus("About")
        got = d.texts()
        if got != before:
            raise Failure(f"the boxes changed across About: {before} -> {got}")

    # 1. Mouse, then Enter on its OK button.
    wid = open_about("mouse")
    d.check_size(wid, (225, 328), "About window", scaled=False)
    d.check_centred(wid, "the About window")
    d.x.screenshot(wid, os.path.join(shots, f"about-{d.s.args.dpi}dpi.png"))
    check_dedication_lines(d, wid)

    # The disabled main window ignores clicks and keys.
    d.click(d.boxes["MPGBox"])
    d.x.type("5")
    time.sleep(0.5)
    if d.box("MPGBox") != "30":
        raise Failure(f"the main window took input while About was shown: {d.box('MPGBox')!r}")
    if not d.x.visible("About"):
        raise Failure("a click on the disabled main window closed About")
    log("ok: the disabled main window ignored a click and a key")
    d.x.xdo("windowactivate", "--sync", wid)

    # Escape does nothing in About; Enter presses its OK button.
    d.x.key("Escape")
    time.sleep(0.5)
    if wid not in d.x.visible("About") or d.a.has(d.main, "ENABLED"):
        raise Failure("Escape dismissed the About window")
    log("ok: Escape left About open")
    d.x.key("Return")
    after_dismiss(wid, "Enter")

    # 2. Enter on the focused About button, then the title bar close button.
    wid = open_about("keyboard")
    d.click_close_button(wid)
    after_dismiss(wid, "title bar close button")

    # 3. Mouse again, then Alt+F4.
    wid = open_about("mouse")
    d.x.key("alt+F4")
    after_dismiss(wid, "Alt+F4")

    # 4. A click on the dedication text acts as OK. The dedication is the
    # About window's longest text.
    wid = open_about("mouse")
    about = wait_for(lambda: d.a.window("About"), 10, "About on the accessibility bus")
    labels = [acc for acc in d.a.walk(about) if acc.getRole() == d.a.pyatspi.ROLE_LABEL]
    if not labels:
        raise Failure("the About window has no text")
    dedication = max(labels, key=lambda acc: len(acc.name))
    d.x.click_at(*d.point(dedication, wid, about))
    after_dismiss(wid, "click on the dedication")

    scenario_about_minimise(d, open_about, after_dismiss)
    d.close_main("alt+F4")


def scenario_about_minimise(d, open_about, after_dismiss):
    """Minimising never strands the user. About is transient for the main
    window, and openbox minimises a transient window together with its
    parent, whichever of the two the user minimises: restoring the main
    window (its task-bar entry; here an activation request, which is what a
    task bar sends) brings About back with it, still in charge, each window
    in the place it had. openbox slides a window back from minimised (for
    150 ms): nothing is clicked before both are in their places again."""
    for which in ("About", MAIN_TITLE):
        wid = open_about("mouse")
        windows = {"About": wid, MAIN_TITLE: d.main_wid}
        places = {name: d.x.geometry(w) for name, w in windows.items()}
        d.x.xdo("windowminimize", windows[which])
        wait_for(lambda: not d.x.visible("About") and not d.x.visible(MAIN_TITLE), 10,
                 f"both windows to be minimised together ({which} minimised)")
        d.x.xdo("windowactivate", d.main_wid)
        wait_for(lambda: d.x.visible("About") == [wid], 10, "About back with the main window")
        wait_for(lambda: d.x.active() == wid, 10, "About to be active again")
        for name, w in windows.items():
            got = None

            def in_place(w=w, name=name):
                nonlocal got
                got = d.x.geometry(w)
                return got == places[name]
            try:
                wait_for(in_place, 10, f"{name} back in its place")
            except Failure:
                raise Failure(f"{name} came back at {got}, not at {places[name]} "
                              f"({which} minimised)")
        if d.a.has(d.main, "ENABLED"):
            raise Failure("the main window was enabled while About came back")
        log(f"ok: {which} minimised: both windows went and came back together, About in charge")
        d.x.key("Return")
        after_dismiss(wid, f"Enter after the restore ({which} minimised)")


# The dedication's line breaks in its design: Liberation Sans (the fallback
# of fonts-liberation2 for the design's font) at the design's 11 pixels sets
# it in 5 lines in its 195-pixel width.
DEDICATION_LINES = 5
DEDICATION_AREA = (16, 140, 195, 112)  # design pixels in the About window


def pnm_rows(data, magic, channels):
    """The pixel rows of an 8-bit binary PNM image (magic b"P5" grey, b"P6"
    colour) as bytes of width * channels each. The header is four fields
    and one whitespace byte; the pixels after it may start with bytes that
    read as whitespace."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != magic or fields[3] != b"255":
        raise Failure(f"unexpected image from ImageMagick: {fields}")
    w, h = int(fields[1]), int(fields[2])
    stride = w * channels
    return [data[pos + y * stride:pos + (y + 1) * stride] for y in range(h)]


def window_pnm(session, wid, kind):
    """The window's client area from import, as kind ("pgm" or "ppm")."""
    r = subprocess.run(["import", "-window", str(wid), "-depth", "8", f"{kind}:-"],
                       env=session.env, capture_output=True, timeout=20)
    if r.returncode != 0:
        raise Failure(f"import failed: {r.stderr.decode(errors='replace')}")
    return r.stdout


def gray_rows(session, wid):
    """The window's client area as rows of 8-bit grey values."""
    return pnm_rows(window_pnm(session, wid, "pgm"), b"P5", 1)


def text_lines(rows, area):
    """Runs of rows holding dark (text) pixels inside area (x, y, w, h):
    each run is one line of text, as (first row, last row, rightmost ink)."""
    x, y, w, h = area
    lines = []
    for j in range(y, min(y + h, len(rows))):
        ink = [i for i in range(x, min(x + w, len(rows[j]))) if rows[j][i] < 110]
        if ink:
            if lines and lines[-1][1] == j - 1:
                lines[-1] = (lines[-1][0], j, max(lines[-1][2], ink[-1]))
            else:
                lines.append((j, j, ink[-1]))
    return lines


def check_dedication_lines(d, wid):
    """The dedication wraps in the same lines at every density: the same
    number of lines, at the same places in design pixels."""
    f = design_pixel_factor(d.s.args.dpi)
    area = tuple(scaled_design(v, f) for v in DEDICATION_AREA)
    lines = text_lines(gray_rows(d.s, wid), area)
    log(f"dedication: {len(lines)} lines at rows "
        f"{[(a - area[1], b - area[1]) for a, b, _ in lines]} device pixels from its top "
        f"({f} per design pixel)")
    if len(lines) != DEDICATION_LINES:
        d.failures.append(f"the dedication wraps in {len(lines)} lines at {d.s.args.dpi} dpi, "
                          f"not {DEDICATION_LINES}")
        log("FAIL (continuing): " + d.failures[-1])
        return
    # The line pitch in design pixels is the same at every density.
    pitches = {round((b[0] - a[0]) / f) for a, b in zip(lines, lines[1:])}
    if len(pitches) != 1:
        d.failures.append(f"the dedication's lines are unevenly spaced: {lines}")
        log("FAIL (continuing): " + d.failures[-1])
        return
    log(f"ok: the dedication wraps in {DEDICATION_LINES} lines, {pitches.pop()} design "
        "pixels apart")


def scenario_maximise(d, shots):
    """The maximise button and a double click on the title bar maximise the
    main window: it fills the work area with its controls where they were
    laid out; restoring brings back its size and centred place. A drag on
    its border never resizes it."""
    d.start()
    d.expect_focus("MPGBox")
    wid = d.main_wid
    before = d.x.geometry(wid)
    laid_out = d.check_size(wid, DESIGN_SIZE, "main window")
    places = d.relative_places()
    log(f"main window at {before}, frame {d.x.frame_extents(wid)}, {len(places)} controls")

    def border_drag(when):
        x, y, w, h = d.x.geometry(wid)
        left, right, top, bottom = d.x.frame_extents(wid)
        # The grip at the right end of openbox's handle below the window (the
        # frame's bottom right corner), dragged outwards and then inwards.
        cx, cy = x + w - 2, y + h + (bottom + 1) // 2
        for dx, dy in ((150, 120), (-60, -50)):
            d.drag(cx, cy, cx + dx, cy + dy)
            got = d.x.geometry(wid)
            if got[2:] != laid_out:
                raise Failure(f"a drag on the border {when} by {dx}, {dy} resized the window to "
                              f"{got[2]}x{got[3]}")
        log(f"ok: drags on the border {when} left the window at {got[2]}x{got[3]}")

    def expect_maximised(how):
        ax, ay, aw, ah = d.work_area()

        def filled():
            left, right, top, bottom = d.x.frame_extents(wid)
            x, y, w, h = d.x.geometry(wid)
            return (x - left, y - top, w + left + right, h + top + bottom) == (ax, ay, aw, ah)
        try:
            wait_for(filled, 10, f"the main window to fill the work area ({how})")
        except Failure:
            raise Failure(f"maximised by {how}, the window is at {d.x.geometry(wid)} with frame "
                          f"{d.x.frame_extents(wid)}, not filling the work area "
                          f"{(ax, ay, aw, ah)}; state: {d.wm_state(wid).strip()}")
        state = d.wm_state(wid)
        if "MAXIMIZED_VERT" not in state or "MAXIMIZED_HORZ" not in state:
            raise Failure(f"the window fills the screen but is not maximised: {state.strip()}")
        got = d.relative_places()
        moved = {k: (places[k], got.get(k)) for k in places if got.get(k) != places[k]}
        if moved:
            raise Failure(f"maximised, controls moved or resized: {moved}")
        log(f"ok: maximised by {how}: client {d.x.geometry(wid)} fills the work area "
            f"{(ax, ay, aw, ah)}; the {len(places)} controls kept their places")

    def expect_restored(how):
        wait_for(lambda: d.x.geometry(wid) == before, 10,
                 f"the window to come back to {before} ({how})")
        if "MAXIMIZED" in d.wm_state(wid):
            raise Failure(f"restored by {how} but still maximised: {d.wm_state(wid).strip()}")
        got = d.relative_places()
        if got != places:
            raise Failure(f"restored, the controls are not where they were: {got}")
        d.check_centred(wid, f"the main window restored ({how})")
        log(f"ok: restored by {how} to its laid-out size and place {before}")

    border_drag("before maximising")

    # The maximise button, then the same button (now restore).
    d.x.click_at(*d.title_button(wid, 1))
    expect_maximised("the maximise button")
    d.x.screenshot(wid, os.path.join(shots, f"maximised-{d.s.args.dpi}dpi.png"))
    d.x.click_at(*d.title_button(wid, 1))
    expect_restored("the maximise button")

    # A double click on the title bar, twice.
    x, y, w, h = d.x.geometry(wid)
    title = (x + w // 3, y - d.x.frame_extents(wid)[2] // 2)
    d.xdo("mousemove", *title)
    time.sleep(0.1)
    d.xdo("click", "--repeat", "2", "--delay", "80", "1")
    expect_maximised("a double click on the title bar")
    x, y, w, h = d.x.geometry(wid)
    d.xdo("mousemove", x + w // 3, y - d.x.frame_extents(wid)[2] // 2)
    time.sleep(0.1)
    d.xdo("click", "--repeat", "2", "--delay", "80", "1")
    expect_restored("a double click on the title bar")

    # Restored, the border holds again, and the window still works.
    border_drag("after restoring")
    d.x.xdo("windowfocus", "--sync", wid)
    d.expect_focus("MPGBox")
    d.x.type("30")
    d.x.key("Return")
    d.expect_box("Decibelbox", "  9.42")


# What a screen reader is told about each box beside its name: its unit.
BOX_DESCRIPTIONS = {
    "MPGBox": "miles per gallon",
    "Decibelbox": "litres per 100 km",
    "pplitre": "pence per litre",
    "distance": "miles",
}
ABOUT_PICTURE = "A red car passing a fuel pump on a country road"


def scenario_a11y(d, shots):
    """What a screen reader is told: window roles and titles, the boxes'
    units, the cost label's caption, the picture's name, and where the focus
    is. Screenshots show the focus as a keyboard user sees it."""
    dpi = d.s.args.dpi
    tree_file = os.path.join(shots, f"a11y-tree-{dpi}dpi.txt")
    os.makedirs(shots, exist_ok=True)
    dumps = []

    def dump(when):
        text = d.a.dump()
        print(f"Accessibility tree {when}:\n{text}", flush=True)
        dumps.append(f"# {when}\n{text}\n")
        with open(tree_file, "w") as f:
            f.write("\n".join(dumps))

    def expect_role(acc, want, what):
        got = d.a.role(acc)
        if got != want:
            raise Failure(f"{what} has the role {got!r}, not {want!r}")
        log(f"ok: {what} has the role {want!r} and the name {acc.name!r}")

    def away():
        # No hover highlight in the screenshots.
        d.x.xdo("mousemove", 5, 1000)
        time.sleep(0.3)

    def differing_pixels(shot_a, shot_b, acc):
        """How many pixels of the control `acc` differ between two
        screenshots of the main window."""
        wx, wy, ww, wh = d.x.geometry(d.main_wid)
        fx, fy, fw, fh = d.a.extents(d.main)
        x, y, w, h = d.a.extents(acc)
        sx, sy = ww / fw, wh / fh
        crop = (f"{round(w * sx)}x{round(h * sy)}"
                f"+{round((x - fx) * sx)}+{round((y - fy) * sy)}")
        r = subprocess.run(["compare", "-metric", "AE", f"{shot_a}[{crop}]",
                            f"{shot_b}[{crop}]", "null:"],
                           capture_output=True, text=True, timeout=20)
        try:
            return int(float(r.stderr.split()[0]))
        except (ValueError, IndexError):
            raise Failure(f"compare failed: {r.stderr.strip()}")

    def expect_focus_seen(unfocused_shot, focused_shot, acc, what):
        changed = differing_pixels(unfocused_shot, focused_shot, acc)
        if changed < 20:
            raise Failure(f"{what} looks the same with the focus and without it "
                          f"({changed} pixels differ)")
        log(f"ok: the focus on {what} is seen ({changed} of its pixels change)")

    d.start()
    d.expect_focus("MPGBox")
    d.x.xdo("windowfocus", "--sync", d.main_wid)
    dump("after start-up")

    expect_role(d.main, "frame", "the main window")
    if d.main.name != MAIN_TITLE:
        raise Failure(f"the main window is named {d.main.name!r}")
    for key, want in BOX_DESCRIPTIONS.items():
        d.expect(f"{key} description", lambda key=key: d.a.description(d.boxes[key]), want)
        if d.boxes[key].name != BOXES[key]:
            raise Failure(f"{key} is named {d.boxes[key].name!r}, not {BOXES[key]!r}")

    # The cost label keeps its caption as its name and is labelled by
    # "will cost you"; the units are labels for their boxes.
    price = d.a.must_find(d.main, "LABEL", "0")
    d.expect("Price labelled-by", lambda: d.a.related(price, "labelled-by"), ["will cost you"])
    for unit, key in (("p", "pplitre"), ("miles", "distance")):
        label = d.a.must_find(d.main, "LABEL", unit)
        d.expect(f"{unit!r} label-for", lambda label=label: d.a.related(label, "label-for"),
                 [BOXES[key]])
        d.expect(f"{key} labelled-by {unit!r}",
                 lambda key=key: unit in d.a.related(d.boxes[key], "labelled-by"), True)
    d.x.type("30")
    d.x.key("Return")
    d.expect_price("£ 10.54")
    price = d.a.must_find(d.main, "LABEL", "£ 10.54")
    d.expect("Price labelled-by after a conversion",
             lambda: d.a.related(price, "labelled-by"), ["will cost you"])

    # Where the focus is, as a keyboard user sees it: in a box, then on the
    # default button Convert (whose default frame is no sign of focus), then
    # on About.
    away()
    shot = {k: os.path.join(shots, f"a11y-focus-{k}-{dpi}dpi.png")
            for k in ("edit", "convert", "about")}
    d.x.screenshot(d.main_wid, shot["edit"])
    for _ in range(3):
        d.x.key("Tab")
    d.expect_focus("distance")
    d.x.key("Tab")
    d.expect_focus("Convert")
    d.x.screenshot(d.main_wid, shot["convert"])
    expect_focus_seen(shot["edit"], shot["convert"], d.convert, "Convert")
    d.x.key("Tab")
    d.expect_focus("About")
    d.x.screenshot(d.main_wid, shot["about"])
    expect_focus_seen(shot["edit"], shot["about"], d.about, "About")

    # About, opened by mouse: a dialog with its picture, and the focus on OK.
    d.click(d.about)
    wid = wait_for(lambda: d.x.visible("About"), 10, "the About window")[0]
    wait_for(lambda: d.x.active() == wid, 10, "the About window to be active")
    about = wait_for(lambda: d.a.window("About"), 10, "About on the accessibility bus")
    expect_role(about, "dialog", "the About window")
    picture = d.a.must_find(about, name=ABOUT_PICTURE)
    expect_role(picture, "image", "the About picture")
    ok = d.a.must_find(about, "PUSH_BUTTON", "OK")
    wait_for(lambda: d.a.has(ok, "FOCUSED"), 10, "the focus on OK in About")
    log("ok: OK in About is reported focused")
    dump("with About shown")
    away()
    d.x.screenshot(wid, os.path.join(shots, f"a11y-about-{dpi}dpi.png"))
    d.x.key("Return")
    wait_for(lambda: wid not in d.x.visible("About"), 10, "About to close")
    d.expect_main_active("after About")

    # The two message boxes are dialogs titled as the user sees them.
    d.click(d.boxes["MPGBox"])
    d.select_all_and_type("MPGBox", "")
    d.x.key("Return")
    wid = d.wait_box("Error", "Invalid or missing number !")
    box = d.a.window("Error")
    expect_role(box, "dialog", "the Error box")
    dump("with the Error box shown")
    away()
    d.x.screenshot(wid, os.path.join(shots, f"a11y-error-{dpi}dpi.png"))
    d.dismiss_box(wid, "Error")
    d.expect_main_active("after the Error box")

    d.x.type("30")
    d.click(d.boxes["distance"])
    d.select_all_and_type("distance", "x")
    d.x.key("Return")
    wid = d.wait_box(d.s.title, "'x' is not a valid floating point value.")
    expect_role(d.a.window(d.s.title), "dialog", "the uncaught-error box")
    dump("with the uncaught-error box shown")
    d.dismiss_box(wid, d.s.title)
    d.expect_main_active("after the uncaught-error box")
    log(f"accessibility trees saved in {tree_file}")
    d.close_main("alt+F4")


def arm_time_limit(seconds):
    """Makes the inner stage fail, wherever it waits, once it has run for
    `seconds`."""
    signal.signal(signal.SIGALRM, lambda *_: (_ for _ in ()).throw(
        Failure(f"the test ran over its {seconds} s limit")))
    signal.alarm(seconds)


def report_failure(error, driver, extra=None):
    """Logs why a run failed and what the accessibility tree held then;
    `extra()` prints what else the platform can tell."""
    log(f"FAIL: {error}")
    if not isinstance(error, Failure):
        traceback.print_exc()
    try:
        if driver is not None and driver.a.app is not None:
            print("Accessibility tree:\n" + driver.a.dump(), flush=True)
        if driver is not None and extra is not None:
            extra()
    except Exception:
        pass


def inner(args):
    session = Session(args)
    arm_time_limit(args.timeout)
    driver = None
    failure_shot = os.path.join(args.screenshots, f"failure-{args.scenario}-{args.dpi}dpi.png")
    if os.path.exists(failure_shot):
        os.remove(failure_shot)
    try:
        session.start_x()
        session.start_wm()
        session.start_a11y()
        driver = Driver(session)
        {"main": scenario_main, "about": scenario_about,
         "maximise": scenario_maximise,
         "a11y": scenario_a11y}[args.scenario](driver, args.screenshots)
        if driver.failures:
            raise Failure("; ".join(driver.failures))
        log(f"PASS: {args.scenario} at {args.dpi} dpi")
        return 0
    except Exception as e:
        report_failure(e, driver)
        try:
            if session.app is not None and session.app.poll() is None:
                X(session).screenshot("root", failure_shot)
        except Exception:
            pass
        return 1
    finally:
        signal.alarm(0)
        print_program_output(session)
        session.close()


def print_program_output(session, last=None):
    """The program's own output (app.log), only its last characters when
    last is given."""
    text = session.read_log("app.log").strip()
    if text:
        print("Program output:\n" + (text[-last:] if last else text), flush=True)


def argument_parser(timeout=120):
    """The options of every e2e script: the program, where screenshots go,
    the time limit in seconds, and --inner for the run inside the session
    that outer() starts."""
    p = argparse.ArgumentParser()
    p.add_argument("--app", required=True)
    p.add_argument("--screenshots", default=os.path.join(os.getcwd(), "screenshots"))
    p.add_argument("--timeout", type=int, default=timeout)
    p.add_argument("--inner", action="store_true")
    return p


def main():
    p = argument_parser()
    p.add_argument("--scenario", choices=("main", "about", "maximise", "a11y"), required=True)
    p.add_argument("--dpi", type=int, default=96)
    p.add_argument("--exe-name", help="run a copy of the program under this file name")
    args = p.parse_args()
    args.screenshots = os.path.abspath(args.screenshots)
    if not os.access(args.app, os.X_OK):
        log(f"FAIL: {args.app} is not an executable")
        return 1
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
