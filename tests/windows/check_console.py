#!/usr/bin/python3
"""The command line on Windows, as the command-line demo under Wine shows it, with the locale pinned
(LANG=C.UTF-8: Wine's Windows code page is then 1252, which has no letters for "日本"):

- an image in a folder whose name holds letters outside ASCII and outside that code page is read
  and flashed whole (the simulated controller's flash equals the image), with the output going to
  a pipe as UTF-8 or to a console (Wine makes one of a terminal) as the same letters;
- with standard input NUL (which the C runtime calls a terminal) the upgrade is not confirmed, as
  without a terminal.

    check_console.py CLI_DEMO_EXE      (WINEPREFIX names the prefix)
"""

import fcntl
import json
import os
import pty
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from terminal import read_terminal  # noqa: E402

FOLDER = os.path.join("José", "Ærø", "日本")
IMAGE_NAME = "Tarvex_K7_KV_9.9.bin"


def pinned_environment():
    env = dict(os.environ, LANG="C.UTF-8")
    env.pop("LC_ALL", None)
    env.pop("LC_CTYPE", None)
    return env


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], capture_output=True, text=True, check=True,
                          env=pinned_environment()).stdout.strip()


def run_on_terminal(command, seconds=120):
    """Runs the command with its standard streams on a pseudo-terminal 200 columns wide (no line of
    it wraps) and returns what the terminal showed, and the exit code."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
    process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, close_fds=True,
                               env=pinned_environment())
    os.close(slave)
    shown = read_terminal(master, process, seconds)
    os.close(master)
    return shown.decode("utf-8", errors="replace"), process.wait(timeout=60)


class CommandLine(unittest.TestCase):
    demo = None

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="k7con-")
        self.addCleanup(shutil.rmtree, self.work)
        self.image_bytes = random.Random(22).randbytes(48000)
        self.image = os.path.join(self.work, FOLDER, IMAGE_NAME)
        os.makedirs(os.path.dirname(self.image))
        with open(self.image, "wb") as f:
            f.write(self.image_bytes)
        self.report = os.path.join(self.work, "report.json")

    def demo_command(self, *args):
        return ["wine", self.demo, "--server=http://127.0.0.1:9/", "--report=" + windows_path(self.report), *args]

    def assert_flash_is_the_image(self):
        with open(self.report, encoding="utf-8") as f:
            flash = bytes.fromhex(json.load(f)["flashHex"])
        self.assertEqual(flash[:len(self.image_bytes)], self.image_bytes, "flash = image")

    def test_an_image_beyond_the_code_page_is_flashed_with_the_output_in_a_pipe(self):
        image = windows_path(self.image)
        self.assertIn("日本", image)
        run = subprocess.run(self.demo_command("--json", "upgrade", image, "--yes"), capture_output=True,
                             stdin=subprocess.DEVNULL, env=pinned_environment(), timeout=180)
        self.assertEqual(run.returncode, 0, run.stderr.decode("utf-8", errors="replace"))
        document = json.loads(run.stdout.decode("utf-8"))
        self.assertEqual(document["image"]["file"], image, "the path, as UTF-8 in the document")
        self.assert_flash_is_the_image()

    def test_an_image_beyond_the_code_page_is_flashed_and_shown_on_a_console(self):
        image = windows_path(self.image)
        shown, code = run_on_terminal(self.demo_command("upgrade", image, "--yes"))
        self.assertEqual(code, 0, shown)
        # The line names the file as the program shows outside text (a backslash doubled), in the
        # letters the folders have.
        image_lines = [line for line in shown.splitlines() if "Image: " in line]
        self.assertEqual(len(image_lines), 1, shown)
        for name in FOLDER.split(os.sep) + [IMAGE_NAME]:
            self.assertIn("\\" + name, image_lines[0])
        self.assert_flash_is_the_image()

    def test_standard_input_nul_does_not_confirm(self):
        # cmd opens NUL for the program: a device that _isatty calls a terminal, but no console. cmd
        # reads its own command line in the code page, so this image lies on a path of plain letters.
        image = os.path.join(self.work, IMAGE_NAME)
        shutil.copyfile(self.image, image)
        command = [windows_path(self.demo), "--server=http://127.0.0.1:9/", "upgrade", windows_path(image), "<", "NUL"]
        self.assertFalse(any(" " in argument for argument in command), "cmd sees the words as they are")
        run = subprocess.run(["wine", "cmd", "/c", *command], capture_output=True, stdin=subprocess.DEVNULL,
                             env=pinned_environment(), timeout=180)
        errors = run.stderr.decode("utf-8", errors="replace")
        self.assertEqual(run.returncode, 3, errors)
        self.assertIn("No terminal to confirm the upgrade on: add --yes to upgrade unattended.", errors)
        self.assertNotIn('Type "yes"', errors + run.stdout.decode("utf-8", errors="replace"))


def main():
    if len(sys.argv) != 2 or "WINEPREFIX" not in os.environ:
        print(__doc__, file=sys.stderr)
        return 2
    CommandLine.demo = os.path.abspath(sys.argv[1])
    program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
