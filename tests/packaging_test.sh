#!/usr/bin/env bash
# Installs the build tree into a scratch DESTDIR and packs it as a Debian package, and checks
# that both hold exactly the installed files, that the manual page renders without warnings,
# that lintian has nothing to say about the package, and that the systemd units name the
# installed program and verify. The prefix /usr/local keeps the units in lib/systemd/user
# as /usr does; a home install (the prefix ~/.local) puts them where the user manager reads
# them, and uninstalling it leaves nothing that the install made. A tree configured with
# another CMAKE_INSTALL_BINDIR installs the program where its service starts it. The manual
# page and the Debian changelog carry the release's date from CHANGELOG.md, not the build's.
# Checks whose tool is missing are reported as skipped.
# Usage: packaging_test.sh CMAKE CPACK BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail

cmake=$1 cpack=$2 build=$3 source=$4 version=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

expected="usr/bin/walltint
usr/lib/systemd/user/walltint.service
usr/lib/systemd/user/walltint.timer
usr/share/doc/walltint/config.json
usr/share/man/man1/walltint.1"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# same_list NAME EXPECTED ACTUAL compares two newline-separated lists and shows the difference.
same_list() {
    if [ "$2" != "$3" ]; then
        fail "$1 differs from the expected files:"
        diff <(echo "$2") <(echo "$3") || true
    fi
}

# cmake --install, honouring DESTDIR.
root=$scratch/root
DESTDIR=$root "$cmake" --install "$build" --prefix /usr >"$scratch/install.log"
same_list "cmake --install" "$expected" "$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)"
[ -x "$root/usr/bin/walltint" ] || fail "the installed program is not executable"

# The manual page carries the version and renders cleanly.
page=$root/usr/share/man/man1/walltint.1
grep -q "^\.TH .*\"walltint $version\"" "$page" || fail "the manual page does not carry version $version"
if command -v man >/dev/null; then
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$scratch/man.txt" 2>"$scratch/man.err" ||
        fail "man -l failed"
    [ -s "$scratch/man.err" ] && fail "man -l warns: $(cat "$scratch/man.err")"
    grep -q "walltint $version" "$scratch/man.txt" || fail "the rendered page lacks the version"
else
    echo "skipped: man is not installed"
fi

# The release's date from CHANGELOG.md, or the build's SOURCE_DATE_EPOCH (as makepkg sets
# it), is the manual page's date and later the Debian changelog's.
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    released=@$SOURCE_DATE_EPOCH
else
    released=$(sed -n "s/^## ${version//./\\.} (\([0-9-]*\))\$/\1/p" "$source/CHANGELOG.md")
    [ -n "$released" ] || fail "CHANGELOG.md has no dated heading for $version"
fi
page_date=$(date -u -d "$released" +%F)
# Newer scdoc writes the date's hyphens as roff's "\-".
grep '^\.TH' "$page" | sed 's/\\-/-/g' | grep -q "\"$page_date\"" ||
    fail "the manual page is not dated $page_date: $(grep '^\.TH' "$page")"

# The units name the program by the path it is installed at.
grep -qx "ExecStart=/usr/bin/walltint" "$root/usr/lib/systemd/user/walltint.service" ||
    fail "walltint.service does not start /usr/bin/walltint: $(grep ExecStart "$root/usr/lib/systemd/user/walltint.service")"

# /usr/local, the Makefile's default prefix, is one of the system's own: its units go to
# lib/systemd/user as below /usr.
local_root=$scratch/local-root
DESTDIR=$local_root "$cmake" --install "$build" --prefix /usr/local >>"$scratch/install.log"
same_list "cmake --install --prefix /usr/local" "${expected//usr\//usr/local/}" \
    "$(cd "$local_root" && find . ! -type d | sed 's|^\./||' | sort)"
grep -qx "ExecStart=/usr/local/bin/walltint" "$local_root/usr/local/lib/systemd/user/walltint.service" ||
    fail "the /usr/local install's walltint.service does not start /usr/local/bin/walltint"

# Another CMAKE_INSTALL_BINDIR moves the program and its service's ExecStart alike. Only the
# install rules are under test, so the tree is configured but not built: it is given the
# program and the manual page already built.
other=$scratch/other-bindir
if "$cmake" -S "$source" -B "$other" -DWALLTINT_TESTS=OFF -DCMAKE_INSTALL_BINDIR=games \
    >"$scratch/other.log" 2>&1; then
    cp "$build/src/walltint" "$other/src/walltint"
    cp "$build/walltint.1" "$other/walltint.1"
    DESTDIR=$scratch/other-root "$cmake" --install "$other" --prefix /usr >>"$scratch/other.log"
    [ -x "$scratch/other-root/usr/games/walltint" ] ||
        fail "with CMAKE_INSTALL_BINDIR=games the program is not in usr/games: $(cd "$scratch/other-root" && find . -type f -name walltint)"
    grep -qx "ExecStart=/usr/games/walltint" "$scratch/other-root/usr/lib/systemd/user/walltint.service" ||
        fail "with CMAKE_INSTALL_BINDIR=games walltint.service does not start /usr/games/walltint"
else
    fail "configuring with CMAKE_INSTALL_BINDIR=games failed: $(tail -n 5 "$scratch/other.log")"
fi

# A home install, without DESTDIR, into a directory that holds a file of the user's already,
# and an empty directory of the user's:
# the units go to share/systemd/user, where the user manager reads them below ~/.local, and
# start the program installed there. They verify as they are.
home=$scratch/home/.local
mkdir -p "$home/bin" "$home/share/man/man1"
echo "the user's" >"$home/bin/other"
"$cmake" --install "$build" --prefix "$home" >>"$scratch/install.log"
units=$home/share/systemd/user
for unit in walltint.service walltint.timer; do
    [ -f "$units/$unit" ] || fail "a home install has no $units/$unit"
done
grep -qx "ExecStart=$home/bin/walltint" "$units/walltint.service" ||
    fail "the home install's walltint.service does not start $home/bin/walltint"
if command -v systemd-analyze >/dev/null; then
    mkdir -p "$scratch/runtime"
    if ! MANPATH=$home/share/man XDG_RUNTIME_DIR=$scratch/runtime systemd-analyze --user verify \
        "$units/walltint.service" "$units/walltint.timer" >"$scratch/verify.log" 2>&1 ||
        [ -s "$scratch/verify.log" ]; then
        fail "systemd-analyze verify: $(cat "$scratch/verify.log")"
    fi
else
    echo "skipped: systemd-analyze is not installed"
fi

# Uninstalling removes the files and the directories that the install created, and nothing
# that was there before.
"$cmake" -DBUILD_DIR="$build" -P "$source/cmake/Uninstall.cmake" >"$scratch/uninstall.log"
same_list "what uninstalling leaves" "home
home/.local
home/.local/bin
home/.local/bin/other
home/.local/share
home/.local/share/man
home/.local/share/man/man1" "$(cd "$scratch" && find home | sort)"

# The Debian package holds the same files and carries the version and the libraries.
if command -v dpkg-deb >/dev/null; then
    "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/deb" >"$scratch/cpack.log" ||
        {
            cat "$scratch/cpack.log"
            exit 1
        }
    debs=("$scratch"/deb/*.deb)
    [ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} packages"
    deb=${debs[0]}
    # Debian's documentation: the manual page and the changelogs compressed, the copyright.
    same_list "dpkg-deb -c" "usr/bin/walltint
usr/lib/systemd/user/walltint.service
usr/lib/systemd/user/walltint.timer
usr/share/doc/walltint/CHANGELOG.md.gz
usr/share/doc/walltint/changelog.gz
usr/share/doc/walltint/config.json
usr/share/doc/walltint/copyright
usr/share/man/man1/walltint.1.gz" \
        "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort)"
    [ "$(dpkg-deb -f "$deb" Package)" = walltint ] || fail "the package is not named walltint"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package version is not $version"
    dpkg-deb -x "$deb" "$scratch/unpacked"
    entry_date=$(LC_ALL=C date -u -d "$released" '+%a, %d %b %Y %H:%M:%S +0000')
    zcat "$scratch/unpacked/usr/share/doc/walltint/changelog.gz" | grep -q "^ -- .*  $entry_date\$" ||
        fail "the Debian changelog is not dated $entry_date: $(zcat "$scratch/unpacked/usr/share/doc/walltint/changelog.gz" | grep '^ -- ')"
    # Depends names the package of each picture library the program links, by this system's
    # name for it: Debian 13 calls libpng16-16 libpng16-16t64, for one.
    depends=$(dpkg-deb -f "$deb" Depends)
    libraries=$(ldd "$root/usr/bin/walltint" | awk '$1 ~ /^lib(jpeg|png|webp|deflate)/ { print $3 }')
    # libdeflate is among them only where the build links its shared library, not its archive.
    for needed in libjpeg libpng libwebp; do
        [[ "$libraries" == *"/$needed"* ]] || fail "the program does not link $needed: $libraries"
    done
    for library in $libraries; do
        owner=$(dpkg-query -S "$(realpath "$library")") || {
            fail "no package holds $library"
            continue
        }
        package=${owner%%:*}
        [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends ($depends) lacks $package, which holds $library"
    done
    if command -v lintian >/dev/null; then
        # Errors and warnings are all that lintian shows by default; status 2 says it found
        # some, 1 that it could not check.
        status=0
        lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>"$scratch/lintian.err" ||
            status=$?
        if [ "$status" -eq 1 ]; then
            fail "lintian could not check the package: $(cat "$scratch/lintian.err")"
        elif [ -s "$scratch/lintian.log" ]; then
            fail "lintian: $(cat "$scratch/lintian.log")"
        fi
    else
        echo "skipped: lintian is not installed"
    fi
else
    echo "skipped: dpkg-deb is not installed"
fi

# The Arch recipe packages the same version.
grep -qx "pkgver=$version" "$source/packaging/arch/PKGBUILD" ||
    fail "packaging/arch/PKGBUILD does not say pkgver=$version"

[ "$failures" -eq 0 ] || exit 1
echo "packaging: all checks passed"
