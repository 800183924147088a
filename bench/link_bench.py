#!/usr/bin/env python3
"""Times a whole Vizuzi pass through muro-host beside awk doing the same job.

Makes a Shift-JIS text of realistic lines (four in five numeric: commas,
units after the number, leading spaces; the rest headings and Japanese
text), then times, interleaved and over several repetitions:

  muro-host   muro-host --pick 1 - (rule 1 of the example rules: /2.54, '%.2f in')
  mawk, gawk  a one-liner doing the same conversion of the same file
  requests    muro-host running request_replay: the same requests, no conversion

and prints the median wall times and their ratios. It also checks that
muro-host and mawk produce the same text, and reports peak resident sizes
of both processes for a small and the largest text.

Usage: bench/link_bench.py [--build DIR] [--lines N] [--reps N]
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

AWK_PROGRAM = r'/^ *[-0-9]/ { s = $0; gsub(/,/, "", s); printf "%.2f in\n", (s + 0) / 2.54; next } { print }'

HEADINGS = ["== 部材表 ==", "見積の内訳", "Section summary", "備考: 単位は cm", "合計"]
UNITS = ["", " cm", " cm 柱", " mm", " 本", " (approx.)"]


def make_text(lines, seed=1):
    rng = random.Random(seed)
    out = []
    for _ in range(lines):
        if rng.random() < 0.2:
            out.append(rng.choice(HEADINGS))
            continue
        value = rng.choice([rng.randint(1, 999), rng.randint(1000, 9_999_999), rng.uniform(0, 100_000)])
        if isinstance(value, int):
            number = f"{value:,}"
        else:
            number = f"{value:,.{rng.randint(1, 3)}f}"
        if rng.random() < 0.1:
            number = "-" + number
        indent = " " * rng.choice([0, 0, 0, 2, 4])
        out.append(indent + number + rng.choice(UNITS))
    return ("\n".join(out) + "\n").encode("cp932")


def timed_run(argv, stdin_path):
    with open(stdin_path, "rb") as stdin:
        start = time.perf_counter()
        done = subprocess.run(argv, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{argv[0]} failed with status {done.returncode}: {done.stderr.decode(errors='replace')}")
    return elapsed, done.stdout


def peak_rss_kib(build, work, text_path):
    """Peak resident size of muro-host (with its waited child) and of vizuzi alone."""
    vizuzi_rss = os.path.join(work, "vizuzi.rss")
    wrapper = os.path.join(work, "vizuzi-measured")
    with open(wrapper, "w") as f:
        f.write(f'#!/bin/sh\nexec /usr/bin/time -o "{vizuzi_rss}" -f %M "{build}/vizuzi" "$@"\n')
    os.chmod(wrapper, 0o755)
    host_rss = os.path.join(work, "host.rss")
    with open(text_path, "rb") as stdin:
        subprocess.run(["/usr/bin/time", "-o", host_rss, "-f", "%M", f"{build}/muro-host",
                        "--program", wrapper, "--pick", "1", "-"],
                       stdin=stdin, stdout=subprocess.DEVNULL, check=True)
    return int(open(host_rss).read().split()[-1]), int(open(vizuzi_rss).read().split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build-release/bin")
    parser.add_argument("--lines", type=int, default=32767)
    parser.add_argument("--reps", type=int, default=21)
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    work = tempfile.mkdtemp(prefix="vizuzi-bench-")
    try:
        text_path = os.path.join(work, "text.txt")
        with open(text_path, "wb") as f:
            f.write(make_text(args.lines))

        commands = {
            "muro-host": [f"{build}/muro-host", "--pick", "1", "-"],
            "requests": [f"{build}/muro-host", "--program", f"{build}/request_replay", "--pick", "1", "-"],
        }
        for awk in ("mawk", "gawk"):
            path = shutil.which(awk)
            if path:
                commands[awk] = [path, AWK_PROGRAM]
            else:
                print(f"({awk} is not installed: skipped; tools/deps installs it)")

        _, ours = timed_run(commands["muro-host"], text_path)
        if "mawk" in commands:
            _, theirs = timed_run(commands["mawk"], text_path)
            ours_lines, awk_lines = ours.split(b"\n"), theirs.split(b"\n")
            differ = sum(a != b for a, b in zip(ours_lines, awk_lines)) + abs(len(ours_lines) - len(awk_lines))
            print(f"output check: muro-host and mawk differ in {differ} of {args.lines} lines")

        times = {name: [] for name in commands}
        for _ in range(args.reps):
            for name, argv in commands.items():
                times[name].append(timed_run(argv, text_path)[0])

        print(f"\n{args.lines} lines, {os.path.getsize(text_path)} bytes, {args.reps} runs each, "
              f"{os.cpu_count()} cores; median wall time:")
        medians = {name: statistics.median(t) for name, t in times.items()}
        for name, median in medians.items():
            print(f"  {name:10} {median * 1000:8.2f} ms   (min {min(times[name]) * 1000:.2f} ms)")
        if "mawk" in medians:
            print(f"\nmuro-host / mawk     = {medians['muro-host'] / medians['mawk']:.2f}")
        if "gawk" in medians:
            print(f"muro-host / gawk     = {medians['muro-host'] / medians['gawk']:.2f}")
        print(f"requests / muro-host = {medians['requests'] / medians['muro-host']:.2f}")

        print("\npeak resident size (KiB):")
        for lines in (1000, args.lines):
            path = os.path.join(work, f"text-{lines}.txt")
            with open(path, "wb") as f:
                f.write(make_text(lines))
            host, vizuzi = peak_rss_kib(build, work, path)
            print(f"  {lines:6} lines: muro-host (largest of it and its child) {host}, vizuzi {vizuzi}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
