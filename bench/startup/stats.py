#!/usr/bin/python3
"""The start-up benchmark's table, from the runs run.sh recorded.

Usage: stats.py <runs file> <instructions file>

The runs file has one line per run: platform, round, program, time to the
first frame in ms, peak RSS in kB, CPU time until the first frame in ms. The
programs of one round ran one after the other, in an order that changes from
round to round, so each round gives one paired ratio per pair of programs;
machine load that drifts over minutes falls on both sides of a ratio alike.

For each figure the table gives the median and a distribution-free 95 %
interval of the median: the order statistics whose ranks the binomial
distribution with p = 1/2 puts 2.5 % beyond on either side (for ratios, of
the paired per-round ratios, so no assumption about their distribution is
made). The instructions file has one line per program and platform with the
instruction count callgrind recorded until the first frame; it has no noise,
so its ratio is exact.
"""

import collections
import math
import sys

PROGRAMS = ("vantorel", "plain", "bare")
NAMES = {"vantorel": "Vantorel", "plain": "plain Qt form", "bare": "bare window"}
PLATFORMS = {"x11": "X11 (Xvfb, openbox)", "wayland": "Wayland (weston, headless)"}


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def median_interval(values, confidence=0.95):
    """The 95 % interval of the median from order statistics: the widest k
    with P(Binomial(n, 1/2) < k) <= 2.5 % gives [x_(k), x_(n+1-k)]."""
    v = sorted(values)
    n = len(v)
    if n < 6:
        return (v[0], v[-1])
    alpha = (1 - confidence) / 2
    cumulative = 0.0
    k = 0
    for i in range(n + 1):
        p = math.comb(n, i) / 2 ** n
        if cumulative + p > alpha:
            break
        cumulative += p
        k = i
    # P(fewer than k+1 below the median) <= alpha: ranks k+1 and n-k (1-based).
    lo = max(k, 0)
    return (v[lo], v[n - 1 - lo])


def main():
    runs = collections.defaultdict(dict)  # (platform, round) -> program -> (ms, kb, cpu)
    with open(sys.argv[1]) as f:
        for line in f:
            parts = line.split()
            if len(parts) != 6:
                continue
            platform, rnd, program = parts[0], parts[1], parts[2]
            runs[(platform, rnd)][program] = tuple(float(x) for x in parts[3:])
    instructions = {}
    if len(sys.argv) > 2:
        with open(sys.argv[2]) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3:
                    instructions[(parts[0], parts[1])] = int(parts[2])

    def fmt(m, iv, digits):
        return f"{m:.{digits}f} [{iv[0]:.{digits}f}, {iv[1]:.{digits}f}]"

    for platform, title in PLATFORMS.items():
        rounds = [r for (p, _), r in runs.items() if p == platform and len(r) == len(PROGRAMS)]
        if not rounds:
            counts = {p: instructions.get((platform, p)) for p in PROGRAMS}
            if all(counts.values()):
                print(f"\n{title}: instructions to the first frame")
                for p in PROGRAMS:
                    print(f"{NAMES[p]:24} {counts[p] / 1e6:8.2f} M"
                          f"   / bare {counts[p] / counts['bare']:.3f}"
                          f"   / plain {counts[p] / counts['plain']:.3f}")
            continue
        print(f"\n{title}: {len(rounds)} rounds; median [95 % interval]")
        print(f"{'':24} {'first frame, ms':>26} {'peak RSS, kB':>26} {'CPU to frame, ms':>26} "
              f"{'instructions to frame':>22}")
        for program in PROGRAMS:
            cells = []
            for column, digits in ((0, 1), (1, 0), (2, 1)):
                values = [r[program][column] for r in rounds]
                cells.append(fmt(median(values), median_interval(values), digits))
            count = instructions.get((platform, program))
            cells.append(f"{count / 1e6:.2f} M" if count else "-")
            print(f"{NAMES[program]:24} {cells[0]:>26} {cells[1]:>26} {cells[2]:>26} {cells[3]:>22}")
        for a, b in (("vantorel", "bare"), ("vantorel", "plain"), ("plain", "bare")):
            cells = []
            for column in (0, 1, 2):
                ratios = [r[a][column] / r[b][column] for r in rounds]
                cells.append(fmt(median(ratios), median_interval(ratios), 3))
            ia, ib = instructions.get((platform, a)), instructions.get((platform, b))
            cells.append(f"{ia / ib:.3f}" if ia and ib else "-")
            label = f"{NAMES[a]} / {NAMES[b]}"
            print(f"{label:24} {cells[0]:>26} {cells[1]:>26} {cells[2]:>26} {cells[3]:>22}")


if __name__ == "__main__":
    main()
