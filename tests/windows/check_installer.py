#!/usr/bin/python3
"""Installs the Windows installer silently into a Wine prefix, checks what lands (the program, the
uninstaller, the licence, the third-party notices and the licence texts they point to, all with
Windows' line endings, the Start-menu entry for every user, the uninstall entry Windows lists in its
settings with the program's size), that the installer and the uninstaller declare themselves DPI-aware
and that the licence page asks for nothing; checks that neither the installer nor the uninstaller goes
ahead while a copy runs (the window, or an upgrade from the command line), also when the copy starts
after the installer's first page; then uninstalls it silently with the README's command, which must
end only once the removal has, with an exit code that says whether it happened (a file that another
program holds keeps the uninstaller and its entry), and checks that all of it is gone but the user's
logs.

    check_installer.py SETUP_EXE BUILT_APP_EXE CLI_DEMO_EXE

WINEPREFIX names the prefix, UPGRADER_SOURCE_DIR the sources (the installer's script, the README's
commands and the upgrade lock's name), DISPLAY the X display the windows open on.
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
import xml.etree.ElementTree as ElementTree

import pefile

import nsis_header
import setup_window

INSTALL_DIR = "Program Files/Zentor Instruments/TarvexK7 Upgrader"
START_MENU = "ProgramData/Microsoft/Windows/Start Menu/Programs/Zentor Instruments"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TarvexK7Upgrader"
APP = INSTALL_DIR + "/tarvexk7-upgrader.exe"
UNINSTALLER = INSTALL_DIR + "/uninstall.exe"
CLI = INSTALL_DIR + "/tarvexk7-upgrade.exe"
NOTICES = INSTALL_DIR + "/THIRD-PARTY-NOTICES.txt"
# The licence texts beside the programs, each with what its first lines say it is.
LICENCE_TEXTS = {
    "LICENSE.txt": ["GNU GENERAL PUBLIC LICENSE", "Version 3, 29 June 2007"],
    "GPL-2.txt": ["GNU GENERAL PUBLIC LICENSE", "Version 2, June 1991"],
    "LGPL-2.txt": ["GNU LIBRARY GENERAL PUBLIC LICENSE", "Version 2, June 1991"],
    "LGPL-2.1.txt": ["GNU LESSER GENERAL PUBLIC LICENSE", "Version 2.1, February 1999"],
    "Apache-2.0.txt": ["Apache License", "Version 2.0, January 2004"],
}

# Everything the installer puts on the machine, relative to drive C:.
INSTALLED = [
    APP,
    UNINSTALLER,
    CLI,
    NOTICES,
    START_MENU + "/TarvexK7 Upgrader.lnk",
] + [INSTALL_DIR + "/" + name for name in LICENCE_TEXTS]
# What the uninstaller must leave no trace of, files and folders alike.
REMOVED = INSTALLED + [INSTALL_DIR, os.path.dirname(INSTALL_DIR), START_MENU]
# The exit codes of the installer and of the uninstaller run in place, as the README gives them.
REFUSED = 2
FILE_HELD = 3

# Each library compiled into the programs, as its licence names it.
NOTICED_LIBRARIES = ["JUCE", "Raw Material Software", "zlib", "Jean-loup Gailly and Mark Adler", "libpng",
                     "libjpeg-turbo", "Independent JPEG Group", "winpthreads", "mingw-w64",
                     "GCC RUNTIME LIBRARY EXCEPTION"]


# What a licence page says when it asks for the licence to be accepted (MUI's and NSIS's English texts).
ACCEPTANCE_WORDING = ["Press Page Down", "the rest of the agreement", "I &Agree", "click I Agree", "You must accept",
                      "License Agreement"]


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


def source_text(relative):
    with open(os.path.join(os.environ["UPGRADER_SOURCE_DIR"], relative), encoding="utf-8") as f:
        return f.read()


def readme_commands(containing):
    """The lines of the README's one Windows command block (```bat) that holds `containing`."""
    windows = source_text("README.md").split("\n## Windows\n", 1)[1].split("\n## ", 1)[0]
    blocks = [b for b in re.findall(r"^ *```bat\n(.*?)^ *```$", windows, re.M | re.S) if containing in b]
    assert len(blocks) == 1, "README: one block with %r in the Windows section, not %d" % (containing, len(blocks))
    return [line.strip() for line in blocks[0].splitlines() if line.strip()]


def run_batch(lines):
    """Runs command lines as a batch file in Wine's cmd, and returns the exit code of the last."""
    folder = tempfile.mkdtemp(prefix="installer-test-")
    try:
        batch = os.path.join(folder, "commands.cmd")
        with open(batch, "w", newline="\r\n") as f:
            f.write("@echo off\n" + "\n".join(lines) + "\nexit /b %ERRORLEVEL%\n")
        return wine("cmd", "/c", windows_path(batch)).returncode
    finally:
        subprocess.run(["rm", "-rf", folder])


def declares_dpi_awareness(path):
    """Whether the program's manifest says that it draws for the display's scale itself."""
    pe = pefile.PE(path)
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
            data = entry.directory.entries[0].directory.entries[0].data.struct
            root = ElementTree.fromstring(pe.get_data(data.OffsetToData, data.Size))
            aware = root.find(".//{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")
            return aware is not None and aware.text.strip().lower() in ("true", "true/pm", "per monitor")
    return False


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
    return re.search(r'kUpgradeLockName = "([^"]+)"', source_text("src/platform/UpgradeLock.h")).group(1)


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
    """True once the command line has begun to write the image (it holds its upgrade lock)."""
    seen = b""
    while b"Installing..." not in seen:
        line = process.stdout.readline()
        if not line:
            return False
        seen += line
    return True


def an_upgrade(cli_demo, image, lock_name):
    """The command-line demo flashing `image` under the upgrade lock `lock_name`. Its unit takes 0.9 s
    a block, which keeps it flashing, and so holding the lock and its own file, for over a minute."""
    return ([cli_demo, "--lock-name=" + lock_name, "--block-ms=900", "--server=http://127.0.0.1:9/", "upgrade",
             windows_path(image), "--yes"], flashing)


def stop(process):
    if process.poll() is None:
        process.kill()
    process.wait(timeout=60)


class Installer(unittest.TestCase):
    setup_exe = None
    built_app = None
    cli_demo = None

    def test_finish_page_starts_the_program_through_the_users_shell(self):
        # Wine runs everything as one user, so the check is of the script: the Finish page's run
        # goes through a function that hands the program to Explorer, never straight to Exec.
        script = source_text("packaging/windows/installer.nsi")
        run = re.findall(r'^!define MUI_FINISHPAGE_RUN\b(.*)$', script, re.M)
        self.assertEqual([r.strip() for r in run], [""], "the Finish page runs no program by its path")
        function = re.search(r'^!define MUI_FINISHPAGE_RUN_FUNCTION (\w+)$', script, re.M)
        self.assertIsNotNone(function)
        body = re.search(r'^Function ' + function.group(1) + r'\n(.*?)^FunctionEnd', script, re.M | re.S)
        self.assertIsNotNone(body)
        execs = [line.strip() for line in body.group(1).splitlines() if re.match(r'\s*(Exec|ExecWait|ExecShell)\b', line)]
        self.assertEqual(execs, ['Exec \'"$WINDIR\\explorer.exe" "$INSTDIR\\tarvexk7-upgrader.exe"\''])

    def test_licence_page_asks_for_nothing(self):
        strings = nsis_header.header_strings(self.setup_exe)
        self.assertTrue("GNU GENERAL PUBLIC LICENSE\r\n" in strings, "the licence, with Windows' line endings")
        for wording in ACCEPTANCE_WORDING:
            with self.subTest(wording=wording):
                self.assertFalse(wording in strings)

    def test_install_refuse_while_running_then_uninstall(self):
        self.start_with_nothing_installed()
        self.assertEqual(wine(self.setup_exe, "/S").returncode, 0)
        self.check_installed()

        # A marker in place of the installed program shows whether a refused installer wrote anything.
        with open(drive_c(APP), "wb") as f:
            f.write(b"marker")

        running_copies = [
            ("the window", ([self.built_app], window_shown)),
            ("an upgrade on the command line", an_upgrade(self.cli_demo, self.demo_image(), upgrade_lock_name())),
        ]
        for label, (command, ready) in running_copies:
            with self.subTest(running=label), RunningCopy(command, ready):
                self.assertEqual(wine(self.setup_exe, "/S").returncode, REFUSED, "the installer went ahead")
                with open(drive_c(APP), "rb") as f:
                    self.assertEqual(f.read(), b"marker", "the installer wrote over the program")
                self.assertEqual(run_batch(readme_commands("_?=")), REFUSED, "the uninstaller went ahead")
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
            # The README's command ends once the removal has: all is gone but the uninstaller itself
            # and its folder, which the README's next lines remove.
            self.assertEqual(run_batch(readme_commands("_?=")), 0)
            left = [r for r in REMOVED if os.path.exists(drive_c(r))]
            self.assertEqual(left, [UNINSTALLER, INSTALL_DIR, os.path.dirname(INSTALL_DIR)])
            self.assertIsNone(registry_value("DisplayName"), "the uninstall entry is gone")
            run_batch(readme_commands("del "))
            self.assertEqual([r for r in REMOVED if os.path.exists(drive_c(r))], [])
            self.assertTrue(os.path.isfile(log), "the user's log is kept")
        finally:
            os.remove(log)

    def test_installer_started_before_a_copy_refuses_right_before_writing(self):
        # A person opens the installer, then starts an upgrade before going on: Next
        # on the licence page and Install on the folder's reach the check right before the first file
        # is written, which refuses as the one at start does, and goes on with Retry once it has ended.
        self.start_with_nothing_installed()
        self.assertEqual(wine(self.setup_exe, "/S").returncode, 0)
        for relative in INSTALLED:
            with open(drive_c(relative), "wb") as f:
                f.write(b"marker")

        installer = subprocess.Popen(["wine", self.setup_exe], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stop, installer)
        shown = setup_window.wait_for_windows(1, installer)
        self.assertIsNotNone(shown, "the installer's window")
        with RunningCopy(*an_upgrade(self.cli_demo, self.demo_image(), upgrade_lock_name())):
            setup_window.press(shown[0], "Return", "Return")
            with_box = setup_window.wait_for_windows(2, installer)
            self.assertIsNotNone(with_box, "no box refused to go on")
            for relative in INSTALLED:
                with self.subTest(untouched=relative), open(drive_c(relative), "rb") as f:
                    self.assertEqual(f.read(), b"marker", "written while the copy ran")

        setup_window.press(with_box[-1], "Return")
        self.assertTrue(wait_until(lambda: filecmp.cmp(drive_c(APP), self.built_app, shallow=False)),
                        "Retry did not go on")
        # On the Finish page, whose Run box would start the program, the installer is stopped.
        self.assertTrue(wait_until(lambda: all(os.path.getsize(drive_c(r)) > len(b"marker") for r in INSTALLED)))
        stop(installer)

    def test_uninstaller_that_cannot_remove_a_file_keeps_itself_and_says_so(self):
        # A command line that takes no lock (listing the ports, say) holds its own file: here the demo
        # in the command line's place, flashing under a lock of another name.
        self.start_with_nothing_installed()
        self.assertEqual(wine(self.setup_exe, "/S").returncode, 0)
        with open(self.cli_demo, "rb") as demo, open(drive_c(CLI), "wb") as installed:
            installed.write(demo.read())

        with RunningCopy(*an_upgrade(drive_c(CLI), self.demo_image(), "installer-test-lock")):
            self.assertEqual(run_batch(readme_commands("_?=")), FILE_HELD)
            for relative in (CLI, UNINSTALLER):
                self.assertTrue(os.path.isfile(drive_c(relative)), "removed: " + relative)
            self.assertIsNotNone(registry_value("DisplayName"), "the uninstall entry, for another try")

        self.assertEqual(run_batch(readme_commands("_?=")), 0)
        run_batch(readme_commands("del "))
        self.assertEqual([r for r in REMOVED if os.path.exists(drive_c(r))], [])

    def start_with_nothing_installed(self):
        """Checks that nothing is installed, and has whatever the test installs removed after it,
        however the test ends."""
        for relative in REMOVED:
            self.assertFalse(os.path.exists(drive_c(relative)), "left over before the test: " + relative)
        self.addCleanup(self.remove_installation)

    def remove_installation(self):
        for folder in (INSTALL_DIR, START_MENU):
            subprocess.run(["rm", "-rf", drive_c(folder)])
        if os.path.isdir(drive_c(os.path.dirname(INSTALL_DIR))):
            os.rmdir(drive_c(os.path.dirname(INSTALL_DIR)))
        wine("reg", "delete", UNINSTALL_KEY, "/f")

    def check_installed(self):
        for relative in INSTALLED:
            with self.subTest(installed=relative):
                self.assertTrue(os.path.isfile(drive_c(relative)))
        self.assertTrue(filecmp.cmp(drive_c(APP), self.built_app, shallow=False), "the installed program is the built one")
        with open(drive_c(START_MENU + "/TarvexK7 Upgrader.lnk"), "rb") as link:
            self.assertIn(b"tarvexk7-upgrader.exe", link.read().replace(b"\0", b""))
        with open(drive_c(NOTICES), encoding="utf-8", newline="") as f:
            notices = f.read()
        for library in NOTICED_LIBRARIES:
            with self.subTest(notice=library):
                self.assertIn(library, notices)
        self.check_texts(notices)
        for program in (drive_c(UNINSTALLER), self.setup_exe):
            with self.subTest(dpi_aware=program):
                self.assertTrue(declares_dpi_awareness(program))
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

    def check_texts(self, notices):
        """The licence texts beside the notices: each one the notices point to is there, holds that
        licence and, like every text installed, ends its lines as Windows does."""
        self.assertFalse("/usr/share" in notices, "a folder Windows does not have")
        sentences = re.sub(r"\s+", " ", notices)
        pointed_to = re.findall(r"(?:complete|full) text of .{0,120}? is in (?:the file |the )?[\"'`]?([\w.-]+\.txt)", sentences)
        self.assertEqual(set(pointed_to), set(LICENCE_TEXTS))
        for name, words in LICENCE_TEXTS.items():
            with self.subTest(licence=name):
                with open(drive_c(INSTALL_DIR + "/" + name), "rb") as f:
                    head = f.read(2000).decode("utf-8")
                for word in words:
                    self.assertIn(word, head)
        for name in os.listdir(drive_c(INSTALL_DIR)):
            if name.endswith(".txt"):
                with self.subTest(line_endings=name), open(drive_c(INSTALL_DIR + "/" + name), "rb") as f:
                    text = f.read()
                    self.assertGreater(text.count(b"\r\n"), 10)
                    self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), "a line ending in LF alone")
                    self.assertEqual(text.count(b"\r"), text.count(b"\r\n"), "a line ending in CR alone")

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
