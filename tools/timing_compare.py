#!/usr/bin/env python3
"""Sets two runs of kestrove_timing side by side: for each codec (or peer)
both ran, the time of the second run over the first's, per input and in
geometric mean over the corpus files (the damaged variants are shown apart).

    tools/timing_compare.py FIRST.tsv SECOND.tsv [--names x86-64,i686] [--impl default]
        [--speeds]

--impl default compares each run's own default codec, the last one it lists.
--speeds prints each run's MiB/s of UTF-8 beside the ratios. Prints a
Markdown table.
"""
import argparse
import collections
import math


def load(path):
    times = {}
    speeds = {}
    order = []
    for line in open(path, encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            continue
        impl, direction, name, ns, mibs = line.rstrip("\n").split("\t")
        times[(impl, direction, name)] = float(ns)
        speeds[(impl, direction, name)] = float(mibs)
        if impl not in order:
            order.append(impl)
    codecs = [i for i in order if i != "utfcpp"]
    return times, speeds, codecs


def geomean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("--names", default="first,second")
    parser.add_argument("--impl", action="append", help="codec to compare; default: all shared")
    parser.add_argument("--speeds", action="store_true")
    args = parser.parse_args()
    a, a_speeds, a_codecs = load(args.first)
    b, b_speeds, b_codecs = load(args.second)
    speeds = (a_speeds, b_speeds)
    first, second = args.names.split(",")
    pairs = []
    for impl in args.impl or [i for i in a_codecs if i in b_codecs]:
        if impl == "default":
            pairs.append((f"default ({a_codecs[-1]} / {b_codecs[-1]})", a_codecs[-1], b_codecs[-1]))
        else:
            pairs.append((impl, impl, impl))
    inputs = sorted({k[2] for k in a})
    per = 3 if args.speeds else 1
    heads = []
    for label, _, _ in pairs:
        for d in ("encode", "decode"):
            if args.speeds:
                heads += [f"{label} {d}, {first} MiB/s", f"{second} MiB/s", f"{second} time"]
            else:
                heads.append(f"{label} {d}")
    print("| input | " + " | ".join(heads) + " |")
    print("|---|" + "---:|" * (2 * per * len(pairs)))
    ratios = collections.defaultdict(list)
    for name in inputs:
        cells = []
        for label, ia, ib in pairs:
            for d in ("encode", "decode"):
                ta, tb = a.get((ia, d, name)), b.get((ib, d, name))
                if ta is None or tb is None:
                    cells += [""] * per
                    continue
                r = tb / ta
                if "bad" not in name:
                    ratios[(label, d)].append(r)
                if args.speeds:
                    cells += [f"{speeds[0][(ia, d, name)]:.0f}", f"{speeds[1][(ib, d, name)]:.0f}"]
                cells.append(f"{r:.2f}x")
        print(f"| {name} | " + " | ".join(cells) + " |")
    pad = " | " * (per - 1)
    print("| **geometric mean, corpus** | " + " | ".join(
        pad + f"**{geomean(ratios[(label, d)]):.2f}x**" for label, _, _ in pairs
        for d in ("encode", "decode")) + " |")
    print("| worst, corpus | " + " | ".join(
        pad + f"{max(ratios[(label, d)]):.2f}x" for label, _, _ in pairs
        for d in ("encode", "decode")) + " |")
    print(f"\nTimes: {second} time over {first} time of one call"
          + ("; speeds in MiB of UTF-8 a second." if args.speeds else "."))


if __name__ == "__main__":
    main()
