#!/usr/bin/env python3
"""The benchmarks' peer check runs as many compiles at a time as there are
processors it may run on: held to one or two of them (as taskset or a CI
runner holds a job), it runs one or two, not one per processor of the
machine."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_peers_test  # noqa: E402

allowed = sorted(os.sched_getaffinity(0))
for count in sorted({1, min(2, len(allowed))}):
    os.sched_setaffinity(0, allowed[:count])
    jobs = bench_peers_test.compile_jobs()
    if jobs != count:
        sys.exit(f"held to {count} of the machine's {os.cpu_count()} processors, "
                 f"the check runs {jobs} compiles at a time")
    print(f"ok   held to {count} processor(s): {jobs} compile(s) at a time")
