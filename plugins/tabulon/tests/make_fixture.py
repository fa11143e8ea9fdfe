# Writes the event list's MIDI fixtures with mido.
#   make_fixture.py out.mid            a small file: one of each kind
#   make_fixture.py out.mid N STAVES   N notes spread over that many staves
import sys
import mido

PPQ = 480
out = sys.argv[1]
f = mido.MidiFile(type=1, ticks_per_beat=PPQ)
conductor = mido.MidiTrack()
f.tracks.append(conductor)
conductor.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
conductor.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))      # 120 bpm
conductor.append(mido.MetaMessage('set_tempo', tempo=600000, time=4 * PPQ))  # 100 bpm in bar 2
conductor.append(mido.MetaMessage('end_of_track', time=4 * PPQ))

if len(sys.argv) > 2:
    count, staves = int(sys.argv[2]), int(sys.argv[3])
    per = count // staves
    for s in range(staves):
        t = mido.MidiTrack()
        t.append(mido.MetaMessage('track_name', name='Staff %d' % (s + 1), time=0))
        for i in range(per):
            t.append(mido.Message('note_on', channel=s % 16, note=36 + i % 60, velocity=100, time=0 if i == 0 else 60))
            t.append(mido.Message('note_off', channel=s % 16, note=36 + i % 60, velocity=0, time=60))
        t.append(mido.MetaMessage('end_of_track', time=0))
        f.tracks.append(t)
    f.save(out)
    sys.exit(0)

# Staff 1 "Lead", channel 1: volume 100 and its LSB 5 at the start, a bend
# down and up, bank 1:5 with program 12, a system exclusive message, and
# three notes (two start together at beat 2).
t = mido.MidiTrack()
t.append(mido.MetaMessage('track_name', name='Lead', time=0))
t.append(mido.Message('control_change', channel=0, control=7, value=100, time=0))
t.append(mido.Message('control_change', channel=0, control=39, value=5, time=0))
t.append(mido.Message('control_change', channel=0, control=0, value=1, time=0))
t.append(mido.Message('control_change', channel=0, control=32, value=5, time=0))
t.append(mido.Message('program_change', channel=0, program=12, time=0))
t.append(mido.Message('note_on', channel=0, note=60, velocity=90, time=0))
t.append(mido.Message('pitchwheel', channel=0, pitch=-8192, time=PPQ // 2))
t.append(mido.Message('note_off', channel=0, note=60, velocity=0, time=PPQ // 2))     # 480
t.append(mido.Message('note_on', channel=0, note=64, velocity=80, time=0))
t.append(mido.Message('note_on', channel=0, note=67, velocity=70, time=0))
t.append(mido.Message('pitchwheel', channel=0, pitch=8191, time=PPQ))                  # 960
t.append(mido.Message('note_off', channel=0, note=64, velocity=0, time=0))
t.append(mido.Message('note_off', channel=0, note=67, velocity=0, time=PPQ))           # 1440
t.append(mido.Message('sysex', data=[0x7E, 0x7F, 0x09, 0x01], time=PPQ))               # 1920
t.append(mido.MetaMessage('end_of_track', time=0))
f.tracks.append(t)

# Staff 2 "Bass", channel 2: two notes and volume 64.
t = mido.MidiTrack()
t.append(mido.MetaMessage('track_name', name='Bass', time=0))
t.append(mido.Message('control_change', channel=1, control=7, value=64, time=0))
t.append(mido.Message('note_on', channel=1, note=36, velocity=100, time=0))
t.append(mido.Message('note_off', channel=1, note=36, velocity=0, time=2 * PPQ))
t.append(mido.Message('note_on', channel=1, note=43, velocity=100, time=0))
t.append(mido.Message('note_off', channel=1, note=43, velocity=0, time=2 * PPQ))
t.append(mido.MetaMessage('end_of_track', time=0))
f.tracks.append(t)
f.save(out)
