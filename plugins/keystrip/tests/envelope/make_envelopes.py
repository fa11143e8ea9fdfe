# Writes the envelope fixture with mido: a conductor track with 4/4 and four
# tempo changes over four bars, and one staff with notes, a CC 7 ramp, CC 64
# on and off, pitch bends at -8192, 0 and 8191 and channel pressure.
import sys
import mido

PPQ = 480
f = mido.MidiFile(type=1, ticks_per_beat=PPQ)
conductor = mido.MidiTrack()
f.tracks.append(conductor)
conductor.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
now = 0
for at, bpm in [(0, 120), (4 * PPQ, 90), (8 * PPQ, 150), (12 * PPQ, 60)]:
    conductor.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(bpm), time=at - now))
    now = at
conductor.append(mido.MetaMessage('end_of_track', time=16 * PPQ - now))

events = []
for i in range(4):
    events.append((i * 4 * PPQ, mido.Message('note_on', note=60 + i, velocity=100)))
    events.append((i * 4 * PPQ + PPQ, mido.Message('note_off', note=60 + i, velocity=0)))
for i, value in enumerate([0, 32, 64, 96, 127]):               # CC 7 ramp every quarter
    events.append((i * PPQ, mido.Message('control_change', control=7, value=value)))
events.append((2 * PPQ, mido.Message('control_change', control=64, value=127)))
events.append((6 * PPQ, mido.Message('control_change', control=64, value=0)))
for i, pitch in enumerate([-8192, 0, 8191]):
    events.append((4 * PPQ + i * PPQ, mido.Message('pitchwheel', pitch=pitch)))
for i, value in enumerate([10, 80, 40]):
    events.append((8 * PPQ + i * PPQ, mido.Message('aftertouch', value=value)))
events.sort(key=lambda e: e[0])
t = mido.MidiTrack()
t.append(mido.MetaMessage('track_name', name='Lead', time=0))
now = 0
for at, msg in events:
    t.append(msg.copy(time=at - now))
    now = at
t.append(mido.MetaMessage('end_of_track', time=16 * PPQ - now))
f.tracks.append(t)
f.save(sys.argv[1])
