#!/usr/bin/python3
"""Every speed and memory figure the program has a target for, in one run, with the target beside
it and, where copyq does the same work, copyq's figure (installed by scripts/bench-all.sh).

Usage: all_figures.py BUILD_DIR [--quick] [--only REGEX]
  --quick       only the benchmark programs (no X server needed for those; the window ones draw
                offscreen)
  --only REGEX  only the benchmark programs' figures whose names match

Run under an X server with a window manager, a tray and xclip (scripts/bench-all.sh starts
them): the capture and start-up parts start the real program and copy with xclip.
"""
import json
import os
import re
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
build = os.path.abspath(sys.argv[1])
quick = "--quick" in sys.argv[2:]
only = sys.argv[sys.argv.index("--only") + 1] if "--only" in sys.argv[2:] else None

# (program, benchmark name as Google Benchmark prints it, figure, target, unit, how to read it)
# "time": the benchmark's real time in unit; "rate": bytes per second in MB/s; a counter name:
# that counter's value.
BENCHMARKS = [
    ("store", "BM_Encipher/16777216", "cipher, encipher", ">= 400", "MB/s", "rate"),
    ("store", "BM_Decipher/16777216", "cipher, decipher", ">= 400", "MB/s", "rate"),
    ("store", "BM_SaveItemStore/10000/real_time", "save item store, 10,000 items", "<= 20", "ms", "time"),
    ("store", "BM_SaveItemStore/100000/real_time", "save item store, 100,000 items", "<= 200", "ms", "time"),
    ("store", "BM_LoadItemStore/100000/real_time", "load item store, 100,000 items", "<= 300", "ms", "time"),
    ("store", "BM_FindByContent/100000", "find by content, 100,000 items", "<= 5", "ms", "time"),
    ("store", "BM_ApplyStoreLimits/10000", "store limits, LimitItems 10,000, full store", "<= 50", "ms", "time"),
    ("store", "BM_ApplyStoreLimitsPastProtected/100000/5000", "store limits, 5,000 protected of 100,000",
     "<= 10", "ms", "time"),
    ("store", "BM_AppendTypeImageTo10000/real_time", "append a type picture to 10,000", "<= 5", "ms", "time"),
    ("capture", "BM_FindSamePicture/1000", "find the same picture among 1,000", "<= 200", "ms", "time"),
    ("browser", "BM_SearchFilter/100000/iterations:10", "search filter, 100,000 items", "<= 100", "ms", "time"),
    ("browser", "BM_SwitchViews/100000/iterations:10", "switch views, 100,000 items", "<= 300", "ms", "time"),
    ("browser", "BM_SwitchViewsAfterSearch/100000/iterations:10", "switch views after a search", "<= 300", "ms",
     "time"),
    ("browser", "BM_ViewMemory/100000/iterations:1", "views' memory beyond the table, 100,000 items", "<= 50",
     "MB", "views_MB"),
    ("quickmenu", "BM_QuickMenuRebuild/100000/1000/iterations:20", "quick menu, 100,000 items, 1,000 favourites",
     "<= 50", "ms", "time"),
    ("sidebar", "BM_RefreshAfterCapture/1000", "sidebar refresh after a capture", "<= 20", "ms", "time"),
    ("settingsdialog", "BM_OpenSettingsDialog/iterations:20/real_time", "settings dialog opens", "<= 150", "ms",
     "time"),
    ("datacheck", "BM_DataCheck/iterations:3", "data check, 10,000 items, 2,000 files", "<= 5000", "ms", "time"),
    ("zipswitch", "BM_ZipSwitch1000Files/iterations:3/real_time", "zip switch, 1,000 files of 100 KB", "<= 10000",
     "ms", "time"),
    ("zipswitch", "BM_UnzipSwitch1000Files/iterations:3/real_time", "unzip switch, 1,000 files of 100 KB",
     "<= 10000", "ms", "time"),
    ("export", "BM_ExportXlsx/iterations:3/real_time", "export 100,000 rows to .xlsx", "<= 10000", "ms", "time"),
    ("calendar", "BM_OpenDayWith10000Entries/min_time:2.000", "calendar day with 10,000 entries", "<= 300", "ms",
     "time"),
]

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}

rows = []  # (figure, target, ours, copyq)


def add(figure, target, ours, peer=""):
    rows.append((figure, target, ours, peer))


def fmt(value, unit):
    return "n/a" if value is None else f"{value:.1f} {unit}" if value < 100 else f"{value:.0f} {unit}"


def run_benchmarks():
    by_program = {}
    for entry in BENCHMARKS:
        if only is None or re.search(only, entry[2]):
            by_program.setdefault(entry[0], []).append(entry)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for program, entries in by_program.items():
        path = os.path.join(build, "bench", f"tuckin_{program}_bench")
        names = "|".join(re.escape(entry[1].split("/")[0]) for entry in entries)
        results = {}
        if os.path.exists(path):
            done = subprocess.run([path, f"--benchmark_filter=^({names})(/|$)", "--benchmark_format=json"], env=env,
                                  capture_output=True, text=True)
            try:
                for result in json.loads(done.stdout).get("benchmarks", []):
                    results[result["name"]] = result
            except json.JSONDecodeError:
                print(f"{path}: no result ({done.stderr.strip()[-200:]})", file=sys.stderr)
        for _, name, figure, target, unit, how in entries:
            result = results.get(name)
            value = None
            if result:
                if how == "time":
                    value = result["real_time"] * UNIT_MS[result["time_unit"]]
                elif how == "rate":
                    value = result.get("bytes_per_second", 0) / 1e6
                else:
                    value = result.get(how)
            add(figure, f"{target} {unit}", fmt(value, unit))


def run_tracking():
    """The tracking benchmark is a program of its own: a minute of 10,000 saves in a watched folder."""
    path = os.path.join(build, "bench", "tuckin_tracking_bench")
    done = subprocess.run([path], capture_output=True, text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    text = done.stdout
    worst = re.search(r"max (\d+) ms", text)
    late = re.search(r"over 2 s: (\d+), notices \(lost changes\): (\d+)", text)
    add("file tracking, 10,000 saves a minute: slowest save to stored", "<= 2000 ms",
        fmt(float(worst.group(1)), "ms") if worst else "n/a")
    add("file tracking: files stored late / changes lost", "0 / 0",
        f"{late.group(1)} / {late.group(2)}" if late else "n/a")


def run_script(name, *arguments):
    done = subprocess.run(["/usr/bin/python3", os.path.join(here, name), build, *arguments], capture_output=True,
                          text=True, cwd=here)
    sys.stderr.write(done.stderr[-2000:])
    return done.stdout


def median_of(line):
    found = re.search(r"median ([0-9.]+) ms", line)
    return float(found.group(1)) if found else None


def run_capture():
    output = run_script("capture_bench.py", "10000", "100000")
    section = None
    peer = {}
    ours = {}
    for line in output.splitlines():
        header = re.match(r"tuckin, (\d+) items, window (\w+):", line)
        if header:
            section = (int(header.group(1)), header.group(2))
            continue
        held = re.match(r"copyq, (\d+) items: copy to item held", line)
        if held:
            peer[("latency", int(held.group(1)))] = median_of(line)
            continue
        kept = re.match(r"copyq, (\d+) items: 300 distinct copies (.*): (\d+) kept", line)
        if kept:
            peer[(kept.group(2), int(kept.group(1)))] = int(kept.group(3))
            continue
        if section and "copy to store file on disk: median" in line:
            ours[("latency",) + section] = median_of(line)
        elif section and "processor time per capture" in line:
            ours[("cpu",) + section] = float(re.search(r"([0-9.]+) ms", line).group(1))
        elif section and "20 MB text" in line:
            ours[("large",) + section] = line.split(":", 1)[1].strip()
        elif section and "300 distinct copies" in line:
            found = re.search(r"copies (.*): (\d+) kept", line)
            ours[(found.group(1),) + section] = int(found.group(2))
    for count in (10000, 100000):
        for state in ("minimised", "shown"):
            latency = ours.get(("latency", count, state))
            add(f"copy to store file on disk, {count:,} items, window {state}", "<= 8 ms", fmt(latency, "ms"),
                fmt(peer.get(("latency", count)), "ms") + " (held in memory)"
                if state == "minimised" and ("latency", count) in peer else "")
            add(f"processor time per capture, {count:,} items, window {state}", "<= 5 ms",
                fmt(ours.get(("cpu", count, state)), "ms"))
        add(f"20 MB text copy to store file, {count:,} items", "<= 1000 ms",
            ours.get(("large", count, "minimised"), "n/a"))
        for label, target in (("10 ms apart", "300 of 300"), ("back to back", ">= 290 of 300")):
            mine = ours.get((label, count, "minimised"))
            theirs = peer.get((label, count))
            add(f"300 distinct copies {label} kept, {count:,} items", target,
                "n/a" if mine is None else f"{mine} of 300", "" if theirs is None else f"{theirs} of 300")


def run_startup():
    output = run_script("startup_bench.py", "10000", "100000")
    found = {}
    for line in output.splitlines():
        row = re.match(r"(tuckin|copyq)\s+(\d+)\s+([0-9.]+) ms .*?([0-9.]+) MB\s+([0-9.]+) MB", line)
        if row:
            found[(row.group(1), int(row.group(2)))] = (float(row.group(3)), float(row.group(4)))
    for count, launch_target, memory_target in ((10000, "<= 100 ms", "<= 45 MB"), (100000, "<= 400 ms", "<= 120 MB")):
        ours = found.get(("tuckin", count))
        peer = found.get(("copyq", count))
        add(f"launch to ready, {count:,} items", launch_target, fmt(ours and ours[0], "ms"),
            fmt(peer[0], "ms") if peer else "")
        add(f"resident memory after start, {count:,} items", memory_target, fmt(ours and ours[1], "MB"),
            fmt(peer[1], "MB") if peer else "")
    output = run_script("list_memory.py", "10000", "100000")
    for line in output.splitlines():
        row = re.match(r"\s*(\d+) items, (list(?: --json)?)\s*: peak\s+([0-9.]+) MB", line)
        if not row:
            continue
        count, verb, peak = int(row.group(1)), row.group(2), float(row.group(3))
        target = {(10000, "list"): "<= 25 MB", (100000, "list --json"): "<= 80 MB"}.get((count, verb), "")
        add(f"peak memory of `tuckin {verb}`, {count:,} items", target, fmt(peak, "MB"))


run_benchmarks()
if only is None:
    run_tracking()
if not quick and only is None:
    run_capture()
    run_startup()

width = max(len(row[0]) for row in rows)
print(f"{'figure':<{width}}  {'target':>14}  {'tuckin':>16}  copyq")
for figure, target, ours, peer in rows:
    print(f"{figure:<{width}}  {target:>14}  {ours:>16}  {peer}")
