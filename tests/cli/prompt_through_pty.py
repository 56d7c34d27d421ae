#!/usr/bin/env python3
"""Runs a command-line upgrade as a person at a terminal runs it, with its standard output sent
to a file: standard input and error are a pseudo-terminal, which answers "yes" once the question
is asked. Prints what the terminal showed, what went to the file, and the exit code, as JSON.

    prompt_through_pty.py [--ctrl-c] OUTPUT_FILE COMMAND [ARGS...]

With --ctrl-c the person presses Ctrl+C at the question instead: the program runs in a session of
its own with the pseudo-terminal as its controlling terminal, so that the terminal sends SIGINT to
its whole foreground process group, as a shell's job gets it.
"""

import fcntl
import json
import os
import pty
import select
import subprocess
import sys
import termios
import time

arguments = sys.argv[1:]
ctrl_c = arguments[:1] == ["--ctrl-c"]
if ctrl_c:
    arguments = arguments[1:]
out_path, command = arguments[0], arguments[1:]
master, slave = pty.openpty()


def take_the_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


with open(out_path, "wb") as out:
    process = subprocess.Popen(command, stdin=slave, stdout=out, stderr=slave, close_fds=True,
                               preexec_fn=take_the_terminal if ctrl_c else None)

os.close(slave)
shown = b""
answered = False
deadline = time.monotonic() + 60

while time.monotonic() < deadline:
    ready, _, _ = select.select([master], [], [], 0.1)
    if ready:
        try:
            data = os.read(master, 4096)
        except OSError:  # the other end is closed once the program has ended
            data = b""
        if not data:
            break
        shown += data
        if not answered and b'Type "yes" to go on' in shown:
            os.write(master, b"\x03" if ctrl_c else b"yes\n")
            answered = True
    elif process.poll() is not None:
        break

process.wait(timeout=60)
with open(out_path, "rb") as f:
    written = f.read()

print(json.dumps({"exitCode": process.returncode, "terminal": shown.decode(errors="replace"),
                  "output": written.decode(errors="replace"), "answered": answered}))
