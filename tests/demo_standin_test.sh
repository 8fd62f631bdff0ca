#!/usr/bin/env bash
# The demo's stand-in hyprctl (demo/bin/hyprctl) answers as Hyprland 0.57's does: a whole run
# of walltint through it shows a picture whose name holds a comma, which walltint sends
# escaped, while a bare comma ends the path and is refused up to it, and preload and unload
# are refused by the tool itself.
# Usage: demo_standin_test.sh SOURCE_DIR WALLTINT
set -euo pipefail

source=$1 walltint=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
standin=$source/demo/bin/hyprctl

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A run whose only picture is named with a comma.
mkdir -p "$scratch/run/images" "$scratch/run/chsck"
cp "$source/demo/collection/chsck/lake.jpg" "$scratch/run/chsck/yellow flower, big.jpg"
echo '{"Root": ".", "Gamma": 1}' >"$scratch/run/config.json"
status=0
(cd "$scratch/run" && PATH=$source/demo/bin:$PATH "$walltint" >/dev/null 2>"$scratch/log") || status=$?
[ "$status" -eq 0 ] || fail "walltint through the stand-in exits $status: $(cat "$scratch/log")"
cache=$scratch/run/images/yellow\ flower,\ big
escaped=${cache//,/\\,}
grep -qxF "hyprctl 'hyprpaper' 'wallpaper' ',$escaped'" "$scratch/run/requests.log" ||
    fail "the wallpaper request is not the escaped path: $(cat "$scratch/run/requests.log")"

# Each line: the request's arguments after "hyprpaper", separated by "|", the answer, the exit
# status.
cd "$scratch/run"
while IFS='|' read -r request argument answer expected; do
    status=0
    out=$("$standin" hyprpaper "$request" "$argument") || status=$?
    [ "$out" = "$answer" ] && [ "$status" -eq "$expected" ] ||
        fail "hyprctl hyprpaper $request '$argument' answers '$out' with status $status"
done <<CASES
wallpaper|,$escaped||0
wallpaper|DP-1,$escaped||0
wallpaper|,$cache|error: bad path: $scratch/run/images/yellow flower|1
wallpaper|,$scratch/run/images/missing|error: bad path: $scratch/run/images/missing|1
preload|$cache|error: invalid hyprpaper request|1
unload|unused|error: invalid hyprpaper request|1
CASES

[ "$failures" -eq 0 ] || exit 1
echo "demo stand-in: all checks passed"
