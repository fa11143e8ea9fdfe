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

# The page-count table: the anchor with 1, 2, 4, 8 and 16 staves and three
# band files (piano, bass, drums and chord names; make_band_midi.py), each
# printed to PDF by the benchmark (the program's own print, on A4) beside
# musescore3's pages of the same file on A4, with the ratio. PAGE_TABLE=0
# leaves it out.
page_table() {
  dir=$1
  mscore=$(command -v musescore3 || true)
  [ -n "$mscore" ] || echo "page table: musescore3 is not installed: its pages are not counted"
  cat >"$dir/a4.mss" <<'STYLE'
<?xml version="1.0" encoding="UTF-8"?>
<museScore version="3.02"><Style><pageWidth>8.27</pageWidth><pageHeight>11.69</pageHeight>
<pagePrintableWidth>7.4826</pagePrintableWidth></Style></museScore>
STYLE
  /usr/bin/python3 "$here/bench/make_anchor_midi.py" "$dir/anchor.mid" >/dev/null
  for n in 1 2 4 8 16; do
    /usr/bin/python3 - "$dir/anchor.mid" "$dir/anchor-$n.mid" "$n" <<'PY'
import sys, mido
f = mido.MidiFile(sys.argv[1]); n = int(sys.argv[3])
if n < 3: f.tracks = f.tracks[:n + 1]
if n > 3: f.tracks += [mido.MidiTrack(m.copy() for m in f.tracks[1]) for _ in range(n - 3)]
f.save(sys.argv[2])
PY
  done
  for s in 0 1 2; do /usr/bin/python3 "$here/bench/make_band_midi.py" "$dir/band-$s.mid" 64 "$s" >/dev/null; done
  printf '%-12s %6s %11s %6s\n' file ours musescore3 ratio
  for f in anchor-1 anchor-2 anchor-4 anchor-8 anchor-16 band-0 band-1 band-2; do
    rm -f "$dir/$f.pdf" "$dir/$f-ms.pdf"
    SCORE_OUTPUT_A4=1 SCORE_OUTPUT_PDF="$dir/$f.pdf" "$bench" --midi "$dir/$f.mid" \
      --benchmark_filter='BM_PrintAnchorToPdf' >/dev/null 2>&1 || true
    ours=$(pdfinfo "$dir/$f.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
    theirs=
    if [ -n "$mscore" ]; then
      QT_QPA_PLATFORM=offscreen "$mscore" -S "$dir/a4.mss" -o "$dir/$f-ms.pdf" "$dir/$f.mid" >/dev/null 2>&1 || true
      theirs=$(pdfinfo "$dir/$f-ms.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
    fi
    ratio=-
    [ -n "$ours" ] && [ -n "$theirs" ] && ratio=$(echo "scale=2; $ours / $theirs" | bc -l)
    printf '%-12s %6s %11s %6s\n' "$f" "${ours:-?}" "${theirs:--}" "$ratio"
  done
}
if [ "${PAGE_TABLE:-1}" != 0 ]; then page_table "$out"; fi
echo "load after: $(uptime)"

# The whole program beside MuseScore 3, process by process, on the anchor
# and smaller files (a script of its own: bench/run_whole_process.sh).
sh "$here/bench/run_whole_process.sh" "$build"
