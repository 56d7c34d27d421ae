"""The installer's window on the X display Wine draws it on, found by its title and worked with the
keyboard, as a person goes through its pages with Enter.
"""

import subprocess
import time

# The title of the installer's window and of its message boxes (NSIS: the installer's Name and "Setup";
# the window's own ends in a space), as xdotool's pattern.
TITLE = r"^TarvexK7 Upgrader 1\.11 Setup ?$"


def windows():
    """The ids of the visible windows with the installer's title, oldest first (X gives ids in order)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE], capture_output=True, text=True)
    return sorted(int(line) for line in found.stdout.split())


def wait_for_windows(count, process, seconds=60):
    """The installer's windows once there are `count` of them, or None when the installer ended or
    the time ran out first."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and process.poll() is None:
        shown = windows()
        if len(shown) >= count:
            return shown
        time.sleep(0.2)
    return None


def press(window, *keys):
    """Gives `window` the keyboard and presses the keys one after the other: each reaches whatever the
    one before left in front (Wine queues them in order)."""
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], check=True, capture_output=True)
    subprocess.run(["xdotool", "key", "--delay", "200", *keys], check=True, capture_output=True)
