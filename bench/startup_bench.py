#!/usr/bin/python3
"""Times the real program from launch to a shown window that watches the clipboard, and reads
its resident memory then, for item stores of several sizes. Run it under an X server
(scripts/bench-startup.sh starts one)."""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1]
counts = [int(c) for c in sys.argv[2:]] or [10000, 100000]
runs = 5


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def one_start(home, user_data):
    env = dict(os.environ, XDG_DATA_HOME=user_data, TUCKIN_STARTUP_REPORT="1", QT_QPA_PLATFORM="xcb")
    started = time.perf_counter()
    program = subprocess.Popen([f"{build}/tuckin", "--home", home], env=env, stderr=subprocess.PIPE, text=True)
    for line in program.stderr:
        if "tuckin: ready" in line:
            break
    ready = time.perf_counter() - started
    time.sleep(0.3)  # let the first paint settle before reading the memory
    rss = resident_kb(program.pid)
    program.send_signal(signal.SIGTERM)
    program.wait(timeout=10)
    return ready, rss


for count in counts:
    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as user_data:
        subprocess.run([f"{build}/bench/tuckin_make_store", home, str(count)], check=True)
        results = [one_start(home, user_data) for _ in range(runs)]
        times = [r[0] * 1000 for r in results]
        memory = [r[1] / 1024 for r in results]
        print(f"{count:>7} items: start-up to ready {statistics.median(times):7.1f} ms "
              f"(min {min(times):.1f}, max {max(times):.1f}), resident {statistics.median(memory):5.1f} MB")
