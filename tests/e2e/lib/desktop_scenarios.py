"""The desktop matrix: the program's windows under several X11 window
managers, on weston, KWin, mutter and sway, and under dark palettes. Each
scenario takes its driver: x11.X11Driver under a desktops.WindowManager
(`x11`, `dark`), wayland.WestonDriver (`weston_about`), or
wayland.NestedDriver on desktops.KWinWayland, MutterNested or Sway."""

import hashlib
import os
import subprocess
import time

from .base import Failure, log, observe, run, settle, stays, wait_for
from .images import pixel, rgb_rows, text_contrast
from .program import ABOUT_SIZE, BOXES, DESIGN_SIZE, MAIN_TITLE, laid_out_sizes
from .scenarios import control_box, open_about_window
from .wayland import about_bar


def root_screenshot(session, path):
    """The whole X screen, a nested compositor's window in it."""
    run(["import", "-window", "root", path], env=session.env, timeout=20)
    log(f"screenshot {path}")


def steady_screen(session):
    """Waits until the whole X screen has stopped changing (a compositor's
    fade-in, say), for a screenshot that shows the end of it."""
    def screen():
        r = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                           env=session.env, capture_output=True, timeout=20)
        return hashlib.sha1(r.stdout).hexdigest()
    settle(screen, "the screen", quiet=0.3)


# ------------------------------------------------------------------- X11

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


def x11(d):
    shots = d.s.args.screenshots
    wm = d.wm.name
    d.start()
    wid = d.main_wid
    laid_out = d.x.geometry(wid)
    log(f"{wm}: main window {laid_out}, frame {d.x.frame_extents(wid)}")

    # 1. Maximise as a request (wmctrl, a launcher, a pager): the frame fills
    # the work area; restore brings back the laid-out size and place.
    d.x.request_state(wid, "add", "maximized_vert", "maximized_horz")
    area = d.x.work_area()
    try:
        wait_for(lambda: fills(d, wid, area), 10, "the main window to fill the work area")
    except Failure:
        raise Failure(f"{wm}: maximised, the main window is {d.x.geometry(wid)} with frame "
                      f"{d.x.frame_extents(wid)}, not filling the work area {area}; "
                      f"{d.x.wm_state(wid).strip()}")
    log(f"ok: {wm}: maximised, the main window fills the work area {area}")
    d.x.screenshot(wid, os.path.join(shots, f"desktop-{wm}-maximised.png"))
    d.x.request_state(wid, "remove", "maximized_vert", "maximized_horz")
    wait_for(lambda: d.x.geometry(wid) == laid_out, 10,
             f"the main window back at {laid_out} after the restore")
    log(f"ok: {wm}: restored to {laid_out}")

    # 2. A drag on the bottom-right corner of the frame, held still before
    # the button is let go: the window ends at its laid-out size.
    x, y, w, h = d.x.geometry(wid)
    left, right, top, bottom = d.x.frame_extents(wid)
    cx = x + w + right // 2 if right else x + w - 2
    cy = y + h + (bottom + 1) // 2 if bottom else y + h - 2
    d.input.paced_drag((cx, cy), (cx + 150, cy + 120), steps=2)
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
    wtype = d.x.prop(about, "_NET_WM_WINDOW_TYPE")
    if "_NET_WM_WINDOW_TYPE_UTILITY" not in wtype:
        raise Failure(f"About is not a utility (tool) window: {wtype.strip()}")
    flags, functions, decorations = d.x.motif_hints(about)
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
    actions = d.x.allowed_actions(about)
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
        d.x.request_state(about, "add", *props)
        state, size = settle(lambda: (d.x.wm_state(about), d.x.geometry(about)[2:]),
                             f"About after a {'+'.join(props)} request")
        if "MAXIMIZED" in state or "FULLSCREEN" in state or size != about_size:
            raise Failure(f"{wm}: after a {'+'.join(props)} request About is {size} with "
                          f"{state.strip()}")
        d.app_alive()
        log(f"ok: {wm}: a {'+'.join(props)} request left About at {size[0]}x{size[1]}, normal")

    # 5. The window manager is asked to minimise About on its own. It may
    # refuse (About offers no minimise) or minimise it: then the main window
    # goes to the task bar too (openbox takes it along itself; elsewhere the
    # program minimises it), and restoring the main window (an activation
    # request, as a task bar sends) brings About back in front, active and
    # in charge, the main window still disabled. Nothing is dismissed, and
    # no frame is left behind.
    places = {"About": d.x.geometry(about), MAIN_TITLE: d.x.geometry(wid)}
    d.x.xdo("windowminimize", about)

    # The window manager and the program answer in their own time. A
    # refusal shows nothing: About is taken as refused once it has stayed
    # on screen for 3 s (under load xfwm4 has taken over a second to act).
    # Otherwise the outcome is taken once it holds together (About gone,
    # the main window shown or not), not while the main window is still
    # being minimised after About.
    def settled():
        return (bool(d.x.visible("About")), bool(d.x.visible(MAIN_TITLE)),
                d.a.has(d.main, "ENABLED"))

    try:
        stays(lambda: d.x.visible("About"), 3, "About left the screen")
        about_shown, main_shown, _ = settled()
    except Failure:
        about_shown, main_shown, enabled = settle(settled, "About's minimise", quiet=1.0)
        if not about_shown and main_shown:
            raise Failure(f"{wm}: About's minimise left the main window on screen and About "
                          + ("dismissed" if enabled else "minimised, the main window waiting "
                             "on it"))
    if not about_shown:
        outcome = "minimised with the main window"
        if d.a.has(d.main, "ENABLED"):
            raise Failure(f"{wm}: both windows are minimised but About was dismissed")
        d.x.xdo("windowactivate", wid)
        about_back = wait_for(lambda: d.x.visible("About"), 10,
                              "About back with the main window")
        if about_back != [about]:
            raise Failure(f"{wm}: About came back as {about_back}, not {about}")
        try:
            wait_for(lambda: d.x.active() == about, 10, "About to be active once back")
        except Failure:
            raise Failure(f"{wm}: the main window is back, but About is not active "
                          f"(active {d.x.active()}, About {about}, main {wid})")
        # openbox slides a window back from minimised (for 150 ms): each in
        # its place again first.
        for name, w in (("About", about), (MAIN_TITLE, wid)):
            try:
                wait_for(lambda w=w, name=name: d.x.geometry(w) == places[name], 10,
                         f"{name} back in its place")
            except Failure:
                raise Failure(f"{wm}: {name} came back at {d.x.geometry(w)}, not at "
                              f"{places[name]}")
        d.x.screenshot(about, os.path.join(shots, f"desktop-{wm}-about-restored.png"))
    else:
        outcome = "refused"
    if d.a.has(d.main, "ENABLED"):
        raise Failure(f"{wm}: About is shown ({outcome}) but the main window is enabled")
    if "HIDDEN" in d.x.wm_state(about):
        raise Failure(f"{wm}: About is mapped but minimised ({outcome})")
    if not d.x.visible(MAIN_TITLE):
        raise Failure(f"{wm}: About is back ({outcome}) but the main window is not")
    if outcome == "refused":
        d.x.xdo("windowactivate", about)
        wait_for(lambda: d.x.active() == about, 10, f"About to be active ({outcome})")
    d.key("Return")
    wait_for(lambda: not d.x.visible("About"), 10, "About to close by Enter")
    try:
        stays(lambda: not d.x.visible("About"), 0.8, "a frame of About came back")
    except Failure:
        raise Failure(f"{wm}: a frame of About is on screen after its minimise ({outcome}): "
                      f"{d.x.visible('About')}")
    expect_usable(d, f"under {wm} after About's minimise ({outcome})")
    log(f"ok: {wm}: About's minimise: {outcome}; no frame left, main window usable")

    # About opens again as a normal window.
    d.click(d.about)
    about = wait_for(lambda: d.x.visible("About"), 10, "the About window again")[0]
    wait_for(lambda: d.x.active() == about, 10, "About to be active again")
    if "HIDDEN" in d.x.wm_state(about):
        raise Failure(f"{wm}: About opened again minimised")
    d.key("Return")
    wait_for(lambda: not d.x.visible("About"), 10, "About to close by Enter")
    expect_usable(d, f"under {wm} at the end")
    d.close_main("window manager")



# --------------------------------------------------------------- Wayland

def weston_about(d):
    tag = f"scale{d.scale}"
    d.start()
    about = open_about_window(d)
    ok = d.a.must_find(about, "PUSH_BUTTON", "OK")
    # About's own title bar: one close button, the client area below it.
    close, bar = about_bar(d.a, about, d.scale)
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

        def unchanged():
            return d.app_alive() and d.views("About") == [before]
        stays(unchanged, 0.5, "a click where Qt's maximise button was changed About")
        d.key("shift")
        stays(unchanged, 0.5, "a key after the click changed About")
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
    d.drag(start, (start[0] + shift[0], start[1] + shift[1]))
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
    about = open_about_window(d)
    close, _ = about_bar(d.a, about, d.scale)
    d.click(close, "About", about)
    d.expect_gone("About", "after its close button")
    d.expect_main_usable("after About's close button", "About")
    d.close_main()



# ------------------------------------------------------ KWin on Wayland

def kwin_minimise(k, title):
    """KWin minimises the window `title` (and may take the main window
    along), and then the main window, which waits on it, is activated as
    its task-bar entry or Alt+Tab would.
    Returns "dismissed" if the program answered the window as by OK (it is
    gone) or "brought back" if it is shown again, not minimised; fails if it
    is still minimised, the main window waiting on nothing to be seen."""
    k.script(f"c('{title}').minimized = true;")

    def minimised_or_gone():
        w = k.window(title)
        return w is None or w[7]
    wait_for(minimised_or_gone, 10, f"{title} to be minimised by KWin")
    # The main window may follow (KWin 6 takes it along with a modal box;
    # from Qt 6.5 the program takes it along with About, once About's
    # suspension has settled): it is activated once its own state has.
    main_minimised = settle(lambda: k.window(MAIN_TITLE)[7], "the main window's state",
                            quiet=1.0)
    log(f"KWin minimised {title}; the main window {'too' if main_minimised else 'not'}")
    k.script(f"activate(c('{MAIN_TITLE}'));")

    def settled():
        w = k.window(title)
        if w is None:
            return "dismissed"
        return None if w[7] else "brought back"
    try:
        return wait_for(settled, 10, f"{title} to be answered or back after the main window "
                        "was activated")
    except Failure:
        raise Failure(f"KWin minimised {title}; activating the main window left it minimised, "
                      "the main window waiting on nothing to be seen")


def kwin_wayland(d):
    s, k, a = d.s, d.wm, d.a
    shots = s.args.screenshots
    d.start()
    wait_for(lambda: s.app.poll() is None and k.window(MAIN_TITLE), 30,
             "the main window on KWin")
    wait_for(a.find_app, 20, "the program on the accessibility bus")
    main = wait_for(lambda: a.window(MAIN_TITLE), 20, "the main window on the accessibility bus")
    first = k.window(MAIN_TITLE)
    laid_out = first[2:4]
    log(f"main window on KWin: {first}")

    # 1. Maximise and restore, as KWin's title bar or its shortcut does.
    k.script(f"c('{MAIN_TITLE}').setMaximize(true, true);")
    wait_for(lambda: k.window(MAIN_TITLE)[2:4] == k.output, 10,
             "the main window to fill KWin's output")
    log(f"ok: KWin Wayland: maximised, the main window fills {k.output}")
    k.script(f"c('{MAIN_TITLE}').setMaximize(false, false);")
    wait_for(lambda: k.window(MAIN_TITLE)[2:4] == laid_out, 10,
             "the main window back at its laid-out size")
    log(f"ok: KWin Wayland: restored to {laid_out}")

    # 2. A resize, as a border drag ends: the window goes back.
    x, y = first[0], first[1]
    k.script(f"var w = c('{MAIN_TITLE}'); w.frameGeometry = {{x: {x}, y: {y}, "
             f"width: {laid_out[0] + 150}, height: {laid_out[1] + 120}}};")
    # The program answers KWin's new size in its own time: the end is where
    # the window settles.
    got = settle(lambda: k.window(MAIN_TITLE)[2:4], "the main window after a resize")
    if got != laid_out:
        raise Failure(f"after a resize the main window is {got}, not {laid_out}")
    log("ok: KWin Wayland: a resize ends at the laid-out size")

    # 3. About, opened by its button's action.
    about_button = a.must_find(main, "PUSH_BUTTON", "About")
    about_button.queryAction().doAction(0)
    about = wait_for(lambda: k.window("About"), 10, "About on KWin")
    wait_for(lambda: not a.has(main, "ENABLED"), 10, "the main window to be disabled")
    log(f"About on KWin: {about}")
    if about[4] or about[5]:
        raise Failure(f"KWin offers maximise or resize for About: maximizable {about[4]}, "
                      f"resizeable {about[5]}")
    log(f"ok: KWin Wayland: About is neither maximisable nor resizeable "
        f"(minimizable {about[6]})")
    # KWin draws the title bars here, About's as the main window's: About
    # has no title bar of its own (no push button besides OK), and KWin's
    # frame round it is larger than its window, by KWin's bar.
    about_acc = wait_for(lambda: a.window("About"), 10, "About on the accessibility bus")
    names = sorted(acc.name for acc in a.all(about_acc, "PUSH_BUTTON"))
    if names != ["OK"]:
        raise Failure(f"About's push buttons on KWin are {names}, not OK alone: it draws a "
                      "title bar of its own")
    own = tuple(a.extents(about_acc)[2:])
    if own != ABOUT_SIZE or not (about[2] >= own[0] and about[3] > own[1] + 10):
        raise Failure(f"About's frame on KWin is {about[2:4]} round its window {own}: "
                      f"not KWin's title bar round its client area {ABOUT_SIZE}")
    steady_screen(s)  # KWin draws About's first frame a moment after it maps it
    root_screenshot(s, os.path.join(shots, "desktop-kwin-wayland-about.png"))
    log(f"ok: KWin Wayland: KWin's frame {about[2]}x{about[3]} round About's {own[0]}x{own[1]}")

    # 4. Maximise and full-screen requests to About.
    for request in ("setMaximize(true, true)", "fullScreen = true"):
        k.script(f"c('About').{request};")
        got = settle(lambda: k.window("About"), f"About after {request}")
        d.app_alive()
        if got[2:4] != about[2:4]:
            raise Failure(f"after {request} About is {got[2:4]}, not {about[2:4]}")
        log(f"ok: KWin Wayland: {request} left About at {got[2]}x{got[3]}; the program runs")

    # 5. KWin minimises About (the minimise button of the title bar KWin
    # draws for it, its shortcut or a script). From Qt 6.5 the program sees About suspended while
    # the main window is not, and minimises the main window too; Qt 6.4 is
    # told nothing. Either way activating the main window (its task-bar
    # entry, Alt+Tab), which waits on About, brings About back in front and
    # in charge; nothing is dismissed.
    outcome = kwin_minimise(k, "About")
    if outcome != "brought back":
        raise Failure(f"KWin Wayland: KWin's minimise of About: {outcome}, not brought back "
                      "when the main window was activated")
    if a.has(main, "ENABLED"):
        raise Failure("KWin Wayland: About is back but the main window is enabled")
    ok = a.must_find(wait_for(lambda: a.window("About"), 10, "About on the bus"),
                     "PUSH_BUTTON", "OK")
    wait_for(lambda: a.has(ok, "FOCUSED"), 10, "the focus on About's OK button once back")
    root_screenshot(s, os.path.join(shots, "desktop-kwin-wayland-about-back.png"))
    ok.queryAction().doAction(0)
    wait_for(lambda: k.window("About") is None, 10, "About to close by OK")
    wait_for(lambda: a.has(main, "ENABLED"), 10, "the main window to be enabled after OK")
    log(f"ok: KWin Wayland: KWin's minimise of About: {outcome}, in charge; OK hands the main "
        "window back")

    # 6. The "Error" box (Convert with no number), a modal box, minimised
    # by KWin. KWin 5 minimises it alone: activating the main window answers
    # it as by OK, as a minimise from Qt's decoration does. KWin 6 takes the
    # main window along and brings both back when the main window is
    # activated, the box in front, to be answered. Then the main window
    # takes input again.
    convert = a.must_find(main, "PUSH_BUTTON", "Convert")
    convert.queryAction().doAction(0)
    wait_for(lambda: k.window("Error"), 10, "the Error box on KWin")
    outcome = kwin_minimise(k, "Error")
    if outcome == "brought back":
        box = wait_for(lambda: a.window("Error"), 10, "the Error box on the bus")
        a.must_find(box, "PUSH_BUTTON", "OK").queryAction().doAction(0)
        wait_for(lambda: k.window("Error") is None, 10, "the Error box to close by OK")
    mpg = a.must_find(main, "TEXT", BOXES["MPGBox"])
    mpg.queryEditableText().setTextContents("30")
    convert.queryAction().doAction(0)
    litres = a.must_find(main, "TEXT", BOXES["Decibelbox"])
    wait_for(lambda: a.text(litres) == "  9.42", 10, "a conversion after the Error box")
    log(f"ok: KWin Wayland: the main window converts again after the Error box ({outcome})")
    k.script(f"c('{MAIN_TITLE}').closeWindow();")
    code = s.app.wait(timeout=20)
    if code != 0:
        raise Failure(f"the program exited with code {code}:\n" + s.read_log("app.log"))
    log("ok: KWin Wayland: closing the main window ended the program with code 0")



# ----------------------------------------------------- mutter on Wayland

def mutter_wayland(d):
    s, a = d.s, d.a
    shots = s.args.screenshots
    d.start()
    wait_for(a.find_app, 30, "the program on the accessibility bus")
    main = wait_for(lambda: a.window(MAIN_TITLE), 20, "the main window on the accessibility bus")
    box = a.must_find(main, "TEXT", BOXES["MPGBox"])
    wait_for(lambda: a.has(box, "FOCUSED"), 10, "the focus in MPGBox")

    def size(window):
        return a.extents(window)[2:]

    laid_out = size(main)
    # 1. mutter's maximise toggle (Alt+F10), twice.
    d.key("alt+F10")
    wait_for(lambda: size(main)[0] > 3 * laid_out[0], 10, "the main window to be maximised")
    log(f"ok: mutter Wayland: maximised, the main window is {size(main)}")
    d.key("alt+F10")
    wait_for(lambda: size(main) == laid_out, 10, f"the main window back at {laid_out}")
    log(f"ok: mutter Wayland: restored to {laid_out}")

    # 2. About (Tab to its button, Enter), then mutter's maximise toggle on
    # it and a key: About keeps its size and the program runs.
    d.key("Tab", "Tab", "Tab", "Tab", "Tab", "Return")
    about = wait_for(lambda: a.window("About"), 10, "About on the accessibility bus")
    ok = a.must_find(about, "PUSH_BUTTON", "OK")
    wait_for(lambda: a.has(ok, "FOCUSED"), 10, "the focus on About's OK button")
    about_bar(a, about)
    about_size = size(about)
    # mutter fades a new window in: the screenshot once the screen is steady.
    steady_screen(s)
    root_screenshot(s, os.path.join(shots, "desktop-mutter-wayland-about.png"))
    for attempt in range(2):
        d.key("alt+F10")
        settle(lambda: size(about), "About after mutter's maximise toggle")
        d.key("shift")
        settle(lambda: size(about), "About after a key")
        d.app_alive()
        wait_for(lambda: size(about) == about_size, 10, f"About back at {about_size}")
        log(f"ok: mutter Wayland: a maximise request ({attempt + 1}) left About at "
            f"{about_size}; the program runs")
    wait_for(lambda: a.has(ok, "FOCUSED"), 10, "the focus on About's OK button")
    d.key("Return")
    wait_for(lambda: a.has(main, "ENABLED"), 10, "the main window to be enabled after OK")
    log("ok: mutter Wayland: OK dismissed About")

    # 3. About again, closed by its own title bar's close button (its
    # action, as a screen reader would press it).
    a.must_find(main, "PUSH_BUTTON", "About").queryAction().doAction(0)
    about = wait_for(lambda: a.window("About"), 10, "About on the accessibility bus again")
    wait_for(lambda: not a.has(main, "ENABLED"), 10, "the main window to be disabled")
    close, _ = about_bar(a, about)
    close.queryAction().doAction(0)
    wait_for(lambda: a.window("About") is None, 10, "About to close by its close button")
    wait_for(lambda: a.has(main, "ENABLED"), 10,
             "the main window to be enabled after About's close button")
    log("ok: mutter Wayland: About's close button dismissed it, the main window is enabled")



# ---------------------------------------------------- sway on Wayland

def rect(r):
    return (r["x"], r["y"], r["width"], r["height"])


def sway_wayland(d):
    s, sway, a = d.s, d.wm, d.a
    d.start()
    wait_for(lambda: d.app_alive() and sway.window(MAIN_TITLE), 30, "the main window on sway")
    d.find_main_window()
    main = d.main
    d.expect_focus("MPGBox")

    def size(window):
        return tuple(a.extents(window)[2:])

    def describe(title):
        n = sway.window(title)
        return (f"{'floating' if n['floating'] else 'tiled'}, container {rect(n['rect'])}, "
                f"content {rect(n['window_rect'])}, asked for {rect(n['geometry'])[2:]}, "
                f"full screen {n['fullscreen_mode']}, focused {n['focused']}, "
                f"border {n['border']}")

    def expect_main_usable(when, mpg, litres):
        """The main window is enabled and focused by sway, and a number typed
        into MPGBox converts."""
        wait_for(lambda: a.has(main, "ENABLED"), 10, f"the main window to be enabled {when}")
        wait_for(lambda: sway.window(MAIN_TITLE)["focused"], 10,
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
        try:
            stays(lambda: size(main) == laid_out, 1, "the main window left its laid-out size")
        except Failure:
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
    layouts = laid_out_sizes(DESIGN_SIZE, 96)
    laid_out = wait_for(lambda: size(main) in layouts and size(main), 10,
                        f"the main window at a laid-out size {layouts}")
    expect_laid_out("at start")
    node = sway.window(MAIN_TITLE)
    log(f"sway: main window: {describe(MAIN_TITLE)}; its own size {size(main)}")
    if node["floating"]:
        log("sway: the main window floats")
    else:
        content = rect(node["window_rect"])
        if content[2] < laid_out[0] or content[3] < laid_out[1]:
            raise Failure(f"sway's tile {content} is smaller than the main window {laid_out}")
        log(f"ok: sway: the main window is tiled and keeps its laid-out size "
            f"{laid_out[0]}x{laid_out[1]} in a tile of {content[2]}x{content[3]}")
    sway.screenshot("desktop-sway-main.png")
    d.type("30")
    d.key("Return")
    d.expect_box("Decibelbox", "  9.42")
    log("ok: sway: a conversion typed into the main window")

    # 2. Full screen by request, as sway's binding (Mod+f) sends it: the
    # window fills the output; back from it, the window is at its laid-out
    # size again and usable.
    main_id = node["id"]
    output = rect(node["output"])
    sway.command(f"[con_id={main_id}] fullscreen enable")
    try:
        wait_for(lambda: size(main) == output[2:], 10, "the main window to fill the output")
    except Failure:
        raise Failure(f"full screen on sway, the main window is {size(main)}, not {output[2:]}; "
                      f"{describe(MAIN_TITLE)}")
    try:
        stays(lambda: d.app_alive() and size(main) == output[2:]
              and sway.window(MAIN_TITLE)["fullscreen_mode"] == 1, 1, "full screen ended")
    except Failure:
        raise Failure(f"the main window left full screen by itself: {size(main)}, "
                      f"{describe(MAIN_TITLE)}")
    log(f"sway: full screen: {describe(MAIN_TITLE)}; its own size {size(main)}")
    shot = sway.screenshot("desktop-sway-main-fullscreen.png")
    if shot:
        # The window's own background reaches the output's far corner.
        w, h = output[2:]
        near, far = pixel(shot, 2, 2), pixel(shot, w - 3, h - 3)
        if near != far:
            raise Failure(f"full screen, the output's corners differ ({near} at the top left, "
                          f"{far} at the bottom right): the window does not fill it")
    log(f"ok: sway: full screen, the main window fills the output {output[2]}x{output[3]}")
    sway.command(f"[con_id={main_id}] fullscreen disable")
    wait_for(lambda: not sway.window(MAIN_TITLE)["fullscreen_mode"], 10,
             "sway to take the main window out of full screen")
    log(f"sway: back from full screen: {describe(MAIN_TITLE)}")
    expect_main_usable("after full screen", "40", "  7.06")

    # 3. The user floats the main window (Mod+Shift+space): sway gives it
    # the size it asks for, and tiles it again at the user's request.
    sway.command(f"[con_id={main_id}] floating enable")
    wait_for(lambda: sway.window(MAIN_TITLE)["floating"], 10, "the main window to float")
    expect_laid_out("floating")
    content = rect(sway.window(MAIN_TITLE)["window_rect"])
    log(f"sway: floating: {describe(MAIN_TITLE)}; its own size {size(main)}")
    if content[2:] != laid_out:
        raise Failure(f"floating, the main window is {size(main)} in sway's {content[2:]}, "
                      f"not {laid_out}")
    log(f"ok: sway: floating, the main window is {laid_out[0]}x{laid_out[1]}")
    sway.command(f"[con_id={main_id}] floating disable")
    wait_for(lambda: not sway.window(MAIN_TITLE)["floating"], 10, "the main window tiled again")
    expect_laid_out("tiled again")

    # 4. About: sway floats it (a transient window of fixed size). A full
    # screen and a resize request leave its size as it is and end nothing.
    def open_about(how):
        d.about.queryAction().doAction(0)
        about = wait_for(lambda: a.window("About"), 10, f"About on the accessibility bus ({how})")
        node = wait_for(lambda: sway.window("About"), 10, f"About on sway ({how})")
        wait_for(lambda: not a.has(main, "ENABLED"), 10, "the main window to be disabled")
        wait_for(lambda: sway.window("About")["focused"], 10, "sway's focus on About")
        ok = a.must_find(about, "PUSH_BUTTON", "OK")
        node = settle(lambda: sway.window("About"), f"About on sway ({how})")
        log(f"sway: About ({how}): {describe('About')}; its own size {size(about)}")
        if not node["floating"]:
            raise Failure(f"sway tiles About: {describe('About')}")
        return about, ok, node

    about, ok, node = open_about("first")
    about_size = size(about)
    sway.screenshot("desktop-sway-about.png")
    about_id = node["id"]

    def expect_about_kept(request):
        # What sway and the program make of the request, watched for a
        # moment: sway's container and full-screen state, About's size.
        def state():
            n = sway.window("About")
            return n and (rect(n["rect"])[2:], n["fullscreen_mode"], size(about))
        seen = set(v for v in observe(state, 1.2) if v)
        d.app_alive()
        got = size(about)
        log(f"sway: About after {request}: {describe('About')}; its own size {got}; seen "
            f"(container, full screen, About's size): {sorted(seen)}")
        if got != about_size:
            raise Failure(f"after {request} About is {got}, not {about_size}")
        if not sway.window("About") or not sway.window(MAIN_TITLE):
            raise Failure(f"a window is gone after {request}")
        log(f"ok: sway: {request} left About at {got[0]}x{got[1]}; the program runs")

    sway.command(f"[con_id={about_id}] fullscreen enable")
    expect_about_kept("a full-screen request")
    # About turns full screen down, as it does on X11: sway then has it
    # floating at its own size again.
    wait_for(lambda: not sway.window("About")["fullscreen_mode"], 10,
             "About to turn full screen down")
    sway.screenshot("desktop-sway-about-fullscreen.png")
    sway.command(f"[con_id={about_id}] fullscreen disable")
    wait_for(lambda: not sway.window("About")["fullscreen_mode"], 10, "About out of full screen")
    expect_about_kept("the end of full screen")
    sway.command(f"[con_id={about_id}] resize set {about_size[0] + 200} {about_size[1] + 150}")
    expect_about_kept("a resize request")
    sway.screenshot("desktop-sway-about-resized.png")
    if not sway.window("About")["floating"]:
        raise Failure(f"About no longer floats: {describe('About')}")

    # 5. About's OK button, then sway's kill (Mod+Shift+q) on About opened
    # again: each leaves the main window enabled and usable.
    wait_for(lambda: a.has(ok, "FOCUSED"), 10, "the focus on About's OK button")
    ok.queryAction().doAction(0)
    wait_for(lambda: sway.window("About") is None, 10, "About to close by OK")
    expect_main_usable("after About's OK", "50", "  5.65")
    about, ok, node = open_about("again")
    sway.command(f"[con_id={node['id']}] kill")
    wait_for(lambda: sway.window("About") is None, 10, "About to close by sway's kill")
    d.app_alive()
    expect_main_usable("after sway's kill on About", "60", "  4.71")

    # 6. sway's kill on the main window closes it: the program ends with 0.
    sway.command(f"[con_id={main_id}] kill")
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

# GTK 3 under Qt's platform theme, and what it loads: on Debian 13 they
# leave font and GL memory allocated at exit. The program itself uses
# neither fontconfig nor GL.
GTK_LEAKERS = ("libqgtk3.so", "libgtk-3.so", "libgdk-3.so", "libpango", "libepoxy.so",
               "libGLX_mesa.so", "libfontconfig.so")


def check_window_contrast(d, wid, window, what, shots):
    rows = rgb_rows(d.s, wid)
    d.x.screenshot(wid, os.path.join(shots, f"dark-{d.s.args.theme}-{what}.png"))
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


def dark(d):
    shots = d.s.args.screenshots
    d.start()
    # Texts in every box, so that each shows some.
    d.x.xdo("windowfocus", "--sync", d.main_wid)
    d.type("30")
    d.key("Return")
    d.expect_box("Decibelbox", "  9.42")
    check_window_contrast(d, d.main_wid, d.main, "main", shots)
    d.click(d.about)
    about_wid = wait_for(lambda: d.x.visible("About"), 10, "the About window")[0]
    wait_for(lambda: d.x.active() == about_wid, 10, "About to be active")
    about = wait_for(lambda: d.a.window("About"), 10, "About on the accessibility bus")
    d.steady_capture(about_wid, "About as it paints itself first")
    check_window_contrast(d, about_wid, about, "about", shots)
    d.key("Return")
    d.expect_main_active("after About")
    d.close_main("window manager")
