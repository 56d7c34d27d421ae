#!/usr/bin/python3
"""Installs the Windows installer silently into a Wine prefix, checks what lands (the program, the
uninstaller, the Start-menu entry for every user, the uninstall entry Windows lists in its
settings), then uninstalls it silently and checks that all of it is gone.

    check_installer.py SETUP_EXE BUILT_APP_EXE      (WINEPREFIX names the prefix)
"""

import filecmp
import os
import subprocess
import sys
import time
import unittest

INSTALL_DIR = "Program Files/Zentor Instruments/TarvexK7 Upgrader"
START_MENU = "ProgramData/Microsoft/Windows/Start Menu/Programs/Zentor Instruments"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TarvexK7Upgrader"

# Everything the installer puts on the machine, relative to drive C:.
INSTALLED = [
    INSTALL_DIR + "/tarvexk7-upgrader.exe",
    INSTALL_DIR + "/uninstall.exe",
    INSTALL_DIR + "/tarvexk7-upgrade.exe",
    INSTALL_DIR + "/LICENSE.txt",
    START_MENU + "/TarvexK7 Upgrader.lnk",
]
# What the uninstaller must leave no trace of, files and folders alike.
REMOVED = INSTALLED + [INSTALL_DIR, os.path.dirname(INSTALL_DIR), START_MENU]


def drive_c(relative):
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", relative)


def wine(*args, timeout=120):
    return subprocess.run(["wine", *args], capture_output=True, text=True, timeout=timeout)


def registry_value(name):
    result = wine("reg", "query", UNINSTALL_KEY, "/v", name)
    for line in result.stdout.splitlines():
        fields = line.split(None, 2)
        if fields and fields[0] == name:
            return fields[2].strip() if len(fields) > 2 else ""
    return None


def wait_until(condition, seconds=60):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


class InstallerRoundTrip(unittest.TestCase):
    setup_exe = None
    built_app = None

    def test_install_then_uninstall(self):
        for relative in REMOVED:
            self.assertFalse(os.path.exists(drive_c(relative)), "left over before the test: " + relative)

        self.assertEqual(wine(self.setup_exe, "/S").returncode, 0)

        for relative in INSTALLED:
            with self.subTest(installed=relative):
                self.assertTrue(os.path.isfile(drive_c(relative)))
        self.assertTrue(filecmp.cmp(drive_c(INSTALLED[0]), self.built_app, shallow=False),
                        "the installed program is the built one")
        with open(drive_c(START_MENU + "/TarvexK7 Upgrader.lnk"), "rb") as link:
            self.assertIn(b"tarvexk7-upgrader.exe", link.read().replace(b"\0", b""))
        for name, expected in [("DisplayName", "TarvexK7 Upgrader"), ("DisplayVersion", "1.11"),
                               ("Publisher", "Zentor Instruments"),
                               ("UninstallString", '"C:\\Program Files\\Zentor Instruments\\TarvexK7 Upgrader\\uninstall.exe"')]:
            with self.subTest(registry=name):
                self.assertEqual(registry_value(name), expected)

        # The uninstaller copies itself away and returns at once; the removal follows.
        self.assertEqual(wine(drive_c(INSTALLED[1]), "/S").returncode, 0)
        self.assertTrue(wait_until(lambda: not any(os.path.exists(drive_c(r)) for r in REMOVED)),
                        "still there: " + ", ".join(r for r in REMOVED if os.path.exists(drive_c(r))))
        self.assertIsNone(registry_value("DisplayName"), "the uninstall entry is gone")


def main():
    if len(sys.argv) != 3 or "WINEPREFIX" not in os.environ:
        print(__doc__, file=sys.stderr)
        return 2
    InstallerRoundTrip.setup_exe = os.path.abspath(sys.argv[1])
    InstallerRoundTrip.built_app = os.path.abspath(sys.argv[2])
    program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
