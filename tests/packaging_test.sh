#!/usr/bin/env bash
# Installs the build tree into a scratch DESTDIR and packs it as a Debian package, and checks
# that both hold exactly the installed files, that the manual page renders without warnings,
# that lintian has nothing to say about the package, and that the systemd units name the
# installed program and verify. A home install (the prefix ~/.local) puts the units where
# the user manager reads them, and uninstalling it leaves nothing that the install made.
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

# The units name the program by the path it is installed at.
grep -qx "ExecStart=/usr/bin/walltint" "$root/usr/lib/systemd/user/walltint.service" ||
    fail "walltint.service does not start /usr/bin/walltint: $(grep ExecStart "$root/usr/lib/systemd/user/walltint.service")"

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
