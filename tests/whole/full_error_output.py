#!/usr/bin/env python3
"""Runs a program whose error output is a pipe that does not block
(O_NONBLOCK, as another process sharing it may set) and is already full when
the program starts. The pipe is read only once the program has ended, or has
run for a few seconds (waiting for room, as it should): a program that gives
up at the first full write loses what it wrote. What came after the filler is
passed on to this process's error output, and it ends with the program's
exit status (128 + the signal where a signal ended it).

    full_error_output.py <program> [<argument>...]
"""
import os
import subprocess
import sys
import time

WAIT_BEFORE_READING_S = 3

reader, writer = os.pipe()
os.set_blocking(writer, False)
filler = 0
for size in (65536, 4096, 1):
    try:
        while True:
            filler += os.write(writer, b"." * size)
    except BlockingIOError:
        pass
program = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stderr=writer)
os.close(writer)
try:
    program.wait(timeout=WAIT_BEFORE_READING_S)
except subprocess.TimeoutExpired:
    pass
received = bytearray()
while chunk := os.read(reader, 65536):
    received += chunk
status = program.wait()
if received[:filler] != b"." * filler:
    sys.stderr.write("full_error_output: the filler did not come back whole\n")
    sys.exit(125)
sys.stderr.buffer.write(received[filler:])
sys.exit(status if status >= 0 else 128 - status)
