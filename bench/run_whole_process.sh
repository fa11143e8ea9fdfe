#!/bin/sh
# The whole program as a user starts it to print: corvale started headless
# with "-pt FILE PDF PDF OUT.pdf", timed from the start of its process to the
# PDF written whole and the process ended, on a one-bar file, a song of a few
# pages, the anchor (900 bars, 3 staves) and the anchor with 16 staves.
# MuseScore 3, where installed, converts the same files in the same run,
# its runs alternating with ours. Medians of wall and CPU time, the ratios,
# and the load before and after.
# usage: bench/run_whole_process.sh [build folder]
# RUNS (5) runs each on the small files, ANCHOR_RUNS (3) on the anchor,
# WIDE_RUNS (1) on the 16-staff anchor (0 leaves it out); CPUS (e.g. 2,3)
# pins both programs to those CPUs with taskset.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
program=$build/bin/corvale
[ -x "$program" ] || { echo "no $program: run make bench" >&2; exit 1; }
runs=${RUNS:-5}
anchor_runs=${ANCHOR_RUNS:-3}
wide_runs=${WIDE_RUNS:-1}
work=$(mktemp -d /tmp/run-whole-process-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/profile" "$work/runtime"
chmod 700 "$work/runtime"
# A profile and a link folder of its own: no running copy takes the command
# line over, and the user's settings stay as they are.
export PF_PROFILE_DIR="$work/profile" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen
pin=""
[ -n "${CPUS:-}" ] && pin="taskset -c $CPUS "

make_song() {  # out bars [staves]
  /usr/bin/python3 "$here/bench/make_anchor_midi.py" "$1" "$2" >/dev/null
  if [ "${3:-3}" -gt 3 ]; then
    /usr/bin/python3 -c "import mido, sys; f = mido.MidiFile(sys.argv[1]); \
f.tracks += [mido.MidiTrack(m.copy() for m in f.tracks[1]) for _ in range(int(sys.argv[2]) - 3)]; f.save(sys.argv[1])" \
      "$1" "$3"
  fi
}
make_song "$work/one-bar.mid" 1
make_song "$work/song.mid" 40
make_song "$work/anchor.mid" 900
[ "$wide_runs" -gt 0 ] && make_song "$work/anchor-16.mid" 900 16

theirs=$(command -v musescore3 || true)
echo "whole process, load before: $(uptime)"
[ -n "${CPUS:-}" ] && echo "pinned to CPUs $CPUS"
[ -n "$theirs" ] || echo "MuseScore 3 is not installed (musescore3): our times alone"
compare() {  # label file runs
  echo "$1:"
  if [ -n "$theirs" ]; then
    /usr/bin/python3 "$here/bench/whole_process.py" "$3" \
      ours "$pin$program -pt $2 PDF PDF {out}" "MuseScore 3" "$pin$theirs -o {out} $2" || true
  else
    /usr/bin/python3 "$here/bench/whole_process.py" "$3" ours "$pin$program -pt $2 PDF PDF {out}" || true
  fi
}
compare "one bar" "$work/one-bar.mid" "$runs"
compare "a song of 40 bars" "$work/song.mid" "$runs"
compare "the anchor (900 bars, 3 staves)" "$work/anchor.mid" "$anchor_runs"
[ "$wide_runs" -gt 0 ] && compare "the anchor with 16 staves" "$work/anchor-16.mid" "$wide_runs"
echo "whole process, load after: $(uptime)"
