"""The scenarios: what a user does with the program and what must come of
it, each written once against the driver interface (see tests/e2e/README.md).
`about` runs on X11 (x11.X11Driver) and on Wayland (wayland.WestonDriver);
`main`, `maximise` and `a11y` read the X server as well and run on X11;
`main_wayland` is the Wayland run's own tour of the main window and its
message boxes. Each takes the driver; screenshots go to the run's
--screenshots folder."""

import os

from . import images
from .base import Failure, fail_later, log, settle, stays, wait_for
from .images import crop_gray, gray_rows, text_lines
from .program import (ABOUT_PICTURE, BOX_DESCRIPTIONS, BOXES, DEDICATION_AREA,
                      DEDICATION_LINES, DESIGN_SIZE, MAIN_TITLE, design_pixel_factor,
                      scaled_design)
from .wayland import about_bar


def main(d):
    """The main window from the keyboard and the mouse: conversions both
    ways, Enter, keypad Enter and Shift+Enter, Convert by mouse, the
    "Error" box and the uncaught-error box, results wider than their box,
    a double click, and the title bar's close button."""
    shots = d.s.args.screenshots
    d.start()
    d.expect_focus("MPGBox")
    d.keys_to_main()

    # A first conversion from miles per gallon. Enter with Shift held
    # clicks nothing.
    d.type("30")
    d.expect_box("MPGBox", "30")
    d.key("shift+Return")
    stays(lambda: d.box("Decibelbox") == "" and d.x.visible(".*") == [d.main_wid], 0.5,
          "Shift+Enter converted or opened a window")
    log("ok: Shift+Enter did nothing")
    d.key("Return")
    d.expect_box("Decibelbox", "  9.42")
    d.expect_price("£ 10.54")
    d.expect_focus("MPGBox")
    d.check_size(d.main_wid, DESIGN_SIZE, "main window")
    d.x.screenshot(d.main_wid, os.path.join(shots, f"main-{d.s.args.dpi}dpi.png"))

    # Writing "  9.42" changed the litres box, so Enter converts back; the
    # keypad's Enter is an Enter too.
    d.key("KP_Enter")
    d.expect_box("MPGBox", " 29.99")
    d.expect_price("£ 10.54")
    d.expect_box("Decibelbox", "  9.42")

    # Now 40 mpg; then Convert by mouse while the focus is in the mpg box:
    # leaving the box names it the source again, so the mpg text stays and is
    # not replaced by the back-conversion of 7.06 (" 40.01").
    d.select_all_and_type("MPGBox", "40")
    d.key("Return")
    d.expect_box("Decibelbox", "  7.06")
    d.expect_price("£  7.90")
    d.click(d.convert)
    d.expect_focus("Convert")
    stays(lambda: (d.box("MPGBox"), d.box("Decibelbox"), d.price()) == ("40", "  7.06", "£  7.90"),
          0.5, "Convert from the mpg box changed what the boxes show")
    d.expect_box("MPGBox", "40")
    d.expect_box("Decibelbox", "  7.06")
    d.expect_price("£  7.90")

    # An empty source box: the "Error" dialog, nothing else changes, and the
    # main window comes back active with the focus where it was.
    d.click(d.boxes["MPGBox"])
    d.expect_focus("MPGBox")
    d.select_all_and_type("MPGBox", "")
    d.key("Return")
    wid = d.wait_box("Error", "Invalid or missing number !")
    d.check_centred(wid, "the Error dialog")
    d.dismiss_box(wid, "Error")
    d.expect_main_active("after the Error dialog")
    d.expect_focus("MPGBox")
    d.expect_box("Decibelbox", "  7.06")
    d.expect_price("£  7.90")
    d.type("30")
    d.key("Return")
    d.expect_box("Decibelbox", "  9.42")
    d.expect_price("£ 10.54")

    # An invalid distance escapes the command and is reported in the box
    # captioned with the application title (from the executable's name); the converted value stays, the
    # cost does not change, and the window takes input again afterwards.
    d.select_all_and_type("MPGBox", "40")
    d.click(d.boxes["distance"])
    d.expect_focus("distance")
    # A click places the caret and selects nothing: the typed digit is added.
    d.type("5")
    d.expect("distance after a click and a key", lambda: sorted(d.box("distance")),
             sorted("1005"))
    d.select_all_and_type("distance", "x")
    d.key("Return")
    wid = d.wait_box(d.s.title, "'x' is not a valid floating point value.")
    d.expect_box("Decibelbox", "  7.06")
    d.expect_price("£ 10.54")
    d.dismiss_box(wid, d.s.title)
    d.expect_main_active("after the error box")
    d.expect_focus("distance")
    d.select_all_and_type("distance", "100")
    d.key("Return")
    d.expect_price("£  7.90")
    if len(d.x.visible(MAIN_TITLE)) != 1:
        raise Failure("an error box is still shown after a valid conversion")

    # Tabbing out of the litres box leaves it the source: Enter in the price
    # box converts from litres. Tab selects the whole price, so typing
    # replaces it.
    d.click(d.boxes["Decibelbox"])
    d.expect_focus("Decibelbox")
    d.key("Tab")
    d.expect_focus("pplitre")
    d.key("Return")
    d.expect_box("MPGBox", " 40.01")
    d.expect_price("£  7.90")
    d.type("50")
    d.expect_box("pplitre", "50")
    d.key("Return")
    d.expect_box("Decibelbox", "  7.06")
    d.expect_price("£  5.65")

    check_written_result_shows_its_start(d, shots)
    check_double_click_sets_direction(d)

    d.close_main("title bar close button")


def control_box(d, acc, wid, window, inset=0):
    """A control's area in its X window's client pixels, less `inset`
    pixels on each side (an edit box's or a button's frame)."""
    wx, wy, ww, wh = d.x.geometry(wid)
    fx, fy, fw, fh = d.a.extents(window)
    x, y, w, h = d.a.extents(acc)
    sx, sy = ww / fw, wh / fh
    return (round((x - fx) * sx) + inset, round((y - fy) * sy) + inset,
            round(w * sx) - 2 * inset, round(h * sy) - 2 * inset)


def box_crop(d, key, shot):
    """The box's pixels in a screenshot of the main window, as rows of grey
    levels (0 black .. 255 white), in X (device) pixels."""
    return crop_gray(shot, control_box(d, d.boxes[key], d.main_wid, d.main))


def check_written_result_shows_its_start(d, shots):
    """0.001 mpg makes "282500.00" and 1E-35 makes " 2.8E+0037", both wider
    than the litres box: the box shows their start, caret at 0, and each is
    cut at the right edge only."""
    for source, written in (("0.001", "282500.00"), ("1E-35", " 2.8E+0037")):
        d.click(d.boxes["MPGBox"])
        d.expect_focus("MPGBox")
        d.select_all_and_type("MPGBox", source)
        d.key("Return")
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
    d.input.move(end, y)
    # Click at the end, type 0, Enter and click again, all within Qt's
    # double-click interval (400 ms), as one burst of real input.
    d.x.xdo("click", "1", "key", "0", "Return", "click", "1")
    d.expect_box("MPGBox", "400")
    d.expect_box("Decibelbox", "  0.71")
    d.key("Return")
    stays(lambda: (d.box("MPGBox"), d.box("Decibelbox")) == ("400", "  0.71"), 0.5,
          "Enter after the double click converted from the litres box")
    d.expect_box("MPGBox", "400")
    d.expect_box("Decibelbox", "  0.71")
    log("ok: the second click of a double click made MPGBox the source")


def open_about_window(d, how="mouse"):
    """Opens About by a click on its button ("mouse") or Enter on it
    ("keyboard"): About in front with the focus on OK, the main window
    disabled. Returns About's accessible."""
    if how == "mouse":
        d.click(d.about)
    else:
        d.expect_focus("About")
        d.key("Return")
    d.window("About")
    about = wait_for(lambda: d.a.window("About"), 10, "About on the accessibility bus")
    ok = d.a.must_find(about, "PUSH_BUTTON", "OK")
    wait_for(lambda: d.a.has(ok, "FOCUSED"), 10, "the focus on About's OK button")
    d.expect_front("About", f"once opened ({how})")
    d.expect_main_disabled(f"while About is shown ({how})")
    log(f"ok: About opened ({how}), in front with the focus, main window disabled")
    return about


def about(d):
    """About takes over from the main window and hands it back unchanged,
    however it is opened (mouse, keyboard) and dismissed (Enter on OK, its
    title bar's close button, Alt+F4 where the desktop closes windows on
    it, a click on its dedication, and on openbox a minimise that takes
    the main window along). Meanwhile the main window takes no input and
    Escape does nothing."""
    d.start()
    d.expect_focus("MPGBox")
    d.keys_to_main()
    d.type("30")
    d.key("Return")
    d.expect_box("Decibelbox", "  9.42")
    before = d.texts()

    def open_about(how):
        return open_about_window(d, how)

    def after_dismiss(how):
        d.expect_gone("About", f"after {how}")
        d.expect_main_usable(f"after About was dismissed ({how})", "About")
        got = d.texts()
        if got != before:
            raise Failure(f"the boxes changed across About: {before} -> {got}")

    def expect_about_stays(what):
        stays(lambda: d.app_alive() and d.shown("About") and not d.a.has(d.main, "ENABLED"),
              0.5, f"{what} dismissed About")

    # 1. Mouse, then Enter on its OK button.
    about = open_about("mouse")
    d.check_about_size()
    d.screenshot("About", d.shot_name("about"))
    if d.platform == "x11":
        # The client area alone is captured from its X window.
        check_dedication_lines(d, d.wid("About"))

    # The disabled main window ignores a click and a key. The desktop places
    # About where it likes, over part of the main window at times. The
    # click goes to the mpg box, or else to the first point of the main
    # window's own area (its corners, a few pixels in) that About does not
    # cover: a click on About, its close button say, would prove nothing
    # about the main window.
    a0x, a0y, a1x, a1y = d.frame("About")

    def covered(x, y, margin=4):
        return a0x - margin <= x <= a1x + margin and a0y - margin <= y <= a1y + margin
    m0x, m0y, m1x, m1y = d.rect(MAIN_TITLE)
    points = [d.point(d.boxes["MPGBox"]),
              (m0x + 6, m0y + 6), (m1x - 6, m0y + 6), (m0x + 6, m1y - 6), (m1x - 6, m1y - 6)]
    point = next((p for p in points if not covered(*p)), None)
    if point is None:
        if d.platform != "x11":
            raise Failure(f"About ({a0x},{a0y})-({a1x},{a1y}) covers the whole main window")
        # On X11 the program centres About over the main window, which it
        # can cover whole: the click lands on About then, which must not
        # dismiss it either.
        point = points[0]
    d.click_at(*point)
    d.type("5")
    stays(lambda: d.box("MPGBox") == "30", 0.5, "the main window took input while About was shown")
    if not d.shown("About"):
        raise Failure("a click on the disabled main window closed About")
    log("ok: the disabled main window ignored a click and a key")
    # The click went to the main window; About gets the keyboard back.
    d.activate("About")
    ok = d.a.must_find(about, "PUSH_BUTTON", "OK")
    wait_for(lambda: d.a.has(ok, "FOCUSED"), 10, "the focus back on About's OK button")

    # Escape does nothing in About; Enter presses its OK button.
    d.key("Escape")
    expect_about_stays("Escape")
    log("ok: Escape left About open")
    d.key("Return")
    after_dismiss("Enter on OK")

    # 2. Enter on the focused About button, then its title bar's close
    # button: the window manager's (openbox), or About's own, which has
    # nothing where Qt's decoration had its minimise button.
    about = open_about("keyboard")
    if d.wm.about_has_own_title_bar:
        close, _ = about_bar(d.a, about, d.scale)
        d.click_decoration("About", "minimize")
        expect_about_stays("a click where Qt's minimise button was")
        log("ok: a click where Qt's minimise button was left About open")
        d.click(close, "About", about)
    else:
        d.click_at(*d.wm.close_button(d.x, d.wid("About")))
    after_dismiss("its title bar's close button")

    # 3. Mouse again, then Alt+F4, where the desktop closes windows on it.
    if d.wm.closes_on_alt_f4:
        open_about("mouse")
        d.key("alt+F4")
        after_dismiss("Alt+F4")

    # 4. A click on the dedication text acts as OK. The dedication is the
    # About window's longest text.
    about = open_about("mouse")
    labels = d.a.all(about, "LABEL")
    if not labels:
        raise Failure("the About window has no text")
    dedication = max(labels, key=lambda acc: len(acc.name))
    d.click(dedication, "About", about)
    after_dismiss("a click on the dedication")

    if d.wm.minimises_transients_with_parent:
        about_minimise(d, open_about, after_dismiss)
    d.close_main()


def about_minimise(d, open_about, after_dismiss):
    """Minimising never strands the user. About is transient for the main
    window, and a minimise of either (About by openbox's iconify button,
    which openbox draws on it whatever it asks for) takes both to the task
    bar: openbox minimises a transient window together with its parent,
    and the program minimises the main window with About where a window
    manager does not. Restoring the main window (its task-bar entry; here
    an activation request, which is what a task bar sends) brings About
    back with it, still in charge, each window in the place it had. openbox slides a window back from minimised (for
    150 ms): nothing is clicked before both are in their places again."""
    for which in ("About", MAIN_TITLE):
        open_about("mouse")
        wid = d.wid("About")
        windows = {"About": wid, MAIN_TITLE: d.main_wid}
        places = {name: d.x.geometry(w) for name, w in windows.items()}
        if which == "About":
            # openbox's own iconify button on About's title bar.
            d.click_at(*d.wm.title_button(d.x, wid, 2))
        else:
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
        d.key("Return")
        after_dismiss(f"Enter after the restore ({which} minimised)")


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
        fail_later(d.failures, f"the dedication wraps in {len(lines)} lines at "
                               f"{d.s.args.dpi} dpi, not {DEDICATION_LINES}")
        return
    # The line pitch in design pixels is the same at every density.
    pitches = {round((b[0] - a[0]) / f) for a, b in zip(lines, lines[1:])}
    if len(pitches) != 1:
        fail_later(d.failures, f"the dedication's lines are unevenly spaced: {lines}")
        return
    log(f"ok: the dedication wraps in {DEDICATION_LINES} lines, {pitches.pop()} design "
        "pixels apart")


def maximise(d):
    """The maximise button and a double click on the title bar maximise the
    main window: it fills the work area with its controls where they were
    laid out; restoring brings back its size and centred place. A drag on
    its border never resizes it."""
    shots = d.s.args.screenshots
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
            d.input.paced_drag((cx, cy), (cx + dx, cy + dy))
            # The window manager may resize the frame while the program
            # holds its size: the drag's end is where the window settles.
            got = settle(lambda: d.x.geometry(wid), "the window after a drag on its border")
            if got[2:] != laid_out:
                raise Failure(f"a drag on the border {when} by {dx}, {dy} resized the window to "
                              f"{got[2]}x{got[3]}")
        log(f"ok: drags on the border {when} left the window at {got[2]}x{got[3]}")

    def expect_maximised(how):
        ax, ay, aw, ah = d.x.work_area()

        def filled():
            left, right, top, bottom = d.x.frame_extents(wid)
            x, y, w, h = d.x.geometry(wid)
            return (x - left, y - top, w + left + right, h + top + bottom) == (ax, ay, aw, ah)
        try:
            wait_for(filled, 10, f"the main window to fill the work area ({how})")
        except Failure:
            raise Failure(f"maximised by {how}, the window is at {d.x.geometry(wid)} with frame "
                          f"{d.x.frame_extents(wid)}, not filling the work area "
                          f"{(ax, ay, aw, ah)}; state: {d.x.wm_state(wid).strip()}")
        state = d.x.wm_state(wid)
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
        if "MAXIMIZED" in d.x.wm_state(wid):
            raise Failure(f"restored by {how} but still maximised: {d.x.wm_state(wid).strip()}")
        got = d.relative_places()
        if got != places:
            raise Failure(f"restored, the controls are not where they were: {got}")
        d.check_centred(wid, f"the main window restored ({how})")
        log(f"ok: restored by {how} to its laid-out size and place {before}")

    border_drag("before maximising")

    # The maximise button, then the same button (now restore).
    d.click_at(*d.wm.title_button(d.x, wid, 1))
    expect_maximised("the maximise button")
    d.x.screenshot(wid, os.path.join(shots, f"maximised-{d.s.args.dpi}dpi.png"))
    d.click_at(*d.wm.title_button(d.x, wid, 1))
    expect_restored("the maximise button")

    # A double click on the title bar, twice.
    x, y, w, h = d.x.geometry(wid)
    d.input.click_at(x + w // 3, y - d.x.frame_extents(wid)[2] // 2, repeat=2)
    expect_maximised("a double click on the title bar")
    x, y, w, h = d.x.geometry(wid)
    d.input.click_at(x + w // 3, y - d.x.frame_extents(wid)[2] // 2, repeat=2)
    expect_restored("a double click on the title bar")

    # Restored, the border holds again, and the window still works.
    border_drag("after restoring")
    d.x.xdo("windowfocus", "--sync", wid)
    d.expect_focus("MPGBox")
    d.type("30")
    d.key("Return")
    d.expect_box("Decibelbox", "  9.42")


# What a screen reader is told about each box beside its name: its unit.
def a11y(d):
    """What a screen reader is told: window roles and titles, the boxes'
    units, the cost label's caption, the picture's name, and where the focus
    is. Screenshots show the focus as a keyboard user sees it."""
    shots = d.s.args.screenshots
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

    def away(wid):
        # No hover highlight in the screenshots: the pointer off the window,
        # and the window's pixels steady again.
        d.input.move(5, 1000)
        d.steady_capture(wid, "the window without the pointer")

    def differing_pixels(shot_a, shot_b, acc):
        """How many pixels of the control `acc` differ between two
        screenshots of the main window."""
        return images.differing_pixels(shot_a, shot_b, control_box(d, acc, d.main_wid, d.main))

    def expect_focus_seen(unfocused_shot, focused_shot, acc, what):
        changed = differing_pixels(unfocused_shot, focused_shot, acc)
        if changed < 20:
            raise Failure(f"{what} looks the same with the focus and without it "
                          f"({changed} pixels differ)")
        log(f"ok: the focus on {what} is seen ({changed} of its pixels change)")

    d.start()
    d.expect_focus("MPGBox")
    d.keys_to_main()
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
    d.type("30")
    d.key("Return")
    d.expect_price("£ 10.54")
    price = d.a.must_find(d.main, "LABEL", "£ 10.54")
    d.expect("Price labelled-by after a conversion",
             lambda: d.a.related(price, "labelled-by"), ["will cost you"])

    # Where the focus is, as a keyboard user sees it: in a box, then on the
    # default button Convert (whose default frame is no sign of focus), then
    # on About.
    away(d.main_wid)
    shot = {k: os.path.join(shots, f"a11y-focus-{k}-{dpi}dpi.png")
            for k in ("edit", "convert", "about")}
    d.x.screenshot(d.main_wid, shot["edit"])
    for _ in range(3):
        d.key("Tab")
    d.expect_focus("distance")
    d.key("Tab")
    d.expect_focus("Convert")
    d.x.screenshot(d.main_wid, shot["convert"])
    expect_focus_seen(shot["edit"], shot["convert"], d.convert, "Convert")
    d.key("Tab")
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
    away(wid)
    d.x.screenshot(wid, os.path.join(shots, f"a11y-about-{dpi}dpi.png"))
    d.key("Return")
    wait_for(lambda: wid not in d.x.visible("About"), 10, "About to close")
    d.expect_main_active("after About")

    # The two message boxes are dialogs titled as the user sees them.
    d.click(d.boxes["MPGBox"])
    d.select_all_and_type("MPGBox", "")
    d.key("Return")
    wid = d.wait_box("Error", "Invalid or missing number !")
    box = d.a.window("Error")
    expect_role(box, "dialog", "the Error box")
    dump("with the Error box shown")
    away(wid)
    d.x.screenshot(wid, os.path.join(shots, f"a11y-error-{dpi}dpi.png"))
    d.dismiss_box(wid, "Error")
    d.expect_main_active("after the Error box")

    d.type("30")
    d.click(d.boxes["distance"])
    d.select_all_and_type("distance", "x")
    d.key("Return")
    wid = d.wait_box(d.s.title, "'x' is not a valid floating point value.")
    expect_role(d.a.window(d.s.title), "dialog", "the uncaught-error box")
    dump("with the uncaught-error box shown")
    d.dismiss_box(wid, d.s.title)
    d.expect_main_active("after the uncaught-error box")
    log(f"accessibility trees saved in {tree_file}")
    d.close_main("alt+F4")


def main_wayland(d):
    """The main window on Wayland: a conversion, the "Error" box answered by
    Enter and by a minimise from Qt's decoration, the uncaught-error box of
    a copy named MyConv.Exe minimised too, and the decoration's close
    button."""
    d.start()
    d.check_main_size()
    d.type("30")
    d.expect_box("MPGBox", "30")
    d.key("Return")
    d.expect_box("Decibelbox", "  9.42")
    d.expect_price("£ 10.54")
    d.expect_focus("MPGBox")
    d.screenshot(MAIN_TITLE, d.shot_name("main"))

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
        d.window("Error")
        d.expect_front("Error", f"while the Error box is shown ({how})")
        log(f"ok: box 'Error' says 'Invalid or missing number !' ({how})")

    error_box("first")
    d.screenshot("Error", d.shot_name("error"))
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
    d.screenshot(title, d.shot_name("uncaught"))
    d.click_decoration(title, "minimize")
    d.expect_gone(title, "after its minimise button")
    d.expect_main_usable("after the uncaught-error box was minimised", "distance", click=True)
    d.key("ctrl+a")
    d.type("100")
    d.key("Return")
    d.expect_price("£  7.90")
    d.close_main()
