#!/usr/bin/env python3
"""MIDI files of the score view's engraving tests, written with python3-mido.

changes     24 bars of quarter notes (bar 4 of eighths) on one staff in D
            major and 4/4; bar 5 changes to A major and 3/4, bar 9 back
            to 4/4.
rests       12 bars in D major and 4/4: quarter notes on one track; a
            second track is silent but for its last bar, so its other
            bars are whole-bar rests.
drums       16 bars in D major: quarter notes on a piano track and bass
            and snare drum hits on channel 10.
ties        the single notes and chords of CHORD_TIES, each held from the
            third beat of an odd bar over the barline, so that it is
            written as two tied halves; 4/4, one treble staff.
hits        6 bars in 4/4 of short drum hits on channel 10, each a
            thirty-second long: bass drum on beats 1 and 3 and snare on 2
            and 4 in bars 1-2, snare alone in bars 3-4, bass drum alone in
            bars 5-6.
voices      4 bars in 4/4 of two lines on one staff: in bars 1 and 3 beamed
            eighths that fall below the staff over a lower line that rests
            on beat 3; in bars 2 and 4 a high line that rests on beat 3 over
            beamed eighths that climb above the staff; 4 bars of quarters.
seconds     2 bars in 4/4 of two lines on one treble staff: a line
            resting on beat 3 over beamed eighths; in bar 1 D5 over C5 at
            beats 1 and 4 (seconds), in bar 2 E5 over C5 (thirds).
marks       12 bars on one staff with texts and marks: D major turning to
            B-flat major and 4/4 to 3/4 at bar 5, a tempo change and a
            marker there, a text at bar 2, a syllable under every note,
            triplet eighths in bar 3, chords held over barlines, and the
            sustain pedal down in bars 1-2 and 9-10.
deep        96 bars in 4/4 on one staff of quarter notes that leap from far
            above the staff to far below it, a syllable under every note:
            each line reaches further up and down than the room between
            lines.
staves      16 bars in 4/4 on two staves: in bars 1-2 the upper staff's
            beamed eighth chords stand high enough for their stems to go
            down, over quarter notes of the lower staff three and four
            ledger lines above it; from bar 3 on low chords over notes
            inside the lower staff.
lines       96 bars like those of staves, every sixth pair of bars (1-2,
            13-14, ...) with the high chords over the ledger-line notes:
            more lines than the pages hold once those lines grow.
beamchords  4 bars in 4/4 of beamed eighth-note chords on a treble and a
            bass staff, each beat a low chord and a high one (seconds,
            accidentals), so that each beam turns the stems of one of them;
            on the treble staff bars 3-4 go dotted eighth and sixteenth.
respell     4 bars of quarter notes in C major and 4/4 on one staff, bar 1
            F#4 F4 A4 C5 (the F4 shows a natural); respelt the same with
            G4 for the F#4.
respell_last 3 bars of quarter notes in C major and 4/4 on one staff, bar
            4 F#4 F4 A4 C5 (the F4 shows a natural) and bar 5 of eighths;
            respelt_last the same with G4 for the F#4.
collide     12 bars in 4/4 on one staff named "Sonatina" (the score's title),
            tempo 100: bar 1 starts on A6, bars 2-4 start on F#6 over
            ledger lines, bars 5 and 7 on the chord C#6 D#6 F#6 whose
            sharps reach back to the barline; the other notes keep inside
            the staff.
respell_chord as respell, with C5 sounding with the F#4 (respelt_chord:
            with the G4).
clefs       20 bars of quarter notes on a treble and a bass staff, C major
            and 4/4; D major at bar 3, 3/4 at bar 5, B-flat major and 4/4
            at bar 7, A major and 2/4 at bar 9. The bars of CLEF_BARS start
            with a note, a chord or a rest (a quarter's gap) on each staff.
tucked      12 bars in C major and 4/4 on a treble and a bass staff: the
            treble in sixteenths inside the staff, the bass in half notes,
            C3 and on beat 3 F#2 in odd bars (a sharp), G2 in even bars.
"""
import sys

import mido

Q = 480


def conductor_track(metas):
    """A conductor track of (time, meta message) in time order."""
    cond = mido.MidiTrack()
    now = 0
    for at, m in metas:
        m.time = at - now
        now = at
        cond.append(m)
    cond.append(mido.MetaMessage('end_of_track', time=0))
    return cond


def four_four_file():
    """A type-1 file whose first track holds only a 4/4 meter."""
    mf = mido.MidiFile(type=1, ticks_per_beat=Q)
    cond = mido.MidiTrack()
    cond.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
    cond.append(mido.MetaMessage('end_of_track', time=0))
    mf.tracks.append(cond)
    return mf


def events_track(events, end=0):
    """A track of (time, on, key) note events, in time order, ending at end
    or at its last event."""
    track = mido.MidiTrack()
    now = 0
    for at, on, key in sorted(events):
        kind = 'note_on' if on else 'note_off'
        track.append(mido.Message(kind, channel=0, note=key, velocity=90 if on else 0, time=at - now))
        now = at
    track.append(mido.MetaMessage('end_of_track', time=max(0, end - now)))
    return track


def notes_track(notes):
    """A track of (start, length, keys) notes."""
    events = []
    for start, length, keys in notes:
        for key in keys:
            events += [(start, 1, key), (start + length, 0, key)]
    return events_track(events)


def drums(path):
    mf = mido.MidiFile(type=1, ticks_per_beat=Q)
    cond = mido.MidiTrack()
    cond.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
    cond.append(mido.MetaMessage('key_signature', key='D', time=0))
    cond.append(mido.MetaMessage('end_of_track', time=0))
    mf.tracks.append(cond)
    for channel, keys in ((0, [62, 66, 69, 74]), (9, [36, 38, 36, 38])):
        track = mido.MidiTrack()
        for i in range(64):
            key = keys[i % 4]
            track.append(mido.Message('note_on', channel=channel, note=key, velocity=90, time=0))
            track.append(mido.Message('note_off', channel=channel, note=key, velocity=0, time=Q))
        track.append(mido.MetaMessage('end_of_track', time=0))
        mf.tracks.append(track)
    mf.save(path)


CHORD_TIES = [[74], [64], [64, 67, 72], [67, 71, 74], [72, 76, 79], [65, 67], [62, 65, 69, 72], [60, 71, 72]]


def ties(path):
    mf = four_four_file()
    events = []
    for i, keys in enumerate(CHORD_TIES):
        at = (i * 8 + 2) * Q
        for key in keys:
            events.append((at, 1, key))
            events.append((at + 4 * Q, 0, key))
    mf.tracks.append(events_track(events, len(CHORD_TIES) * 8 * Q))
    mf.save(path)


def hits(path):
    mf = four_four_file()
    track = mido.MidiTrack()
    now = 0
    for bar in range(6):
        for beat in range(4):
            key = 36 if beat % 2 == 0 else 38
            if (bar in (2, 3) and key == 36) or (bar in (4, 5) and key == 38):
                continue
            at = (bar * 4 + beat) * Q
            track.append(mido.Message('note_on', channel=9, note=key, velocity=100, time=at - now))
            track.append(mido.Message('note_off', channel=9, note=key, velocity=0, time=Q // 8))
            now = at + Q // 8
    track.append(mido.MetaMessage('end_of_track', time=6 * 4 * Q - now))
    mf.tracks.append(track)
    mf.save(path)


def rests(path):
    mf = mido.MidiFile(type=1, ticks_per_beat=Q)
    cond = mido.MidiTrack()
    cond.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
    cond.append(mido.MetaMessage('key_signature', key='D', time=0))
    cond.append(mido.MetaMessage('end_of_track', time=0))
    mf.tracks.append(cond)
    for keys, first in (([62, 66, 69, 74], 0), ([67], 11 * 4)):
        track = mido.MidiTrack()
        wait = first * Q
        for i in range(first, 48):
            key = keys[i % len(keys)]
            track.append(mido.Message('note_on', channel=0, note=key, velocity=90, time=wait))
            track.append(mido.Message('note_off', channel=0, note=key, velocity=0, time=Q))
            wait = 0
        track.append(mido.MetaMessage('end_of_track', time=0))
        mf.tracks.append(track)
    mf.save(path)


def crowded(path):
    mf = mido.MidiFile(type=1, ticks_per_beat=Q)
    cond = mido.MidiTrack()
    cond.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
    cond.append(mido.MetaMessage('key_signature', key='C', time=0))
    cond.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    cond.append(mido.MetaMessage('end_of_track', time=0))
    mf.tracks.append(cond)
    track = mido.MidiTrack()
    notes = [(86, Q, 'la'), (88, Q, 'la'), (57, Q, 'lo'), (55, Q, 'lo')]
    notes += [(k, Q // 2, None) for k in (67, 69, 71, 72, 74, 72, 71, 69)]
    notes += [(k, Q, None) for k in [64, 65, 67, 69] * 6]
    for key, length, lyric in notes:
        if lyric:
            track.append(mido.MetaMessage('lyrics', text=lyric, time=0))
        track.append(mido.Message('note_on', channel=0, note=key, velocity=90, time=0))
        track.append(mido.Message('note_off', channel=0, note=key, velocity=0, time=length))
    track.append(mido.MetaMessage('end_of_track', time=0))
    mf.tracks.append(track)
    mf.save(path)


# (start in eighths, length in eighths, key) of one bar of each kind.
# The lines are told apart from the highest note down: a note under a
# longer one of the line above starts the lower line, which takes the next
# notes that overlap none of its own.
LOW_EIGHTHS = [(i, 1, k) for i, k in enumerate([67, 69, 71, 72, 60, 59, 57, 59])] + [(0, 4, 53), (6, 2, 53)]
HIGH_EIGHTHS = [(i, 1, k) for i, k in enumerate([84, 76, 74, 72, 81, 83, 79, 77])] + [(0, 4, 88), (6, 2, 88)]


def voices(path):
    mf = four_four_file()
    events = []
    for bar in range(4):
        for start, length, key in LOW_EIGHTHS if bar % 2 == 0 else HIGH_EIGHTHS:
            at = bar * 4 * Q + start * Q // 2
            events.append((at, 1, key))
            events.append((at + length * Q // 2, 0, key))
    for i in range(16):
        events.append(((16 + i) * Q, 1, 72))
        events.append(((17 + i) * Q, 0, 72))
    mf.tracks.append(events_track(events))
    mf.save(path)


def seconds(path):
    mf = four_four_file()
    # (start, length) in eighths and key: a line resting on beat 3 over
    # beamed eighths.
    bars = [[(0, 4, 74), (6, 2, 74)] + [(i, 1, k) for i, k in enumerate([72, 69, 67, 65, 64, 65, 72, 69])],
            [(0, 4, 76), (6, 2, 76)] + [(i, 1, k) for i, k in enumerate([72, 71, 69, 67, 65, 67, 72, 71])]]
    events = []
    for bar, notes in enumerate(bars):
        for start, length, key in notes:
            at = bar * 4 * Q + start * Q // 2
            events.append((at, 1, key))
            events.append((at + length * Q // 2, 0, key))
    mf.tracks.append(events_track(events))
    mf.save(path)


def deep(path, keys=False):
    mf = four_four_file()
    if keys:
        # In D, then in E flat from bar 21.
        mf.tracks[0].insert(1, mido.MetaMessage('key_signature', key='D', time=0))
        mf.tracks[0].insert(2, mido.MetaMessage('key_signature', key='Eb', time=80 * Q))
    track = mido.MidiTrack()
    for i in range(96 * 4):
        key = [96, 45, 98, 43][i % 4]
        track.append(mido.MetaMessage('lyrics', text='la', time=0))
        track.append(mido.Message('note_on', channel=0, note=key, velocity=90, time=0))
        track.append(mido.Message('note_off', channel=0, note=key, velocity=0, time=Q))
    track.append(mido.MetaMessage('end_of_track', time=0))
    mf.tracks.append(track)
    mf.save(path)


def staves(path, bars=16, high=lambda bar: bar < 2):
    mf = four_four_file()
    for parts in (
        [(i * Q // 2, Q // 2, [69, 73, 76] if high(i // 8) else [60, 64, 67]) for i in range(bars * 8)],
        [(i * Q, Q, [[88, 91, 89, 86][i % 4]] if high(i // 4) else [[72, 74, 76, 77][i % 4]])
         for i in range(bars * 4)],
    ):
        mf.tracks.append(notes_track(parts))
    mf.save(path)


def respell(path, first, kind=''):
    mf = four_four_file()
    mf.tracks[0].insert(1, mido.MetaMessage('key_signature', key='C', time=0))
    track = mido.MidiTrack()
    plain = [([key], Q) for key in [60, 64, 67, 72]]
    signs = [([first, 72] if kind == '_chord' else [first], Q), ([65], Q), ([69], Q), ([72], Q)]
    if kind == '_last':
        notes = plain * 3 + signs + [([key], Q // 2) for key in [60, 64, 67, 72] * 2]
    else:
        notes = signs + plain * 3
    for keys, length in notes:
        for key in keys:
            track.append(mido.Message('note_on', channel=0, note=key, velocity=90, time=0))
        for i, key in enumerate(keys):
            track.append(mido.Message('note_off', channel=0, note=key, velocity=0, time=length if i == 0 else 0))
    track.append(mido.MetaMessage('end_of_track', time=0))
    mf.tracks.append(track)
    mf.save(path)


BEAM_CHORDS = [
    [([60, 62], [79, 81]), ([71, 72, 76], [64, 65]), ([61, 63], [84, 86]), ([67, 69, 71], [57, 59]),
     ([74, 76], [62, 64, 66]), ([59, 60], [83, 84, 88]), ([77, 79], [60, 62, 63]), ([64, 65, 67], [86, 88])],
    [([40, 41], [55, 57]), ([36, 38, 40], [50, 52]), ([43, 45], [59, 60]), ([38, 39], [57, 59, 60])],
]


def tucked(path, bars=12):
    mf = four_four_file()
    scale = [72, 74, 76, 77, 79, 77, 76, 74]
    mf.tracks.append(notes_track([(i * Q // 4, Q // 4, [scale[i % 8]]) for i in range(bars * 16)]))
    mf.tracks.append(notes_track([(b * 4 * Q + h * 2 * Q, 2 * Q, [[48, 42 if b % 2 == 0 else 43][h]])
                                  for b in range(bars) for h in range(2)]))
    mf.save(path)


def beam_chords(path):
    mf = four_four_file()
    for staff, pairs in enumerate(BEAM_CHORDS):
        notes = []
        for beat in range(16):
            low, high = pairs[beat % len(pairs)]
            first = 3 * Q // 4 if staff == 0 and beat >= 8 else Q // 2
            at = beat * Q
            notes += [(at, first, low), (at + first, Q - first, high)]
        mf.tracks.append(notes_track(notes))
    mf.save(path)


def collide(path):
    mf = mido.MidiFile(type=1, ticks_per_beat=Q)
    cond = mido.MidiTrack()
    cond.append(mido.MetaMessage('track_name', name='Sonatina', time=0))
    cond.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
    cond.append(mido.MetaMessage('key_signature', key='C', time=0))
    cond.append(mido.MetaMessage('set_tempo', tempo=600000, time=0))
    cond.append(mido.MetaMessage('end_of_track', time=0))
    mf.tracks.append(cond)
    bars = [[93, 88, 91, 84]] + [[90, 86, 83, 79]] * 3 + [[72, 74, 76, 77]] * 8
    for bar in (4, 6):
        bars[bar] = [[85, 87, 90]] + bars[bar][1:]
    keys = [k if isinstance(k, list) else [k] for bar in bars for k in bar]
    mf.tracks.append(notes_track([(i * Q, Q, chord) for i, chord in enumerate(keys)]))
    mf.save(path)


# Bar: the first beat of the treble staff and of the bass staff.
CLEF_BARS = {2: ('note', 'rest'), 3: ('chord', 'note'), 5: ('rest', 'chord'), 6: ('chord', 'rest'),
             7: ('note', 'chord'), 9: ('rest', 'note')}


def clefs(path):
    mf = mido.MidiFile(type=1, ticks_per_beat=Q)
    metas = [(0, mido.MetaMessage('time_signature', numerator=4, denominator=4)),
             (0, mido.MetaMessage('key_signature', key='C')),
             (8 * Q, mido.MetaMessage('key_signature', key='D')),
             (16 * Q, mido.MetaMessage('time_signature', numerator=3, denominator=4)),
             (22 * Q, mido.MetaMessage('key_signature', key='Bb')),
             (22 * Q, mido.MetaMessage('time_signature', numerator=4, denominator=4)),
             (30 * Q, mido.MetaMessage('key_signature', key='A')),
             (30 * Q, mido.MetaMessage('time_signature', numerator=2, denominator=4))]
    mf.tracks.append(conductor_track(metas))
    beats = [4] * 4 + [3] * 2 + [4] * 2 + [2] * 12
    for staff, (plain, chord) in enumerate((([72, 74, 76, 77], [72, 76, 79]), ([48, 50, 52, 53], [43, 47, 50]))):
        notes, at = [], 0
        for bar, count in enumerate(beats, 1):
            first = CLEF_BARS.get(bar, ('note', 'note'))[staff]
            for beat in range(count):
                if beat == 0 and first == 'rest':
                    continue
                keys = chord if beat == 0 and first == 'chord' else [plain[beat % 4]]
                notes.append((at + beat * Q, Q, keys))
            at += count * Q
        mf.tracks.append(notes_track(notes))
    mf.save(path)


CHANNELS = [0, 1, 2, 3, 4, 5, 6, 9]


def eight(path):
    mf = four_four_file()
    for t in range(8):
        track = mido.MidiTrack()
        wait = 16 * Q if t >= 6 else 0
        for i in range(4 if t >= 6 else 0, 32):
            key = 60 + (i + 2 * t) % 12
            track.append(mido.Message('note_on', channel=CHANNELS[t], note=key, velocity=90, time=wait))
            track.append(mido.Message('note_off', channel=CHANNELS[t], note=key, velocity=0, time=Q))
            wait = 0
        track.append(mido.MetaMessage('end_of_track', time=0))
        mf.tracks.append(track)
    mf.save(path)


def tied_over(path):
    mf = four_four_file()
    mf.tracks[0].insert(1, mido.MetaMessage('key_signature', key='D', time=0))
    notes = [(0, 2 * Q, [74])]
    for bar in range(31):
        notes.append((bar * 4 * Q + 2 * Q, 4 * Q, [79 if bar % 2 == 0 else 64]))
    notes.append((31 * 4 * Q + 2 * Q, 2 * Q, [74]))
    mf.tracks.append(notes_track(notes))
    mf.save(path)


def sixteenths(path, below=False):
    mf = four_four_file()
    notes = []
    for beat in range(16):
        at = beat * Q
        low = [64, 65, 67] if beat % 2 == 0 else [76, 77, 79]
        notes += [(at, Q // 4, [low[0]]), (at + Q // 2, Q // 4, [low[1]]), (at + 3 * Q // 4, Q // 4, [low[2]])]
        if below:
            notes.append((at, Q, [57]))
    mf.tracks.append(notes_track(notes))
    mf.save(path)


def main(name, path):
    # The files written by a function of the path alone.
    plain = {'tiedover': tied_over, 'eight': eight, 'clefs': clefs, 'beamchords': beam_chords, 'staves': staves,
             'marks': marks, 'voices': voices, 'seconds': seconds, 'crowded': crowded, 'drums': drums, 'rests': rests,
             'hits': hits, 'ties': ties, 'sixteenths': sixteenths, 'collide': collide,
             'tucked': tucked}
    if name in plain:
        return plain[name](path)
    if name.startswith('respell') or name.startswith('respelt'):
        return respell(path, 66 if name.startswith('respell') else 67, name[7:])
    if name in ('deep', 'deep-keys'):
        return deep(path, name == 'deep-keys')
    if name == 'sixteenths2':
        return sixteenths(path, True)
    if name == 'lines':
        return staves(path, 96, lambda bar: bar // 2 % 6 == 0)
    if name != 'changes':
        sys.exit('unknown case ' + name)
    mf = mido.MidiFile(type=1, ticks_per_beat=Q)
    metas = [(0, mido.MetaMessage('time_signature', numerator=4, denominator=4)),
             (0, mido.MetaMessage('key_signature', key='D')),
             (0, mido.MetaMessage('set_tempo', tempo=500000)),
             (16 * Q, mido.MetaMessage('key_signature', key='A')),
             (16 * Q, mido.MetaMessage('time_signature', numerator=3, denominator=4)),
             (28 * Q, mido.MetaMessage('time_signature', numerator=4, denominator=4))]
    mf.tracks.append(conductor_track(metas))
    track = mido.MidiTrack()
    scale = [62, 64, 66, 67, 69, 71, 73, 74]
    # Bar 4 in eighths, to its barline; every other bar in quarters.
    lengths = [Q] * 12 + [Q // 2] * 8 + [Q] * (3 * 4 + 4 * 16)
    for i, length in enumerate(lengths):
        key = scale[i % len(scale)]
        track.append(mido.Message('note_on', channel=0, note=key, velocity=90, time=0))
        track.append(mido.Message('note_off', channel=0, note=key, velocity=0, time=length))
    track.append(mido.MetaMessage('end_of_track', time=0))
    mf.tracks.append(track)
    mf.save(path)


def marks(path):
    mf = mido.MidiFile(type=1, ticks_per_beat=Q)
    metas = [(0, mido.MetaMessage('time_signature', numerator=4, denominator=4)),
             (0, mido.MetaMessage('key_signature', key='D')),
             (0, mido.MetaMessage('set_tempo', tempo=500000)),
             (16 * Q, mido.MetaMessage('key_signature', key='Bb')),
             (16 * Q, mido.MetaMessage('time_signature', numerator=3, denominator=4)),
             (16 * Q, mido.MetaMessage('set_tempo', tempo=750000)),
             (16 * Q, mido.MetaMessage('marker', text='Trio'))]
    mf.tracks.append(conductor_track(metas))
    # (start, length, keys, syllable)
    notes = [(b * Q, Q, [62 + 2 * b], 'la') for b in range(8)]
    notes += [(8 * Q + i * Q // 3, Q // 3, [69 + i % 3], 'ti') for i in range(6)] + [(10 * Q, 2 * Q, [74], 'do')]
    notes += [(12 * Q + b * Q, Q, [67, 71], 'mi') for b in range(3)] + [(15 * Q, 3 * Q, [65, 70, 74], 'so')]
    notes += [(18 * Q + b * Q, Q, [58 + b % 5], 'fa') for b in range(7 * 3 - 2)]
    events = []
    for start, length, keys, syllable in notes:
        events.append((start, 0, mido.MetaMessage('lyrics', text=syllable)))
        for key in keys:
            events.append((start, 2, mido.Message('note_on', channel=0, note=key, velocity=90)))
            events.append((start + length, 1, mido.Message('note_off', channel=0, note=key, velocity=0)))
    events.append((4 * Q, 0, mido.MetaMessage('text', text='dolce')))
    for down, up in ((0, 8 * Q - Q // 2), (28 * Q, 34 * Q - Q // 2)):
        events.append((down, 1, mido.Message('control_change', channel=0, control=64, value=127)))
        events.append((up, 1, mido.Message('control_change', channel=0, control=64, value=0)))
    track = mido.MidiTrack()
    now = 0
    for at, _, m in sorted(events, key=lambda e: (e[0], e[1])):
        m.time = at - now
        now = at
        track.append(m)
    track.append(mido.MetaMessage('end_of_track', time=0))
    mf.tracks.append(track)
    mf.save(path)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
