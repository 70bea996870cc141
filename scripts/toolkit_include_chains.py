#!/usr/bin/env python3
"""Lists the files that reach a Qt header through the "..." includes they
pull in, however deep, one line each with a shortest chain to the Qt header
("a.cpp -> b.h -> <QWidget>"). Left out: the tests, the benchmarks, and the
Qt half's sources and private headers (platform/forms and platform/graphics:
every .cpp file, every *Private.h header).

A "..." include resolves as the build's include paths do: the including
file's folder first, then the repository root; one that names no tracked file
is left out. Works on the repository the script lives in."""
import os
import re
import subprocess
from collections import deque

os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
listed = subprocess.run(["git", "ls-files", "-z", "--", "*.cpp", "*.h"],
                        check=True, capture_output=True, text=True).stdout
files = set(listed.split("\0")) - {""}
quoted = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
toolkit = re.compile(r"^\s*#\s*include\s*<(Q[^>]*)>")
includes = {}


def included(path):
    """The tracked files and the Qt headers that `path` includes."""
    if path not in includes:
        found = []
        with open(path, encoding="utf-8", errors="replace") as source:
            for line in source:
                if m := toolkit.match(line):
                    found.append("<" + m.group(1) + ">")
                elif m := quoted.match(line):
                    for name in (os.path.join(os.path.dirname(path), m.group(1)), m.group(1)):
                        name = os.path.normpath(name)
                        if name in files:
                            found.append(name)
                            break
        includes[path] = found
    return includes[path]


def chain_to_toolkit(start):
    """A shortest include chain from `start` to a Qt header, or None."""
    parent = {start: None}
    queue = deque([start])
    while queue:
        path = queue.popleft()
        for step in included(path):
            if step in parent:
                continue
            parent[step] = path
            if step.startswith("<"):
                chain = [step]
                while parent[chain[-1]] is not None:
                    chain.append(parent[chain[-1]])
                return chain[::-1]
            queue.append(step)
    return None


def checked(path):
    """Whether `path` must not reach a Qt header."""
    if path.startswith(("tests/", "bench/")):
        return False
    return not path.startswith(("platform/forms/", "platform/graphics/")) or (
        path.endswith(".h") and not path.endswith("Private.h"))


for path in sorted(filter(checked, files)):
    if chain := chain_to_toolkit(path):
        print(" -> ".join(chain))
