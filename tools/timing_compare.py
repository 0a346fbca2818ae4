#!/usr/bin/env python3
"""Sets two runs of kestrove_timing side by side: for each codec (or peer)
both ran, the time of the second run over the first's, per input and in
geometric mean over the corpus files (the damaged variants are shown apart).

    tools/timing_compare.py FIRST.tsv SECOND.tsv [--names x86-64,i686] [--impl default]

--impl default compares each run's own default codec, the last one it lists.
Prints a Markdown table.
"""
import argparse
import collections
import math


def load(path):
    times = {}
    order = []
    for line in open(path, encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            continue
        impl, direction, name, ns, _ = line.rstrip("\n").split("\t")
        times[(impl, direction, name)] = float(ns)
        if impl not in order:
            order.append(impl)
    codecs = [i for i in order if i != "utfcpp"]
    return times, codecs


def geomean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("--names", default="first,second")
    parser.add_argument("--impl", action="append", help="codec to compare; default: all shared")
    args = parser.parse_args()
    a, a_codecs = load(args.first)
    b, b_codecs = load(args.second)
    first, second = args.names.split(",")
    pairs = []
    for impl in args.impl or [i for i in a_codecs if i in b_codecs]:
        if impl == "default":
            pairs.append((f"default ({a_codecs[-1]} / {b_codecs[-1]})", a_codecs[-1], b_codecs[-1]))
        else:
            pairs.append((impl, impl, impl))
    inputs = sorted({k[2] for k in a})
    print(f"| input | " + " | ".join(f"{label} {d}" for label, _, _ in pairs
                                     for d in ("encode", "decode")) + " |")
    print("|---|" + "---:|" * (2 * len(pairs)))
    ratios = collections.defaultdict(list)
    for name in inputs:
        cells = []
        for label, ia, ib in pairs:
            for d in ("encode", "decode"):
                ta, tb = a.get((ia, d, name)), b.get((ib, d, name))
                if ta is None or tb is None:
                    cells.append("")
                    continue
                r = tb / ta
                if "bad" not in name:
                    ratios[(label, d)].append(r)
                cells.append(f"{r:.2f}x")
        print(f"| {name} | " + " | ".join(cells) + " |")
    print("| **geometric mean, corpus** | " + " | ".join(
        f"**{geomean(ratios[(label, d)]):.2f}x**" for label, _, _ in pairs
        for d in ("encode", "decode")) + " |")
    print("| worst, corpus | " + " | ".join(
        f"{max(ratios[(label, d)]):.2f}x" for label, _, _ in pairs
        for d in ("encode", "decode")) + " |")
    print(f"\nEach cell: {second} time over {first} time of one call.")


if __name__ == "__main__":
    main()
