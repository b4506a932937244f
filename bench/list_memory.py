#!/usr/bin/python3
"""Peak resident memory of the console commands on item stores of several sizes: `tuckin list`
and `tuckin list --json` (read with GNU time), and for comparison `tuckin help`, which loads no
store. Usage: list_memory.py BUILD_DIR [COUNT...]; needs /usr/bin/time. No display is needed."""
import os
import re
import subprocess
import sys
import tempfile

build = sys.argv[1]
counts = [int(c) for c in sys.argv[2:]] or [10000, 100000]
runs = 3


def peak_kb(arguments, env):
    result = subprocess.run(["/usr/bin/time", "-v", f"{build}/tuckin", *arguments], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr).group(1))


def median_mb(arguments, env):
    return sorted(peak_kb(arguments, env) for _ in range(runs))[runs // 2] / 1024


with tempfile.TemporaryDirectory() as scratch:
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(scratch, "data"),
               XDG_CONFIG_HOME=os.path.join(scratch, "config"))
    env.pop("DISPLAY", None)
    env.pop("TUCKIN_HOME", None)
    print(f"{'help':>14}: peak {median_mb(['help'], env):6.1f} MB (no store)")
    for count in counts:
        home = os.path.join(scratch, f"home{count}")
        subprocess.run([f"{build}/bench/tuckin_make_store", home, str(count)], check=True)
        store = os.path.join(home, "data", "VellumkeepSettings", "ClipboardContainer.stm")
        size = os.path.getsize(store) / 1024 / 1024 if os.path.exists(store) else 0
        for arguments in (["list"], ["list", "--json"]):
            name = " ".join(arguments)
            print(f"{count:>7} items, {name:<11}: peak {median_mb(['--home', home, *arguments], env):6.1f} MB "
                  f"(store file {size:.1f} MB)")
