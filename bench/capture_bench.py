#!/usr/bin/python3
"""Times the capture of copies made by another program (xclip) with 10,000 items (or the count
given after the build folder) already in the store: the time from a copy to the store file
holding it (30 copies 200 ms apart), the same for one copy of a 20 MB text (sent in pieces), and
how many of 300 distinct copies are kept when made 10 ms apart and back to back. Run it under an
X server (scripts/bench-capture.sh starts one)."""
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1]
existing = int(sys.argv[2]) if len(sys.argv) > 2 else 10000


def copy(text):
    xclip = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    xclip.communicate(text.encode())


def file_state(path):
    """Changes when the store file is replaced or a change is appended to it."""
    info = os.stat(path)
    return info.st_ino, info.st_size, info.st_mtime_ns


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


with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as user_data:
    subprocess.run([f"{build}/bench/tuckin_make_store", home, str(existing)], check=True)
    store = os.path.join(home, "data", "VellumkeepSettings", "ClipboardContainer.stm")
    env = dict(os.environ, XDG_DATA_HOME=user_data, TUCKIN_STARTUP_REPORT="1", QT_QPA_PLATFORM="xcb")
    program = subprocess.Popen([f"{build}/tuckin", "--home", home], env=env, stderr=subprocess.PIPE, text=True)
    for line in program.stderr:
        if "tuckin: ready" in line:
            break

    # Latency: from the copy to the store file holding the item (replaced or appended to).
    latencies = []
    for n in range(30):
        before = file_state(store)
        started = time.perf_counter()
        copy(f"latency probe {n} {time.time()}")
        while file_state(store) == before and time.perf_counter() - started < 5:
            time.sleep(0.0005)
        latencies.append((time.perf_counter() - started) * 1000)
        time.sleep(0.2)
    print(f"copy to store file on disk: median {statistics.median(latencies):.1f} ms "
          f"(min {min(latencies):.1f}, max {max(latencies):.1f}) over {len(latencies)} copies")

    # A large copy: 20 MB of numbered lines, which xclip hands over in pieces.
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
    large_ms = (last_change - started) * 1000
    # Line ends may be stored as CR LF.
    kept = any(item["TheContent"].replace("\r\n", "\n") == large for item in items(home))
    print(f"20 MB text, copy to store file on disk: {large_ms:.0f} ms ({'kept whole' if kept else 'NOT kept whole'})")

    for label, pause in (("10 ms apart", 0.010), ("back to back", 0.0)):
        count_before = len(wait_quiet(home, 10**9))
        tag = f"{label} {time.time()}"
        for n in range(300):
            copy(f"{tag} #{n}")
            if pause:
                time.sleep(pause)
        kept = wait_quiet(home, count_before + 300)
        distinct = {item["TheContent"] for item in kept if item["TheContent"].startswith(tag)}
        print(f"300 distinct copies {label}: {len(distinct)} kept")

    program.send_signal(signal.SIGTERM)
    program.wait(timeout=10)
