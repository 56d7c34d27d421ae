#!/bin/sh
# Installs what the Windows build, its tests under Wine and the two packages need, on Debian 12:
# the MinGW-w64 (posix threads) cross compilers, Wine, NSIS, pefile, lintian, man-db (the Debian
# package's check formats its man pages), and static MinGW builds of libpng and libjpeg-turbo made
# from Debian's own source packages (Debian ships MinGW zlib but no MinGW libpng or libjpeg, and
# Debian's JUCE has its bundled copies removed).
#
#   scripts/install-windows-deps.sh [PREFIX]     (default: build-deps/mingw-w64 in the source tree)
#
# Does nothing that is already done: a second run takes a second.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$here/build-deps/mingw-w64}
lock="$here/scripts/with-build-lock.sh"

packages="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
libz-mingw-w64-dev wine wine64 nsis python3-pefile lintian dpkg-dev fakeroot cmake make
juce-modules-source help2man man-db desktop-file-utils xvfb xauth openbox xdotool x11-utils wmctrl imagemagick python3 openssl
ca-certificates util-linux"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi

# The static image libraries, built once per prefix; a stamp names the source versions built.
stamp="$prefix/.built-from"
png_version=$(dpkg-query -W -f='${source:Version}' libpng-dev 2>/dev/null || true)
jpeg_version=$(dpkg-query -W -f='${source:Version}' libjpeg62-turbo 2>/dev/null || true)
wanted="libpng1.6 libjpeg-turbo"

if [ -f "$stamp" ] && [ -f "$prefix/lib/libpng.a" ] && [ -f "$prefix/lib/libjpeg.a" ]; then
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvexk7-win-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# Source packages through a private apt configuration: the machine's /etc/apt stays as it is.
# The deb-src lines mirror the machine's own deb lines.
apt_dir="$work/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"
done
if [ -f /etc/apt/sources.list ]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$apt_dir/sources.list" || true
fi
[ -f "$apt_dir/sources.list" ] || : > "$apt_dir/sources.list"

apt_private() {
    tool=$1
    shift
    "$tool" -q -o Dir::Etc::SourceList="$apt_dir/sources.list" \
        -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
        -o APT::Sandbox::User=root "$@"
}

# fetch_source PACKAGE HOST_VERSION: the host's own version first (its library is the one tested
# on Linux), else any version the archive offers; a mirror may list a version it no longer holds.
fetch_source() {
    for version in $2 $(apt_private apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p'); do
        (cd "$work" && apt_private apt-get source -qq "$1=$version" >/dev/null 2>&1) && return 0
        rm -rf "$work/$1"-* "$work/$1"_*
    done
    echo "install-windows-deps.sh: no source package of $1 could be fetched" >&2
    return 1
}

echo "Fetching the source packages: $wanted"
apt_private apt-get update -qq
fetch_source libpng1.6 "$png_version"
fetch_source libjpeg-turbo "$jpeg_version"

toolchain="$here/cmake/toolchains/mingw-w64.cmake"
mingw_root=/usr/x86_64-w64-mingw32

build_with_cmake() {
    src=$1
    shift
    cmake -S "$src" -B "$src/build-mingw" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
    $lock cmake --build "$src/build-mingw" -j"${JOBS:-2}" >/dev/null
    cmake --install "$src/build-mingw" >/dev/null
}

png_src=$(find "$work" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
jpeg_src=$(find "$work" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
[ -n "$png_src" ] && [ -n "$jpeg_src" ] || { echo "install-windows-deps.sh: source packages missing" >&2; exit 1; }

echo "Building static libpng for MinGW-w64 from $(basename "$png_src")"
build_with_cmake "$png_src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_INCLUDE_DIR="$mingw_root/include" -DZLIB_LIBRARY="$mingw_root/lib/libz.a"

echo "Building static libjpeg-turbo for MinGW-w64 from $(basename "$jpeg_src")"
build_with_cmake "$jpeg_src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF

# JUCE compiles its JPEG reader with JPEG_INTERNALS, which needs jpegint.h.
cp "$jpeg_src/jpegint.h" "$prefix/include/"

# windows.h (rpcndr.h) defines ::boolean, which makes jconfig.h skip libjpeg's own typedef; JUCE
# then includes jpeglib.h inside a namespace of its own, where 'boolean' is undeclared. The same
# typedef (unsigned char, as rpcndr.h has it, so the ABI is unchanged) made unconditional fixes it.
python3 - "$prefix/include/jconfig.h" <<'EOF'
import re, sys
path = sys.argv[1]
text = open(path).read()
fixed, count = re.subn(r"#ifndef __RPCNDR_H__[^\n]*\ntypedef unsigned char boolean;\n#endif\n",
                       "typedef unsigned char boolean;\n", text)
if count != 1:
    sys.exit("install-windows-deps.sh: jconfig.h's boolean typedef not found where expected")
open(path, "w").write(fixed)
EOF

basename "$png_src" > "$stamp"
basename "$jpeg_src" >> "$stamp"
echo "Static image libraries in $prefix"
