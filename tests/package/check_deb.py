#!/usr/bin/python3
"""Checks the Debian package as a desktop and dpkg will see it: lists its contents, unpacks it into
a throw-away root, and checks that the programs, the desktop entry and the icons are where a
desktop looks for them and that desktop-file-validate has nothing to say about the entry, that the
programs are stripped and hardened (bound at start, fortified), that Depends names the package of
every library the programs need, linked or loaded at run time, that the man pages format without a warning, say what they must and
point at each other, that the copyright file is machine-readable and names what is compiled in, that
the bash completion is where bash looks for it and completes (tests/package/check_completion.sh), and
that `lintian --pedantic` reports nothing but what the package's overrides explain.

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
CLI = "tarvexk7-upgrade"
HERE = os.path.dirname(os.path.abspath(__file__))
MAN1 = "usr/share/man/man1"
COMPLETIONS = "usr/share/bash-completion/completions"

# Every exit code of the command line, with a word of its meaning as its man page gives it.
EXIT_CODES = {
    0: "success", 1: "any other failure", 2: "usage", 3: "not confirmed", 4: "no controller",
    5: "image refused", 6: "firmware server", 7: "port did not appear", 8: "No MIDI Input device",
    9: "No MIDI Output device", 10: "connect to hardware", 11: "erase existing firmware",
    12: "write new firmware", 13: "reset the device", 14: "did not come back", 15: "busy",
    16: "firmware upgrade mode", 17: "no MIDI system", 18: "station", 19: "reset:",
    130: "before the flash started",
}


def juce_modules():
    """The JUCE modules compiled into the programs, as cmake/JuceLibrary.cmake links them."""
    with open(os.path.join(HERE, "..", "..", "cmake", "JuceLibrary.cmake"), encoding="utf-8") as file:
        text = file.read()
    linked = re.search(r"target_link_libraries \(juce_modules\b(.*?)\)", text, re.S).group(1)
    return sorted(set(re.findall(r"\bjuce::(juce_\w+)", linked)) - {"juce_recommended_config_flags"})


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def man(page, *options, width=80):
    """`man --warnings OPTIONS -l PAGE` as lintian runs it: the page as text, and what groff warned."""
    environment = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH=str(width), MANPAGER="cat")
    return subprocess.run(["man", "--warnings", *options, "-l", page], capture_output=True, text=True,
                          env=environment)


def sections(text):
    """The sections of a formatted man page: each heading with the lines under it."""
    found = {}
    lines = None
    for line in text.splitlines():
        if line and not line[0].isspace():
            lines = found.setdefault(line.strip(), [])
        elif lines is not None:
            lines.append(line)
    return found


def joined(lines):
    """Lines of a formatted page as one line of text: the words broken at a line's end made whole,
    the spaces of justification made single."""
    text = re.sub(r"\u2010\n\s*", "", "\n".join(lines))
    return re.sub(r"\s+", " ", text).strip()


def package_owning(path):
    """The installed package that holds a file, under its own name or its merged-/usr alias."""
    for candidate in (path, path.replace("/usr/lib/", "/lib/", 1), path.replace("/lib/", "/usr/lib/", 1)):
        result = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if result.returncode == 0:
            return result.stdout.split(":")[0]
    raise AssertionError("no installed package holds " + path)


def library_package(library):
    """The installed package that holds a library, by its soname, as the loader finds it."""
    path = next(p for p in run("ldconfig", "-p").splitlines() if p.strip().startswith(library + " ")).split("=> ")[1]
    return package_owning(os.path.realpath(path))


def unserved_display():
    """A display name that no X server on this machine answers: no socket and no lock file for it."""
    return next(f":{n}" for n in range(990, 1990)
                if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"))


def with_private_var_tmp(command):
    """The command in a mount namespace of its own with an empty /var/tmp, where JUCE keeps its
    single-instance locks (a copy of the program running on this machine would make this one give
    way at start, showing nothing), or None where no namespace can be had."""
    for namespace in (["unshare", "--user", "--map-root-user", "--mount"],
                      ["unshare", "--mount", "--propagation", "private"]):
        if subprocess.run([*namespace, "true"], capture_output=True).returncode == 0:
            return [*namespace, "sh", "-c", 'mount -t tmpfs tmpfs /var/tmp && exec "$0" "$@"', *command]
    return None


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

    def page(self, name):
        return self.path(f"{MAN1}/{name}.1.gz")

    def formatted(self, name):
        """The page of a program as text, wide enough that no entry of a list wraps."""
        result = man(self.page(name), width=200)
        self.assertEqual(result.returncode, 0, result.stderr)
        return sections(result.stdout)

    def test_both_man_pages_are_there_gzipped_and_once(self):
        for name in (APP, CLI):
            with self.subTest(page=name):
                self.assertTrue(os.path.isfile(self.page(name)))
                self.assertEqual(run("file", "-b", self.page(name)).split(",")[0], "gzip compressed data")
        for entry in os.listdir(self.path(MAN1)):
            with self.subTest(file=entry):
                self.assertTrue(entry.endswith(".1.gz"), "a page not gzipped")
                self.assertIn(entry[: -len(".1.gz")], self.programs, "a page for no program")

    def test_man_pages_format_without_a_warning(self):
        for name in (APP, CLI):
            with self.subTest(page=name, run="man --warnings -l"):
                result = subprocess.run(["man", "--warnings", "-l", self.page(name)], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
                self.assertEqual(result.stderr, "")
                self.assertEqual(result.returncode, 0)
            for width in (80, 120):
                with self.subTest(page=name, run="man --warnings -E UTF-8 -l", width=width):
                    result = man(self.page(name), "-E", "UTF-8", width=width)
                    self.assertEqual(result.stderr, "")
                    self.assertIn(name, result.stdout)

    def test_command_line_page_has_its_sections_and_every_exit_code(self):
        page = self.formatted(CLI)
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "EXIT STATUS",
                        "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"):
            with self.subTest(section=heading):
                self.assertIn(heading, page)
        synopsis = joined(page["SYNOPSIS"])
        for command in ("ports", "versions", "upgrade", "station", "reset"):
            with self.subTest(synopsis=command):
                self.assertIn(f"{CLI} {command}", synopsis)
        listed = {}
        for line in page["EXIT STATUS"]:
            entry = re.match(r"\s*(\d+)\s+(.*)", line)
            if entry:
                listed[int(entry.group(1))] = re.sub(r"\s+", " ", entry.group(2))
        self.assertEqual(sorted(listed), sorted(EXIT_CODES))
        for code, meaning in EXIT_CODES.items():
            with self.subTest(code=code):
                self.assertIn(meaning, listed[code])
        files = joined(page["FILES"])
        for path in ("/tmp/tarvexk7-upgrader.lock", "$XDG_STATE_HOME/tarvexk7-upgrader/logs",
                     "~/.local/state/tarvexk7-upgrader/logs", f"/{COMPLETIONS}/{CLI}"):
            with self.subTest(file=path):
                self.assertIn(path, files)
        self.assertIn(f"{APP}(1)", joined(page["SEE ALSO"]))

    def test_command_line_page_names_every_exit_code_the_program_names(self):
        help_text = subprocess.run([self.path("usr/bin/" + CLI), "--help"], capture_output=True, text=True).stdout
        table = help_text.split("Exit codes:", 1)
        self.assertEqual(len(table), 2, "--help has no exit codes")
        code = re.compile(r"^\s+(\d+)\s", re.M)
        named = {int(number) for number in code.findall(table[1])}
        listed = {int(number) for number in code.findall("\n".join(self.formatted(CLI)["EXIT STATUS"]))}
        self.assertTrue(named)
        self.assertEqual(listed, named)

    def test_window_page_points_to_the_command_line_and_names_its_files(self):
        page = self.formatted(APP)
        self.assertIn(f"{CLI}(1)", joined(page["SEE ALSO"]))
        self.assertIn(f"{CLI}(1)", joined(page["DESCRIPTION"]))
        files = joined(page["FILES"])
        for path in ("/tmp/tarvexk7-upgrader.lock", "$XDG_STATE_HOME/tarvexk7-upgrader/logs"):
            with self.subTest(file=path):
                self.assertIn(path, files)

    def test_bash_completion_is_valid_bash_named_after_a_program_and_completes(self):
        completion = self.path(f"{COMPLETIONS}/{CLI}")
        self.assertTrue(os.path.isfile(completion))
        for entry in os.listdir(self.path(COMPLETIONS)):
            with self.subTest(completion=entry):
                self.assertIn(entry, self.programs, "bash loads a completion by the program's name")
        result = subprocess.run(["bash", "-n", completion], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        result = subprocess.run(["sh", os.path.join(HERE, "check_completion.sh"), completion],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_desktop_entry_starts_an_installed_program_with_an_installed_icon(self):
        entry_path = self.path(f"usr/share/applications/{APP}.desktop")
        result = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_path)
        desktop = entry["Desktop Entry"]
        self.assertIn(desktop["Exec"].split()[0], self.programs)
        # Words to find it by (desktop-file-validate hints at a second main category), and a
        # comment that stays true when the version changes.
        keywords = [k.lower() for k in desktop["Keywords"].split(";") if k]
        for word in ("firmware", "upgrade", "midi"):
            with self.subTest(keyword=word):
                self.assertIn(word, keywords)
        self.assertIsNone(re.search(r"\d+\.\d+", desktop["Comment"]), desktop["Comment"])
        for size in ("32x32", "256x256"):
            with self.subTest(size=size):
                icon = self.path(f"usr/share/icons/hicolor/{size}/apps/{desktop['Icon']}.png")
                self.assertTrue(os.path.isfile(icon))
                self.assertIn(f"{size.replace('x', ' x ')}", run("file", icon))

    def depended_on(self):
        """The packages Depends names."""
        depends = re.search(r"^Depends: (.*)$", self.control, re.M).group(1)
        return {re.split(r"[ (]", item.strip())[0] for item in depends.split(",")}

    def test_depends_names_the_package_of_every_library_the_programs_need(self):
        named = self.depended_on()
        for name in self.programs:
            needed = re.findall(r"\(NEEDED\).*\[(.*)\]", run("readelf", "-d", self.path("usr/bin/" + name)))
            self.assertTrue(needed)
            for library in needed:
                with self.subTest(program=name, library=library):
                    owner = library_package(library)
                    self.assertIn(owner, named, f"{library} comes from {owner}")

    def test_depends_names_the_package_of_every_library_the_window_program_loads_at_run_time(self):
        # Started on a display that nobody serves, the program loads what it needs to reach a
        # display (JUCE's X libraries, by name) before it finds none; the loader's trace lists them.
        program = self.path("usr/bin/" + APP)
        command = with_private_var_tmp([program])
        if command is None:
            self.skipTest("needs user namespaces (unshare --user) or root, for a /var/tmp of its own")
        environment = dict(os.environ, DISPLAY=unserved_display(), LD_DEBUG="files")
        environment.pop("WAYLAND_DISPLAY", None)
        result = subprocess.run(command, env=environment, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 1, result.stderr[-3000:])
        self.assertIn(f"{APP}: cannot open the display", result.stderr)
        loaded = re.findall(r"file=(\S+) \[0\];\s+dynamically loaded by " + re.escape(program) + r" ", result.stderr)
        self.assertIn("libX11.so.6", loaded)
        named = self.depended_on()
        for library in sorted(set(loaded)):
            with self.subTest(library=library):
                owner = library_package(library)
                self.assertIn(owner, named, f"{library} comes from {owner}")

    def test_programs_are_bound_at_start_and_fortified(self):
        for name in self.programs:
            with self.subTest(program=name):
                dynamic = run("readelf", "-d", "-W", self.path("usr/bin/" + name))
                self.assertRegex(dynamic, r"\(FLAGS\)\s+BIND_NOW|\(FLAGS_1\).*\bNOW\b", "not linked with -z now")
                imported = run("readelf", "--dyn-syms", "-W", self.path("usr/bin/" + name))
                self.assertRegex(imported, r"\b__\w+_chk\b", "no fortified function: built without _FORTIFY_SOURCE")

    def test_copyright_is_machine_readable_with_years_and_names_what_is_compiled_in(self):
        with open(self.path(f"usr/share/doc/{APP}/copyright"), encoding="utf-8") as file:
            text = file.read()
        paragraphs = [p for p in text.split("\n\n") if p.strip()]
        self.assertTrue(paragraphs[0].startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"), paragraphs[0])
        fields = [dict(re.findall(r"^(\S+?):[ \t]*(.*)$", p, re.M)) for p in paragraphs[1:]]
        files = [f for f in fields if "Files" in f]
        defined = {f["License"] for f in fields if "Files" not in f}
        self.assertTrue(files)
        for paragraph in files:
            with self.subTest(files=paragraph["Files"]):
                self.assertRegex(paragraph.get("Copyright", ""), r"^(19|20)\d\d(-(19|20)\d\d)? \S")
                self.assertIn(paragraph.get("License"), defined, "a licence without its text")
        holders = " ".join(f["Copyright"] for f in files)
        self.assertIn("Zentor Instruments", holders)
        self.assertIn("Raw Material Software", holders, "JUCE is compiled in")
        modules = juce_modules()
        self.assertIn("juce_core", modules)
        for module in modules:
            with self.subTest(module=module):
                self.assertIn(module + "/*", text)

    def test_lintian_pedantic_reports_nothing_unexplained(self):
        result = subprocess.run(["lintian", "--pedantic", "--display-info", "--tag-display-limit", "0", self.deb],
                                capture_output=True, text=True)
        # Lintian's own remark when the check runs as root (as in a container) is about the run.
        remarks = [line for line in result.stderr.splitlines() if line != "running with root privileges is not recommended!"]
        self.assertEqual(result.stdout, "")
        self.assertEqual(remarks, [])
        self.assertEqual(result.returncode, 0)
        overrides = self.path(f"usr/share/lintian/overrides/{APP}")
        if os.path.exists(overrides):
            with open(overrides, encoding="utf-8") as file:
                lines = file.read().splitlines()
            for number, line in enumerate(lines):
                if line and not line.startswith("#"):
                    with self.subTest(override=line):
                        self.assertTrue(number > 0 and lines[number - 1].startswith("#"), "an override without its reason")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    DebianPackage.deb = os.path.abspath(sys.argv[1])
    program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
