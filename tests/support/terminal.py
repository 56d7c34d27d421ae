"""What a program shows on a pseudo-terminal, read as a person's terminal reads it: shared by the
Python checks that run a program on one."""

import os
import select
import time


def read_terminal(master, process, seconds, on_output=None):
    """Reads the terminal's master end until the program closes its end or ends, or `seconds` have
    passed, and returns the bytes shown. `on_output`, when given, is called with everything shown so
    far after each read (to answer a question, say)."""
    shown = b""
    deadline = time.monotonic() + seconds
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
            if on_output is not None:
                on_output(shown)
        elif process.poll() is not None:
            break
    return shown
