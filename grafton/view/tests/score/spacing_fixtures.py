#!/usr/bin/env python3
"""MIDI files of the score view's spacing tests, written with python3-mido:
one staff in C major and 4/4, every bar alike.

eighths N     N bars of eight eighth notes climbing from C5
sixteenths N  N bars of sixteen sixteenth notes climbing from C5
chords N      N bars of nine three-note chords (eighths and two
              sixteenths), changing harmony every two bars, some with
              accidentals
mixed N       N bars, of sixteen sixteenth notes as in sixteenths and of
              four quarter notes by turns
ballad N      N bars of four quarter notes with chord names as text
              events on beats 1 and 3, some as long as "Fmaj7"
song N        the ballad under the title "Evening Song", at 100 beats a
              minute
held N        the ballad, with a high note held from beat 3 of each
              even bar over the barline, tied under the next bar's
              first chord name
soaring N     N bars whose first beats climb to a high sixteenth beamed
              to the notes after it, above three ledger lines, under
              chord names on beats 1 and 3
usage: spacing_fixtures.py KIND BARS OUT.mid
"""
import sys

import mido

Q = 480


def main(kind, bars, path):
    f = mido.MidiFile(type=1, ticks_per_beat=Q)
    meta = mido.MidiTrack()
    meta.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
    meta.append(mido.MetaMessage('key_signature', key='C', time=0))
    if kind == 'song':
        meta.insert(0, mido.MetaMessage('track_name', name='Evening Song', time=0))
        meta.append(mido.MetaMessage('set_tempo', tempo=600000, time=0))
        kind = 'ballad'
    f.tracks.append(meta)
    events = []  # (start, length, keys)
    texts = []  # (start, text)
    for b in range(bars):
        base = b * 4 * Q
        if kind == 'eighths':
            events += [(base + i * Q // 2, Q // 2, [72 + [0, 2, 4, 5, 7, 9, 11, 12][i]]) for i in range(8)]
        elif kind == 'sixteenths':
            events += [(base + i * Q // 4, Q // 4, [72 + [0, 2, 4, 5, 7, 9, 11, 12][i % 8]]) for i in range(16)]
        elif kind == 'mixed' and b % 2 == 0:
            events += [(base + i * Q // 4, Q // 4, [72 + [0, 2, 4, 5, 7, 9, 11, 12][i % 8]]) for i in range(16)]
        elif kind == 'mixed':
            events += [(base + i * Q, Q, [72 + [0, 4, 7, 5][i]]) for i in range(4)]
        elif kind == 'held' and b % 2 == 0:
            events += [(base + i * Q, Q, [72 + [0, 4][i]]) for i in range(2)]
            events.append((base + 2 * Q, 3 * Q, [88]))
            names = [('C', 'Am'), ('Em', 'Dm7')][b // 2 % 2]
            texts += [(base, names[0]), (base + 2 * Q, names[1])]
        elif kind == 'held':
            events += [(base + i * Q, Q, [72 + [7, 5, 9][i - 1]]) for i in range(1, 4)]
            texts += [(base, 'Fmaj7'), (base + 2 * Q, 'G7')]
        elif kind == 'soaring':
            top = 89 + b % 3
            events += [(base, Q // 4, [top]), (base + Q // 4, 3 * Q // 4, [top - 3]), (base + Q, Q // 2, [84]),
                       (base + 3 * Q // 2, Q // 2, [top - 1]), (base + 2 * Q, Q // 4, [top]),
                       (base + 9 * Q // 4, 3 * Q // 4, [86]), (base + 3 * Q, Q, [84])]
            names = [('C', 'Am'), ('Fmaj7', 'G'), ('Em', 'Dm7'), ('Fmaj7', 'G7')][b % 4]
            texts += [(base, names[0]), (base + 2 * Q, names[1])]
        elif kind == 'ballad':
            events += [(base + i * Q, Q, [72 + [0, 4, 7, 5, 9, 2, 11, 12][(b + i) % 8]]) for i in range(4)]
            names = [('C', 'Am'), ('Fmaj7', 'G'), ('Em', 'Dm7'), ('Fmaj7', 'G7')][b % 4]
            texts += [(base, names[0]), (base + 2 * Q, names[1])]
        else:
            root = [60, 65, 67, 69, 62, 64][(b // 2) % 6]
            starts = [0, 240, 360, 480, 720, 960, 1200, 1440, 1680, 1920]
            for i in range(9):
                third = 3 if (b + i) % 3 else 4
                events.append((base + starts[i], starts[i + 1] - starts[i], [root, root + third, root + 7]))
    track = mido.MidiTrack()
    messages = [(at, 2, mido.MetaMessage('text', text=t)) for at, t in texts]
    for start, length, keys in events:
        for k in keys:
            messages.append((start, 1, mido.Message('note_on', note=k, velocity=80)))
            messages.append((start + length, 0, mido.Message('note_off', note=k, velocity=0)))
    messages.sort(key=lambda m: (m[0], m[1]))
    now = 0
    for at, _, m in messages:
        m.time = at - now
        now = at
        track.append(m)
    f.tracks.append(track)
    f.save(path)


if __name__ == '__main__':
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3])
