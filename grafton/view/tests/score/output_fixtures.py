#!/usr/bin/env python3
"""MIDI files of the score view's output tests, written with python3-mido.

tied            E5 F5, then C5 held across the barline (a tie), G5 A5.
short           E5, F5 a thirty-second (62.5 ms) and rests, G5.
bars:N:S        N bars of 4/4 on S tracks: quarters and eighths that fill
                pages with many systems.
named:N:S       the same, each track named, the first with a long name.
pianos:N:S      the same, the tracks named "Piano", "Piano (channel 2)" and
                "Piano (channel 3)".
chunk:N:S       the same, all in one track named "Piano", each staff's notes
                on a channel of their own.
marked:N:S      the same, with the marker "Allegro" at the start of bars 3 and N - 3.
engrave         5/4 on two tracks: eighths over beats 3 to 5 with a rest
                on beat 4, a chord tied over the barline; the second track
                silent in bars 1 and 2 (whole-bar rests).
"""
import sys

import mido

Q = 480


NAMES = ['Honky-tonk Piano (channel 2)', 'Bass']
PIANOS = ['Piano', 'Piano (channel 2)', 'Piano (channel 3)']


def save(path, tracks, names=None, beats=4, markers=(), chunk=None):
    mf = mido.MidiFile(type=1, ticks_per_beat=Q)
    cond = mido.MidiTrack()
    cond.append(mido.MetaMessage('time_signature', numerator=beats, denominator=4, time=0))
    cond.append(mido.MetaMessage('key_signature', key='C', time=0))
    cond.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    now = 0
    for at, text in markers:
        cond.append(mido.MetaMessage('marker', text=text, time=at - now))
        now = at
    cond.append(mido.MetaMessage('end_of_track', time=0))
    mf.tracks.append(cond)
    if chunk:
        tracks = [[(start, length, key, channel) for start, length, key in notes] for channel, notes in
                  enumerate(tracks)]
        tracks = [sum(tracks, [])]
        names = [chunk]
    for channel, notes in enumerate(tracks):
        msgs = []
        for start, length, key, *on in notes:
            on = on[0] if on else channel
            msgs.append((start, 1, mido.Message('note_on', channel=on, note=key, velocity=90)))
            msgs.append((start + length, 0, mido.Message('note_off', channel=on, note=key, velocity=0)))
        msgs.sort(key=lambda m: (m[0], m[1]))
        track = mido.MidiTrack()
        if names:
            track.append(mido.MetaMessage('track_name', name=names[channel % len(names)], time=0))
        now = 0
        for at, _, m in msgs:
            m.time = at - now
            now = at
            track.append(m)
        track.append(mido.MetaMessage('end_of_track', time=0))
        mf.tracks.append(track)
    mf.save(path)


def main(name, path):
    if name == 'tied':
        save(path, [[(0, Q, 76), (Q, Q, 77), (2 * Q, 4 * Q, 72), (6 * Q, Q, 79), (7 * Q, Q, 81)]])
    elif name == 'short':
        save(path, [[(0, Q, 76), (Q, Q // 8, 77), (2 * Q, Q, 79)]])
    elif name == 'engrave':
        E = Q // 2
        bar = 5 * Q
        first = [(0, Q, 67), (Q, Q, 69), (2 * Q, E, 71), (2 * Q + E, E, 72), (3 * Q + E, E, 74), (4 * Q, E, 72),
                 (4 * Q + E, E, 71)]
        tied = [(bar + 3 * Q, 4 * Q, k) for k in (60, 64, 67)] + [(2 * bar + 2 * Q, 3 * Q, 72)]
        second = [(2 * bar + b * Q, Q, 48) for b in range(5)]
        save(path, [first + tied, second], beats=5)
    elif name.split(':')[0] in ('bars', 'named', 'pianos', 'chunk', 'marked'):
        kind, bars, staves = name.split(':')
        tracks = []
        for s in range(int(staves)):
            notes = []
            for b in range(int(bars)):
                at = b * 4 * Q
                base = 60 + (b * 3 + s * 5) % 12
                notes += [(at, Q, base), (at + Q, Q // 2, base + 2), (at + Q + Q // 2, Q // 2, base + 4),
                          (at + 2 * Q, 2 * Q, base + 7)]
            tracks.append(notes)
        save(path, tracks, {'named': NAMES, 'pianos': PIANOS}.get(kind),
             markers=[(b * 4 * Q, 'Allegro') for b in (2, int(bars) - 4)] if kind == 'marked' else (),
             chunk='Piano' if kind == 'chunk' else None)
    else:
        sys.exit('unknown case ' + name)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
