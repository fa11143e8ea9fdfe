#!/usr/bin/python3
# The notation test's MIDI files, written by python3-mido: 480 ticks a
# quarter, one staff, C major, 4/4 unless the case says otherwise. Each plays
# its notes as written (a note-off on the next note's start) unless the case
# plays it another way.
#
#   notation_fixtures.py CASE PATH   writes the fixture CASE to PATH
#
# 'system' is of four staves (see system()).
import sys

import mido

Q = 480
NAMES = {'C': 0, 'D': 2, 'E': 4, 'F': 5, 'G': 7, 'A': 9, 'B': 11}


def key(name):
    """MIDI key of a name such as C#4 (C4 = 60)."""
    step = NAMES[name[0]]
    rest = name[1:]
    while rest and rest[0] in '#b':
        step += 1 if rest[0] == '#' else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + step


def notes(seq, start=0):
    """(start, length, [keys]) from (names, quarters) in a row."""
    out, t = [], start
    for names, quarters in seq:
        length = int(round(quarters * Q))
        if names:
            out.append((t, length, [key(n) for n in names.split()]))
        t += length
    return out


def in_order(track, timed):
    """Appends (tick, message) pairs, already in order, with their delta
    times; returns the last tick."""
    now = 0
    for at, m in timed:
        m.time = at - now
        now = at
        track.append(m)
    return now


def write(path, events, metas=(), human=False, meter=(4, 4), end=None, lyrics=(), channel=0):
    mf = mido.MidiFile(type=1, ticks_per_beat=Q)
    cond = mido.MidiTrack()
    mf.tracks.append(cond)
    # meter=None writes a file without a time signature.
    pending = [(0, mido.MetaMessage('time_signature', numerator=meter[0], denominator=meter[1]))] if meter else []
    if not any(at == 0 and m.type == 'key_signature' for at, m in metas):
        pending += [(0, mido.MetaMessage('key_signature', key='C'))]
    pending += list(metas)
    pending.sort(key=lambda m: m[0])
    in_order(cond, pending)
    cond.append(mido.MetaMessage('end_of_track', time=0))
    track = mido.MidiTrack()
    mf.tracks.append(track)
    msgs = []
    for i, (start, length, keys) in enumerate(events):
        if human:
            # Starts up to 30 ticks off, a downbeat 30 early; 95 % lengths.
            shift = [-30, 12, -8, 20, -15, 25, -5, 10][i % 8] if start > 0 else 0
            if start % (4 * Q) == 0 and start > 0:
                shift = -30
            start += shift
            length = int(length * 0.95)
        for k in keys:
            msgs.append((start, 1, mido.Message('note_on', channel=channel, note=k, velocity=90)))
            msgs.append((start + length, 0, mido.Message('note_off', channel=channel, note=k, velocity=0)))
    # lyrics: (tick, text) on the notes' track, before a note that starts there.
    for at, text in lyrics:
        msgs.append((at, 0, mido.MetaMessage('lyrics', text=text)))
    msgs.sort(key=lambda m: (m[0], m[1]))
    now = in_order(track, [(at, m) for at, _, m in msgs])
    # end: the end-of-track's tick when it lies past the last note.
    track.append(mido.MetaMessage('end_of_track', time=max(0, end - now) if end else 0))
    mf.save(path)


def system(path):
    """12 bars on four staves of unequal weight in D major, 4/4 with bars 7-9
    in 3/4: eighth-note chords with naturals met twice in a bar and chords
    held over barlines; two lines, a long note over beamed eighths, with a
    run of thirty-seconds in bar 5; a bass of quarters and sixteenths tied
    over barlines; a few whole notes."""
    mf = mido.MidiFile(type=1, ticks_per_beat=Q)
    cond = mido.MidiTrack()
    metas = [(0, mido.MetaMessage('time_signature', numerator=4, denominator=4)),
             (0, mido.MetaMessage('key_signature', key='D')),
             (24 * Q, mido.MetaMessage('time_signature', numerator=3, denominator=4)),
             (33 * Q, mido.MetaMessage('time_signature', numerator=4, denominator=4))]
    in_order(cond, metas)
    cond.append(mido.MetaMessage('end_of_track', time=0))
    mf.tracks.append(cond)
    beats = [4] * 6 + [3] * 3 + [4] * 3
    starts = [sum(beats[:b]) * Q for b in range(len(beats))]
    chords, lines, bass, whole = [], [], [], []
    for bar, (start, count) in enumerate(zip(starts, beats)):
        more = bar + 1 < len(beats)
        for i in range(count * 2 - 2):
            chords.append((start + i * Q // 2, Q // 2, [[62, 66, 69], [60, 64, 72], [65, 69, 72], [64, 67, 71]][i % 4]))
        chords.append((start + (count - 1) * Q, 2 * Q if bar % 2 == 0 and more else Q, [61, 66, 69]))
        lines.append((start, count * Q, [83]))
        if bar == 4:
            lines += [(start + i * Q // 8, Q // 8, [69 + i % 3]) for i in range(8)]
            lines += [(start + i * Q // 2, Q // 2, [71 - i % 4]) for i in range(2, count * 2)]
        else:
            lines += [(start + i * Q // 2, Q // 2, [74 - i % 5]) for i in range(count * 2)]
        bass += [(start, Q, [43]), (start + Q, Q // 4, [45]), (start + 5 * Q // 4, Q // 4, [47]),
                 (start + 3 * Q // 2, Q // 2, [49])]
        bass += [(start + beat * Q, Q, [50 - beat]) for beat in range(2, count - 1)]
        bass.append((start + (count - 1) * Q, 2 * Q if more else Q, [38]))
        if bar % 3 == 1:
            whole.append((start, count * Q, [57]))
    for part in (chords, lines, bass, whole):
        msgs = []
        for start, length, keys in part:
            for k in keys:
                msgs.append((start, 1, mido.Message('note_on', channel=0, note=k, velocity=90)))
                msgs.append((start + length, 0, mido.Message('note_off', channel=0, note=k, velocity=0)))
        msgs.sort(key=lambda m: (m[0], m[1]))
        track = mido.MidiTrack()
        in_order(track, [(at, m) for at, _, m in msgs])
        track.append(mido.MetaMessage('end_of_track', time=0))
        mf.tracks.append(track)
    mf.save(path)


def straight():
    return notes([('C4', 1), ('D4', 1), ('E4', 1), ('F4', 1)] +
                 [(n, 0.5) for n in 'G4 A4 B4 C5 D5 C5 B4 A4'.split()] +
                 [('G4', 2), ('E4', 2), ('C4', 4)])


def swung(seed):
    """Four bars of eighths played long-short (2:1) within 12 ticks, lone
    offbeats (some held over the next beat), quarters and halves; a
    note-off 10 ticks before the next note."""
    import random
    rng = random.Random(seed)
    scale, deg, t, out = [0, 2, 4, 5, 7, 9, 11], 7, 0, []
    for _ in range(4):
        beat = 0
        while beat < 4:
            c = rng.random()
            deg = max(0, min(13, deg + rng.choice([-2, -1, 1, 2])))
            k = 60 + 12 * (deg // 7) + scale[deg % 7]
            j = rng.randint(-12, 12) if t else 0
            j2 = rng.randint(-12, 12)
            if c < 0.45:
                k2 = k + rng.choice([-2, -1, 1, 2])
                out += [(t + j, 320 - j + j2 - 10, [k]), (t + 320 + j2, 160 - j2 - 10, [k2])]
                t, beat = t + Q, beat + 1
            elif c < 0.6:  # an offbeat alone
                out.append((t + 320 + j2, 160 - j2 - 10, [k]))
                t, beat = t + Q, beat + 1
            elif c < 0.7 and beat <= 2:  # an offbeat held over the next beat
                out.append((t + 320 + j2, 2 * Q - 320 - j2 - 10, [k]))
                t, beat = t + 2 * Q, beat + 2
            elif c < 0.85 or beat == 3:
                out.append((t + j, Q - j - 20, [k]))
                t, beat = t + Q, beat + 1
            else:
                out.append((t + j, 2 * Q - j - 20, [k]))
                t, beat = t + 2 * Q, beat + 2
    return out


def case(name, path):
    if name == 'straight':
        write(path, straight())
    elif name == 'straight, closing rest':
        # The file's end a bar after the last note: a bar of rest closes it.
        write(path, straight(), end=20 * Q)
    elif name == 'lyrics':
        # Low notes (stems up) with a syllable each.
        events = notes([(n, 1) for n in 'F4 G4 A4 G4 F4 E4 F4 G4'.split()])
        write(path, events, lyrics=[(start, w) for (start, _, _), w in zip(events, 'la li lo lu la le lo li'.split())])
    elif name == 'straight, no meter':
        # No time signature: 4/4 from the start.
        write(path, straight(), meter=None)
    elif name == 'human':
        write(path, straight(), human=True)
    elif name == 'dotted':
        write(path, notes([('C5', 1.5), ('D5', 0.5), ('E5', 1.5), ('F5', 0.5), ('G5', 3), ('A5', 1)] +
                          [(n, d) for pair in ('C5 D5', 'E5 F5', 'G5 A5', 'B5 C6')
                           for n, d in zip(pair.split(), (0.75, 0.25))]))
    elif name == 'triplets':
        write(path, notes([(n, 1 / 3) for n in 'C5 D5 E5 F5 G5 A5'.split()] + [('B5', 1), ('C6', 1)]))
    elif name == 'late triplet':
        # One triplet after a quarter: no beam of the measure shares a time
        # with the meter shown at its start. A closing bar keeps the line
        # short enough for the drag tests' windows at screen scale 2.
        write(path, notes([('C5', 1)] + [(n, 1 / 3) for n in 'D5 E5 F5'.split()] + [('G5', 1), ('A5', 1)]), end=8 * Q)
    elif name == 'syncopation':
        write(path, notes([('C5', 0.5), ('D5', 1), ('E5', 0.5), ('F5', 1), ('G5', 1),
                           ('A5', 2), ('B5', 1), ('C6', 2), ('D6', 1), ('E6', 2)]))
    elif name == 'two voices':
        # One channel: a whole note, then a half, under four quarters.
        write(path, notes([('E5', 1), ('F5', 1), ('G5', 1), ('A5', 1)] * 2) + [(0, 4 * Q, [key('C4')])] +
              [(4 * Q, 2 * Q, [key('C4')])])
    elif name == 'chords':
        write(path, notes([('C4 E4 G4', 1), ('F4 A4 C5', 1), ('G4 B4 D5', 2)] + [('C4 E4 G4', 0.5)] * 8))
    elif name == 'pickup':
        write(path, notes([('', 3), ('G4', 1), ('C5', 4)]))
    elif name == 'pickup, closing rest':
        # The file's end a bar after its last note: a bar of rest closes it.
        write(path, notes([('', 3), ('G4', 1), ('C5', 4)]), end=12 * Q)
    elif name == 'keys, meters':
        events = notes([('D5', 1), ('E5', 1), ('F#5', 1), ('G5', 1), ('A5', 1), ('G5', 1), ('F5', 1), ('F#5', 1),
                        ('C5', 1), ('D5', 1), ('E5', 1)] + [(n, 0.5) for n in 'C5 D5 E5 F5 G5 A5'.split()] * 2)
        metas = [(0, mido.MetaMessage('key_signature', key='D')),
                 (8 * Q, mido.MetaMessage('key_signature', key='C')),
                 (8 * Q, mido.MetaMessage('time_signature', numerator=3, denominator=4)),
                 (11 * Q, mido.MetaMessage('time_signature', numerator=6, denominator=8))]
        write(path, events, metas)
    elif name == 'chromatic':
        write(path, notes([(n, 0.5) for n in 'C4 C#4 D4 D#4 E4 F4 F#4 G4 G4 F#4 F4 E4 D#4 D4 C#4 C4'.split()]))
    elif name == 'tie chain':
        # A note from the third sixteenth to the bar line: three tied pieces.
        write(path, notes([('C4', 0.75), ('G4', 3.25), ('C4', 4)]))
    elif name == 'tie chain chord':
        write(path, notes([('C4', 0.75), ('G4 B4', 3.25), ('C4 E4', 4)]))
    elif name == 'tie chain six-eight':
        write(path, notes([('C4', 0.25), ('G4', 2.75), ('C4', 3)]), meter=(6, 8))
    elif name == 'tie chain over the bar':
        write(path, notes([('C4', 0.75), ('G4', 4.25), ('C5', 3)]))
    elif name == 'bar end':
        # A sixteenth played 40 ticks early and 160 long before the bar line:
        # its length rounds up to an eighth, which must not cross the bar.
        write(path, [(0, 3 * Q, [key('C5')]), (3 * Q, 360, [key('D5')]), (1760, 160, [key('C5')]),
                     (4 * Q, Q // 2, [key('C5')]), (4 * Q + Q // 2, Q // 2, [key('D5')]), (5 * Q, Q, [key('E5')]),
                     (6 * Q, 2 * Q, [key('F5')])])
    elif name == 'bar end, other pitch':
        write(path, [(0, 3 * Q, [key('C5')]), (3 * Q, 360, [key('D5')]), (1760, 160, [key('C5')]),
                     (4 * Q, Q // 2, [key('B4')]), (4 * Q + Q // 2, Q // 2, [key('D5')]), (5 * Q, Q, [key('E5')]),
                     (6 * Q, 2 * Q, [key('F5')])])
    elif name == 'held notes':
        # A held chord under a tune, each bar's chord played again, the last
        # one ending on the bar line.
        events = notes([(n, 1) for n in 'E5 F5 G5 A5 G5 F5 E5 D5'.split()])
        for bar in range(2):
            events += [(bar * 4 * Q + 8, 4 * Q - 8, [key('C4'), key('E4'), key('G4')])]
        events += [(8 * Q, 3 * Q // 2, [key('C4'), key('E4'), key('G4')]), (8 * Q, 4 * Q, [key('C5')])]
        write(path, events)
    elif name == 'together':
        # Notes that start together but last differently: a grace-like 30
        # ticks over a quarter, the same over a half, a quarter over a half.
        write(path, [(0, 30, [key('E5')]), (0, Q, [key('C5')]), (Q, Q, [key('D5')]), (2 * Q, Q, [key('E5')]),
                     (3 * Q, Q, [key('F5')]),
                     (4 * Q, 30, [key('E5')]), (4 * Q, 2 * Q, [key('C5')]), (6 * Q, 2 * Q, [key('D5')]),
                     (8 * Q, Q, [key('E5')]), (8 * Q, 2 * Q, [key('C5')]), (9 * Q, Q, [key('F5')]),
                     (10 * Q, 2 * Q, [key('G5')])])
    elif name == 'entering under':
        # One channel: a held note with notes entering under it a beat
        # later, then a held low note with notes entering above it.
        write(path, [(0, 4 * Q, [key('G5')]), (Q, Q, [key('E4')]), (2 * Q, Q, [key('D4')]), (3 * Q, Q, [key('C4')]),
                     (4 * Q, 4 * Q, [key('C4')]), (5 * Q, Q, [key('E5')]), (6 * Q, Q, [key('F5')]),
                     (7 * Q, Q, [key('G5')])])
    elif name == 'thirty-seconds':
        write(path, notes([(n, 0.125) for n in 'C5 D5 E5 F5 G5 A5 B5 C6'.split()] + [('C5', 3)]))
    elif name == 'sixteenth triplets':
        write(path, notes([(n, 1 / 6) for n in 'C5 D5 E5 F5 G5 A5'.split()] + [('B5', 1), ('C6', 2)]))
    elif name == 'halves':
        write(path, notes([('C4', 2), ('D4', 2)]))
    elif name == 'quarter':
        # One quarter, the rest of the bar silent.
        write(path, notes([('C4', 1)]), end=4 * Q)
    elif name == 'quintuplets':
        # Five sixteenths in a beat, on the sixteenth grid.
        write(path, [(i * Q // 5, Q // 5, [key(n)]) for i, n in enumerate('C5 D5 E5 F5 G5'.split())] +
              notes([('A5', 1), ('B5', 1), ('C6', 1)], Q))
    elif name == 'long note':
        # A note of 66 bars, then a bar of quarters.
        write(path, notes([('C4', 66 * 4)] + [(n, 1) for n in 'D4 E4 F4 G4'.split()]))
    elif name.startswith('scale '):
        # A chromatic line up an octave from the key's tonic and down again,
        # in the key's signature ('scale D', 'scale Bbm').
        tonic = name[6:].rstrip('m')
        line = [key(tonic + '4') + i for i in list(range(13)) + list(range(11, -1, -1))]
        write(path, [(i * Q // 2, Q // 2, [k]) for i, k in enumerate(line)] + [(25 * Q // 2, 7 * Q // 2, [])],
              metas=[(0, mido.MetaMessage('key_signature', key=name[6:]))])
    elif name.startswith('line '):
        # Quarters in a key: 'line D A#4 C5' plays A#4 and C5 in D major;
        # notes joined by '+' sound together ('D4+A#4').
        words = name.split()
        write(path, notes([(n.replace('+', ' '), 1) for n in words[2:]]),
              metas=[(0, mido.MetaMessage('key_signature', key=words[1]))])
    elif name.startswith('swung '):
        write(path, swung(int(name[6:])))
    elif name == 'last bar, early note':
        # A note 10 ticks before the file's last bar line and 10 long, as a
        # played note sounding on the barline; the same in the middle.
        write(path, [(0, 4 * Q, [key('C4')]), (4 * Q - 10, 10, [key('E4')])])
    elif name == 'middle bar, early note':
        write(path, [(0, 4 * Q, [key('C4')]), (4 * Q - 10, 10, [key('E4')]), (5 * Q, 3 * Q, [key('G4')])])
    elif name == 'together, three lengths':
        # A grace-like note, a quarter and a half starting together.
        write(path, [(0, 30, [key('G4')]), (0, Q, [key('E4')]), (0, 2 * Q, [key('C4')]), (2 * Q, 2 * Q, [key('D4')])])
    elif name == 'drums':
        # Channel 10: kick on beats 1 and 3, snare on 2 and 4, closed hi-hat
        # on every eighth; the hits of a beat last differently.
        hits = []
        for bar in range(2):
            for beat in range(4):
                at = (4 * bar + beat) * Q
                hits.append((at, Q // 2, [36 if beat % 2 == 0 else 38]))
                hits += [(at, 30, [42]), (at + Q // 2, 30, [42])]
        write(path, hits, channel=9)
    elif name == 'system':
        system(path)
    else:
        sys.exit('unknown case ' + name)


if __name__ == '__main__':
    case(sys.argv[1], sys.argv[2])
