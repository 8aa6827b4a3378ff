#!/usr/bin/env python3
"""Runs a core benchmark (or reads its JSON output) and prints, besides the
times, the ratio of each of the core's functions to its glibc counterpart
(vantorel_core_bench) or of the emulated arithmetic to the native one
(vantorel_arithmetic_bench, benchmarks named ".../emulated" and
".../native"). A ratio above 1 means the first is slower.

    bench/core/ratios.py <vantorel_core_bench|vantorel_arithmetic_bench> [benchmark options...]
    bench/core/ratios.py <results.json>
"""
import json
import subprocess
import sys

PAIRS = [
    ("FormatFixed(v, 6, 2)", "BM_FormatFixed", 'snprintf("%6.2Lf")', "BM_snprintf_Lf"),
    ("ParseStrictNumber", "BM_ParseStrictNumber", "strtold", "BM_strtold/StrictTexts"),
    ("ParseLocaleNumber", "BM_ParseLocaleNumber", "strtold", "BM_strtold/LocaleTexts"),
    ("ParseLocaleNumber, rejected texts", "BM_ParseLocaleNumber_Rejected",
     "strtold", "BM_strtold/Rejected"),
]


def load(args):
    if len(args) == 1 and args[0].endswith(".json"):
        with open(args[0], encoding="utf-8") as f:
            return json.load(f)
    out = subprocess.run([args[0], "--benchmark_format=json", *args[1:]],
                         check=True, stdout=subprocess.PIPE, text=True).stdout
    return json.loads(out)


def times(results):
    """cpu_time per iteration in ns, by benchmark name; the median when the
    run had repetitions."""
    plain, medians = {}, {}
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    for b in results["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: {b.get('error_message', 'error')}")
        t = b["cpu_time"] * scale[b.get("time_unit", "ns")]
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[name] = t
        else:
            plain.setdefault(name, []).append(t)
    out = {name: sum(ts) / len(ts) for name, ts in plain.items()}
    out.update(medians)
    return out


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    t = times(load(sys.argv[1:]))
    # Registration order, whatever order an interleaved run reported them in.
    order = [n for pair in PAIRS for n in (pair[1], pair[3])] + ["BM_Convert"]
    names = sorted(t, key=lambda n: (order.index(n) if n in order else len(order), n))
    print(f"{'benchmark':34} {'ns per call':>12}")
    for name in names:
        ns = t[name]
        print(f"{name:34} {ns:12.1f}")
    print()
    if any(ours_name in t for _, ours_name, _, _ in PAIRS):
        print(f"{'ours':34} {'glibc':20} {'ours/glibc':>10}")
    slower = False
    for ours, ours_name, theirs, theirs_name in PAIRS:
        if ours_name not in t or theirs_name not in t:
            continue
        ratio = t[ours_name] / t[theirs_name]
        slower |= ratio > 1 and "rejected" not in ours
        print(f"{ours:34} {theirs:20} {ratio:10.2f}")
    if "BM_Convert" in t:
        print(f"{'Convert() on the fake window':34} {'(no counterpart)':20} "
              f"{t['BM_Convert']:8.0f} ns")
    if slower:
        print("\nslower than glibc in at least one pair")
    emulated = [n for n in names if n.endswith("/emulated") and n[:-9] + "/native" in t]
    if emulated:
        print()
        print(f"{'benchmark':34} {'emulated/native':>15}")
        for name in emulated:
            print(f"{name[:-9]:34} {t[name] / t[name[:-9] + '/native']:15.2f}")
        if "BM_Convert/emulated" in t:
            print(f"\nConvert() with the emulated arithmetic: {t['BM_Convert/emulated'] / 1000:.2f} us "
                  "(the limit is 5 us)")


if __name__ == "__main__":
    main()
