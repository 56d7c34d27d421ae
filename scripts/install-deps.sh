#!/bin/sh
# Installs the Debian packages the build, the tests and the demo need, when any is missing; with
# "deb", also what the Debian package is made and checked with (`make deb`).
#
#   scripts/install-deps.sh [deb]
set -eu

packages="build-essential cmake ninja-build pkg-config ccache juce-modules-source libcurl4-openssl-dev
libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
libxcursor-dev libxrender-dev libxext-dev libxcomposite-dev libpng-dev libjpeg-dev libgtest-dev libgmock-dev
googletest xvfb xauth openbox xdotool x11-utils imagemagick fonts-dejavu-core
python3 openssl util-linux wmctrl ca-certificates clang-14 libclang-rt-14-dev
clang-format-14"

if [ "${1:-}" = deb ]; then
    packages="$packages dpkg-dev help2man man-db lintian desktop-file-utils file binutils"
fi

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
