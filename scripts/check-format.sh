#!/bin/sh
# Checks that every C++ file is laid out as .clang-format says (with "fix": rewrites them so).
set -eu
cd "$(dirname "$0")/.."

format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
    echo "clang-format-14 is not installed ('make format-check' installs it)." >&2
    exit 1
fi
files=$(git ls-files '*.cpp' '*.h')

if [ "${1:-}" = fix ]; then
    echo "$files" | xargs "$format" -i
    exit 0
fi

if ! echo "$files" | xargs "$format" --dry-run --Werror; then
    echo "Some files are not laid out as .clang-format says: 'make format' rewrites them." >&2
    exit 1
fi
echo "Layout checked: $(echo "$files" | wc -l) files as .clang-format says."
