#!/usr/bin/python3
"""What the screen reader Orca says while Vantorel is used from the keyboard.

The program runs as in vantorel_e2e.py (its own Xvfb, openbox, a private
session D-Bus with the accessibility bus), with Orca started beside it. Orca
writes every utterance to its debug log as SPEECH OUTPUT: '...', whether or
not a speech server is there to say it. Orca opens that log block-buffered;
it is run here through a small shim that opens it line-buffered, so each
step's utterances can be read as soon as Orca has spoken them.

Usage:
    orca_e2e.py --app PATH [--dpi 96] [--timeout SECONDS] [--probe]

--probe only prints what Orca says at each step, checking nothing.

Exit status: 0 passed, 1 failed.
"""

import argparse
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantorel_e2e as e2e  # noqa: E402
from vantorel_e2e import Failure, log, wait_for  # noqa: E402

HERE = os.path.abspath(__file__)

# Runs Orca's own launcher with its debug log opened line-buffered.
ORCA_SHIM = r"""
import builtins, runpy, sys
log_path = sys.argv[1]
_open = builtins.open
def line_buffered_open(file, mode="r", *args, **kwargs):
    if file == log_path and "w" in mode and not args and "buffering" not in kwargs:
        kwargs["buffering"] = 1
    return _open(file, mode, *args, **kwargs)
builtins.open = line_buffered_open
sys.argv = ["orca"] + sys.argv[2:]
runpy.run_path("/usr/bin/orca", run_name="__main__")
"""

SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'")


class Orca:
    """Orca, with its own preferences directory and debug log."""

    def __init__(self, session):
        self.s = session
        self.log_path = os.path.join(session.tmp, "orca-debug.log")
        self.prefs = os.path.join(session.tmp, "orca-prefs")
        self.proc = None
        self.read = 0  # utterances already handed out by said()

    def start(self):
        others = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                                capture_output=True, text=True).stdout.split()
        if others:
            # Orca refuses to start beside another Orca of the same user.
            raise Failure(f"another Orca of this user is running (pid {', '.join(others)}); "
                          "Orca will not start beside it")
        os.makedirs(self.prefs, exist_ok=True)
        self.proc = self.s.spawn(["/usr/bin/python3", "-c", ORCA_SHIM, self.log_path,
                                  "-u", self.prefs, "--debug-file", self.log_path], "orca.log")
        wait_for(lambda: self.alive() and "INFO: About to launch Orca." in self.text(), 30,
                 "Orca to launch")
        # Orca is listening once it has loaded the script for the desktop.
        wait_for(lambda: self.alive() and re.search(r"ORCA: (Orca is )?[Rr]unning|"
                                                    r"SCRIPT MANAGER: Setting active script",
                                                    self.text()), 30, "Orca to run")
        log(f"Orca running (pid {self.proc.pid})")

    def alive(self):
        if self.proc.poll() is not None:
            raise Failure(f"Orca exited with code {self.proc.returncode}:\n"
                          + self.s.read_log("orca.log") + self.text()[-3000:])
        return True

    def text(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def utterances(self):
        return SPEECH.findall(self.text())

    def said(self, settle=1.5, timeout=10):
        """What Orca said since the last call: waits until it has said
        something and then has been quiet for `settle` seconds."""
        deadline = time.monotonic() + timeout
        count = len(self.utterances())
        quiet_since = time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.1)
            self.alive()
            now = len(self.utterances())
            if now != count:
                count = now
                quiet_since = time.monotonic()
            elif count > self.read and time.monotonic() - quiet_since >= settle:
                break
        new = self.utterances()[self.read:count]
        self.read = count
        for line in new:
            log(f"Orca: {line!r}")
        return new

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def probe(d, orca):
    """Prints what Orca says at each step."""
    d.start()
    steps = [("start", None)]
    print("start:", orca.said(settle=3, timeout=20), flush=True)
    for step, keys in (("Tab", ["Tab"]), ("Tab", ["Tab"]), ("Tab", ["Tab"]),
                       ("shift+Tab x3", ["shift+Tab", "shift+Tab", "shift+Tab"])):
        for k in keys:
            d.x.key(k)
            time.sleep(0.3)
        print(f"{step}:", orca.said(), flush=True)
    d.x.type("30")
    print("typed 30:", orca.said(), flush=True)
    d.x.key("Return")
    print("Return:", orca.said(settle=2), flush=True)
    d.x.key("Tab")
    print("Tab:", orca.said(), flush=True)
    d.x.key("Return")
    print("Return in Decibelbox:", orca.said(settle=2), flush=True)
    del steps
    d.close_main("alt+F4")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--app", required=True)
    p.add_argument("--dpi", type=int, default=96)
    p.add_argument("--screenshots", default=os.path.join(os.getcwd(), "screenshots"))
    p.add_argument("--timeout", type=int, default=150)
    p.add_argument("--probe", action="store_true")
    p.add_argument("--inner", action="store_true")
    args = p.parse_args()
    args.exe_name = None
    args.scenario = "orca"
    if not os.access(args.app, os.X_OK):
        log(f"FAIL: {args.app} is not an executable")
        return 1
    if not args.inner:
        return e2e.outer(args, HERE)
    session = e2e.Session(args)
    e2e.arm_time_limit(args.timeout)
    driver = None
    orca = Orca(session)
    try:
        session.start_x()
        session.start_wm()
        session.start_a11y()
        orca.start()
        driver = e2e.Driver(session)
        (probe if args.probe else scenario)(driver, orca)
        log("PASS: what Orca says")
        return 0
    except Exception as e:
        e2e.report_failure(e, driver)
        return 1
    finally:
        e2e.signal.alarm(0)
        orca.stop()
        text = session.read_log("app.log").strip()
        if text:
            print("Program output:\n" + text, flush=True)
        try:
            os.makedirs(args.screenshots, exist_ok=True)
            saved = os.path.join(args.screenshots, f"orca-debug-{args.dpi}dpi.log")
            with open(saved, "w", encoding="utf-8") as f:
                f.write(orca.text())
            log(f"Orca's debug log saved as {saved}")
        except OSError as e:
            log(f"could not save Orca's debug log: {e}")
        print("Everything Orca said:", flush=True)
        for line in orca.utterances():
            print(f"  SPEECH OUTPUT: '{line}'", flush=True)
        session.close()


def scenario(d, orca):
    raise Failure("not written yet")


if __name__ == "__main__":
    sys.exit(main())
