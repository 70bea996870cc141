#!/usr/bin/env python3
"""The benchmarks' peer check runs as many compiles at a time as there are
processors it may run on: held to one or two of them (as taskset or a CI
runner holds a job), it runs one or two, not one per processor of the
machine.

The real check (bench_peers_test.py) runs, so held, on a stand-in build: a
compile_commands.json of seven empty benchmark sources whose compiler is a
stand-in that notes how many of its own run at once. Each stand-in compile
lasts half a second, and waits (up to a few seconds) for as many others as
the check may run, so that every compile the check lets start at once is
seen running at once, however busy the machine.
"""
import json
import os
import subprocess
import sys
import tempfile
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = 7

# The stand-in compiler: notes in <state>/running how many of its own run
# now and in <state>/most the most that ran at once; writes the headers'
# list where the check asks for it; fails the check's own fixture (a
# benchmark that uses a peer outside its guard), as a real compile without
# that peer does.
COMPILER = textwrap.dedent("""\
    import fcntl, os, sys, time

    state = os.environ["STAND_IN_STATE"]
    jobs = int(os.environ["STAND_IN_JOBS"])

    def counted(step):
        with open(os.path.join(state, "lock"), "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            values = {}
            for name in ("running", "most"):
                path = os.path.join(state, name)
                values[name] = int(open(path).read()) if os.path.exists(path) else 0
            values["running"] += step
            values["most"] = max(values["most"], values["running"])
            for name, value in values.items():
                with open(os.path.join(state, name), "w") as f:
                    f.write(str(value))
            return values["running"]

    counted(1)
    try:
        deadline = time.monotonic() + 5
        while counted(0) < jobs and time.monotonic() < deadline:
            time.sleep(0.02)
        time.sleep(0.5)
    finally:
        counted(-1)
    args = sys.argv[1:]
    if any(os.path.basename(a) == "UnguardedPeer_bench.cpp" for a in args):
        sys.exit("uses a peer outside its guard")
    with open(args[args.index("-MF") + 1], "w") as depfile:
        depfile.write("stand_in.o:\\n")
""")


def most_at_once(count, work):
    """Runs the peer check held to `count` processors on the stand-in build;
    the most compiles it ran at once."""
    state = tempfile.mkdtemp(dir=work)
    env = dict(os.environ, STAND_IN_STATE=state, STAND_IN_JOBS=str(count))
    allowed = sorted(os.sched_getaffinity(0))
    os.sched_setaffinity(0, allowed[:count])
    try:
        result = subprocess.run([sys.executable, os.path.join(HERE, "bench_peers_test.py"),
                                 os.path.join(work, "build"), os.path.join(work, "bench")],
                                env=env, capture_output=True, text=True)
    finally:
        os.sched_setaffinity(0, allowed)
    if result.returncode != 0:
        sys.exit(f"held to {count} processor(s), the peer check failed on the stand-in build:\n"
                 f"{result.stdout}{result.stderr}")
    return int(open(os.path.join(state, "most")).read())


def main():
    with tempfile.TemporaryDirectory() as work:
        compiler = os.path.join(work, "stand_in_cc")
        with open(compiler, "w") as f:
            f.write(f"#!{sys.executable}\n{COMPILER}")
        os.chmod(compiler, 0o755)
        os.makedirs(os.path.join(work, "build"))
        os.makedirs(os.path.join(work, "bench"))
        entries = []
        for n in range(SOURCES):
            source = os.path.join(work, "bench", f"Stand{n}_bench.cpp")
            open(source, "w").close()
            entries.append({"directory": os.path.join(work, "build"), "file": source,
                            "arguments": [compiler, "-c", source, "-o", f"Stand{n}.o"]})
        with open(os.path.join(work, "build", "compile_commands.json"), "w") as f:
            json.dump(entries, f)

        allowed = len(os.sched_getaffinity(0))
        for count in sorted({1, min(2, allowed)}):
            most = most_at_once(count, work)
            if most != count:
                sys.exit(f"held to {count} of the machine's {os.cpu_count()} processors, "
                         f"the peer check ran {most} compiles at once")
            print(f"ok   held to {count} processor(s): {most} compile(s) at once")


if __name__ == "__main__":
    main()
