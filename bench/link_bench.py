#!/usr/bin/env python3
"""Times whole Vizuzi passes through muro-host beside a floor and mawk.

Makes Shift-JIS texts of realistic lines (four in five numeric: commas,
units after the number, leading spaces; the rest headings and Japanese
text) of 10, 100, 1,000 and 32,767 lines, and one of 2,000 lines of 2,047
bytes each, and a rule file of one rule (cm to inch, /2.54, '%.2f in'),
and times on each, in rounds (bench_rounds: each command once a round, the
turns rotated, started with posix_spawn and reaped with wait4):

  floor      floor_parent floor_child: two processes that only move the
             text through a socket, the least a pass could cost
  --rules    muro-host --rules FILE --pick 1 -  (the program staged with
             the rule file, in a private folder on a tmpfs)
  --program  muro-host --program DIR/vizuzi --pick 1 -  (a copy of vizuzi
             with the rule file beside it: nothing staged)
  print      mawk '{print}': the text moved through one process

and prints Markdown tables of the medians: of each command's times, and of
the per-round ratios to the floor (a round's commands ran moments apart,
so a ratio cancels most of the machine's drift). Also the page faults and
the peak resident size of muro-host and of vizuzi; on the 32,767-line text
mawk and gawk one-liners doing the same conversion and the bare request
sequence (request_replay: the same requests, no conversion). Before it
times anything it checks that the floor and both muro-host runs give the
same text on every text, and fails when they differ.

Usage: bench/link_bench.py [--build DIR] [--rounds N]
"""

import argparse
import csv
import io
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

AWK_PROGRAM = r'/^ *[-0-9]/ { s = $0; gsub(/,/, "", s); printf "%.2f in\n", (s + 0) / 2.54; next } { print }'
RULES = "cm to inch\t/2.54\t%.2f in\n"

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


def mount_of(path):
    """(file system type, mount options) of the mount that holds path."""
    path = os.path.realpath(path)
    best = ("", "", [])
    with open("/proc/self/mounts") as mounts:
        for line in mounts:
            _, point, kind, options = line.split()[:4]
            point = point.replace("\\040", " ")
            inside = path == point or path.startswith(point.rstrip("/") + "/")
            if inside and len(point) >= len(best[0]):
                best = (point, kind, options.split(","))
    return best[1], best[2]


def runtime_dir(work):
    """A private folder (0700) for muro-host's staging, on a tmpfs that lets
    programs run (/dev/shm, else the user's XDG_RUNTIME_DIR), and a line
    that says where it is."""
    passed_over = []
    for candidate in ("/dev/shm", os.environ.get("XDG_RUNTIME_DIR")):
        if not candidate:
            continue
        kind, options = mount_of(candidate)
        if kind != "tmpfs":
            passed_over.append(f"{candidate} is {kind or 'missing'}, not a tmpfs")
        elif "noexec" in options:
            passed_over.append(f"{candidate} is mounted noexec")
        elif not os.access(candidate, os.W_OK | os.X_OK):
            passed_over.append(f"{candidate} is not ours to write in")
        else:
            return tempfile.mkdtemp(prefix="vizuzi-bench-", dir=candidate), f"a private folder on the tmpfs {candidate}"
    folder = os.path.join(work, "runtime")
    os.mkdir(folder, 0o700)
    return folder, (f"NO TMPFS FOUND ({'; '.join(passed_over)}): staging in {folder}, "
                    "so --rules also pays for that file system")


def run_to(argv, text_path, out_path, env):
    """Runs argv on the text into out_path: (exit status, standard error)."""
    with open(text_path, "rb") as text, open(out_path, "wb") as out:
        done = subprocess.run(argv, stdin=text, stdout=out, stderr=subprocess.PIPE, env=env)
    return done.returncode, done.stderr.decode(errors="replace").strip()


def first_difference(a, b):
    a_lines, b_lines = a.split(b"\n"), b.split(b"\n")
    for number, (x, y) in enumerate(zip(a_lines, b_lines), 1):
        if x != y:
            return f"line {number}: {x[:60]!r} against {y[:60]!r}"
    return f"one has {len(a_lines)} lines, the other {len(b_lines)}"


def check_same_text(commands, text_name, text_path, work, env):
    """Runs each command once and fails unless all give the same text."""
    outputs = {}
    for name, argv in commands.items():
        out_path = os.path.join(work, f"check-{name}.out")
        status, err = run_to(argv, text_path, out_path, env)
        if status != 0:
            sys.exit(f"{' '.join(argv)} < {text_name}: status {status}: {err}")
        if err:
            print(f"note: {name} said on {text_name}: {err}")
        outputs[name] = open(out_path, "rb").read()
    first, *others = outputs
    for name in others:
        if outputs[name] != outputs[first]:
            sys.exit(f"OUTPUT CHECK FAILED on {text_name}: {first} and {name} differ at "
                     + first_difference(outputs[first], outputs[name]))


def rounds(runner, commands, text_path, count, env):
    """Each round's rows by command: {round: {name: row}}, from bench_rounds."""
    argv = [runner, "-n", str(count), "-i", text_path, "--"]
    for name, command in commands.items():
        argv += [name, *command, "::"]
    done = subprocess.run(argv[:-1], capture_output=True, text=True, env=env)
    if done.returncode != 0:
        sys.exit(f"bench_rounds failed: {done.stderr.strip()}")
    by_round = {}
    for row in csv.DictReader(io.StringIO(done.stdout)):
        by_round.setdefault(int(row["round"]), {})[row["name"]] = row
    return by_round


def median_of(by_round, name, field="ms"):
    return statistics.median(float(r[name][field]) for r in by_round.values())


def median_ratio(by_round, name, base):
    """The median of the per-round ratios name / base."""
    return statistics.median(float(r[name]["ms"]) / float(r[base]["ms"]) for r in by_round.values())


def memory_wrapper(work, program_dir):
    """A program for muro-host's --program that measures the peak resident
    size of muro-host and of vizuzi, each on its own: it runs the copy of
    vizuzi in program_dir (its rules beside it) under /usr/bin/time and, once
    vizuzi has ended, reads muro-host's high-water mark from /proc (by then
    muro-host has read the text and served the whole pass). It has the rules
    beside it too, for muro-host. Returns the wrapper and the two files it
    writes."""
    folder = os.path.join(work, "measured")
    os.mkdir(folder)
    shutil.copy2(os.path.join(program_dir, "vizuzi.cfg"), os.path.join(folder, "vizuzi.cfg"))
    vizuzi_rss, host_rss = os.path.join(folder, "vizuzi.rss"), os.path.join(folder, "host.rss")
    wrapper = os.path.join(folder, "vizuzi")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\n"
                f'/usr/bin/time -o "{vizuzi_rss}" -f %M "{program_dir}/vizuzi" "$@"\n'
                "status=$?\n"
                f'grep VmHWM /proc/$PPID/status > "{host_rss}"\n'
                "exit $status\n")
    os.chmod(wrapper, 0o755)
    return wrapper, host_rss, vizuzi_rss


def peak_rss_kib(host, measuring, text_path, env):
    """Peak resident size of muro-host and of vizuzi in a --program run on
    the text, through memory_wrapper's program."""
    wrapper, host_rss, vizuzi_rss = measuring
    status, err = run_to([host, "--program", wrapper, "--pick", "1", "-"], text_path, os.devnull, env)
    if status != 0:
        sys.exit(f"the peak-memory run failed with status {status}: {err}")
    return int(open(host_rss).read().split()[1]), int(open(vizuzi_rss).read().split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build-release/bin")
    parser.add_argument("--rounds", type=int, default=21)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    mawk, gawk = shutil.which("mawk"), shutil.which("gawk")
    for program in ("floor_parent", "floor_child", "bench_rounds", "muro-host", "vizuzi", "request_replay"):
        if not os.access(os.path.join(build, program), os.X_OK):
            sys.exit(f"{build}/{program} is missing: build a release tree with VIZUZI_BENCH on")
    if not mawk or not os.access("/usr/bin/time", os.X_OK):
        sys.exit("mawk or /usr/bin/time is not installed (tools/deps installs them)")
    runner, host = os.path.join(build, "bench_rounds"), os.path.join(build, "muro-host")

    work = tempfile.mkdtemp(prefix="vizuzi-bench-")
    runtime = None
    try:
        runtime, where = runtime_dir(work)
        # No rule file of the user's may take the place of the bench's own.
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(work, "no-user-config"))
        rules = os.path.join(work, "rules.cfg")
        with open(rules, "wb") as f:
            f.write(RULES.encode("cp932"))
        program_dir = os.path.join(work, "program")
        os.mkdir(program_dir)
        shutil.copy2(os.path.join(build, "vizuzi"), os.path.join(program_dir, "vizuzi"))
        shutil.copy2(rules, os.path.join(program_dir, "vizuzi.cfg"))

        texts = [(f"{n:,} lines", make_text(n)) for n in (10, 100, 1000, 32767)]
        texts.append((f"2,000 lines of {LONG_LINE:,} bytes", make_long_text(2000)))
        paths = {}
        for name, data in texts:
            paths[name] = os.path.join(work, name.replace(" ", "_").replace(",", "") + ".txt")
            with open(paths[name], "wb") as f:
                f.write(data)

        commands = {"floor": [os.path.join(build, "floor_parent"), os.path.join(build, "floor_child")],
                    "rules": [host, "--rules", rules, "--pick", "1", "-"],
                    "program": [host, "--program", os.path.join(program_dir, "vizuzi"), "--pick", "1", "-"],
                    "print": [mawk, "{print}"]}
        for name, path in paths.items():
            check_same_text({k: v for k, v in commands.items() if k != "print"}, name, path, work, env)

        big = paths["32,767 lines"]
        ours, theirs = os.path.join(work, "ours.txt"), os.path.join(work, "theirs.txt")
        run_to(commands["rules"], big, ours, env)
        run_to([mawk, AWK_PROGRAM], big, theirs, env)
        ours_lines = open(ours, "rb").read().split(b"\n")
        awk_lines = open(theirs, "rb").read().split(b"\n")
        awk_differ = sum(a != b for a, b in zip(ours_lines, awk_lines)) + abs(len(ours_lines) - len(awk_lines))

        print(f"XDG_RUNTIME_DIR: {where}")
        print("output check: the floor, --rules and --program give the same text on every text; "
              f"muro-host and the mawk one-liner differ in {awk_differ} of 32,767 lines")
        print(f"load average before: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")

        measured = {name: rounds(runner, commands, path, args.rounds, env) for name, path in paths.items()}
        measuring = memory_wrapper(work, program_dir)
        memory = {name: peak_rss_kib(host, measuring, path, env) for name, path in paths.items()}

        print(f"\nMedians of {args.rounds} rounds, the commands taking turns; x floor is the median "
              "of the per-round ratios:\n")
        print("| Text | floor | `--rules` | x floor | `--program` | x floor |")
        print("|---|---|---|---|---|---|")
        for name, by_round in measured.items():
            print(f"| {name} | {median_of(by_round, 'floor'):.2f} ms "
                  f"| {median_of(by_round, 'rules'):.2f} ms | {median_ratio(by_round, 'rules', 'floor'):.2f} "
                  f"| {median_of(by_round, 'program'):.2f} ms | {median_ratio(by_round, 'program', 'floor'):.2f} |")

        print("\n| Text | `mawk '{print}'` | `--rules` / mawk | page faults floor / `--rules` / `--program` "
              "| peak RSS `muro-host` / `vizuzi` |")
        print("|---|---|---|---|---|")
        for name, by_round in measured.items():
            faults = " / ".join(f"{median_of(by_round, c, 'minflt'):.0f}" for c in ("floor", "rules", "program"))
            host_kib, vizuzi_kib = memory[name]
            print(f"| {name} | {median_of(by_round, 'print'):.2f} ms | {median_ratio(by_round, 'rules', 'print'):.2f} "
                  f"| {faults} | {host_kib} / {vizuzi_kib} KiB |")

        conversion = {"rules": commands["rules"], "program": commands["program"],
                      "requests": [host, "--program", os.path.join(build, "request_replay"), "--pick", "1", "-"],
                      "mawk": [mawk, AWK_PROGRAM]}
        if gawk:
            conversion["gawk"] = [gawk, AWK_PROGRAM]
        by_round = rounds(runner, conversion, big, args.rounds, env)
        print(f"\n| What | Time |\n|---|---|")
        print(f"| the same conversion, 32,767 lines: `--program` / the requests alone "
              f"| {median_of(by_round, 'program'):.2f} ms / {median_of(by_round, 'requests'):.2f} ms |")
        if gawk:
            print(f"| the same conversion by `mawk` / `gawk` "
                  f"| {median_of(by_round, 'mawk'):.2f} ms / {median_of(by_round, 'gawk'):.2f} ms |")
            print(f"| ratio `--rules` / `mawk`, `--rules` / `gawk` "
                  f"| {median_ratio(by_round, 'rules', 'mawk'):.2f}, {median_ratio(by_round, 'rules', 'gawk'):.2f} |")
        else:
            print(f"| the same conversion by `mawk` (gawk is not installed) | {median_of(by_round, 'mawk'):.2f} ms |")
            print(f"| ratio `--rules` / `mawk` | {median_ratio(by_round, 'rules', 'mawk'):.2f} |")
        print(f"\nload average after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    finally:
        shutil.rmtree(work)
        if runtime and not runtime.startswith(work):
            shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    main()
