"""The screen reader Orca beside the program: started with its own
preferences and a debug log opened line-buffered, what it said read back
step by step (Orca, hear), and the scenarios that check it (scenario,
probe)."""

import os
import re
import subprocess
import time

from .base import Failure, log, wait_for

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

# An utterance, then the voice it is said in at the end of the line ("{...}",
# or a list of them, "[{...}]", for a line of flat review).
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*?)' ?(?:\[?\{[^{}]*\}(?:, \{[^{}]*\})*\]?)?$",
                    re.MULTILINE)


class Orca:
    """Orca, with its own preferences directory and debug log."""

    def __init__(self, session):
        self.s = session
        self.log_path = os.path.join(session.tmp, "orca-debug.log")
        self.prefs = os.path.join(session.tmp, "orca-prefs")
        self.proc = None
        self.read = 0  # utterances already handed out by said()

    def start(self):
        def others():
            return subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                                  capture_output=True, text=True).stdout.split()

        # Orca refuses to start beside another Orca of the same user (another
        # test run, a desktop session's own): wait for it to end, never end it.
        try:
            wait_for(lambda: not others(), 300, "another Orca of this user to end", interval=0.5)
        except Failure:
            raise Failure(f"another Orca of this user is running (pid {', '.join(others())}); "
                          "Orca will not start beside it") from None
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

    def said(self, settle=1.5, timeout=10, until=None):
        """What Orca said since the last call: waits until it has said
        something (and what `until` looks for, if given) and then has been
        quiet for `settle` seconds, or `timeout` seconds have passed."""
        deadline = time.monotonic() + timeout
        count = len(self.utterances())
        quiet_since = time.monotonic()

        def done():
            nonlocal count, quiet_since
            self.alive()
            said = self.utterances()
            if len(said) != count:
                count = len(said)
                quiet_since = time.monotonic()
                return False
            return ((count > self.read and time.monotonic() - quiet_since >= settle
                     and (until is None or until(said[self.read:count])))
                    or time.monotonic() >= deadline)
        # Orca says nothing to mark the end of what it says: it has said it
        # once it has been quiet for `settle` seconds.
        wait_for(done, timeout + 1, "Orca to say something and fall quiet")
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


def same(a, b):
    """Whether two utterances are the same, whatever Orca's version ends them
    with: Orca 43 ends a window's name with "." and a key's name with a
    blank, Orca 48 does neither."""
    return a.rstrip(" ").removesuffix(".") == b.rstrip(" ").removesuffix(".")


class Heard:
    """Checks on what Orca said in one step."""

    def __init__(self, step, said):
        self.step = step
        self.said = said

    def fail(self, why):
        raise Failure(f"{self.step}: {why}; Orca said {self.said!r}")

    def has(self, *wanted):
        """Each wanted text is one whole utterance."""
        for w in wanted:
            if not any(same(w, u) for u in self.said):
                self.fail(f"expected to hear {w!r}")
        if wanted:
            log(f"ok: {self.step}: heard {', '.join(map(repr, wanted))}")
        return self

    def has_part(self, wanted):
        """Some utterance holds `wanted`."""
        if not any(wanted in u for u in self.said):
            self.fail(f"expected an utterance holding {wanted!r}")
        log(f"ok: {self.step}: heard {wanted!r}")
        return self

    def lacks_part(self, unwanted):
        hits = [u for u in self.said if unwanted in u]
        if hits:
            self.fail(f"did not expect {unwanted!r}")
        return self


def hear(orca, step, *whole, parts=(), settle=1.5):
    """What Orca says in one step, once it has said each of `whole` (as a
    whole utterance) and each of `parts` (within one)."""
    def complete(said):
        return (all(any(same(w, u) for u in said) for w in whole)
                and all(any(p in u for u in said) for p in parts))
    heard = Heard(step, orca.said(settle=settle, until=complete))
    heard.has(*whole)
    for p in parts:
        heard.has_part(p)
    return heard


# What Orca says of a box whose whole text the focus selected.
def selected(value):
    return f"{value} selected."


def announcement(d, key):
    """The result announcement for a conversion that wrote into `key`, from
    what the window shows: the value and the cost without the blanks that
    pad them, the box's unit, the cost's caption."""
    value = d.box(key).strip()
    cost = " ".join(d.price().split())
    return f"{value} {d.a.description(d.boxes[key])}, will cost you {cost}"


def probe(d, orca):
    """Prints what Orca says at each step."""
    d.start()
    print("start:", orca.said(settle=3, timeout=20), flush=True)
    for step, keys in (("Tab", ["Tab"]), ("Tab", ["Tab"]), ("Tab", ["Tab"]),
                       ("shift+Tab x3", ["shift+Tab", "shift+Tab", "shift+Tab"])):
        for k in keys:
            d.key(k)
        print(f"{step}:", orca.said(), flush=True)
    d.type("30")
    print("typed 30:", orca.said(), flush=True)
    d.key("Return")
    print("Return:", orca.said(settle=2), flush=True)
    for k in ("KP_Up", "KP_Prior", "KP_Prior", "KP_Prior", "KP_Prior", "KP_Prior"):
        d.key(k)
        print(f"{k}:", orca.said(settle=1), flush=True)
    d.key("Tab")
    print("Tab:", orca.said(), flush=True)
    d.key("Return")
    print("Return in Decibelbox:", orca.said(settle=2), flush=True)
    d.close_main("alt+F4")


def scenario(d, orca):
    def key(k, focus):
        d.key(k)
        d.expect_focus(focus)

    d.start()
    hear(orca, "start", "Vantorel frame.", "Miles per gallon : text.", settle=3)

    # Tab through the boxes: each is read by its label, its whole value and
    # its unit.
    key("Tab", "Decibelbox")
    hear(orca, "Tab to Decibelbox", "Litres per 100 km : text.")
    key("Tab", "pplitre")
    hear(orca, "Tab to pplitre", "At a price per litre of text.", selected("69.9"),
         "pence per litre.")
    key("Tab", "distance")
    hear(orca, "Tab to distance", "a journey of  text.", selected("100"), "miles.")

    # Enter converts, and the result is announced where the user is: the
    # value without its padding and its unit, then the cost and its caption.
    for focus in ("pplitre", "Decibelbox", "MPGBox"):
        key("shift+Tab", focus)
    hear(orca, "shift+Tab to MPGBox", "Miles per gallon : text.")
    d.type("40")
    hear(orca, "typing", "4", "0")
    d.key("Return")
    d.expect_box("Decibelbox", "  7.06")
    hear(orca, "Enter in MPGBox", parts=["7.06 litres per 100 km, will cost you £ 7.90"]) \
        .lacks_part("  7.06")
    d.expect_focus("MPGBox")

    # Flat review reads the window line by line, each value in its place.
    d.key("KP_Up")  # the current line (Orca's desktop layout, KP_8)
    hear(orca, "flat review: the first line", "Miles per gallon : 40")
    for line in ("Litres per 100 km :   7.06", "At a price per litre of 69.9 p",
                 "a journey of  100 miles", "will cost you £  7.90"):
        d.key("KP_Prior")  # the next line (KP_9)
        hear(orca, "flat review: the next line", line)

    # The written results are read whole when the focus comes to them.
    key("Tab", "Decibelbox")
    hear(orca, "Tab to the written result", selected("  7.06"))
    d.select_all_and_type("Decibelbox", "0.001")
    d.key("Return")
    d.expect_box("MPGBox", "282500.00")
    hear(orca, "Enter in Decibelbox",
         parts=["282500.00 miles per gallon, will cost you £ 0.00"])
    key("shift+Tab", "MPGBox")
    hear(orca, "shift+Tab to the written result", selected("282500.00"))
    d.select_all_and_type("MPGBox", "1E-35")
    d.key("Return")
    d.expect_box("Decibelbox", " 2.8E+0037")
    hear(orca, "Enter with a result wider than its box", parts=[announcement(d, "Decibelbox")])
    key("Tab", "Decibelbox")
    hear(orca, "Tab to the wide result", selected(" 2.8E+0037"))

    # A click on Convert announces too, and the focus stays on the button.
    # (Leaving Decibelbox for the button made it the source.)
    d.click(d.convert)
    d.expect_focus("Convert")
    d.expect_box("MPGBox", "  0.00")
    hear(orca, "click on Convert", parts=[announcement(d, "MPGBox")])

    # Text typed into a box is read whole too: away to a neighbour and back.
    for box, typed, away, back, neighbour, its_text in (
            ("distance", "abc", "shift+Tab", "Tab", "pplitre", "69.9"),
            ("MPGBox", "xyz", "Tab", "shift+Tab", "Decibelbox", " 2.8E+0037")):
        d.click(d.boxes[box])
        d.expect_focus(box)
        d.select_all_and_type(box, typed)
        key(away, neighbour)
        hear(orca, f"{away} from a typed text", selected(its_text))
        key(back, box)
        hear(orca, f"{back} back to a typed text", selected(typed))

    # Enter on it shows the "Error" box, read as a dialog with its title and
    # message; no result is announced. OK brings the focus back.
    d.key("Return")
    wid = d.wait_box("Error", "Invalid or missing number !")
    hear(orca, "the Error box", parts=["Error", "Invalid or missing number !"]) \
        .lacks_part("will cost you")
    d.dismiss_box(wid, "Error")
    d.expect_main_active("after the Error box")
    hear(orca, "back from the Error box", selected("xyz")).lacks_part("will cost you")

    # About is read in full when it opens, from the keyboard.
    for focus in ("Decibelbox", "pplitre", "distance", "Convert", "About"):
        key("Tab", focus)
    orca.said()
    d.key("Return")
    about = wait_for(lambda: d.x.visible("About"), 10, "the About window")[0]
    wait_for(lambda: d.x.active() == about, 10, "the About window to be active")
    hear(orca, "About opened", parts=["About", "For every motorist who has stood at the pump",
                                      "Made for motorists", "OK"], settle=2)
    d.key("Return")
    wait_for(lambda: about not in d.x.visible("About"), 10, "About to close")
    d.expect_main_active("after About")
    hear(orca, "back from About", parts=["About"])
    d.close_main("alt+F4")


