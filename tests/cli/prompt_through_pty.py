#!/usr/bin/env python3
"""Runs a command-line upgrade as a person at a terminal runs it, with its standard output sent
to a file: standard input and error are a pseudo-terminal, which answers "yes" once the question
is asked. Prints what the terminal showed, what went to the file, and the exit code, as JSON.

    prompt_through_pty.py OUTPUT_FILE COMMAND [ARGS...]
"""

import json
import os
import pty
import select
import subprocess
import sys
import time

out_path, command = sys.argv[1], sys.argv[2:]
master, slave = pty.openpty()

with open(out_path, "wb") as out:
    process = subprocess.Popen(command, stdin=slave, stdout=out, stderr=slave, close_fds=True)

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
            os.write(master, b"yes\n")
            answered = True
    elif process.poll() is not None:
        break

process.wait(timeout=60)
with open(out_path, "rb") as f:
    written = f.read()

print(json.dumps({"exitCode": process.returncode, "terminal": shown.decode(errors="replace"),
                  "output": written.decode(errors="replace"), "answered": answered}))
