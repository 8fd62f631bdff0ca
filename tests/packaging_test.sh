#!/usr/bin/env bash
# Installs the build tree into a scratch DESTDIR and packs it as a Debian package, and checks
# that both hold exactly the installed files, that the manual page renders without warnings
# and that the systemd units verify. Checks whose tool is missing are reported as skipped.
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

# The units verify. systemd resolves the bare ExecStart name in /usr/local/bin and /usr/bin,
# where nothing is installed here, so the copy under test points at the staged program; the
# page that Documentation= names is looked up among the staged ones.
if command -v systemd-analyze >/dev/null; then
    units=$scratch/units
    mkdir -p "$units" "$scratch/runtime"
    sed "s|^ExecStart=walltint$|ExecStart=$root/usr/bin/walltint|" \
        "$root/usr/lib/systemd/user/walltint.service" >"$units/walltint.service"
    cp "$root/usr/lib/systemd/user/walltint.timer" "$units/"
    if ! MANPATH=$root/usr/share/man XDG_RUNTIME_DIR=$scratch/runtime systemd-analyze --user verify \
        "$units/walltint.service" "$units/walltint.timer" >"$scratch/verify.log" 2>&1 ||
        [ -s "$scratch/verify.log" ]; then
        fail "systemd-analyze verify: $(cat "$scratch/verify.log")"
    fi
else
    echo "skipped: systemd-analyze is not installed"
fi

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
    same_list "dpkg-deb -c" "$expected" \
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
else
    echo "skipped: dpkg-deb is not installed"
fi

# The Arch recipe packages the same version.
grep -qx "pkgver=$version" "$source/packaging/arch/PKGBUILD" ||
    fail "packaging/arch/PKGBUILD does not say pkgver=$version"

[ "$failures" -eq 0 ] || exit 1
echo "packaging: all checks passed"
