#!/usr/bin/env python3
"""Breaks the emulated x87 arithmetic in one way at a time and checks that
the differential test notices each break.

    tests/core/cases/mutate_emulation.py [--golden] BUILD-DIR [NAME...]

BUILD-DIR is a configured build (x86 with MPFR, so that it has
vantorel_differential_tests). Each mutation replaces one text of a source
that must occur there exactly once, rebuilds the test, runs it and expects
it to fail; the source is put back afterwards, whatever happens. With
--golden the test is the replay of the golden cases instead (GoldenCases in
vantorel_core_tests), in a build whose core is emulated
(-DVANTOREL_EXTENDED=emulated), as on other architectures. Exits non-zero
when a mutation survives or cannot be applied.
"""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[3]
CPP = "core/EmulatedExtended.cpp"
H = "core/EmulatedExtended.h"

APPLY = "const int inexact = op(r.get(), x.get(), y.get(), MPFR_RNDN);"
# (name, file, text, replacement)
MUTATIONS = [
    ("ties away from zero", CPP, APPLY,
     "mpfr_t w; mpfr_init2(w, Precision);"
     " mpfr_round_nearest_away_begin(w);"
     " const int inexact = mpfr_round_nearest_away_end(w, op(w, x.get(), y.get(), MPFR_RNDN));"
     " mpfr_set(r.get(), w, MPFR_RNDN); mpfr_clear(w);"),
    ("lost sticky bit (truncated to 66 bits first)", CPP, APPLY,
     "mpfr_t w; mpfr_init2(w, 66); op(w, x.get(), y.get(), MPFR_RNDZ);"
     " const int inexact = mpfr_set(r.get(), w, MPFR_RNDN); mpfr_clear(w);"),
    ("double rounding through binary128", CPP, APPLY,
     "mpfr_t w; mpfr_init2(w, 113); op(w, x.get(), y.get(), MPFR_RNDN);"
     " const int inexact = mpfr_set(r.get(), w, MPFR_RNDN); mpfr_clear(w);"),
    ("round toward zero", CPP, APPLY,
     "const int inexact = op(r.get(), x.get(), y.get(), MPFR_RNDZ);"),
    ("subnormal ties (first rounding ignored)", CPP,
     "mpfr_subnormalize(r.get(), inexact, MPFR_RNDN);",
     "mpfr_subnormalize(r.get(), 0, MPFR_RNDN); (void)inexact;"),
    ("no subnormalize", CPP,
     "mpfr_subnormalize(r.get(), inexact, MPFR_RNDN);", "(void)inexact;"),
    ("emin one too high", CPP, "Emin = -16444;", "Emin = -16443;"),
    ("emin one too low", CPP, "Emin = -16444;", "Emin = -16445;"),
    ("emax one too low", CPP, "Emax = 16384;", "Emax = 16383;"),
    ("rint with ties away", CPP, "mpfr_rint(r.get(), x.get(), MPFR_RNDN);",
     "mpfr_round(r.get(), x.get());"),
    ("subnormal bits shifted one too far", CPP,
     "significand >> (1 - exponent);", "significand >> (2 - exponent);"),
    ("ilogb of subnormals off by one", CPP,
     "return 63 - std::countl_zero(bits.significand) + 1 - X87Bias - 63;",
     "return 63 - std::countl_zero(bits.significand) - X87Bias - 63;"),
    ("-0 below +0", H, "if (a.IsZero() && b.IsZero()) {", "if (false) {"),
    ("truncation rounds up", CPP, "return bits.significand >> (63 - power);",
     "return (bits.significand >> (63 - power)) + ((bits.significand >> (62 - power)) & (power < 63));"),
]


def run(cmd):
    return subprocess.run(cmd, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    args = sys.argv[1:]
    golden = args[:1] == ["--golden"]
    if golden:
        args = args[1:]
    build = pathlib.Path(args[0]).resolve()
    wanted = args[1:]
    target = "vantorel_core_tests" if golden else "vantorel_differential_tests"
    test = build / "tests/core" / target
    test_args = ["--gtest_brief=1"] + (["--gtest_filter=GoldenCases.*"] if golden else [])
    suite = "GoldenCases" if golden else "Differential"
    survived = 0
    for name, file, text, replacement in MUTATIONS:
        if wanted and name not in wanted:
            continue
        path = ROOT / file
        original = path.read_text()
        if original.count(text) != 1:
            print(f"CANNOT APPLY  {name}: the text occurs {original.count(text)} times")
            survived += 1
            continue
        try:
            path.write_text(original.replace(text, replacement))
            built = run(["cmake", "--build", str(build), "--target", target, "--parallel", "4"])
            if built.returncode != 0:
                print(f"DOES NOT BUILD {name}")
                print(built.stdout[-2000:])
                survived += 1
                continue
            result = run([str(test)] + test_args)
            failing = sorted({m.group(1) for m in re.finditer(
                r"^\[  FAILED  \] " + suite + r"\.(\w+)", result.stdout, re.M)})
            if result.returncode == 0:
                print(f"SURVIVED      {name}")
                survived += 1
            else:
                how = ", ".join(failing) if failing else f"the test ended with {result.returncode}"
                print(f"caught        {name}: {how}")
        finally:
            path.write_text(original)
    # Leave the build as the sources are.
    run(["cmake", "--build", str(build), "--target", target, "--parallel", "4"])
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit(main())
