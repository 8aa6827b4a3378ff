"""The program as a screen reader sees it, over AT-SPI (Debian's
python3-pyatspi, so /usr/bin/python3)."""

from .base import wait_for


class A11y:
    """The program's accessibles, read live: windows by title, controls by
    role and name, states, texts, extents (in the units Qt reports them:
    desktop coordinates on X11, each window's own on Wayland), relations,
    and the whole tree as text."""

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


    def all(self, root, role):
        """Every accessible of this role under root, in tree order."""
        self.clear()
        want = getattr(self.pyatspi, "ROLE_" + role)
        return [acc for acc in self.walk(root) if acc.getRole() == want]
