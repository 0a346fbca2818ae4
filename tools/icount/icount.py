#!/usr/bin/env python3
"""Instructions that qemu-user executes for one GetBytes and one GetString
per corpus file, in two builds of tools/icount/passes.cpp side by side.

The count of one call is the count of a run of 3 calls less that of a run of
1, halved, so that loading the file and the program's start drop out. qemu
logs each translated block (in_asm) and, unchained, each execution of one
(exec); their product is the count.

  icount.py --qemu qemu-aarch64 --sysroot /usr/aarch64-linux-gnu \
      --corpus DIR --size 65536 NAME=PROGRAM[+ARG] NAME=PROGRAM[+ARG]

An ARG after the program is passed to it after the others (`+icu`).
"""
import argparse
import concurrent.futures
import math
import os
import re
import subprocess
import tempfile
from pathlib import Path

BLOCK_INSN = re.compile(r"0x([0-9a-f]+):\s")
TRACE = re.compile(r"/([0-9a-f]{16})/")


def executed(args, qemu, sysroot, program, call):
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "qemu.log")
        subprocess.run([qemu, "-L", sysroot, "-E", f"LD_LIBRARY_PATH={sysroot}/lib",
                        "-d", "in_asm,exec,nochain", "-D", log, program] + call,
                       check=True, stdout=subprocess.DEVNULL)
        sizes, start, total = {}, None, 0
        with open(log, errors="replace") as lines:
            for line in lines:
                insn = BLOCK_INSN.match(line)
                if insn:
                    if start is None:
                        start = int(insn.group(1), 16)
                        sizes[start] = 0
                    sizes[start] += 1
                    continue
                start = None
                if line.startswith("Trace"):
                    total += sizes.get(int(TRACE.search(line).group(1), 16), 0)
        return total


def per_call(args, program, path, direction):
    program, *extra = program.split("+")
    counts = [executed(args, args.qemu, args.sysroot, program,
                       [str(path), str(args.size), str(k), direction] + extra)
              for k in (1, 3)]
    return (counts[1] - counts[0]) / 2


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qemu", default="qemu-aarch64")
    parser.add_argument("--sysroot", default="/usr/aarch64-linux-gnu")
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--size", type=int, default=65536)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("builds", nargs=2, help="NAME=PROGRAM[+ARG], the first the baseline")
    args = parser.parse_args()
    builds = [b.split("=", 1) for b in args.builds]
    files = sorted(Path(args.corpus).glob("*.txt"))
    files = [f for f in files if f.name != "README.md"]
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for f in files:
            for d in "ed":
                for name, program in builds:
                    jobs[f, d, name] = pool.submit(per_call, args, program, f, d)
    (base, _), (other, _) = builds
    print(f"| input | encode, {base} | {other} | {base} ÷ {other} | decode, {base} | {other} | {base} ÷ {other} |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    ratios = {"e": [], "d": []}
    for f in files:
        cells = []
        for d in "ed":
            a, b = jobs[f, d, base].result(), jobs[f, d, other].result()
            ratios[d].append(a / b)
            cells += [f"{a / 1000:.0f} k", f"{b / 1000:.0f} k", f"{a / b:.2f}"]
        label = f.name.split(".")[0].split("-")[-1]
        print(f"| {label} | " + " | ".join(cells) + " |")
    geo = {d: math.exp(sum(map(math.log, r)) / len(r)) for d, r in ratios.items()}
    low = {d: min(r) for d, r in ratios.items()}
    print(f"| **geometric mean** | | | **{geo['e']:.2f}** | | | **{geo['d']:.2f}** |")
    print(f"| lowest | | | {low['e']:.2f} | | | {low['d']:.2f} |")


if __name__ == "__main__":
    main()
