#!/usr/bin/python3
"""Kills the program (SIGKILL) at random moments while another program (xclip) copies 1,000
distinct texts, starting it again after each kill, and checks after every restart that the store
still reads and holds every item that was on disk before the kill: an item the store file held
must never be lost, whatever the moment. Prints the figures; exits non-zero on a loss. Run it
under an X server (scripts/bench-capture.sh starts one)."""
import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

build = sys.argv[1]
total = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
seed = int(sys.argv[3]) if len(sys.argv) > 3 else 15


def copy(text):
    xclip = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    xclip.communicate(text.encode())


def stored(home):
    """The contents the store file holds now, read as a later start reads them."""
    out = subprocess.run([f"{build}/tuckin", "--home", home, "list", "--json"], capture_output=True)
    if out.returncode != 0:
        return None, out.stderr.decode(errors="replace").strip()
    return {item["TheContent"] for item in json.loads(out.stdout or b"[]")}, ""


def start(home, env):
    program = subprocess.Popen([f"{build}/tuckin", "--home", home], env=env, stderr=subprocess.PIPE, text=True)
    for line in program.stderr:
        if "tuckin: ready" in line:
            break
    return program


rng = random.Random(seed)
with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as user_data:
    subprocess.run([f"{build}/bench/tuckin_make_store", home, "1000"], check=True)
    env = dict(os.environ, XDG_DATA_HOME=user_data, TUCKIN_STARTUP_REPORT="1", QT_QPA_PLATFORM="xcb")
    copied = 0
    kills = 0
    lost = []
    on_disk_before_kills = 0
    while copied < total:
        program = start(home, env)
        burst = min(total - copied, rng.randint(10, 60))
        kill_after = rng.randint(0, burst)
        for n in range(burst):
            if n == kill_after:
                break
            copy(f"soak copy {copied} {time.time()}")
            copied += 1
            time.sleep(rng.choice((0.0, 0.002, 0.005, 0.01, 0.03)))
        # What the file holds at this moment counts as saved; the kill follows at a random
        # moment after it, while captures may still be under way.
        before, error = stored(home)
        if before is None:
            print(f"the store did not read before a kill: {error}")
            sys.exit(1)
        time.sleep(rng.random() * 0.02)
        program.send_signal(signal.SIGKILL)
        program.wait()
        kills += 1
        after, error = stored(home)
        if after is None:
            print(f"the store did not read after kill {kills}: {error}")
            sys.exit(1)
        missing = sorted(before - after)
        lost.extend(missing)
        on_disk_before_kills += len(before)
    kept = {text for text in stored(home)[0] if text.startswith("soak copy")}
    print(f"crash soak: {copied} copies, {kills} kills at random moments; "
          f"{len(kept)} of the copies on disk at the end; items on disk before a kill and lost after it: {len(lost)}")
    sys.exit(1 if lost else 0)
