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
import subprocess
import sys
import termios

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from terminal import read_terminal  # noqa: E402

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
answered = False


def answer_the_question(shown):
    global answered
    if not answered and b'Type "yes" to go on' in shown:
        os.write(master, b"\x03" if ctrl_c else b"yes\n")
        answered = True


shown = read_terminal(master, process, 60, answer_the_question)

process.wait(timeout=60)
with open(out_path, "rb") as f:
    written = f.read()

print(json.dumps({"exitCode": process.returncode, "terminal": shown.decode(errors="replace"),
                  "output": written.decode(errors="replace"), "answered": answered}))
