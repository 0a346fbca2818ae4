#!/usr/bin/env python3
"""The AVX-512 targets, as ratios of medians in one benchmark run.

    build-bench/bench/kestrove_bench --corpus=../shared/corpus \
        --benchmark_filter='(1MiB/(UTF8String.*|icu|memcpy)/|/(16|64|256|4000)/(ToVEXLChar|FromVEXLChar|icu-road|floor)/)' \
        --benchmark_repetitions=5 --benchmark_out=targets.json --benchmark_out_format=json
    python3 tools/bench_targets.py targets.json [--codec avx512]

Prints a Markdown table: each target, the figure measured, met or missed.
The 1 MiB rows name the codec given; the calls run with the default codec.
"""
import argparse
import math

from bench_report import load


def geomean(values):
    return math.exp(sum(map(math.log, values)) / len(values)) if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("json")
    parser.add_argument("--codec", default="avx512")
    args = parser.parse_args()
    context, results = load(args.json)
    t = {key: r["ns"] for key, r in results.items()}
    inputs = sorted({k[3] for k in t})
    corpora = [n for n in inputs if "bad" not in n]
    bad = [n for n in inputs if "bad" in n]

    def vs(direction, size, ours, peer, names):
        out = {}
        for n in names:
            a, b = t.get((direction, size, ours, n)), t.get((direction, size, peer, n))
            if a and b:
                out[n] = b / a
        return out

    rows = []

    def row(what, target, ratios, low=None, low_target=None):
        g = geomean(list(ratios.values()))
        text = f"{g:.2f} × geomean"
        ok = g >= target
        if low_target is not None and ratios:
            worst = min(ratios, key=ratios.get)
            text += f", worst {ratios[worst]:.2f} × ({worst})"
            ok = ok and ratios[worst] >= low_target
        goal = f">= {target} ×" + (f", >= {low_target} × each" if low_target else "")
        rows.append((what, goal, text, "met" if ok else "**missed**"))

    c = args.codec
    row(f"`UTF8String(text)` 1 MiB vs ICU, text moved in ({c})", 7, vs("encode", "1MiB", f"UTF8String(moved text):{c}", "icu", corpora), low_target=5)
    row(f"`UTF8String(text)` 1 MiB vs ICU, text copied in ({c})", 7, vs("encode", "1MiB", f"UTF8String(text):{c}", "icu", corpora), low_target=5)
    row(f"`UTF8String(bytes, length)` 1 MiB vs ICU ({c})", 6, vs("decode", "1MiB", f"UTF8String(bytes):{c}", "icu", corpora), low_target=4.5)
    row(f"pure ASCII `UTF8String(text)` vs memcpy, text moved in ({c})", 0.6, vs("encode", "1MiB", f"UTF8String(moved text):{c}", "memcpy", ["latin"]))
    row(f"pure ASCII `UTF8String(text)` vs memcpy, text copied in ({c})", 0.6, vs("encode", "1MiB", f"UTF8String(text):{c}", "memcpy", ["latin"]))
    row(f"pure ASCII `UTF8String(bytes, length)` vs memcpy ({c})", 1.0, vs("decode", "1MiB", f"UTF8String(bytes):{c}", "memcpy", ["latin"]))
    for size, target in (("256", 7), ("4000", 9.5)):
        row(f"`ToVEXLChar` {size} B vs the ICU road", target, vs("encode", size, "ToVEXLChar", "icu-road", corpora))
    for size, target in (("256", 4), ("4000", 5.5)):
        row(f"`FromVEXLChar` {size} B vs the ICU road", target, vs("decode", size, "FromVEXLChar", "icu-road", corpora))
    row(f"decoding, a fault every ~100 characters, vs ICU ({c})", 3, vs("decode", "1MiB", f"UTF8String(bytes):{c}", "icu", bad))
    for size in ("16", "64"):
        for direction, call in (("encode", "ToVEXLChar"), ("decode", "FromVEXLChar")):
            floor = [t[(direction, size, call, n)] / t[(direction, size, "floor", n)]
                     for n in corpora if (direction, size, call, n) in t and (direction, size, "floor", n) in t]
            if floor:
                rows.append((f"`{call}` {size} B ÷ the road's floor", "no worse than before",
                             f"{geomean(floor):.2f} geomean, {max(floor):.2f} worst", "see before/after"))

    print(f"CPU: {context.get('host_name', '?')}, {context.get('num_cpus', '?')} × "
          f"{context.get('mhz_per_cpu', '?')} MHz; codecs {context.get('kestrove_codecs', '?')}, "
          f"default {context.get('kestrove_default_codec', '?')}")
    print()
    print("| target | goal | measured | |")
    print("|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")


if __name__ == "__main__":
    main()
