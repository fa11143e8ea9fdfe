#!/bin/sh
# The score view's end-to-end benchmark on the anchor file: the load, then
# score_output_bench (the anchor opened in the score view and printed to PDF,
# its parts, a page redrawn, a note added). REFERENCE_PDF may name another
# converter taking "REFERENCE_PDF out.pdf in.mid" (its own options included):
# its conversion of the same file is then timed in the same run and the ratio
# printed. Options after the build folder go to the benchmark (--staves 16).
# Then the whole program, process by process, beside MuseScore 3
# (bench/run_whole_process.sh).
# usage: bench/run_anchor.sh [build folder] [--staves 16] [benchmark options]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ $# -gt 0 ] && shift
bench=$build/bin/score_output_bench
[ -x "$bench" ] || { echo "no $bench: run make bench" >&2; exit 1; }
out=$(mktemp -d /tmp/run-anchor-XXXXXX)
trap 'rm -rf "$out"' EXIT
echo "load before: $(uptime)"
"$bench" "$@" | tee "$out/bench.txt"
ours=$(awk '/^BM_OpenAndPrintAnchor/ { print $2; exit }' "$out/bench.txt")
reference=${REFERENCE_PDF:-}
if [ -n "$reference" ]; then
  /usr/bin/python3 "$here/bench/make_anchor_midi.py" "$out/anchor.mid" >/dev/null
  start=$(date +%s.%N)
  # Word splitting is wanted: the variable holds a command and its options.
  # shellcheck disable=SC2086
  QT_QPA_PLATFORM=offscreen $reference "$out/anchor.pdf" "$out/anchor.mid" >/dev/null 2>&1
  end=$(date +%s.%N)
  theirs=$(echo "($end - $start) * 1000" | bc -l)
  printf 'reference: %.0f ms; open and print here: %s ms; ratio %.2f\n' "$theirs" "$ours" \
    "$(echo "$theirs / $ours" | bc -l)"
else
  echo "REFERENCE_PDF is not set: no comparison (open and print here: $ours ms)"
fi
echo "load after: $(uptime)"

# The whole program beside MuseScore 3, process by process, on the anchor
# and smaller files (a script of its own: bench/run_whole_process.sh).
sh "$here/bench/run_whole_process.sh" "$build"
