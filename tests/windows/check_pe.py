#!/usr/bin/python3
"""Reads the built Windows executables themselves (not the build's inputs) and checks what Windows
shows of them and how it runs them: the version resource, the application icon, the application
manifest, the subsystem, that they are stripped, and that they need no DLL beyond Windows' own.

    check_pe.py ICON_PNG GUI_EXE... [--console CONSOLE_EXE...]
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

VERSION_QUAD = (1, 11, 0, 0)
STRINGS = {
    "FileVersion": "1.11",
    "ProductVersion": "1.11",
    "FileDescription": "TarvexK7 (Kestrin Vale) Corlio",
    "ProductName": "TarvexK7 (Kestrin Vale) Corlio",
    "CompanyName": "Zentor Instruments",
}
# What a statically linked MinGW program may import: Windows' own DLLs, never the toolchain's
# (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) or a library's (zlib1, libpng16).
WINDOWS_DLLS = {
    "advapi32.dll", "comdlg32.dll", "crypt32.dll", "dwmapi.dll", "dxgi.dll", "gdi32.dll", "imm32.dll",
    "cfgmgr32.dll", "iphlpapi.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "rpcrt4.dll",
    "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uuid.dll", "version.dll",
    "winhttp.dll", "wininet.dll", "winmm.dll", "ws2_32.dll", "wsock32.dll", "d2d1.dll", "dwrite.dll", "d3d11.dll",
    "bcrypt.dll", "secur32.dll", "userenv.dll", "ntdll.dll", "imagehlp.dll", "dbghelp.dll",
}
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
IMAGE_SUBSYSTEM_WINDOWS_CUI = 3
# The resource id of the manifest Windows reads when it starts a program (CREATEPROCESS_MANIFEST_RESOURCE_ID).
PROCESS_MANIFEST_ID = 1
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
# What the manifest must say: (what for, the element's path from the root, its attribute or None for
# its text, the value).
MANIFEST_SAYS = [
    ("the common controls", f"{ASM_V1}dependency/{ASM_V1}dependentAssembly/{ASM_V1}assemblyIdentity", "name",
     "Microsoft.Windows.Common-Controls"),
    ("the common controls' version 6", f"{ASM_V1}dependency/{ASM_V1}dependentAssembly/{ASM_V1}assemblyIdentity",
     "version", "6.0.0.0"),
    ("per-monitor DPI awareness, version 2 first",
     f"{ASM_V3}application/{ASM_V3}windowsSettings/{SETTINGS_2016}dpiAwareness", None, "PerMonitorV2, PerMonitor"),
    ("per-monitor DPI awareness before Windows 10 1703",
     f"{ASM_V3}application/{ASM_V3}windowsSettings/{SETTINGS_2005}dpiAware", None, "true/pm"),
    ("the rights of the user who starts it", f"{ASM_V3}trustInfo/{ASM_V3}security/{ASM_V3}requestedPrivileges/"
     f"{ASM_V3}requestedExecutionLevel", "level", "asInvoker"),
    ("made for Windows 10 and 11", f"{COMPATIBILITY}compatibility/{COMPATIBILITY}application/{COMPATIBILITY}supportedOS",
     "Id", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),
]


def decode(value):
    return value.decode("utf-8") if isinstance(value, bytes) else value


def string_table(pe):
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            if getattr(entry, "Key", b"") == b"StringFileInfo":
                for table in entry.StringTable:
                    strings.update({decode(k): decode(v) for k, v in table.entries.items()})
    return strings


def quad(ms, ls):
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def resources_of_type(pe, type_id):
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == type_id:
            for name in entry.directory.entries:
                for language in name.directory.entries:
                    data = language.data.struct
                    yield name.id, pe.get_data(data.OffsetToData, data.Size)


def icon_group(pe):
    """The first icon group: [(width, height, icon resource id)], 0 meaning 256 as in .ico files."""
    for _, data in resources_of_type(pe, pefile.RESOURCE_TYPE["RT_GROUP_ICON"]):
        _, _, count = struct.unpack_from("<HHH", data, 0)
        return [(w or 256, h or 256, rid) for w, h, *_, rid in
                (struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i) for i in range(count))]
    return []


def pixel_difference(png_a, png_b):
    """Mean absolute pixel difference in 0..1 of two PNG images of one size (ImageMagick)."""
    result = subprocess.run(["compare", "-metric", "MAE", "png:" + png_a, "png:" + png_b, "null:"],
                            capture_output=True, text=True)
    return float(result.stderr.split("(")[1].split(")")[0])


class PeChecks(unittest.TestCase):
    icon_png = None
    gui_exes = []
    console_exes = []

    def all_exes(self):
        return [(path, IMAGE_SUBSYSTEM_WINDOWS_GUI) for path in self.gui_exes] + \
               [(path, IMAGE_SUBSYSTEM_WINDOWS_CUI) for path in self.console_exes]

    def test_version_resource(self):
        for path, _ in self.all_exes():
            with self.subTest(exe=path):
                pe = pefile.PE(path)
                fixed = pe.VS_FIXEDFILEINFO[0]
                self.assertEqual(quad(fixed.FileVersionMS, fixed.FileVersionLS), VERSION_QUAD)
                self.assertEqual(quad(fixed.ProductVersionMS, fixed.ProductVersionLS), VERSION_QUAD)
                strings = string_table(pe)
                for key, expected in STRINGS.items():
                    self.assertEqual(strings.get(key), expected, key)

    def test_application_icon_is_the_projects(self):
        for path, _ in self.all_exes():
            with self.subTest(exe=path):
                pe = pefile.PE(path)
                group = icon_group(pe)
                sizes = {(w, h) for w, h, _ in group}
                self.assertIn((256, 256), sizes, "Explorer's large icon")
                self.assertIn((32, 32), sizes, "the title bar's and taskbar's icon")
                images = dict(resources_of_type(pe, pefile.RESOURCE_TYPE["RT_ICON"]))
                big = next(rid for w, h, rid in group if w == 256)
                data = images[big]
                self.assertTrue(data.startswith(b"\x89PNG"), "a 256-pixel icon is stored as PNG")
                with tempfile.TemporaryDirectory() as work:
                    extracted = os.path.join(work, "icon.png")
                    with open(extracted, "wb") as f:
                        f.write(data)
                    self.assertLess(pixel_difference(extracted, self.icon_png), 0.02,
                                    "the icon shows resources/icon-256.png")

    def test_application_manifest(self):
        for path, _ in self.all_exes():
            with self.subTest(exe=path):
                manifests = dict(resources_of_type(pefile.PE(path), pefile.RESOURCE_TYPE["RT_MANIFEST"]))
                self.assertEqual(list(manifests), [PROCESS_MANIFEST_ID], "one manifest, the one Windows reads")
                root = ElementTree.fromstring(manifests[PROCESS_MANIFEST_ID])
                self.assertEqual(root.tag, ASM_V1 + "assembly")
                for what, element_path, attribute, expected in MANIFEST_SAYS:
                    with self.subTest(manifest=what):
                        found = root.findall(element_path)
                        self.assertEqual(len(found), 1, element_path)
                        value = found[0].text if attribute is None else found[0].get(attribute)
                        self.assertEqual((value or "").strip(), expected)

    def test_subsystem_machine_and_stripped(self):
        for path, subsystem in self.all_exes():
            with self.subTest(exe=path):
                pe = pefile.PE(path)
                self.assertEqual(pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
                self.assertEqual(pe.OPTIONAL_HEADER.Subsystem, subsystem)
                self.assertEqual(pe.FILE_HEADER.PointerToSymbolTable, 0, "symbol table left in")
                names = [s.Name.rstrip(b"\0").decode() for s in pe.sections]
                self.assertEqual([n for n in names if n.startswith(".debug") or n.startswith("/")], [],
                                 "debug sections left in")

    def test_only_windows_dlls_are_imported(self):
        for path, _ in self.all_exes():
            with self.subTest(exe=path):
                pe = pefile.PE(path)
                imported = {decode(entry.dll).lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}
                self.assertIn("kernel32.dll", imported)
                self.assertEqual(imported - WINDOWS_DLLS, set())


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    PeChecks.icon_png = args[0]
    rest = args[1:]
    split = rest.index("--console") if "--console" in rest else len(rest)
    PeChecks.gui_exes = rest[:split]
    PeChecks.console_exes = rest[split + 1:]
    program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
