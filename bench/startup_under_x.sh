#!/usr/bin/env bash
# The time from starting the program to its main frame on screen, warm, under
# Xvfb with a window manager (openbox), measured by bench/window_show_time
# for each start. With a reference program (its command and a text of its
# main window's title), the two start in turn in the same run, and the
# medians are printed side by side with the machine's load.
#
#   bench/startup_under_x.sh BUILD-DIR [RUNS] [REFERENCE-TITLE REFERENCE-COMMAND...]
#
# Each program gets a profile and runtime folder of its own; the first start
# of each is a warm-up and is not counted. The plug-ins must be built (target
# all, or Keystrip and Tabulon): without them the program stops at its "No
# plugins were found!" box, which is answered at once but is no normal start.
# Boxes and dialogs, which carry the program's name too, are never taken for
# the main window. Needs xvfb and openbox (scripts/install-deps).
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
runs=${2:-7}
shift $(( $# >= 2 ? 2 : 1 ))
ref_title=${1:-}
[ $# -gt 0 ] && shift
tool="$build/bin/window_show_time"
[ -x "$tool" ] || tool="$build/bench/window_show_time"
[ -x "$tool" ] || { echo "startup_under_x: window_show_time is not built (make bench)" >&2; exit 2; }
compgen -G "$build/bin/PlugIns/*.so" >/dev/null ||
  { echo "startup_under_x: no plug-in is built in $build/bin/PlugIns" >&2; exit 2; }

work=$(mktemp -d /tmp/startup-x-XXXXXX)
display=:$(( 200 + RANDOM % 500 ))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break || sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
wm=$!
sleep 1

mkdir -p "$work/profile" "$work/runtime" "$work/home"
chmod 700 "$work/runtime"
program() {
  PF_PROFILE_DIR="$work/profile" XDG_RUNTIME_DIR="$work/runtime" \
    "$tool" --dismiss "Vantrel Corvale" "Vantrel Corvale" "$build/bin/corvale" </dev/null 2>/dev/null | tail -1
}
reference() { HOME="$work/home" "$tool" "$ref_title" "$@" </dev/null 2>/dev/null | tail -1; }

program >/dev/null
[ -n "$ref_title" ] && reference "$@" >/dev/null
ours=() theirs=()
for _ in $(seq 1 "$runs"); do
  ours+=("$(program)")
  [ -n "$ref_title" ] && theirs+=("$(reference "$@")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "corvale main frame shown (ms): ${ours[*]}  median $(median "${ours[@]}")"
if [ -n "$ref_title" ]; then
  echo "reference main window shown (ms): ${theirs[*]}  median $(median "${theirs[@]}")"
fi
