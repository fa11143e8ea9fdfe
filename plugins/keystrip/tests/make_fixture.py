# Writes the piano roll's MIDI fixture with mido: a conductor track with 4/4,
# 3/4 and 7/8 meters, a tempo, a lyric, a cue point, markers with and without
# a number, a plain text and track names, and two staves of notes at
# velocities 1, 64 and 127.
import sys
import mido

PPQ = 480
f = mido.MidiFile(type=1, ticks_per_beat=PPQ)
conductor = mido.MidiTrack()
f.tracks.append(conductor)
conductor.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
conductor.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
conductor.append(mido.MetaMessage('marker', text='Verse', time=4 * PPQ))            # 1920: marker
conductor.append(mido.MetaMessage('time_signature', numerator=3, denominator=4, time=4 * PPQ))  # 3840: bar 3
conductor.append(mido.MetaMessage('lyrics', text='la', time=3 * PPQ))                # 5280: bar 4
conductor.append(mido.MetaMessage('cue_marker', text='Cue', time=PPQ))               # 5760: cue point
conductor.append(mido.MetaMessage('time_signature', numerator=7, denominator=8, time=2 * PPQ))  # 6720: bar 5
conductor.append(mido.MetaMessage('marker', text='Coda 2', time=PPQ))                # 7200: numbered marker
conductor.append(mido.MetaMessage('text', text='Note', time=PPQ))                    # 7680: plain text
conductor.append(mido.MetaMessage('end_of_track', time=4560))                        # 12240

def staff(name, notes):
    t = mido.MidiTrack()
    t.append(mido.MetaMessage('track_name', name=name, time=0))
    events = []
    for start, length, key, velocity in notes:
        events.append((start, 1, mido.Message('note_on', note=key, velocity=velocity)))
        events.append((start + length, 0, mido.Message('note_off', note=key, velocity=0)))
    events.sort(key=lambda e: (e[0], e[1]))
    now = 0
    for at, _, msg in events:
        t.append(msg.copy(time=at - now))
        now = at
    t.append(mido.MetaMessage('end_of_track', time=0))
    f.tracks.append(t)

# Staff 1: middle C at full velocity, E at 64, G at 1 (round corners), and a
# run of sixteenths in bar 2.
staff('Piano', [(0, PPQ, 60, 127), (PPQ, PPQ, 64, 64), (2 * PPQ, 2 * PPQ, 67, 1)] +
      [(4 * PPQ + i * PPQ // 4, PPQ // 4, 72 + i % 5, 100) for i in range(16)] +
      [(8 * PPQ, 3 * PPQ, 59, 90)])
# Staff 2: low notes that staff 1's view does not show.
staff('Bass', [(0, 2 * PPQ, 36, 100), (2 * PPQ, 2 * PPQ, 43, 100)])
f.save(sys.argv[1])
