#!/usr/bin/python3
"""Times the capture of copies made by another program (xclip), with a store of 10,000 items (or
the counts given after the build folder) already held: the time from a copy to the store file
holding it, the processor time each capture costs, once with the window minimised (as it runs in
the background) and once shown; then, minimised, one copy of a 20 MB text and how many of 300
distinct copies are kept when made 10 ms apart and back to back. With copyq installed, its time
from a copy to the item held follows for the same number of items (it holds at most 10,000). Run it under an X server
(scripts/bench-capture.sh starts one)."""
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from peer import PEER_SESSION, peer_call, peer_environment, peer_fill, peer_start_server

build = sys.argv[1]
counts = [int(c) for c in sys.argv[2:]] or [10000, 100000]
LATENCY_COPIES = 30
CPU_COPIES = 100


def copy(text):
    xclip = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    xclip.communicate(text.encode())


def file_state(path):
    """Changes when the store file is replaced or a change is appended to it."""
    info = os.stat(path)
    return info.st_ino, info.st_size, info.st_mtime_ns


def cpu_ns(pid):
    """Processor time of every thread of the process so far."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                total += int(stat.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


def items(home):
    out = subprocess.run([f"{build}/tuckin", "--home", home, "list", "--json"], capture_output=True, check=True)
    return json.loads(out.stdout)


def wait_quiet(home, expected_count, timeout=30):
    """The items once the store holds the expected count or stops growing for a second."""
    deadline = time.time() + timeout
    last = None
    current = items(home)
    while time.time() < deadline:
        if len(current) >= expected_count or (last is not None and len(current) == len(last)):
            return current
        last = current
        time.sleep(1.0)
        current = items(home)
    return current


def median_text(values, unit="ms"):
    return f"median {statistics.median(values):.1f} {unit} (min {min(values):.1f}, max {max(values):.1f})"


def start_program(home, user_data):
    env = dict(os.environ, XDG_DATA_HOME=user_data, TUCKIN_STARTUP_REPORT="1", QT_QPA_PLATFORM="xcb")
    program = subprocess.Popen([f"{build}/tuckin", "--home", home], env=env, stderr=subprocess.PIPE, text=True)
    for line in program.stderr:
        if "tuckin: ready" in line:
            break
    time.sleep(1.0)  # the window settles (and is minimised) before the first copy
    return program


def latency_and_cpu(store, pid):
    latencies = []
    for n in range(LATENCY_COPIES):
        before = file_state(store)
        started = time.perf_counter()
        copy(f"latency probe {n} {time.time()}")
        while file_state(store) == before and time.perf_counter() - started < 5:
            time.sleep(0.0005)
        latencies.append((time.perf_counter() - started) * 1000)
        time.sleep(0.2)
    time.sleep(0.5)
    cpu_before = cpu_ns(pid)
    for n in range(CPU_COPIES):
        copy(f"processor probe {n} {time.time()}")
        time.sleep(0.05)
    time.sleep(1.0)
    return latencies, (cpu_ns(pid) - cpu_before) / CPU_COPIES / 1e6


def large_copy(home, store):
    """One copy of 20 MB of numbered lines, which xclip hands over in pieces."""
    tag = f"large copy {time.time()}"
    large = "".join(f"{tag} line {n:08d} abcdefghijklmnopqrstuvwxyz\n" for n in range(400000))
    large = large[:large.rindex("\n", 0, 20 * 1024 * 1024) + 1]
    wait_quiet(home, 10**9)
    before = file_state(store)
    started = time.perf_counter()
    copy(large)
    while file_state(store) == before and time.perf_counter() - started < 60:
        time.sleep(0.0005)
    # An appended record grows the file while it is written: the write has ended once the file
    # stays the same for a while.
    last_change = time.perf_counter()
    state = file_state(store)
    while time.perf_counter() - last_change < 0.3 and time.perf_counter() - started < 60:
        time.sleep(0.0005)
        if file_state(store) != state:
            state = file_state(store)
            last_change = time.perf_counter()
    kept = any(item["TheContent"].replace("\r\n", "\n") == large for item in items(home))
    print(f"  20 MB text, copy to store file on disk: {(last_change - started) * 1000:.0f} ms "
          f"({'kept whole' if kept else 'NOT kept whole'})")


def fast_copies(home):
    for label, pause in (("10 ms apart", 0.010), ("back to back", 0.0)):
        count_before = len(wait_quiet(home, 10**9))
        tag = f"{label} {time.time()}"
        for n in range(300):
            copy(f"{tag} #{n}")
            if pause:
                time.sleep(pause)
        kept = wait_quiet(home, count_before + 300)
        distinct = {item["TheContent"] for item in kept if item["TheContent"].startswith(tag)}
        print(f"  300 distinct copies {label}: {len(distinct)} kept")


def ours(count):
    for state in ("minimised", "shown"):
        with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as user_data:
            settings = ["General Settings/StartMinimize=1"] if state == "minimised" else []
            subprocess.run([f"{build}/bench/tuckin_make_store", home, str(count), *settings], check=True)
            store = os.path.join(home, "data", "VellumkeepSettings", "ClipboardContainer.stm")
            program = start_program(home, user_data)
            latencies, cpu = latency_and_cpu(store, program.pid)
            print(f"tuckin, {count} items, window {state}:")
            print(f"  copy to store file on disk: {median_text(latencies)} over {len(latencies)} copies")
            print(f"  processor time per capture: {cpu:.2f} ms over {CPU_COPIES} copies")
            if state == "minimised":
                large_copy(home, store)
                fast_copies(home)
            program.send_signal(signal.SIGTERM)
            program.wait(timeout=30)


def peer(count):
    """copyq keeps its items in memory and saves them later: its figure is the copy to the item
    held, seen by a script of its own that asks for the newest item every millisecond."""
    with tempfile.TemporaryDirectory() as root:
        peer_fill(root, [f"peer item {n} " + "x" * 200 for n in range(count)])
        env = peer_environment(root)
        server = peer_start_server(root)
        latencies = []
        for n in range(LATENCY_COPIES):
            probe = f"peer probe {n} {time.time()}"
            waiter = subprocess.Popen(
                ["copyq", "-s", PEER_SESSION, "eval",
                 f"print('waiting\\n'); while (str(read(0)) != '{probe}') sleep(1);"],
                env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            waiter.stdout.readline()  # the script runs
            started = time.perf_counter()
            copy(probe)
            waiter.wait(timeout=30)
            latencies.append((time.perf_counter() - started) * 1000)
            time.sleep(0.2)
        print(f"copyq, {count} items: copy to item held (in memory): {median_text(latencies)}")
        # The same fast copies as ours: how many distinct ones it holds afterwards.
        for label, pause in (("10 ms apart", 0.010), ("back to back", 0.0)):
            tag = f"peer {label} {time.time()}"
            for n in range(300):
                copy(f"{tag} #{n}")
                if pause:
                    time.sleep(pause)
            time.sleep(2.0)
            held = peer_call(env, "eval", f"var seen = {{}}; for (var i = 0; i < Math.min(size(), 400); ++i) "
                                          f"{{ var t = str(read(i)); if (t.indexOf('{tag} #') == 0) seen[t] = 1; }} "
                                          f"print(Object.keys(seen).length)", timeout=60)
            print(f"copyq, {count} items: 300 distinct copies {label}: {held or 0} kept")
        peer_call(env, "exit")
        server.wait(timeout=60)


# A window manager lets the window be minimised, a tray lets it live there.
helpers = [subprocess.Popen([name, *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
           for name, args in (("openbox", []), ("trayer", ["--expand", "false"])) if shutil.which(name)]
time.sleep(1.0)
try:
    for count in counts:
        ours(count)
        # copyq holds at most 10,000 items.
        if shutil.which("copyq") and count <= 10000:
            peer(count)
finally:
    for helper in helpers:
        helper.terminate()
