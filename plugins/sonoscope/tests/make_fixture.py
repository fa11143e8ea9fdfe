# Writes a MIDI file with mido: 4/4 at the given quarter notes per minute and
# one staff whose note fills the given number of measures.
#   make_fixture.py path bpm measures
import sys
import mido

PPQ = 480
path, bpm, measures = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
f = mido.MidiFile(type=1, ticks_per_beat=PPQ)
conductor = mido.MidiTrack()
f.tracks.append(conductor)
conductor.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
conductor.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(bpm), time=0))
conductor.append(mido.MetaMessage('end_of_track', time=measures * 4 * PPQ))
staff = mido.MidiTrack()
f.tracks.append(staff)
staff.append(mido.MetaMessage('track_name', name='Piano', time=0))
staff.append(mido.Message('note_on', note=60, velocity=80, time=0))
staff.append(mido.Message('note_off', note=60, velocity=0, time=measures * 4 * PPQ - PPQ))
staff.append(mido.MetaMessage('end_of_track', time=PPQ))
f.save(path)
