// The notation text of a measure: what the automatic notation made of it,
// read from the element tree and the display data only, written the way a
// musician writes it, so that expected results read as notes:
//
//   m2 clef:G key:2# meter:6/8 v0: [G4/8 A4/8 B4/8 C5/8] D5/4. E5*/8~ v1: C4/2 r/2
//
// - `m<n>`, the measure's number (from 1);
// - what stands at its start: `clef:G` (G, G^8, G_8, F, F^8, F_8, C4 tenor,
//   C3 alto, perc; a grand staff's lower clef follows the upper),
//   `key:2#`, `key:3b`, `key:0` (C major; minor adds `m`),
//   `key:0(cancels 2#)` when the key shows naturals for the previous one,
//   `meter:6/8` (a meter of parts `meter:3+2/8`);
// - then per voice of the measure's voice table (the voices present when
//   the table is empty) `v<k>:` and its elements in time order:
//   a note as letter, alteration (# b x bb), octave (C4 = MIDI 60), `*`
//   when an accidental is shown, `/` and the value (1 2 4 ... 128; `breve`,
//   `-` for none), a `.` per dot, `~` when tied on; `r` a rest, `R` a
//   whole-measure rest; `<...>` a chord, low to high, its notes with their
//   own `*` and `~`; `[...]` a beam; `3(...)` a tuplet by its irregular
//   count; `{...}` the grace notes before their main note (`{[...]}` beamed).
// An element without notation display data shows as `?`.
#pragma once

#include <string>

class ECMeasure;

std::string NotationText(ECMeasure* measure);
// The texts of measures first to last of a staff, joined by " | ".
std::string NotationText(ECMeasure* first, ECMeasure* last);
