#!/usr/bin/env python3
"""The benchmarks compile whichever of their optional peers are installed.

The build compiles kestrune_bench with every peer this machine has (FFTW,
GStreamer). This check compiles again, with -fsyntax-only and in parallel,
every benchmark source, once for each proper subset of the peers the build
found (once as built where it found none), with the other peers'
definitions and include folders left out: as a machine without them would.
A variable used only beside one peer, a peer's type used outside its guard,
or a peer's header included outside its guard (the headers each compile
reads are listed and searched for those of every peer it leaves out or the
build did not find), fails here whatever this machine has. A source that
never names a peer is checked too: an unguarded include is all it takes.

First the check checks itself: a benchmark that uses FFTW outside any guard
(tests/bench/data/UnguardedPeer_bench.cpp, compiled as the benchmarks are
but never built) must fail it.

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


# A benchmark that uses FIXTURE_PEER's header and type outside any guard:
# the check must fail it wherever that peer is left out or absent.
UNGUARDED = os.path.join(os.path.dirname(os.path.realpath(__file__)), "data",
                         "UnguardedPeer_bench.cpp")
FIXTURE_PEER = "KESTRUNE_HAVE_FFTW3"


def label(dropped):
    return "without " + ", ".join(dropped) if dropped else "as built"


def command_args(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def checks_for(entry):
    """(entry, args, dropped, found) for each compile that checks the source,
    `found` the peers the build found and `dropped` those left out: every
    proper subset of the peers the build found is a machine to stand in for
    (the build itself compiled the whole set); where it found none, the
    source is compiled once as built, so that the check never passes on
    nothing."""
    args = command_args(entry)
    found = [p for p in PEERS if any(a.startswith(f"-D{p}") for a in args)]
    checks = []
    for size in range(len(found)):
        for kept in itertools.combinations(found, size):
            checks.append((entry, args, [p for p in found if p not in kept], found))
    if not found:
        checks.append((entry, args, [], found))
    return checks


def standing_in(entry, source):
    """`entry`'s compile command made for `source` instead of its own file."""
    own = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    args = [source if os.path.realpath(os.path.join(entry["directory"], a)) == own else a
            for a in command_args(entry)]
    return {"directory": entry["directory"], "file": source, "arguments": args}


def compile_jobs():
    """As many compiles at a time as there are processors this process may run
    on: its affinity (taskset, a CI runner's limit), not the machine's count."""
    return max(1, len(os.sched_getaffinity(0)))


def run(check):
    entry, args, dropped, found = check
    includes = set().union(*(peer_include_flags(PEERS[p][0]) for p in dropped))
    # Headers of a peer this compile lacks, whether left out here or never
    # found by the build (a header may be on disk without its pkg-config
    # module), must not be read.
    absent = dropped + [p for p in PEERS if p not in found]
    with tempfile.TemporaryDirectory() as scratch:
        depfile = os.path.join(scratch, "headers.d")
        result = subprocess.run(without(args, dropped, includes, depfile),
                                cwd=entry["directory"], capture_output=True, text=True)
        read = open(depfile, encoding="utf-8").read() if result.returncode == 0 else ""
    stray = sorted({h for h in read.replace("\\\n", " ").split()
                    for p in absent if PEERS[p][1] in h})
    if stray:
        result.returncode = 1
        result.stderr += "reads the headers of a peer it lacks: " + " ".join(stray) + "\n"
    return entry["file"], dropped, result


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: bench_peers_test.py <build folder> <benchmarks' source folder>")
    build = sys.argv[1]
    sources = os.path.realpath(sys.argv[2])
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    bench = sorted((e for e in entries
                    if os.path.dirname(os.path.realpath(e["file"])) == sources),
                   key=lambda e: e["file"])
    if not bench:
        sys.exit(f"no benchmark source in {build}/compile_commands.json")

    checks = [c for entry in bench for c in checks_for(entry)]
    self_checks = checks_for(standing_in(bench[0], UNGUARDED))

    # The self-check's compiles that lack FFTW must each fail (one that keeps
    # FFTW may pass: the fixture is right beside it).
    lacking = [check for check in self_checks
               if FIXTURE_PEER in check[2] or FIXTURE_PEER not in check[3]]

    # Several compiles at a time, all asked for at once: each takes a few
    # seconds, and each source is compiled once per subset of the peers.
    failures = 0
    with ThreadPoolExecutor(max_workers=compile_jobs()) as pool:
        self_results = pool.map(run, lacking)
        results = pool.map(run, checks)
        passed = [label(dropped) for _, dropped, result in self_results
                  if result.returncode == 0]
        if not lacking or passed:
            sys.exit(f"the check passes {os.path.relpath(UNGUARDED)}, which uses FFTW outside "
                     f"any guard ({', '.join(passed) or 'never compiled'}): it would pass "
                     "such a benchmark too")
        print(f"ok   self-check: {os.path.relpath(UNGUARDED)} fails "
              f"{', '.join(label(check[2]) for check in lacking)}", flush=True)
        for path, dropped, result in results:
            if result.returncode != 0:
                failures += 1
                print(f"FAIL {os.path.relpath(path)} {label(dropped)}:\n{result.stderr}",
                      flush=True)
            else:
                print(f"ok   {os.path.relpath(path)} {label(dropped)}", flush=True)
    if failures:
        sys.exit(f"{failures} of {len(checks)} compiles failed")


if __name__ == "__main__":
    main()
