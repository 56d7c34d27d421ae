#!/usr/bin/env python3
"""Takes the README's sample outputs again from the demo, as `make screenshot` takes its pictures.

    scripts/readme-outputs.py BUILD_FOLDER [README]

Every fenced block that follows a line `<!-- demo-output -->` in the README is a session at a
shell: each line that starts with "$ " is a command, run again here (in a temporary folder, with
the build folder's programs under the name build/...), and the lines after it, up to the next
command, are replaced by what it printed, standard error included. The safety warning, which every
upgrade prints first, is shown as "(the warning)".
"""

import os
import re
import subprocess
import sys
import tempfile

WARNING_LINES = [
    "* IMPORTANT WARNING! *",
    "FAILURE TO FOLLOW THESE INSTRUCTIONS COULD DAMAGE YOUR DEVICE!!",
    "- Connect ONLY the device you want to update",
    "- Make sure the power supply is connected (if any)",
    "- Connect device directly to computer (no hub)",
    "- Do not touch device during firmware update",
]


def shorten_warning(text):
    """The warning's lines (and the empty ones around them) as one line "(the warning)"."""
    lines = text.split("\n")
    out = []
    i = 0
    while i < len(lines):
        if lines[i].strip() == WARNING_LINES[0]:
            # Drop the empty line before it, the warning and the empty lines within and after it.
            while out and out[-1].strip() == "":
                out.pop()
            out.append("(the warning)")
            seen = 0
            while i < len(lines) and (lines[i].strip() in WARNING_LINES or lines[i].strip() == "") and seen < len(WARNING_LINES):
                if lines[i].strip() in WARNING_LINES:
                    seen += 1
                i += 1
            while i < len(lines) and lines[i].strip() == "":
                i += 1
            continue
        out.append(lines[i])
        i += 1
    return "\n".join(out)


def run(command, build, work):
    shown = command
    real = command.replace("build/", build.rstrip("/") + "/")
    env = dict(os.environ, LC_ALL="C.UTF-8")
    # Both streams in one, in the order they were written, as a terminal shows them.
    result = subprocess.run(["sh", "-c", "(" + real + ") 2>&1"], cwd=work, stdout=subprocess.PIPE, text=True, env=env, timeout=600)
    text = result.stdout
    text = shorten_warning(text.rstrip("\n"))
    # The temporary folder is named after the command's own words in the README.
    text = text.replace(work + "/", "/tmp/")
    return text


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    readme = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "README.md")
    with open(readme, encoding="utf-8") as f:
        lines = f.read().split("\n")

    out = []
    i = 0
    with tempfile.TemporaryDirectory(prefix="readme-outputs") as work:
        while i < len(lines):
            out.append(lines[i])
            if lines[i].strip() != "<!-- demo-output -->":
                i += 1
                continue
            i += 1
            out.append(lines[i])  # the opening fence
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                if lines[i].startswith("$ "):
                    command = lines[i][2:]
                    out.append(lines[i])
                    out.extend(run(command, build, work).split("\n"))
                    out.append("")
                    i += 1
                    while i < len(lines) and not lines[i].startswith("$ ") and not lines[i].startswith("```"):
                        i += 1
                else:
                    i += 1
            while out and out[-1] == "":
                out.pop()

    with open(readme, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
