#!/usr/bin/python3
"""Writes a band file for the page-count comparison: a format-1 MIDI file of
4/4 bars with a piano (chords in the left hand, a melody in the right), a
bass, a drum kit on channel 10 and chord names as text events (seeded).
usage: make_band_midi.py OUT.mid [bars] [style]   style: 0 straight eighths,
1 swung quarters with sixteenth fills, 2 a ballad of half notes (needs
python3-mido)"""
import random, sys
import mido
from midi_tracks import add_track

out = sys.argv[1]
bars = int(sys.argv[2]) if len(sys.argv) > 2 else 64
style = int(sys.argv[3]) if len(sys.argv) > 3 else 0
ppq = 480
rnd = random.Random(11 + style)
mf = mido.MidiFile(type=1, ticks_per_beat=ppq)

cond = mido.MidiTrack(); mf.tracks.append(cond)
cond.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
# Each style is in its own key, and its music is written in that key.
key = ['C', 'F', 'Bb'][style % 3]
cond.append(mido.MetaMessage('key_signature', key=key, time=0))
cond.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo([120, 100, 72][style % 3]), time=0))
cond.append(mido.MetaMessage('end_of_track', time=0))

def track(name, ch, program, events, texts=()):
    add_track(mf, name, ch, program, events, texts)

# A progression of two chords a bar: root (MIDI key) and name, I vi IV V7
# iii ii7 IVmaj7 V of the key.
shift = {'C': 0, 'F': 5, 'Bb': -2}[key]
names_in = {'C': ['C', 'Am', 'F', 'G7', 'Em', 'Dm7', 'Fmaj7', 'G'],
            'F': ['F', 'Dm', 'Bb', 'C7', 'Am', 'Gm7', 'Bbmaj7', 'C'],
            'Bb': ['Bb', 'Gm', 'Eb', 'F7', 'Dm', 'Cm7', 'Ebmaj7', 'F']}[key]
changes = [(r + shift, n) for r, n in zip([60, 57, 65, 67, 64, 62, 65, 67], names_in)]
right, left, bass, drums, names = [], [], [], [], []
for b in range(bars):
    base = b * 4 * ppq
    for half in range(2):
        root, name = changes[(2 * b + half) % len(changes)]
        at = base + half * 2 * ppq
        minor = 'm' in name and 'maj' not in name
        names.append((at, name))
        triad = [root - 12, root - 12 + (3 if minor else 4), root - 5]
        if style == 2:
            left.append((at, 2 * ppq, triad, 60))
        else:
            left.append((at, ppq, triad, 64)); left.append((at + ppq, ppq, triad, 60))
        bass.append((at, ppq, [root - 24], 80))
        bass.append((at + ppq, ppq, [root - 24 + (7 if style != 1 else rnd.choice([5, 7, 10]))], 76))
    # the right hand's melody
    t = 0
    steps = {0: [240, 240, 480], 1: [480, 480, 120, 120, 240], 2: [960, 480, 480]}[style]
    while t < 4 * ppq:
        d = min(rnd.choice(steps), 4 * ppq - t)
        if rnd.random() < 0.9:
            right.append((base + t, d, [72 + shift + rnd.choice([0, 2, 4, 5, 7, 9, 12])], 88))
        t += d
    # the kit: kick, snare, hi-hat
    for beat in range(4):
        at = base + beat * ppq
        drums.append((at, 120, [36 if beat % 2 == 0 else 38], 100))
        hats = [0, 240] if style != 2 else [0]
        for off in hats:
            drums.append((at + off, 120, [42], 70))
track('Piano RH', 0, 0, right, names)
track('Piano LH', 0, 0, left)
track('Bass', 1, 33, bass)
track('Drums', 9, 0, drums)
mf.save(out)
print(f'{out}: {bars} bars, style {style}')
