#!/usr/bin/python3
"""Checks the Debian package as a desktop and dpkg will see it: lists its contents, unpacks it into
a throw-away root, and checks that the programs, the desktop entry and the icons are where a
desktop looks for them, that the programs are stripped, that Depends names the package of every
library the programs need, and that lintian reports no error.

    check_deb.py PACKAGE.deb
"""

import configparser
import os
import re
import subprocess
import sys
import tempfile
import unittest

APP = "tarvexk7-upgrader"


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def package_owning(path):
    """The installed package that holds a file, under its own name or its merged-/usr alias."""
    for candidate in (path, path.replace("/usr/lib/", "/lib/", 1), path.replace("/lib/", "/usr/lib/", 1)):
        result = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if result.returncode == 0:
            return result.stdout.split(":")[0]
    raise AssertionError("no installed package holds " + path)


class DebianPackage(unittest.TestCase):
    deb = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.root = os.path.join(cls.work.name, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)
        cls.listing = run("dpkg-deb", "-c", cls.deb)
        cls.control = run("dpkg-deb", "-f", cls.deb)
        cls.programs = sorted(os.listdir(os.path.join(cls.root, "usr/bin")))

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def path(self, relative):
        return os.path.join(self.root, relative)

    def test_contents_are_owned_by_root_and_only_under_usr(self):
        for line in self.listing.splitlines():
            with self.subTest(line=line):
                fields = line.split()
                self.assertEqual(fields[1], "root/root")
                self.assertTrue(fields[5].startswith("./usr/") or fields[5] == "./", fields[5])

    def test_programs_are_executable_stripped_elf_files(self):
        self.assertIn(APP, self.programs)
        for name in self.programs:
            with self.subTest(program=name):
                path = self.path("usr/bin/" + name)
                self.assertTrue(os.access(path, os.X_OK))
                sections = run("readelf", "-S", "-W", path)
                self.assertNotIn(".debug_", sections)
                self.assertNotIn(".symtab", sections, "not stripped")

    def test_every_program_has_a_man_page(self):
        for name in self.programs:
            with self.subTest(program=name):
                page = self.path(f"usr/share/man/man1/{name}.1.gz")
                self.assertTrue(os.path.isfile(page))
                self.assertIn(name, run("zcat", page))

    def test_desktop_entry_starts_an_installed_program_with_an_installed_icon(self):
        entry_path = self.path(f"usr/share/applications/{APP}.desktop")
        run("desktop-file-validate", entry_path)
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_path)
        desktop = entry["Desktop Entry"]
        self.assertIn(desktop["Exec"].split()[0], self.programs)
        for size in ("32x32", "256x256"):
            with self.subTest(size=size):
                icon = self.path(f"usr/share/icons/hicolor/{size}/apps/{desktop['Icon']}.png")
                self.assertTrue(os.path.isfile(icon))
                self.assertIn(f"{size.replace('x', ' x ')}", run("file", icon))

    def test_depends_names_the_package_of_every_library_the_programs_need(self):
        depends = re.search(r"^Depends: (.*)$", self.control, re.M).group(1)
        named = {re.split(r"[ (]", item.strip())[0] for item in depends.split(",")}
        for name in self.programs:
            needed = re.findall(r"\(NEEDED\).*\[(.*)\]", run("readelf", "-d", self.path("usr/bin/" + name)))
            self.assertTrue(needed)
            for library in needed:
                with self.subTest(program=name, library=library):
                    path = next(p for p in run("ldconfig", "-p").splitlines() if p.strip().startswith(library + " ")).split("=> ")[1]
                    owner = package_owning(os.path.realpath(path))
                    self.assertIn(owner, named, f"{library} comes from {owner}")

    def test_lintian_reports_no_error(self):
        result = subprocess.run(["lintian", "--fail-on", "error", self.deb], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("\nE: ", "\n" + result.stdout)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    DebianPackage.deb = os.path.abspath(sys.argv[1])
    program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
