"""The track writer of the benchmark inputs (make_anchor_midi.py,
make_band_midi.py): events (start, length, keys, velocity) and texts
(start, text) as one MIDI track, appended to a mido file."""
import mido


def add_track(mf, name, ch, program, events, texts=()):
    tr = mido.MidiTrack(); mf.tracks.append(tr)
    tr.append(mido.MetaMessage('track_name', name=name, time=0))
    if ch != 9:
        tr.append(mido.Message('program_change', channel=ch, program=program, time=0))
    msgs = [(at, 2, mido.MetaMessage('text', text=t)) for at, t in texts]
    for start, dur, keys, vel in events:
        for k in keys:
            msgs.append((start, 1, mido.Message('note_on', channel=ch, note=k, velocity=vel)))
            msgs.append((start + dur, 0, mido.Message('note_off', channel=ch, note=k, velocity=0)))
    msgs.sort(key=lambda m: (m[0], m[1]))
    now = 0
    for at, _, m in msgs:
        m.time = at - now; now = at; tr.append(m)
    tr.append(mido.MetaMessage('end_of_track', time=0))
