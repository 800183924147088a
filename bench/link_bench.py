#!/usr/bin/env python3
"""Times whole Vizuzi passes through muro-host beside mawk.

Makes Shift-JIS texts of realistic lines (four in five numeric: commas,
units after the number, leading spaces; the rest headings and Japanese
text) of 1,000, 8,000 and 32,767 lines, and one of 2,000 lines of 2,047
bytes each, and times on each, interleaved and over several repetitions:

  muro-host   muro-host --pick 1 - (rule 1 of the example rules: /2.54, '%.2f in')
  print       mawk '{print}': the cost of only moving the text through a process

and prints the median wall times and their ratio, and the peak resident
size of muro-host and of vizuzi on each text. On the 32767-line text it
also times mawk and gawk one-liners doing the same conversion, and the
bare request sequence (request_replay: the same requests, no conversion),
and checks that muro-host and mawk give the same text.

Every program is started with posix_spawn and reaped with wait4, the same
way for each, so the measured time is the program's own and not Python's.

Usage: bench/link_bench.py [--build DIR] [--reps N]
"""

import argparse
import os
import random
import shutil
import statistics
import sys
import tempfile
import time

AWK_PROGRAM = r'/^ *[-0-9]/ { s = $0; gsub(/,/, "", s); printf "%.2f in\n", (s + 0) / 2.54; next } { print }'

HEADINGS = ["== 部材表 ==", "見積の内訳", "Section summary", "備考: 単位は cm", "合計"]
UNITS = ["", " cm", " cm 柱", " mm", " 本", " (approx.)"]
LONG_LINE = 2047  # the longest line the editor holds


def number_text(rng):
    value = rng.choice([rng.randint(1, 999), rng.randint(1000, 9_999_999), rng.uniform(0, 100_000)])
    if isinstance(value, int):
        number = f"{value:,}"
    else:
        number = f"{value:,.{rng.randint(1, 3)}f}"
    if rng.random() < 0.1:
        number = "-" + number
    return " " * rng.choice([0, 0, 0, 2, 4]) + number


def make_text(lines, seed=1):
    rng = random.Random(seed)
    out = []
    for _ in range(lines):
        if rng.random() < 0.2:
            out.append(rng.choice(HEADINGS))
        else:
            out.append(number_text(rng) + rng.choice(UNITS))
    return ("\n".join(out) + "\n").encode("cp932")


def make_long_text(lines, seed=2):
    """Lines of LONG_LINE bytes each: the same mix, each filled out with a note."""
    rng = random.Random(seed)
    out = []
    for _ in range(lines):
        head = rng.choice(HEADINGS) if rng.random() < 0.2 else number_text(rng) + rng.choice(UNITS)
        line = (head + " ").encode("cp932")
        out.append((line + b"note " * LONG_LINE)[:LONG_LINE])  # ASCII cut anywhere
    return b"\n".join(out) + b"\n"


def run(argv, stdin_path, stdout_path=os.devnull):
    """Runs argv with the text on standard input: (wall seconds, exit status, rusage)."""
    stdin = os.open(stdin_path, os.O_RDONLY)
    stdout = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    null = os.open(os.devnull, os.O_WRONLY)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, stdin, 0),
                                           (os.POSIX_SPAWN_DUP2, stdout, 1),
                                           (os.POSIX_SPAWN_DUP2, null, 2)])
        _, status, usage = os.wait4(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        for fd in (stdin, stdout, null):
            os.close(fd)
    return elapsed, os.waitstatus_to_exitcode(status), usage


def checked_run(argv, stdin_path, stdout_path=os.devnull):
    elapsed, code, _ = run(argv, stdin_path, stdout_path)
    if code != 0:
        sys.exit(f"{' '.join(argv)} failed with status {code}")
    return elapsed


def median_times(commands, text_path, reps):
    """Median wall time of each command, the commands taking turns."""
    for argv in commands.values():
        checked_run(argv, text_path)  # warm the caches
    times = {name: [] for name in commands}
    for _ in range(reps):
        for name, argv in commands.items():
            times[name].append(checked_run(argv, text_path))
    return {name: statistics.median(t) for name, t in times.items()}


def peak_rss_kib(build, work, text_path):
    """Peak resident size of muro-host and of vizuzi, each on its own.

    vizuzi runs under /usr/bin/time, through a wrapper that, once vizuzi has
    ended, reads muro-host's high-water mark from /proc: by then muro-host
    has read the text and served the whole pass."""
    vizuzi_rss = os.path.join(work, "vizuzi.rss")
    host_rss = os.path.join(work, "host.rss")
    wrapper = os.path.join(work, "vizuzi-measured")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\n"
                f'/usr/bin/time -o "{vizuzi_rss}" -f %M "{build}/vizuzi" "$@"\n'
                "status=$?\n"
                f'grep VmHWM /proc/$PPID/status > "{host_rss}"\n'
                "exit $status\n")
    os.chmod(wrapper, 0o755)
    checked_run([f"{build}/muro-host", "--program", wrapper, "--pick", "1", "-"], text_path)
    host = int(open(host_rss).read().split()[1])
    vizuzi = int(open(vizuzi_rss).read().split()[-1])
    return host, vizuzi


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build-release/bin")
    parser.add_argument("--reps", type=int, default=31)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    mawk = shutil.which("mawk")
    if not mawk:
        sys.exit("mawk is not installed (tools/deps installs it)")
    gawk = shutil.which("gawk")
    host = [f"{build}/muro-host", "--pick", "1", "-"]

    work = tempfile.mkdtemp(prefix="vizuzi-bench-")
    try:
        texts = [(f"{n} lines", make_text(n)) for n in (1000, 8000, 32767)]
        texts.append((f"2000 lines of {LONG_LINE} bytes", make_long_text(2000)))
        paths = {}
        for name, data in texts:
            paths[name] = os.path.join(work, name.replace(" ", "_") + ".txt")
            with open(paths[name], "wb") as f:
                f.write(data)

        # The same conversion by awk, on the largest text of short lines.
        big = paths["32767 lines"]
        ours, theirs = os.path.join(work, "ours.txt"), os.path.join(work, "theirs.txt")
        checked_run(host, big, ours)
        checked_run([mawk, AWK_PROGRAM], big, theirs)
        ours_lines = open(ours, "rb").read().split(b"\n")
        awk_lines = open(theirs, "rb").read().split(b"\n")
        differ = sum(a != b for a, b in zip(ours_lines, awk_lines)) + abs(len(ours_lines) - len(awk_lines))
        print(f"output check: muro-host and mawk differ in {differ} of 32767 lines")

        print(f"\n{os.cpu_count()} cores; median wall time of {args.reps} runs each, "
              "the programs taking turns:")
        print(f"  {'text':28} {'muro-host':>10} {'print':>9} {'ratio':>6}   peak RSS KiB: muro-host, vizuzi")
        for name, _ in texts:
            medians = median_times({"host": host, "print": [mawk, "{print}"]}, paths[name], args.reps)
            ratio = medians["host"] / medians["print"]
            host_kib, vizuzi_kib = peak_rss_kib(build, work, paths[name])
            print(f"  {name:28} {medians['host'] * 1000:7.2f} ms {medians['print'] * 1000:6.2f} ms "
                  f"{ratio:6.2f}   {host_kib}, {vizuzi_kib}")

        commands = {"muro-host": host,
                    "requests": [f"{build}/muro-host", "--program", f"{build}/request_replay",
                                 "--pick", "1", "-"],
                    "mawk": [mawk, AWK_PROGRAM]}
        if gawk:
            commands["gawk"] = [gawk, AWK_PROGRAM]
        else:
            print("(gawk is not installed: skipped; tools/deps installs it)")
        medians = median_times(commands, big, args.reps)
        print(f"\nthe same conversion, 32767 lines, {os.path.getsize(big)} bytes; median wall time:")
        for name, median in medians.items():
            print(f"  {name:10} {median * 1000:8.2f} ms")
        print(f"muro-host / mawk     = {medians['muro-host'] / medians['mawk']:.2f}")
        if "gawk" in medians:
            print(f"muro-host / gawk     = {medians['muro-host'] / medians['gawk']:.2f}")
        print(f"requests / muro-host = {medians['requests'] / medians['muro-host']:.2f}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
