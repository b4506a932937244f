#!/usr/bin/python3
"""Times the real program from launch to a shown window that watches the clipboard, and reads
its resident memory then, for item stores of several sizes. With copyq installed, the same
figures of copyq holding the same 10,000 items follow in one table. Run it under an X server
(scripts/bench-startup.sh starts one)."""
import json
import shutil
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from peer import PEER_SESSION, family_resident_kb, peer_call, peer_environment, peer_fill, resident_kb

build = sys.argv[1]
counts = [int(c) for c in sys.argv[2:]] or [10000, 100000]
runs = 5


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


PEER_ITEMS = 10000


def peer_start(root, count):
    """Launch to the moment copyq answers with every item loaded; its resident memory then."""
    env = peer_environment(root)
    started = time.perf_counter()
    server = subprocess.Popen(["copyq", "-s", PEER_SESSION], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    while peer_call(env, "eval", "print(size())", timeout=10) != str(count):
        time.sleep(0.005)
    ready = time.perf_counter() - started
    time.sleep(0.3)
    rss = family_resident_kb(server.pid)
    own = resident_kb(server.pid)
    peer_call(env, "exit")
    server.wait(timeout=60)
    return ready, rss, own


def summary(results):
    times = [r[0] * 1000 for r in results]
    memory = [r[1] / 1024 for r in results]
    own = [r[-1] / 1024 for r in results]
    return statistics.median(times), min(times), max(times), statistics.median(memory), statistics.median(own)


rows = []
for count in counts:
    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as user_data:
        subprocess.run([f"{build}/bench/tuckin_make_store", home, str(count)], check=True)
        rows.append(("tuckin", count, summary([one_start(home, user_data) for _ in range(runs)])))
        if count == PEER_ITEMS and shutil.which("copyq"):
            listing = subprocess.run([f"{build}/tuckin", "--home", home, "list", "--json"], capture_output=True,
                                     text=True, check=True).stdout
            # copyq holds at most 10,000: the items made for the store, not the first start's own.
            texts = [item["TheContent"] for item in json.loads(listing)][:count]
            with tempfile.TemporaryDirectory() as peer_root:
                peer_fill(peer_root, texts)
                rows.append(("copyq", count, summary([peer_start(peer_root, count) for _ in range(runs)])))

print(f"{'program':<8} {'items':>7}  {'launch to ready (median, min-max)':>34}  {'resident':>9}  {'main process':>12}")
for name, count, (median, low, high, memory, own) in rows:
    print(f"{name:<8} {count:>7}  {median:>11.1f} ms ({low:.1f}-{high:.1f} ms){'':>4}  {memory:>6.1f} MB  {own:>9.1f} MB")
print("copyq counts as ready when its command line answers with every item loaded; its resident "
      "memory is that of its server and its clipboard-reading process together.")
