#!/usr/bin/python3
"""Installs the Windows installer silently into a Wine prefix, checks what lands (the program, the
uninstaller, the licences, the Start-menu entry for every user, the uninstall entry Windows lists in
its settings with the program's size), checks that neither the installer nor the uninstaller goes
ahead while a copy runs (the window, or an upgrade from the command line), then uninstalls it
silently and checks that all of it is gone but the user's logs.

    check_installer.py SETUP_EXE BUILT_APP_EXE CLI_DEMO_EXE

WINEPREFIX names the prefix, UPGRADER_SOURCE_DIR the sources (the installer's script and the
upgrade lock's name), DISPLAY the X display the window opens on.
"""

import filecmp
import os
import random
import re
import subprocess
import sys
import tempfile
import time
import unittest

INSTALL_DIR = "Program Files/Zentor Instruments/TarvexK7 Upgrader"
START_MENU = "ProgramData/Microsoft/Windows/Start Menu/Programs/Zentor Instruments"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TarvexK7Upgrader"
APP = INSTALL_DIR + "/tarvexk7-upgrader.exe"
UNINSTALLER = INSTALL_DIR + "/uninstall.exe"
NOTICES = INSTALL_DIR + "/THIRD-PARTY-NOTICES.txt"

# Everything the installer puts on the machine, relative to drive C:.
INSTALLED = [
    APP,
    UNINSTALLER,
    INSTALL_DIR + "/tarvexk7-upgrade.exe",
    INSTALL_DIR + "/LICENSE.txt",
    NOTICES,
    START_MENU + "/TarvexK7 Upgrader.lnk",
]
# What the uninstaller must leave no trace of, files and folders alike.
REMOVED = INSTALLED + [INSTALL_DIR, os.path.dirname(INSTALL_DIR), START_MENU]

# Each library compiled into the programs, as its licence names it.
NOTICED_LIBRARIES = ["JUCE", "Raw Material Software", "zlib", "Jean-loup Gailly and Mark Adler", "libpng",
                     "libjpeg-turbo", "Independent JPEG Group", "winpthreads", "mingw-w64",
                     "GCC RUNTIME LIBRARY EXCEPTION"]


def drive_c(relative):
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", relative)


def wine(*args, timeout=180):
    return subprocess.run(["wine", *args], capture_output=True, text=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], capture_output=True, text=True, check=True).stdout.strip()


def registry_value(name):
    """The value's type and data, or None when it is not there."""
    result = wine("reg", "query", UNINSTALL_KEY, "/v", name)
    for line in result.stdout.splitlines():
        fields = line.split(None, 2)
        if fields and fields[0] == name:
            return (fields[1], fields[2].strip() if len(fields) > 2 else "")
    return None


def wait_until(condition, seconds=60):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


def local_app_data():
    """%LOCALAPPDATA% of the prefix's user, as a path on this machine."""
    shown = wine("cmd", "/c", "echo %LOCALAPPDATA%").stdout.strip()
    return subprocess.run(["winepath", "-u", shown], capture_output=True, text=True, check=True).stdout.strip()


def upgrade_lock_name():
    header = os.path.join(os.environ["UPGRADER_SOURCE_DIR"], "src/platform/UpgradeLock.h")
    with open(header, encoding="utf-8") as f:
        return re.search(r'kUpgradeLockName = "([^"]+)"', f.read()).group(1)


class RunningCopy:
    """A program of the upgrader's, started under Wine and held running until the end of the block."""

    def __init__(self, command, ready):
        self.command = command
        self.ready = ready
        self.process = None

    def __enter__(self):
        self.process = subprocess.Popen(["wine", *self.command], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if not self.ready(self.process):
            self.__exit__()
            raise AssertionError("the running copy never got going: " + " ".join(self.command))
        return self

    def __exit__(self, *exc):
        self.process.kill()
        self.process.wait(timeout=60)
        self.process.stdout.close()


def window_shown(process):
    """True once the program shows a window (Wine names its windows' class after the .exe)."""
    def shown():
        found = subprocess.run(["xdotool", "search", "--classname", "tarvexk7-upgrader.exe"],
                               capture_output=True, text=True)
        return found.returncode == 0 and found.stdout.strip() != ""
    return wait_until(lambda: shown() or process.poll() is not None) and process.poll() is None


def flashing(process):
    """True once the command line has begun to write the image (it holds the upgrade lock)."""
    seen = b""
    while b"Installing..." not in seen:
        line = process.stdout.readline()
        if not line:
            return False
        seen += line
    return True


class Installer(unittest.TestCase):
    setup_exe = None
    built_app = None
    cli_demo = None

    def test_finish_page_starts_the_program_through_the_users_shell(self):
        # Wine runs everything as one user, so the check is of the script: the Finish page's run
        # goes through a function that hands the program to Explorer, never straight to Exec.
        script_path = os.path.join(os.environ["UPGRADER_SOURCE_DIR"], "packaging/windows/installer.nsi")
        with open(script_path, encoding="utf-8") as f:
            script = f.read()
        run = re.findall(r'^!define MUI_FINISHPAGE_RUN\b(.*)$', script, re.M)
        self.assertEqual([r.strip() for r in run], [""], "the Finish page runs no program by its path")
        function = re.search(r'^!define MUI_FINISHPAGE_RUN_FUNCTION (\w+)$', script, re.M)
        self.assertIsNotNone(function)
        body = re.search(r'^Function ' + function.group(1) + r'\n(.*?)^FunctionEnd', script, re.M | re.S)
        self.assertIsNotNone(body)
        execs = [line.strip() for line in body.group(1).splitlines() if re.match(r'\s*(Exec|ExecWait|ExecShell)\b', line)]
        self.assertEqual(execs, ['Exec \'"$WINDIR\\explorer.exe" "$INSTDIR\\tarvexk7-upgrader.exe"\''])

    def test_install_refuse_while_running_then_uninstall(self):
        for relative in REMOVED:
            self.assertFalse(os.path.exists(drive_c(relative)), "left over before the test: " + relative)

        self.assertEqual(wine(self.setup_exe, "/S").returncode, 0)
        self.check_installed()

        # A marker in place of the installed program shows whether a refused installer wrote anything.
        with open(drive_c(APP), "wb") as f:
            f.write(b"marker")

        image = self.demo_image()
        # The demo's unit takes 0.9 s a block, which keeps the command line flashing, and so holding
        # the upgrade lock, for well over a minute.
        running_copies = [
            ("the window", [self.built_app], window_shown),
            ("an upgrade on the command line",
             [self.cli_demo, "--lock-name=" + upgrade_lock_name(), "--block-ms=900", "--server=http://127.0.0.1:9/",
              "upgrade", windows_path(image), "--yes"], flashing),
        ]
        for label, command, ready in running_copies:
            with self.subTest(running=label), RunningCopy(command, ready):
                self.assertNotEqual(wine(self.setup_exe, "/S").returncode, 0, "the installer went ahead")
                with open(drive_c(APP), "rb") as f:
                    self.assertEqual(f.read(), b"marker", "the installer wrote over the program")
                self.assertEqual(self.uninstall_in_place(), 2, "the uninstaller went ahead")
                for relative in INSTALLED:
                    self.assertTrue(os.path.isfile(drive_c(relative)), "removed: " + relative)

        # Once no copy runs, the same installer goes ahead.
        self.assertEqual(wine(self.setup_exe, "/S").returncode, 0)
        self.check_installed()

        # The user's logs are theirs: the uninstaller leaves them.
        log = os.path.join(local_app_data(), "TarvexK7 Upgrader", "logs", "installer-test.log")
        os.makedirs(os.path.dirname(log), exist_ok=True)
        with open(log, "w") as f:
            f.write("an upgrade's log\n")
        try:
            # The uninstaller copies itself away and returns at once; the removal follows.
            self.assertEqual(wine(drive_c(UNINSTALLER), "/S").returncode, 0)
            self.assertTrue(wait_until(lambda: not any(os.path.exists(drive_c(r)) for r in REMOVED)),
                            "still there: " + ", ".join(r for r in REMOVED if os.path.exists(drive_c(r))))
            self.assertIsNone(registry_value("DisplayName"), "the uninstall entry is gone")
            self.assertTrue(os.path.isfile(log), "the user's log is kept")
        finally:
            os.remove(log)

    def uninstall_in_place(self):
        """Runs the uninstaller where it is (_?=), rather than from the copy it makes of itself and
        leaves running, and returns its own exit code. _?= takes its folder unquoted, spaces and all,
        which only a batch file passes on as it is."""
        folder = tempfile.mkdtemp(prefix="installer-test-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", folder]))
        batch = os.path.join(folder, "uninstall-in-place.cmd")
        install_dir = "C:\\" + INSTALL_DIR.replace("/", "\\")
        with open(batch, "w", newline="\r\n") as f:
            f.write('@"%s\\uninstall.exe" /S _?=%s\n@exit /b %%ERRORLEVEL%%\n' % (install_dir, install_dir))
        return wine("cmd", "/c", windows_path(batch)).returncode

    def check_installed(self):
        for relative in INSTALLED:
            with self.subTest(installed=relative):
                self.assertTrue(os.path.isfile(drive_c(relative)))
        self.assertTrue(filecmp.cmp(drive_c(APP), self.built_app, shallow=False), "the installed program is the built one")
        with open(drive_c(START_MENU + "/TarvexK7 Upgrader.lnk"), "rb") as link:
            self.assertIn(b"tarvexk7-upgrader.exe", link.read().replace(b"\0", b""))
        with open(drive_c(NOTICES), encoding="utf-8") as f:
            notices = f.read()
        for library in NOTICED_LIBRARIES:
            with self.subTest(notice=library):
                self.assertIn(library, notices)
        for name, expected in [("DisplayName", "TarvexK7 Upgrader"), ("DisplayVersion", "1.11"),
                               ("Publisher", "Zentor Instruments"),
                               ("UninstallString", '"C:\\Program Files\\Zentor Instruments\\TarvexK7 Upgrader\\uninstall.exe"')]:
            with self.subTest(registry=name):
                self.assertEqual(registry_value(name), ("REG_SZ", expected))

        # The size Settings shows, in KiB: what the installed folder holds.
        size = registry_value("EstimatedSize")
        self.assertIsNotNone(size, "EstimatedSize")
        self.assertEqual(size[0], "REG_DWORD")
        folder = drive_c(INSTALL_DIR)
        kib = sum(os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder)) / 1024
        self.assertLessEqual(abs(int(size[1], 0) - kib), 8, "EstimatedSize %s for %.1f KiB" % (size[1], kib))

    def demo_image(self):
        """An image the demo's unit takes whole (its name fits the product; 48,000 bytes)."""
        folder = tempfile.mkdtemp(prefix="installer-test-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", folder]))
        path = os.path.join(folder, "Tarvex_K7_KV_9.9.bin")
        with open(path, "wb") as f:
            f.write(random.Random(7).randbytes(48000))
        return path


def main():
    if len(sys.argv) != 4 or "WINEPREFIX" not in os.environ or "UPGRADER_SOURCE_DIR" not in os.environ:
        print(__doc__, file=sys.stderr)
        return 2
    Installer.setup_exe = os.path.abspath(sys.argv[1])
    Installer.built_app = os.path.abspath(sys.argv[2])
    Installer.cli_demo = os.path.abspath(sys.argv[3])
    program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
