#!/usr/bin/env bash
# Runs scripts/install-deps as a user who is not root and has no sudo: a package that is
# missing gives one message naming it and the command that installs it, and a non-zero
# status, before anything is tried; with nothing missing it says nothing. A stand-in
# dpkg-query has every package installed but one, whatever this system has.
# Usage: install_deps_test.sh SOURCE_DIR
set -euo pipefail

source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A copy of the script in a tree of its own, so that a log it wrote would land here, and a
# search path with the tools it uses, an id that tells an ordinary user, the stand-in
# dpkg-query, and no sudo or apt-get.
mkdir -p "$scratch/repo/scripts" "$scratch/bin"
cp "$source/scripts/install-deps" "$scratch/repo/scripts/"
for tool in cat dirname grep mkdir tail; do
    ln -s "$(command -v "$tool")" "$scratch/bin/$tool"
done
printf '#!/bin/sh\necho 1000\n' >"$scratch/bin/id"
printf '#!/bin/sh\n[ "$3" = walltint-absent-package ] || printf "install ok installed"\n' \
    >"$scratch/bin/dpkg-query"
chmod +x "$scratch/bin/id" "$scratch/bin/dpkg-query"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# install_deps ARGUMENTS... runs the copy as that user; sets status, out and err.
install_deps() {
    status=0
    PATH=$scratch/bin "$scratch/repo/scripts/install-deps" "$@" >"$scratch/out" 2>"$scratch/err" ||
        status=$?
    out=$(cat "$scratch/out") err=$(cat "$scratch/err")
}

install_deps --build walltint-absent-package
[ "$status" -ne 0 ] || fail "a missing package as an ordinary user without sudo exits 0"
[ -z "$out" ] || fail "standard output is not empty: $out"
[[ $err == *"walltint-absent-package"* ]] || fail "the message does not name the package: $err"
[[ $err == *"apt-get install --no-install-recommends"*" walltint-absent-package"* ]] ||
    fail "the message does not give the command that installs it: $err"
[[ $err != *"sudo"* ]] || fail "the message mentions sudo: $err"
[ ! -e "$scratch/repo/build" ] || fail "something was tried: $(ls -R "$scratch/repo/build")"

install_deps --build
[ "$status" -eq 0 ] || fail "nothing missing exits with status $status: $err"
[ -z "$out$err" ] || fail "nothing missing prints: $out$err"

[ "$failures" -eq 0 ] || exit 1
echo "install-deps: all checks passed"
