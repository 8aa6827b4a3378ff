"""What every end-to-end run shares: failing, logging, running a tool,
waiting on a condition, the session's private folder and processes, and the
two stages of a run (the outer one owns the process group; the inner one
runs inside a private session D-Bus)."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback


class Failure(Exception):
    pass


def log(msg):
    print(f"[{time.strftime('%H:%M:%S')}] {msg}", flush=True)


def fail_later(failures, msg):
    """A check whose failure fails the run at its end, while the behaviour
    checks after it go on."""
    failures.append(msg)
    log("FAIL (continuing): " + msg)


def run(cmd, env=None, input=None, timeout=10, check=True):
    try:
        r = subprocess.run(cmd, env=env, input=input, capture_output=True, text=True,
                           timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(cmd)} did not finish within {timeout} s")
    if check and r.returncode != 0:
        raise Failure(f"{' '.join(cmd)} failed ({r.returncode}): {r.stderr.strip()}")
    return r.stdout


# ------------------------------------------------------------------ waiting
#
# Three ways to wait, all polling what can be observed every POLL seconds
# (the one sleep of the suite):
#   wait_for  until a condition holds;
#   settle    until a reading has stopped changing: the end of an exchange
#             between a window manager and the program, which nothing
#             signals, is where the windows stay put;
#   stays     that a condition holds throughout a stretch of time: that
#             something does NOT happen (a key that must do nothing) has no
#             end state to wait for, so the check watches for the time in
#             which it would have shown.

POLL = 0.05


def _poll(interval=POLL):
    time.sleep(interval)


def _read(pred):
    try:
        return pred(), None
    except Failure:
        raise
    except Exception as e:  # the accessibility tree changes under us
        return None, f"{type(e).__name__}: {e}"


def wait_for(pred, timeout, what, interval=POLL):
    """Polls pred until it returns something true and returns that; fails
    after timeout s."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        value, error = _read(pred)
        if value:
            return value
        last = error or value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what} (last: {last!r})")
        _poll(interval)


def settle(get, what, quiet=0.5, timeout=10):
    """Reads get() until it has returned the same value for `quiet` seconds
    and returns that value; fails if it is still changing after timeout s."""
    deadline = time.monotonic() + timeout
    value, _ = _read(get)
    since = time.monotonic()
    while time.monotonic() - since < quiet:
        if time.monotonic() > deadline:
            raise Failure(f"{what} still changing after {timeout} s (last: {value!r})")
        _poll()
        now, error = _read(get)
        if error or now != value:
            value, since = now, time.monotonic()
    return value


def stays(pred, seconds, what):
    """Fails as soon as pred() stops holding within `seconds`."""
    end = time.monotonic() + seconds
    while True:
        value, error = _read(pred)
        if not value:
            raise Failure(f"{what} (got {error or value!r})")
        if time.monotonic() >= end:
            return
        _poll()


def observe(get, seconds):
    """Every distinct value get() returns for `seconds`, in order."""
    seen = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value, error = _read(get)
        if (error or value) not in seen:
            seen.append(error or value)
        _poll()
    return seen


# ------------------------------------------------------------------ session

class Session:
    """A run's private folder (its XDG runtime, config and home), the
    environment the tools and the program get, and every process it
    started. Desktops and the program are started on it by their own
    classes (x11.Xvfb, desktops.*, program.start)."""

    def __init__(self, args):
        self.args = args
        self.procs = []
        self.cleanups = []
        self.tmp = tempfile.mkdtemp(prefix="vantorel-e2e-")
        os.chmod(self.tmp, 0o700)
        self.env = dict(os.environ)
        for var in ("WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                    "QT_FONT_DPI", "QT_ENABLE_HIGHDPI_SCALING", "QT_AUTO_SCREEN_SCALE_FACTOR",
                    "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI",
                    "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME", "NO_AT_BRIDGE",
                    "QT_QPA_PLATFORM"):
            self.env.pop(var, None)
        self.env.update({
            "XDG_RUNTIME_DIR": self.tmp,
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "HOME": self.tmp,
            "LC_ALL": "C.UTF-8",
            "LANG": "C.UTF-8",
        })
        self.app = None   # the program's Popen, once started
        self.title = None  # the application title it gives itself

    def spawn(self, cmd, logname, env=None, **kwargs):
        out = open(os.path.join(self.tmp, logname), "wb")
        p = subprocess.Popen(cmd, env=env or self.env, stdin=subprocess.DEVNULL,
                             stdout=out, stderr=subprocess.STDOUT, **kwargs)
        self.procs.append(p)
        return p

    def read_log(self, name):
        try:
            with open(os.path.join(self.tmp, name), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def app_alive(self):
        if self.app.poll() is not None:
            raise Failure(f"the program exited with code {self.app.returncode}:\n"
                          + self.read_log("app.log"))
        return True

    def expect_exit(self, how):
        """The program ends with status 0 after its main window was closed."""
        try:
            code = self.app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            # Where it hangs, when gdb is there to say.
            if shutil.which("gdb"):
                stacks = subprocess.run(["gdb", "-p", str(self.app.pid), "-batch", "-ex",
                                         "thread apply all bt"], capture_output=True, text=True,
                                        timeout=60)
                print(stacks.stdout, flush=True)
            raise Failure(f"the program did not end after its main window was closed ({how})")
        if code != 0:
            raise Failure(f"the program exited with code {code}:\n" + self.read_log("app.log"))
        log(f"ok: closing the main window ({how}) ended the program with code 0")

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
        for cleanup in self.cleanups:
            cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)


def lsan_options(tmp, name, frames):
    """LSAN_OPTIONS for a program built with AddressSanitizer that passes
    over leaks through these frames (libraries or functions) alone, with
    full stacks so that they can be told apart."""
    supp = os.path.join(tmp, f"lsan-{name}.supp")
    with open(supp, "w") as f:
        f.write("".join(f"leak:{frame}\n" for frame in frames))
    return f"suppressions={supp}:fast_unwind_on_malloc=0:print_suppressions=0"


# ------------------------------------------------------------------ stages

def outer(args, script):
    """Runs the inner stage of `script` under dbus-run-session in a process
    group of its own, and tears the whole group down at the end."""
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
            try:
                wait_for(lambda: not group_alive(pgid, proc), 3, "the process group to end")
            except Failure:
                pass
    return code


def group_alive(pgid, leader):
    leader.poll()  # reaps the leader once it has ended
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


def arm_time_limit(seconds):
    """Makes the inner stage fail, wherever it waits, once it has run for
    `seconds`."""
    signal.signal(signal.SIGALRM, lambda *_: (_ for _ in ()).throw(
        Failure(f"the test ran over its {seconds} s limit")))
    signal.alarm(seconds)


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


def parse(parser, script, tools=()):
    """Parses the options; returns (args, None) for the inner stage, or
    (None, exit status) once the outer stage has run (or a check failed)."""
    args = parser.parse_args()
    args.screenshots = os.path.abspath(args.screenshots)
    os.makedirs(args.screenshots, exist_ok=True)
    if not os.access(args.app, os.X_OK):
        log(f"FAIL: {args.app} is not an executable")
        return None, 1
    for tool in tools:
        if shutil.which(tool) is None:
            log(f"FAIL: {tool} is not installed (scripts/install-deps.sh test)")
            return None, 1
    if not args.inner:
        return None, outer(args, script)
    return args, None


def start_desktop(session, desktop, driver, dpi=96):
    """An X server at `dpi` (x11.start_x), `desktop` started in it (a window
    manager, or a compositor that shows its output there), the accessibility
    bus, then the driver: driver(session, desktop), returned."""
    from . import x11  # x11 builds on this module

    x11.start_x(session, dpi)
    desktop.start()
    x11.start_a11y(session)
    return driver(session, desktop)


def run_inner(session, body, failure_shot, driver=lambda: None, logs=(), extra=None):
    """The inner stage: body() under the time limit; on failure the reason,
    the accessibility tree, extra() and a whole-screen screenshot; at the
    end the program's output and the logs named in `logs` (the last 3000
    characters each, on failure only), and the session torn down.
    Returns the exit status."""
    arm_time_limit(session.args.timeout)
    if os.path.exists(failure_shot):
        os.remove(failure_shot)
    failed = False
    try:
        body()
        d = driver()
        if d is not None and d.failures:
            raise Failure("; ".join(d.failures))
        return 0
    except Exception as e:
        failed = True
        log(f"FAIL: {e}")
        if not isinstance(e, Failure):
            traceback.print_exc()
        try:
            d = driver()
            if d is not None and d.a.app is not None:
                print("Accessibility tree:\n" + d.a.dump(), flush=True)
            if extra is not None:
                extra()
        except Exception:
            pass
        try:
            if "DISPLAY" in session.env:
                run(["import", "-window", "root", failure_shot], env=session.env, timeout=20)
                log(f"screenshot {failure_shot}")
        except Exception:
            pass
        return 1
    finally:
        signal.alarm(0)
        text = session.read_log("app.log").strip()
        if text:
            print("Program output:\n" + text[-4000:], flush=True)
        if failed:
            for name in logs:
                text = session.read_log(name).strip()
                if text:
                    print(f"{name}:\n" + text[-3000:], flush=True)
        session.close()
