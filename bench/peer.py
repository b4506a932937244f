"""Helpers that run Debian's copyq in a session and folders of its own, for benchmarks that set
the program's figures beside the peer's."""
import json
import os
import subprocess
import time


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


PEER_SESSION = "tuckinbench"


def family_resident_kb(pid):
    """The process and its children (copyq reads the clipboard in a process of its own)."""
    total = resident_kb(pid)
    children = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
    return total + sum(resident_kb(int(child)) for child in children)


def peer_environment(root):
    env = dict(os.environ, HOME=f"{root}/home", XDG_CONFIG_HOME=f"{root}/config", XDG_DATA_HOME=f"{root}/data",
               XDG_CACHE_HOME=f"{root}/cache", COPYQ_SETTINGS_PATH=f"{root}/config/copyq", QT_QPA_PLATFORM="xcb")
    for folder in ("home", "config", "data", "cache"):
        os.makedirs(f"{root}/{folder}", exist_ok=True)
    return env


def peer_call(env, *arguments, timeout=600):
    return subprocess.run(["copyq", "-s", PEER_SESSION, *arguments], env=env, capture_output=True, text=True,
                          timeout=timeout).stdout.strip()


def peer_fill(root, texts):
    """Gives copyq's session the texts as its items and lets it save them."""
    env = peer_environment(root)
    server = peer_start_server(root)
    peer_call(env, "config", "maxitems", str(len(texts)))
    with open(f"{root}/items.json", "w") as items:
        json.dump(texts, items)
    script = (f'var f = new File("{root}/items.json"); f.openReadOnly(); var a = JSON.parse(str(f.readAll())); '
              'f.close(); for (var i = 0; i < a.length; ++i) add(a[i]); print(size())')
    held = peer_call(env, "eval", script)
    peer_call(env, "exit")
    server.wait(timeout=60)
    if held != str(len(texts)):
        raise RuntimeError(f"copyq holds {held} items, not {len(texts)}")


def peer_start_server(root):
    """Starts copyq's session and waits until it answers; returns the server process."""
    env = peer_environment(root)
    server = subprocess.Popen(["copyq", "-s", PEER_SESSION], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    while peer_call(env, "eval", "print(1)", timeout=10) != "1":
        if time.monotonic() > deadline:
            raise RuntimeError("copyq did not start")
        time.sleep(0.2)
    return server
