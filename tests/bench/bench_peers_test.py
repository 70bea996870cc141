#!/usr/bin/env python3
"""The benchmarks compile whichever of their optional peers are installed.

The build compiles kestrune_bench with every peer this machine has (FFTW,
GStreamer). This check compiles again, with -fsyntax-only, every benchmark
source that tests for a peer, once for each subset of the peers the build
found, with the other peers' definitions and include folders left out: as a
machine without them would. A variable used only beside one peer, a
peer's type used outside its guard, or a peer's header included outside its
guard (the headers read are listed and searched for the peer's), fails here
whatever this machine has.

    bench_peers_test.py <build folder> <benchmarks' source folder>
"""
import functools
import itertools
import json
import os
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

# Each peer: the definition the build sets where it is found, the
# pkg-config module whose include flags it brings, and a piece of the path
# of every header of its own.
PEERS = {
    "KESTRUNE_HAVE_FFTW3": ("fftw3", "/fftw3"),
    "KESTRUNE_HAVE_GSTREAMER": ("gstreamer-1.0", "/gstreamer-1.0/"),
}


@functools.lru_cache(maxsize=None)
def peer_include_flags(module):
    try:
        out = subprocess.run(["pkg-config", "--cflags-only-I", module], capture_output=True,
                             text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return set()
    return set(shlex.split(out))


def without(args, peers, includes, depfile):
    """The compile command with the given peers left out, to syntax checking,
    listing the headers it reads in `depfile`."""
    kept = []
    skip_next = False
    for i, arg in enumerate(args):
        if skip_next:
            skip_next = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip_next = True
            continue
        if arg in ("-MD", "-MMD"):
            continue
        if any(arg == f"-D{p}" or arg.startswith(f"-D{p}=") for p in peers):
            continue
        if arg == "-isystem" and i + 1 < len(args) and f"-I{args[i + 1]}" in includes:
            skip_next = True
            continue
        if arg in includes:
            continue
        kept.append(arg)
    return kept + ["-fsyntax-only", "-MD", "-MF", depfile]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: bench_peers_test.py <build folder> <benchmarks' source folder>")
    build = sys.argv[1]
    sources = os.path.realpath(sys.argv[2])
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    bench = [e for e in entries
             if os.path.dirname(os.path.realpath(e["file"])) == sources]
    if not bench:
        sys.exit(f"no benchmark source in {build}/compile_commands.json")

    checks = []
    for entry in bench:
        with open(entry["file"], encoding="utf-8") as f:
            text = f.read()
        if not any(p in text for p in PEERS):
            continue
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        found = [p for p in PEERS if any(a.startswith(f"-D{p}") for a in args)]
        # Every proper subset of the peers found is a machine to stand in for;
        # the build itself compiled the whole set.
        for size in range(len(found)):
            for kept in itertools.combinations(found, size):
                dropped = [p for p in found if p not in kept]
                checks.append((entry, args, dropped))
        if not found:
            # No peer here: the build compiled the no-peer mix already, but
            # compile it once more so that this check never passes on nothing.
            checks.append((entry, args, []))

    def run(check):
        entry, args, dropped = check
        includes = set().union(*(peer_include_flags(PEERS[p][0]) for p in dropped))
        with tempfile.TemporaryDirectory() as scratch:
            depfile = os.path.join(scratch, "headers.d")
            result = subprocess.run(without(args, dropped, includes, depfile),
                                    cwd=entry["directory"], capture_output=True, text=True)
            read = open(depfile, encoding="utf-8").read() if result.returncode == 0 else ""
        stray = sorted({h for h in read.replace("\\\n", " ").split()
                        for p in dropped if PEERS[p][1] in h})
        if stray:
            result.returncode = 1
            result.stderr += "reads the dropped peers' headers: " + " ".join(stray) + "\n"
        return entry["file"], dropped, result

    failures = 0
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for path, dropped, result in pool.map(run, checks):
            label = "without " + ", ".join(dropped) if dropped else "as built (no peer found)"
            if result.returncode != 0:
                failures += 1
                print(f"FAIL {os.path.relpath(path)} {label}:\n{result.stderr}", flush=True)
            else:
                print(f"ok   {os.path.relpath(path)} {label}", flush=True)
    if failures:
        sys.exit(f"{failures} of {len(checks)} compiles failed")


if __name__ == "__main__":
    main()
