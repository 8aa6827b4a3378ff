#!/usr/bin/python3
"""Checks of Vantorel's pictures, desktop integration, manual page, install
tree and Debian package. Each sub-command is one CTest test; it prints what
is wrong and exits non-zero on the first failed group of checks.

    check_install.py --source SRC pictures
    check_install.py --source SRC regenerate
    check_install.py --source SRC desktop-file
    check_install.py --source SRC metainfo --version V
    check_install.py --source SRC manpage --version V
    check_install.py --source SRC tree --build BUILD --cmake CMAKE
    check_install.py --source SRC deb --debs DIR --version V
    check_install.py --source SRC lintian --debs DIR
    check_install.py --source SRC reproducible --debs DIR --again DIR2

The last three look at the package that scripts/build-deb.sh built into DIR;
reproducible builds it a second time into DIR2 and compares the two.
"""

import argparse
import configparser
import filecmp
import glob
import gzip
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
import zlib

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
METAINFO = "io.github.vantorel.vantorel.metainfo.xml"
DESKTOP = "vantorel.desktop"

MANPAGE = "vantorel.1"

# What the install tree must hold, relative to the prefix.
INSTALLED_FILES = (
    ["bin/vantorel", "share/man/man1/" + MANPAGE, "share/applications/" + DESKTOP,
     "share/metainfo/" + METAINFO] +
    ["share/icons/hicolor/%dx%d/apps/vantorel.png" % (s, s) for s in ICON_SIZES])

# What the Debian package holds: the same, with the manual page compressed,
# and the copyright and changelog that every Debian package carries.
PACKAGE_FILES = (
    [f for f in INSTALLED_FILES if not f.startswith("share/man/")] +
    ["share/man/man1/%s.gz" % MANPAGE, "share/doc/vantorel/copyright",
     "share/doc/vantorel/changelog.gz"])


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(cmd, **kw):
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)
    return proc.returncode, proc.stdout


def tool(name):
    path = shutil.which(name)
    check(path is not None, "%s is not installed (it is listed in scripts/deps/test.txt)" % name)
    return path


# --------------------------------------------------------------------------
# A small PNG reader: enough to check the header, the palette and that the
# image data decodes to exactly width x height pixels.

class Png:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s: not a PNG file" % path)
        pos, chunks = 8, []
        while pos < len(data):
            check(pos + 8 <= len(data), "%s: truncated chunk header" % path)
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            crc = data[pos + 8 + length:pos + 12 + length]
            check(len(body) == length and len(crc) == 4, "%s: truncated %r chunk" % (path, kind))
            check(struct.unpack(">I", crc)[0] == zlib.crc32(kind + body),
                  "%s: bad CRC in %r chunk" % (path, kind))
            chunks.append((kind, body))
            pos += 12 + length
        kinds = [k for k, _ in chunks]
        check(kinds[0] == b"IHDR" and kinds[-1] == b"IEND", "%s: bad chunk order" % path)
        (self.width, self.height, self.depth, self.colour_type, _comp, _filt,
         self.interlace) = struct.unpack(">IIBBBBB", chunks[0][1])
        self.palette = None
        self.trns = None
        idat = b""
        for kind, body in chunks:
            if kind == b"PLTE":
                check(len(body) % 3 == 0, "%s: PLTE length not a multiple of 3" % path)
                self.palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
            elif kind == b"tRNS":
                self.trns = body
            elif kind == b"IDAT":
                idat += body
        self.path = path
        self.rows = self._decode(zlib.decompress(idat))

    def _decode(self, raw):
        check(self.interlace == 0, "%s: interlaced" % self.path)
        channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[self.colour_type]
        bits = channels * self.depth
        stride = (self.width * bits + 7) // 8
        bpp = max(1, bits // 8)
        check(len(raw) == self.height * (stride + 1),
              "%s: image data is %d bytes, expected %d" % (self.path, len(raw),
                                                           self.height * (stride + 1)))
        rows, prev = [], bytearray(stride)
        for j in range(self.height):
            ftype = raw[j * (stride + 1)]
            line = bytearray(raw[j * (stride + 1) + 1:(j + 1) * (stride + 1)])
            check(ftype <= 4, "%s: row %d has filter type %d" % (self.path, j, ftype))
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                if ftype == 1:
                    line[i] = (line[i] + a) & 255
                elif ftype == 2:
                    line[i] = (line[i] + b) & 255
                elif ftype == 3:
                    line[i] = (line[i] + ((a + b) >> 1)) & 255
                elif ftype == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            rows.append(bytes(line))
            prev = line
        return rows

    def pixels(self):
        """Each pixel as a tuple of channel values (palette indices for type 3)."""
        out = []
        if self.depth == 8:
            n = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[self.colour_type]
            for row in self.rows:
                out += [tuple(row[i:i + n]) for i in range(0, self.width * n, n)]
        else:
            check(self.colour_type == 3, "%s: sub-byte depth is only read for palettes" % self.path)
            per = 8 // self.depth
            mask = (1 << self.depth) - 1
            for row in self.rows:
                for i in range(self.width):
                    byte = row[i // per]
                    shift = 8 - self.depth * (i % per + 1)
                    out.append(((byte >> shift) & mask,))
        return out


# --------------------------------------------------------------------------

def cmd_pictures(args):
    res = os.path.join(args.source, "resources")

    about = Png(os.path.join(res, "about.png"))
    check((about.width, about.height) == (200, 139),
          "about.png is %dx%d, expected 200x139" % (about.width, about.height))
    check(about.colour_type == 2 and about.depth == 8 and about.trns is None,
          "about.png must be 24-bit RGB without alpha (colour type %d, depth %d, tRNS %s)"
          % (about.colour_type, about.depth, about.trns is not None))
    # The window shows only the top 129 rows: a picture whose visible part is
    # a single flat colour would mean the drawing went wrong.
    visible = set(about.pixels()[:200 * 129])
    check(len(visible) > 64, "about.png: visible part has only %d colours" % len(visible))
    # The same picture at twice the size, for screens at twice the density:
    # scaled back down it must be the 1x picture, give or take antialiasing.
    about2 = Png(os.path.join(res, "about@2x.png"))
    check((about2.width, about2.height) == (400, 278),
          "about@2x.png is %dx%d, expected 400x278" % (about2.width, about2.height))
    check(about2.colour_type == 2 and about2.depth == 8 and about2.trns is None,
          "about@2x.png must be 24-bit RGB without alpha")
    big, small = about2.pixels(), about.pixels()
    far = 0
    for y in range(139):
        for x in range(200):
            quad = [big[(2 * y + dy) * 400 + 2 * x + dx] for dy in (0, 1) for dx in (0, 1)]
            mean = [sum(p[c] for p in quad) / 4 for c in range(3)]
            if max(abs(mean[c] - small[y * 200 + x][c]) for c in range(3)) > 48:
                far += 1
    check(far < 200 * 139 // 50, "about@2x.png differs from about.png in %d pixels" % far)

    icon = Png(os.path.join(res, "MAINICON.png"))
    check((icon.width, icon.height) == (32, 32),
          "MAINICON.png is %dx%d, expected 32x32" % (icon.width, icon.height))
    check(icon.colour_type == 3 and icon.depth <= 4 and icon.palette is not None,
          "MAINICON.png must be indexed with at most 4 bits per pixel "
          "(colour type %d, depth %d)" % (icon.colour_type, icon.depth))
    check(len(icon.palette) <= 16, "MAINICON.png palette has %d entries" % len(icon.palette))
    used = set(p[0] for p in icon.pixels())
    check(max(used) < len(icon.palette), "MAINICON.png uses an index beyond its palette")
    check(len(used) > 2, "MAINICON.png uses only %d palette entries" % len(used))
    alpha = list(icon.trns or b"") + [255] * (len(icon.palette) - len(icon.trns or b""))
    check(any(alpha[i] == 255 for i in used), "MAINICON.png has no opaque pixel")

    for size in ICON_SIZES:
        path = os.path.join(args.source, "packaging", "icons", "hicolor", "%dx%d" % (size, size),
                            "apps", "vantorel.png")
        check(os.path.isfile(path), "missing hicolor icon %s" % path)
        png = Png(path)
        check((png.width, png.height) == (size, size),
              "%s is %dx%d" % (path, png.width, png.height))
        check(png.colour_type == 6 and png.depth == 8, "%s must be 8-bit RGBA" % path)
        opaque = sum(1 for p in png.pixels() if p[3] == 255)
        check(opaque >= size * size // 3, "%s: only %d opaque pixels" % (path, opaque))
    hicolor = os.path.join(args.source, "packaging", "icons", "hicolor")
    extra = sorted(set(os.listdir(hicolor)) - {"%dx%d" % (s, s) for s in ICON_SIZES})
    check(not extra, "unexpected hicolor sizes %s (not installed)" % extra)

    # The program loads ":/vantorel/about.png" (and its "@2x" variant on
    # screens at twice the density) and ":/vantorel/MAINICON.png".
    qrc = ET.parse(os.path.join(res, "vantorel.qrc")).getroot()
    names = set()
    for qres in qrc.iter("qresource"):
        check(qres.get("prefix") == "/vantorel", "vantorel.qrc: prefix %r" % qres.get("prefix"))
        for f in qres.iter("file"):
            check(os.path.isfile(os.path.join(res, f.text)), "vantorel.qrc: %s missing" % f.text)
            names.add(f.get("alias") or f.text)
    check(names == {"about.png", "about@2x.png", "MAINICON.png"},
          "vantorel.qrc lists %s" % sorted(names))


def _picture_files(top):
    files = []
    for base, _dirs, names in os.walk(top):
        files += [os.path.relpath(os.path.join(base, n), top) for n in names]
    return sorted(files)


def cmd_regenerate(args):
    script = os.path.join(args.source, "resources", "draw_pictures.py")
    with tempfile.TemporaryDirectory(prefix="vantorel-pictures-") as out:
        code, text = run([sys.executable, script, "--out", out])
        check(code == 0, "draw_pictures.py failed:\n" + text)
        written = _picture_files(out)
        committed = (["resources/MAINICON.png", "resources/about.png", "resources/about@2x.png"] +
                     [os.path.join("packaging", f) for f in
                      _picture_files(os.path.join(args.source, "packaging"))
                      if f.startswith("icons" + os.sep)])
        check(sorted(written) == sorted(committed),
              "the script writes %s but the tree holds %s" % (written, sorted(committed)))
        differ = [f for f in written
                  if not filecmp.cmp(os.path.join(out, f), os.path.join(args.source, f),
                                     shallow=False)]
        check(not differ, "regenerated pictures differ from the committed ones: %s" % differ)


def read_desktop(path):
    parser = configparser.RawConfigParser(delimiters=("=",), interpolation=None)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    check(parser.has_section("Desktop Entry"), "%s: no [Desktop Entry] group" % path)
    return parser["Desktop Entry"]


def cmd_desktop_file(args):
    path = os.path.join(args.source, "packaging", DESKTOP)
    code, text = run([tool("desktop-file-validate"), path])
    # desktop-file-validate exits 0 on hints and warnings too; treat any
    # output as a finding.
    check(code == 0 and not text.strip(), "desktop-file-validate:\n" + text)
    entry = read_desktop(path)
    check(entry.get("Type") == "Application", "Type is %r" % entry.get("Type"))
    # Exec must start the installed executable by name, found on PATH.
    check(entry.get("Exec", "").split()[0] == "vantorel", "Exec is %r" % entry.get("Exec"))
    check(entry.get("Icon") == "vantorel", "Icon %r is not the hicolor icon name" % entry.get("Icon"))
    check(entry.get("Terminal") == "false", "Terminal is %r" % entry.get("Terminal"))


def cmd_metainfo(args):
    path = os.path.join(args.source, "packaging", METAINFO)
    code, text = run([tool("appstreamcli"), "validate", "--no-net", "--pedantic", path])
    findings = [line for line in text.splitlines() if re.match(r"[EWIP]: ", line)]
    # The <developer> element is AppStream 1.0's (Debian 13); appstreamcli
    # 0.16 (Debian 12) does not know it yet and says so as a note, which is
    # the one finding let through there.
    _, version = run([tool("appstreamcli"), "--version"])
    older = re.search(r"\b0\.\d+\.\d+", version) is not None
    findings = [f for f in findings
                if not (older and re.fullmatch(r"I: [^ ]+:\d+: unknown-tag developer", f))]
    check(code == 0 and "Validation was successful" in text and not findings,
          "appstreamcli validate:\n" + text)
    root = ET.parse(path).getroot()
    check(root.findtext("id") + ".metainfo.xml" == METAINFO,
          "metainfo file name does not follow its id %r" % root.findtext("id"))
    launch = root.find("launchable")
    check(launch is not None and launch.get("type") == "desktop-id" and launch.text == DESKTOP,
          "launchable must be the desktop-id %s" % DESKTOP)
    binaries = [b.text for b in root.iter("binary")]
    check(binaries == ["vantorel"], "provided binaries %s" % binaries)
    versions = [r.get("version") for r in root.iter("release")]
    check(versions and versions[0] == args.version,
          "newest release in the metainfo is %s, the project is at %s" % (versions[:1], args.version))


# Sections a user looks for, in the order man-pages(7) gives them.
MAN_SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "EXIT STATUS",
                "SEE ALSO")


def cmd_manpage(args):
    path = os.path.join(args.source, "packaging", MANPAGE)
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MAN_KEEP_FORMATTING="")
    env.pop("MANPAGER", None)
    env.pop("PAGER", None)
    # man reports groff's and its own warnings on stderr; keep them apart
    # from the page.
    proc = subprocess.run([tool("man"), "--warnings", "-l", path], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, env=env)
    check(proc.returncode == 0 and not proc.stderr.strip(),
          "man --warnings -l %s (status %d):\n%s" % (path, proc.returncode, proc.stderr))
    page = proc.stdout
    headings = [line.strip() for line in page.splitlines() if re.match(r"^[A-Z][A-Z ]+$", line)]
    check([h for h in headings if h in MAN_SECTIONS] == list(MAN_SECTIONS),
          "sections %s, expected %s in that order" % (headings, list(MAN_SECTIONS)))
    # The page's words as a user sees them, lines joined.
    words = " ".join(page.split())
    wanted = ["Miles per gallon", "Litres per 100 km", "price per litre", "pence",
              "journey", "pounds", "Convert", "About", "no options", "LC_ALL", "LC_NUMERIC",
              "LANG", "decimal separator", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"]
    missing = [w for w in wanted if w not in words]
    check(not missing, "the page never mentions %s" % missing)
    status = page[page.index("EXIT STATUS"):page.index("SEE ALSO")].split()
    check("0" in status and "2" in status, "EXIT STATUS does not give 0 and 2")

    code, text = run([tool("lexgrog"), path], env=env)
    check(code == 0 and ": \"vantorel - " in text,
          "lexgrog cannot read the NAME line (status %d): %s" % (code, text))

    with open(path, encoding="utf-8") as f:
        th = [l for l in f if l.startswith(".TH ")]
    check(len(th) == 1 and ('"Vantorel %s"' % args.version) in th[0],
          "the .TH line should name Vantorel %s: %s" % (args.version, th))


def _still_running(exe, seconds):
    """Starts exe on the offscreen platform and checks it is still up after
    the given time: the installed executable finds its libraries and plugins
    and gets as far as its event loop."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.pop("LD_LIBRARY_PATH", None)
    proc = subprocess.Popen([exe], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                            start_new_session=True)
    try:
        proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait()
        return True, ""
    return False, "exited with %d:\n%s" % (proc.returncode, proc.stdout.read().decode(errors="replace"))


def cmd_tree(args):
    with tempfile.TemporaryDirectory(prefix="vantorel-install-") as destdir:
        env = dict(os.environ, DESTDIR=destdir)
        code, text = run([args.cmake, "--install", args.build, "--prefix", "/usr"], env=env)
        check(code == 0, "cmake --install failed:\n" + text)
        prefix = os.path.join(destdir, "usr")

        missing = [f for f in INSTALLED_FILES if not os.path.isfile(os.path.join(prefix, f))]
        check(not missing, "not installed: %s" % missing)

        exe = os.path.join(prefix, "bin", "vantorel")
        check(os.access(exe, os.X_OK), "%s is not executable" % exe)
        with open(exe, "rb") as f:
            check(f.read(4) == b"\x7fELF", "%s is not an ELF file" % exe)
        code, text = run([tool("readelf"), "-d", exe])
        check(code == 0, "readelf failed:\n" + text)
        build_paths = [l for l in text.splitlines() if ("RPATH" in l or "RUNPATH" in l)
                       and os.path.realpath(args.build) in l]
        check(not build_paths, "installed executable still points into the build tree: %s"
              % build_paths)

        pairs = [("share/applications/" + DESKTOP, "packaging/" + DESKTOP),
                 ("share/metainfo/" + METAINFO, "packaging/" + METAINFO),
                 ("share/man/man1/" + MANPAGE, "packaging/" + MANPAGE)]
        pairs += [("share/icons/hicolor/%dx%d/apps/vantorel.png" % (s, s),
                   "packaging/icons/hicolor/%dx%d/apps/vantorel.png" % (s, s)) for s in ICON_SIZES]
        changed = [i for i, s in pairs if not filecmp.cmp(os.path.join(prefix, i),
                                                          os.path.join(args.source, s),
                                                          shallow=False)]
        check(not changed, "installed files differ from the sources: %s" % changed)

        # The desktop entry's Exec and Icon resolve within the installed tree.
        entry = read_desktop(os.path.join(prefix, "share/applications", DESKTOP))
        check(os.path.isfile(os.path.join(prefix, "bin", entry["Exec"].split()[0])),
              "Exec %r is not in bin/" % entry["Exec"])
        check(os.path.isfile(os.path.join(prefix, "share/icons/hicolor/48x48/apps",
                                          entry["Icon"] + ".png")),
              "Icon %r is not in the hicolor theme" % entry["Icon"])

        up, why = _still_running(exe, 2.0)
        check(up, "installed vantorel did not keep running: " + why)


def _installed_version(pkg):
    """The version of pkg installed for this machine's architecture (or for
    all), None when it is not installed. With a foreign architecture added,
    dpkg-query prints one line per architecture the package is known in;
    the package's Depends are met by the native one."""
    code, native = run(["dpkg", "--print-architecture"])
    if code != 0:
        return None
    code, text = run(["dpkg-query", "-W", "-f=${Architecture}\t${Status}\t${Version}\n", pkg])
    if code != 0:
        return None
    for line in text.splitlines():
        arch, _, rest = line.partition("\t")
        status, _, version = rest.partition("\t")
        if arch in (native.strip(), "all") and status == "install ok installed":
            return version
    return None


def _relation_ok(relation):
    """One Depends entry, e.g. 'libc6 (>= 2.34)' or 'a | b', satisfied by the
    packages installed here (the machine that built the package)."""
    for alt in relation.split("|"):
        alt = alt.strip()
        name, _, rest = alt.partition(" ")
        name = name.split(":")[0]
        have = _installed_version(name)
        if have is None:
            continue
        rest = rest.strip()
        if not rest:
            return True
        check(rest.startswith("(") and rest.endswith(")"), "cannot read relation %r" % alt)
        op, want = rest[1:-1].split()
        if subprocess.run(["dpkg", "--compare-versions", have, op, want]).returncode == 0:
            return True
    return False


def _package_files(debs):
    """The .deb (not the debug symbols), .changes and architecture."""
    code, arch = run(["dpkg", "--print-architecture"])
    arch = arch.strip()
    deb = os.path.join(debs, "vantorel_%s_%s.deb" % ("*", arch))
    found = glob.glob(deb)
    check(len(found) == 1, "expected one vantorel_*_%s.deb in %s, found %s" % (arch, debs, found))
    changes = glob.glob(os.path.join(debs, "vantorel_*_%s.changes" % arch))
    check(len(changes) == 1, "expected one .changes in %s, found %s" % (debs, changes))
    return found[0], changes[0], arch


def _package_test_labels(debs):
    """The CTest labels dh_auto_test ran in the package build, from its log."""
    with open(os.path.join(debs, "build.log"), encoding="utf-8", errors="replace") as f:
        log = f.read()
    check(re.search(r"^100% tests passed, 0 tests failed out of [1-9]", log, re.M),
          "the package build ran no tests, or not all passed (see %s/build.log)" % debs)
    summary = log[log.index("Label Time Summary:"):].splitlines()[1:]
    labels = set()
    for line in summary:
        m = re.match(r"^(\S+)\s+=", line)
        if not m:
            break
        labels.add(m.group(1))
    return labels


def cmd_deb(args):
    dpkg_deb = tool("dpkg-deb")
    deb, _changes, arch = _package_files(args.debs)

    # A packager's build has no display and none of the CI's tools: it runs
    # the core and offscreen tests, and both kinds.
    labels = _package_test_labels(args.debs)
    check(labels == {"core", "offscreen"}, "the package build ran tests labelled %s" % labels)

    fields = {}
    for name in ("Package", "Version", "Architecture", "Maintainer", "Section", "Depends",
                 "Description"):
        code, value = run([dpkg_deb, "-f", deb, name])
        check(code == 0, "dpkg-deb -f %s failed:\n%s" % (name, value))
        fields[name] = value.strip()
    check(fields["Package"] == "vantorel", "Package: %s" % fields["Package"])
    check(fields["Version"] == args.version, "Version: %s" % fields["Version"])
    check(fields["Architecture"] == arch, "Architecture: %s" % fields["Architecture"])
    check(fields["Maintainer"] and fields["Description"], "Maintainer or Description empty")

    depends = fields["Depends"]
    check("$" not in depends, "unexpanded substitution in Depends: %s" % depends)
    relations = [r.strip() for r in depends.split(",") if r.strip()]
    names = {r.split()[0].split(":")[0] for r in relations}
    # Debian 13 renamed libraries whose interface holds a time_t
    # (libqt6core6 is libqt6core6t64 there).
    plain = {n[:-3] if n.endswith("t64") else n for n in names}
    wanted = {"fonts-liberation", "libqt6widgets6", "libqt6gui6", "libqt6core6", "libc6",
              "libstdc++6"}
    check(wanted <= plain, "Depends lacks %s: %s" % (sorted(wanted - plain), depends))
    # Liberation 2 is fonts-liberation from Debian 13 on and fonts-liberation2
    # before (where fonts-liberation is still Liberation 1).
    fonts = [r for r in relations if r.split()[0] == "fonts-liberation"]
    check(fonts == ["fonts-liberation (>= 1:2.1) | fonts-liberation2"],
          "Depends does not ask for Liberation 2 under either name: %s" % depends)
    # The program runs on X11 and, through XWayland, under Wayland; the
    # Wayland plugin stays the user's choice.
    check(not any(n.startswith("qt6-wayland") for n in names),
          "Depends names the Wayland plugin: %s" % depends)
    check(len(names) == len(relations), "Depends names a package twice: %s" % depends)
    unmet = [r for r in relations if not _relation_ok(r)]
    check(not unmet, "Depends not satisfied by this machine's packages: %s" % unmet)

    code, listing = run([dpkg_deb, "-c", deb])
    check(code == 0, "dpkg-deb -c failed:\n" + listing)
    files, modes = [], {}
    for line in listing.splitlines():
        parts = line.split()
        mode, owner, path = parts[0], parts[1], parts[5]
        check(owner == "root/root", "%s is owned by %s" % (path, owner))
        if mode.startswith("d"):
            check(mode == "drwxr-xr-x", "directory %s has mode %s" % (path, mode))
            continue
        check(path.startswith("./usr/"), "%s is outside /usr" % path)
        files.append(path[len("./usr/"):])
        modes[files[-1]] = mode
    check(sorted(files) == sorted(PACKAGE_FILES),
          "package holds %s\nexpected %s" % (sorted(files), sorted(PACKAGE_FILES)))
    wrong = {f: m for f, m in modes.items()
             if m != ("-rwxr-xr-x" if f.startswith("bin/") else "-rw-r--r--")}
    check(not wrong, "unexpected file modes %s" % wrong)

    with tempfile.TemporaryDirectory(prefix="vantorel-deb-") as root:
        code, text = run([dpkg_deb, "-x", deb, root])
        check(code == 0, "dpkg-deb -x failed:\n" + text)
        usr = os.path.join(root, "usr")

        def contents(rel):
            with open(os.path.join(usr, rel), "rb") as f:
                data = f.read()
            return gzip.decompress(data) if rel.endswith(".gz") else data

        def source(rel):
            with open(os.path.join(args.source, rel), "rb") as f:
                return f.read()

        pairs = [("share/man/man1/%s.gz" % MANPAGE, "packaging/" + MANPAGE),
                 ("share/doc/vantorel/copyright", "debian/copyright"),
                 ("share/doc/vantorel/changelog.gz", "debian/changelog"),
                 ("share/applications/" + DESKTOP, "packaging/" + DESKTOP),
                 ("share/metainfo/" + METAINFO, "packaging/" + METAINFO)]
        pairs += [("share/icons/hicolor/%dx%d/apps/vantorel.png" % (s, s),
                   "packaging/icons/hicolor/%dx%d/apps/vantorel.png" % (s, s))
                  for s in ICON_SIZES]
        changed = [i for i, src in pairs if contents(i) != source(src)]
        check(not changed, "packaged files differ from the sources: %s" % changed)

        exe = os.path.join(usr, "bin", "vantorel")
        with open(exe, "rb") as f:
            check(f.read(4) == b"\x7fELF", "%s is not an ELF file" % exe)
        # Debian 12's C library start files carry no IBT/SHSTK marks, so no
        # program linked on it passes the control-flow line (/usr/bin/ls
        # neither); every other protection must be there.
        # Branch protection (BTI and PAC) is AArch64's; the hardening-check
        # of Debian 13 looks for it on every architecture, Debian 12's does
        # not know the option.
        checker = tool("hardening-check")
        _, usage = run([checker, "--help"])
        skip = ["--nobranchprotection"] if "--nobranchprotection" in usage else []
        code, text = run([checker, "--nocfprotection", *skip, exe])
        check(code == 0, "hardening-check:\n" + text)
        code, text = run([tool("readelf"), "-S", "-W", exe])
        check(code == 0 and ".debug_info" not in text,
              "the packaged program is not stripped:\n" + text[-2000:])
        up, why = _still_running(exe, 2.0)
        check(up, "packaged vantorel did not keep running: " + why)


def cmd_lintian(args):
    _deb, changes, _arch = _package_files(args.debs)
    code, text = run([tool("lintian"), "--pedantic", "-I", "--fail-on", "error,warning",
                      changes])
    findings = [l for l in text.splitlines() if re.match(r"^[EWIPXO]: ", l)]
    for line in findings:
        print(line)
    bad = [l for l in findings if l[0] in "EW"]
    check(code == 0 and not bad,
          "lintian (status %d) on %s:\n%s" % (code, os.path.basename(changes), text))


def cmd_reproducible(args):
    script = os.path.join(args.source, "scripts", "build-deb.sh")
    env = dict(os.environ)
    # The first build ran the tests; they leave the package as it is.
    env["DEB_BUILD_OPTIONS"] = " ".join(
        [o for o in env.get("DEB_BUILD_OPTIONS", "").split() if o != "nocheck"] + ["nocheck"])
    # Beside another folder and other file times (build-deb.sh), the second
    # build gets another time zone and umask, as another machine would.
    env["TZ"] = "Etc/GMT-14"
    started = time.monotonic()
    code, text = run(["/bin/sh", "-c", 'umask 0002 && exec "$0" "$1"', script, args.again],
                     env=env)
    check(code == 0, "second package build failed:\n" + text)
    print("second build (nocheck) took %.0f s" % (time.monotonic() - started))
    first = sorted(os.path.basename(p) for p in glob.glob(os.path.join(args.debs, "*.deb")))
    second = sorted(os.path.basename(p) for p in glob.glob(os.path.join(args.again, "*.deb")))
    check(first and first == second, "the builds made %s and %s" % (first, second))
    differ = [n for n in first if not filecmp.cmp(os.path.join(args.debs, n),
                                                  os.path.join(args.again, n), shallow=False)]
    if differ and shutil.which("diffoscope"):
        for name in differ:
            _code, report = run(["diffoscope", "--text", "-",
                                 os.path.join(args.debs, name), os.path.join(args.again, name)])
            print(report[:20000])
    check(not differ, "two builds of the same source differ: %s" % differ)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("pictures")
    sub.add_parser("regenerate")
    sub.add_parser("desktop-file")
    p = sub.add_parser("metainfo")
    p.add_argument("--version", required=True)
    p = sub.add_parser("tree")
    p.add_argument("--build", required=True)
    p.add_argument("--cmake", required=True)
    p = sub.add_parser("manpage")
    p.add_argument("--version", required=True)
    p = sub.add_parser("deb")
    p.add_argument("--debs", required=True)
    p.add_argument("--version", required=True)
    p = sub.add_parser("lintian")
    p.add_argument("--debs", required=True)
    p = sub.add_parser("reproducible")
    p.add_argument("--debs", required=True)
    p.add_argument("--again", required=True)
    args = parser.parse_args()
    handler = {"pictures": cmd_pictures, "regenerate": cmd_regenerate,
               "desktop-file": cmd_desktop_file, "metainfo": cmd_metainfo,
               "manpage": cmd_manpage, "tree": cmd_tree, "deb": cmd_deb,
               "lintian": cmd_lintian, "reproducible": cmd_reproducible}[args.command]
    try:
        handler(args)
    except Failure as err:
        print("FAIL:", err)
        return 1
    print("ok:", args.command)
    return 0


if __name__ == "__main__":
    sys.exit(main())
