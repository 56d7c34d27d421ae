#!/bin/sh
# Builds the Debian package from a built tree: what `cmake --install` puts under /usr (the programs
# stripped, the man pages gzipped), a man page for every program, the copyright and changelog, the
# lintian overrides (each with its reason), and Depends computed from the binaries by dpkg-shlibdeps,
# with the packages of the libraries the programs load at run time (dlopened-libraries).
#
#   packaging/debian/build-deb.sh BUILD_DIR OUT_DIR VERSION
set -eu

if [ $# -ne 3 ]; then
    echo "usage: $0 BUILD_DIR OUT_DIR VERSION" >&2
    exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
version=$3
package=tarvexk7-upgrader
arch=$(dpkg --print-architecture)

stage=$(mktemp -d "${TMPDIR:-/tmp}/$package-deb.XXXXXX")
trap 'rm -rf "$stage"' EXIT INT TERM
root="$stage/root"

DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >/dev/null

# Debug information has no place in the package, whatever the build type.
for program in "$root"/usr/bin/*; do
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$program"
done

# A man page for every program: the written one that `cmake --install` put in place, or, for a
# program that has none, one made from its --help. Then every page is gzipped, as Debian wants.
man1="$root/usr/share/man/man1"
mkdir -p "$man1"
for program in "$root"/usr/bin/*; do
    name=$(basename "$program")
    page="$man1/$name.1"
    [ ! -f "$page" ] || continue
    if [ -f "$here/$name.1" ]; then
        echo "build-deb.sh: $name.1 is not installed: add it to cmake/Install.cmake" >&2
        exit 1
    fi
    help2man --no-info --no-discard-stderr --version-string="$version" \
        --name="$(sed -n 's/^Description: //p' "$here/control.in")" "$program" > "$page"
done
for page in "$man1"/*.1; do
    [ -f "$page" ] || continue
    gzip -9n "$page"
done

doc="$root/usr/share/doc/$package"
mkdir -p "$doc"
cp "$here/copyright" "$doc/copyright"
gzip -9nc "$here/changelog" > "$doc/changelog.gz"
overrides="$root/usr/share/lintian/overrides"
mkdir -p "$overrides"
cp "$here/lintian-overrides" "$overrides/$package"

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root"/usr/bin/*

# dpkg-shlibdeps wants to run in a source tree: a minimal debian/control stands in for one.
mkdir -p "$stage/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" > "$stage/debian/control"
set --
for program in "$root"/usr/bin/*; do
    set -- "$@" "-e$program"
done
depends=$(cd "$stage" && dpkg-shlibdeps -O "$@" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "build-deb.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
rm -rf "$stage/debian"

# Each library loaded at run time, as the package that holds it declares it for the programs linked
# with it (its shlibs entry, "libX11 6 libx11-6 (>= ...)"), unless Depends names that package already.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for soname in $(grep -v '^#' "$here/dlopened-libraries"); do
    owner=$(dpkg-query -S "/usr/lib/$multiarch/$soname" | cut -d: -f1)
    entry=$(dpkg-query --control-show "$owner:$arch" shlibs | awk -v name="${soname%%.so.*}" -v version="${soname##*.so.}" \
        '$1 == name && $2 == version { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }')
    [ -n "$entry" ] || { echo "build-deb.sh: $owner declares no shlibs entry for $soname" >&2; exit 1; }
    case ", $depends," in
        *", ${entry%% *} "* | *", ${entry%% *},"*) ;;
        *) depends="$depends, $entry" ;;
    esac
done

mkdir -p "$root/DEBIAN"
(cd "$root" && find usr -type f -exec md5sum {} + | sort -k 2) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/md5sums"
size=$(du -sk --apparent-size "$root/usr" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$size/" \
    -e "s/@DEPENDS@/$depends/" "$here/control.in" > "$root/DEBIAN/control"

deb="$out/${package}_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
