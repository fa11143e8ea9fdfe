#!/usr/bin/python3
# Fixtures of the MIDI-file tests, written by python3-mido, and the music of a
# file as mido reads it.
#
#   midifile_fixtures.py make CASE PATH   writes the fixture CASE to PATH
#   midifile_fixtures.py music PATH       prints the file's music, one item a line
#   midifile_fixtures.py ends PATH        prints each chunk's end and the meters
#   midifile_fixtures.py controls PATH    prints every control change in order
#   midifile_fixtures.py values PATH      prints every channel value (controllers,
#                                         programs, bends, pressures) in order
#   midifile_fixtures.py serve            answers such commands from its input
#
# The music: sounding notes (start, channel, key, velocity, length; note-offs
# paired with note-ons of their key first in, first out), programs and
# controllers by channel (the last value at one tick is the one in force),
# the tempo map (120 quarters a minute at 0 when the file has no tempo there),
# the keys, and the lyrics. Ticks are counted at 480 a quarter.
import sys

import mido


def tempo_track(*events):
    track = mido.MidiTrack()
    for e in events:
        track.append(e)
    track.append(mido.MetaMessage('end_of_track', time=0))
    return track


def absolute(pairs):
    """A track from (tick, message) pairs in time order."""
    track = mido.MidiTrack()
    last = 0
    for tick, message in pairs:
        track.append(message.copy(time=tick - last))
        last = tick
    track.append(mido.MetaMessage('end_of_track', time=0))
    return track


def on(ch, key, vel=100):
    return mido.Message('note_on', channel=ch, note=key, velocity=vel)


def off(ch, key):
    return mido.Message('note_off', channel=ch, note=key, velocity=0)


def cc(ch, number, value):
    return mido.Message('control_change', channel=ch, control=number, value=value)


def program(ch, number):
    return mido.Message('program_change', channel=ch, program=number)


def meta(kind, **fields):
    return mido.MetaMessage(kind, **fields)


def make(case, path):
    mf = mido.MidiFile(type=1, ticks_per_beat=480)
    if case == 'notempo':
        # No tempo anywhere: 120 quarters a minute.
        mf.tracks.append(tempo_track(meta('time_signature', numerator=4, denominator=4)))
        mf.tracks.append(absolute([(0, meta('track_name', name='Piano')), (0, program(0, 0)),
                                   (0, on(0, 60)), (480, off(0, 60)), (480, on(0, 64)), (960, off(0, 64))]))
    elif case == 'latetempo':
        # The first tempo comes after the first note: 120 until it.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=400000, time=960)))
        mf.tracks.append(absolute([(0, program(0, 0)), (0, on(0, 60)), (480, off(0, 60)),
                                   (960, on(0, 62)), (1440, off(0, 62))]))
    elif case == 'smpte':
        # 25 frames a second, 40 ticks a frame (1000 ticks a second), no tempo.
        mf = mido.MidiFile(type=0)
        mf.ticks_per_beat = (((-25 & 0xFF) << 8) | 40) - 0x10000
        mf.tracks.append(absolute([(0, program(0, 0)), (0, on(0, 60)), (500, off(0, 60)),
                                   (500, on(0, 67)), (1000, off(0, 67))]))
    elif case == 'channels':
        # One chunk of a type 1 file holds a band: piano on channel 1, bass on
        # 2 and drums on 10, each with its own program, volume and pan.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000)))
        events = [(0, meta('track_name', name='Band')),
                  (0, program(0, 5)), (0, cc(0, 7, 100)), (0, cc(0, 10, 30)),
                  (0, program(1, 33)), (0, cc(1, 7, 90)),
                  (0, program(9, 0)), (0, cc(9, 7, 110)), (0, cc(9, 10, 64)),
                  (0, on(0, 60)), (0, on(9, 36)), (0, on(1, 40, 80)),
                  (240, off(9, 36)), (480, off(0, 60)), (480, on(9, 38)), (720, off(9, 38)),
                  (960, off(1, 40)), (960, cc(0, 7, 70)), (960, on(0, 62)), (1440, off(0, 62))]
        mf.tracks.append(absolute(events))
        mf.tracks.append(absolute([(0, meta('track_name', name='Strings')), (0, program(3, 48)),
                                   (0, on(3, 55)), (1920, off(3, 55))]))
    elif case == 'overlap':
        # The same key sounds again before its first note ends.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000)))
        mf.tracks.append(absolute([(0, program(0, 0)), (0, on(0, 60)), (240, on(0, 60, 90)), (480, off(0, 60)),
                                   (960, off(0, 60)), (960, on(0, 64)), (1000, on(0, 64, 70)),
                                   (1010, on(0, 64, 60)), (1200, off(0, 64)), (1300, off(0, 64)),
                                   (1920, off(0, 64))]))
    elif case == 'keys':
        # Keys only in the conductor's chunk; two staves.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000), meta('key_signature', key='Eb'),
                                     meta('key_signature', key='A', time=1920)))
        mf.tracks.append(absolute([(0, program(0, 0)), (0, on(0, 60)), (480, off(0, 60)),
                                   (1920, on(0, 61)), (2400, off(0, 61))]))
        mf.tracks.append(absolute([(0, program(1, 40)), (0, on(1, 67)), (3840, off(1, 67))]))
    elif case == 'controllers':
        # Several values of one controller at one tick: the last is in force.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000)))
        mf.tracks.append(absolute([(0, program(0, 0)), (0, cc(0, 7, 10)), (0, cc(0, 7, 100)),
                                   (0, on(0, 60)), (480, cc(0, 7, 50)), (480, cc(0, 7, 20)), (480, cc(0, 7, 60)),
                                   (480, cc(0, 10, 0)), (480, cc(0, 10, 127)), (960, off(0, 60))]))
    elif case == 'lyrics':
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000)))
        mf.tracks.append(absolute([(0, program(0, 0)), (0, meta('lyrics', text='Hap-')), (0, on(0, 60)),
                                   (480, off(0, 60)), (480, meta('lyrics', text='py')), (480, on(0, 62)),
                                   (960, off(0, 62)), (960, meta('lyrics', text='day')), (960, on(0, 64)),
                                   (1920, off(0, 64))]))
    elif case == 'tempo':
        # 105 quarters a minute is 571428.57 microseconds: stored as 571428.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=571428), meta('set_tempo', tempo=333333, time=960),
                                     meta('set_tempo', tempo=1000001, time=960)))
        mf.tracks.append(absolute([(0, program(0, 0)), (0, on(0, 60)), (2880, off(0, 60))]))
    elif case == 'repeat':
        # Four bars, 120 then 60 quarters a minute from quarter 6; the test
        # repeats bars 2 and 3.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000), meta('set_tempo', tempo=1000000, time=2880)))
        mf.tracks.append(absolute([(0, program(0, 0)), (0, on(0, 60)), (480, off(0, 60)), (1920, on(0, 62)),
                                   (2880, off(0, 62)), (3840, on(0, 65)), (4320, off(0, 65)), (5760, on(0, 67)),
                                   (7680, off(0, 67))]))
    elif case == 'bare':
        # Notes and nothing else: no program, no controller.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000)))
        mf.tracks.append(absolute([(0, on(0, 60)), (480, off(0, 60))]))
        mf.tracks.append(absolute([(0, on(1, 48)), (960, off(1, 48))]))
    elif case.startswith('ends:'):
        # ends:WHERE: where the music and the file end. bar: the last note
        # ends on a barline, and so does the file; inside: both end inside a
        # bar; late: the end-of-track comes long after the last note;
        # waltz: 3/4, ending on a barline; nometer: no time signature, the
        # last note ending inside the third bar.
        where = case.split(':')[1]
        conductor = [meta('set_tempo', tempo=500000)]
        if where == 'waltz':
            conductor.insert(0, meta('time_signature', numerator=3, denominator=4))
        elif where != 'nometer':
            conductor.insert(0, meta('time_signature', numerator=4, denominator=4))
        mf.tracks.append(tempo_track(*conductor))
        last = {'bar': 3840, 'inside': 2640, 'late': 1440, 'waltz': 2880, 'nometer': 4200}[where]
        notes = [(0, program(0, 0)), (0, on(0, 60)), (480, off(0, 60)), (960, on(0, 64)), (last, off(0, 64))]
        track = absolute(notes)
        if where == 'late':
            track[-1].time = 3000 - last
        mf.tracks.append(track)
        mf.tracks.append(absolute([(0, program(1, 40)), (0, on(1, 67)), (960, off(1, 67))]))
    elif case == 'unended':
        # A note of key 60 is sounded again at quarter 5.25 and never ended;
        # a note of key 64 is never ended in the first chunk while the second
        # sounds that key on the same channel.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000)))
        track = absolute([(0, program(0, 0)), (0, on(0, 60)), (0, on(0, 64)), (2520, on(0, 60, 80)),
                          (9600, off(0, 60))])
        track[-1].time = 12000 - 9600
        mf.tracks.append(track)
        mf.tracks.append(absolute([(480, on(0, 64, 70)), (960, off(0, 64))]))
    elif case == 'zero':
        # A note without length between two others of its key.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000)))
        mf.tracks.append(absolute([(0, program(0, 0)), (0, on(0, 60)), (480, off(0, 60)), (480, on(0, 60, 90)),
                                   (480, off(0, 60)), (480, on(0, 60, 80)), (960, off(0, 60))]))
    elif case == 'latin1':
        # A name and a lyric in the Western code page (mido's own), a name
        # in UTF-8.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000)))
        mf.tracks.append(absolute([(0, meta('track_name', name='Sp\u00e5r 1')), (0, program(0, 0)),
                                   (0, meta('lyrics', text='h\u00e5')), (0, on(0, 60)), (480, off(0, 60))]))
        utf8 = 'Str\u00f6m'.encode('utf-8').decode('latin1')
        mf.tracks.append(absolute([(0, meta('track_name', name=utf8)), (0, program(1, 0)), (0, on(1, 64)),
                                   (480, off(1, 64))]))
    elif case == 'startvalues':
        # Controllers stated at their start values on a channel with notes:
        # bank 0/0 before the program, volume 127, pan 64, effect 93 at 0; a
        # later program without a bank select; a channel whose program has
        # none.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000)))
        mf.tracks.append(absolute([(0, cc(0, 0, 0)), (0, cc(0, 32, 0)), (0, program(0, 5)), (0, cc(0, 7, 127)),
                                   (0, cc(0, 10, 64)), (0, cc(0, 93, 0)), (0, on(0, 60)), (480, off(0, 60)),
                                   (960, program(0, 7)), (960, on(0, 62)), (1440, off(0, 62))]))
        mf.tracks.append(absolute([(0, program(1, 40)), (0, on(1, 67)), (480, off(1, 67))]))
    elif case in ('latestart', 'latestart0'):
        # Controllers at their start values after time 0: bank 0/0 after
        # each program change, a first pan of 64 and an effect depth of 0
        # later on, a volume of 127 late in the track, also on channel 10.
        # latestart0 is the same music as a type 0 file.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000)))
        mf.tracks.append(absolute([(0, meta('track_name', name='Piano')), (0, program(0, 5)), (0, cc(0, 0, 0)),
                                   (0, cc(0, 32, 0)), (0, on(0, 60)), (480, cc(0, 10, 64)), (480, off(0, 60)),
                                   (960, program(0, 7)), (960, cc(0, 0, 0)), (960, cc(0, 32, 0)), (960, on(0, 62)),
                                   (1440, cc(0, 93, 0)), (1440, off(0, 62)), (1920, cc(0, 7, 127)),
                                   (1920, on(0, 64)), (2400, off(0, 64))]))
        mf.tracks.append(absolute([(0, meta('track_name', name='Drums')), (0, on(9, 36)), (240, off(9, 36)),
                                   (480, cc(9, 7, 127)), (480, cc(9, 91, 0)), (480, on(9, 38)), (720, off(9, 38))]))
        if case == 'latestart0':
            mf.tracks[:] = [mido.merge_tracks(mf.tracks)]
            mf.type = 0
    elif case == 'latin1bare':
        # Names, a lyric and a marker in the Western code page, on a channel
        # and on channel 10 that have no program.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000), meta('marker', text='D\u00e9but')))
        mf.tracks.append(absolute([(0, meta('track_name', name='Caf\u00e9')), (0, meta('lyrics', text='h\u00e5')),
                                   (0, on(0, 60)), (480, off(0, 60))]))
        mf.tracks.append(absolute([(0, meta('track_name', name='Tr\u00f6mmor')), (0, on(9, 36)), (240, off(9, 36))]))
    elif case == 'band':
        # Three parts of a few hundred notes with programs, controllers and
        # bends, a tempo change and a key: a file as musicians have them.
        mf.tracks.append(tempo_track(meta('time_signature', numerator=4, denominator=4),
                                     meta('key_signature', key='G'), meta('set_tempo', tempo=500000),
                                     meta('set_tempo', tempo=600000, time=480 * 32)))
        for ch, name, low in ((0, 'Piano', 60), (1, 'Bass', 36), (9, 'Drums', 35)):
            pairs = [(0, meta('track_name', name=name)), (0, program(ch, ch * 4)), (0, cc(ch, 7, 100 - ch))]
            for i in range(120):
                start = i * 240
                key = low + (i * 7 + ch * 3) % 12
                pairs += [(start, on(ch, key, 60 + (i * 5) % 60)), (start + 200, off(ch, key))]
                if i % 16 == 8:
                    pairs.append((start + 100, cc(ch, 10, (i * 3) % 128)))
                if ch == 0 and i % 24 == 12:
                    pairs.append((start + 120, mido.Message('pitchwheel', channel=ch, pitch=i * 20)))
            pairs.sort(key=lambda p: p[0])
            mf.tracks.append(absolute(pairs))
    elif case == 'rpn':
        # A pitch-bend range of 12 (RPN 0/0, data entry MSB only) without the
        # closing selects, and a later value without a select; an NRPN
        # value on another channel, also left open.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000)))
        mf.tracks.append(absolute([(0, program(0, 0)), (0, cc(0, 101, 0)), (0, cc(0, 100, 0)), (0, cc(0, 6, 12)),
                                   (0, on(0, 60)), (480, off(0, 60)), (960, cc(0, 6, 2)), (960, on(0, 62)),
                                   (1440, off(0, 62))]))
        mf.tracks.append(absolute([(0, program(1, 0)), (0, cc(1, 99, 1)), (0, cc(1, 98, 32)), (0, cc(1, 6, 64)),
                                   (0, on(1, 67)), (480, off(1, 67))]))
    elif case == 'rpnreset':
        # The whole sequence: select, data entry MSB and LSB, the closing
        # selects of 127; then a fine tuning closed by its MSB select alone.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000)))
        mf.tracks.append(absolute([(0, program(0, 0)), (0, cc(0, 101, 0)), (0, cc(0, 100, 0)), (0, cc(0, 6, 2)),
                                   (0, cc(0, 38, 50)), (0, cc(0, 101, 127)), (0, cc(0, 100, 127)), (0, on(0, 60)),
                                   (480, off(0, 60)), (960, cc(0, 101, 0)), (960, cc(0, 100, 1)),
                                   (960, cc(0, 6, 70)), (960, cc(0, 101, 127)), (960, on(0, 62)),
                                   (1440, off(0, 62))]))
    elif case == 'rpnlone':
        # Selects and resets that no value follows: a pitch-bend range
        # selected and left so, a lone reset, a select followed by another
        # one's value; on another channel an NRPN select left open and a
        # reset after a value of a later tick.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000)))
        mf.tracks.append(absolute([(0, program(0, 0)), (0, cc(0, 101, 0)), (0, cc(0, 100, 0)), (0, on(0, 60)),
                                   (480, off(0, 60)), (960, cc(0, 101, 127)), (960, cc(0, 100, 127)),
                                   (960, on(0, 62)), (1200, cc(0, 101, 0)), (1440, off(0, 62)),
                                   (1680, cc(0, 101, 0)), (1680, cc(0, 100, 1)), (1680, cc(0, 6, 70)),
                                   (1680, on(0, 64)), (1920, off(0, 64))]))
        mf.tracks.append(absolute([(0, program(1, 0)), (0, cc(1, 99, 1)), (0, cc(1, 98, 32)), (0, cc(1, 6, 64)),
                                   (0, on(1, 67)), (480, off(1, 67)), (720, cc(1, 99, 127)), (960, cc(1, 99, 2)),
                                   (960, cc(1, 98, 3)), (960, on(1, 69)), (1440, off(1, 69))]))
    elif case == 'ccorder':
        # Several controllers at one tick, in no sorted order, on channels
        # with notes: at the start, under a sounding note and with a note.
        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000)))
        mf.tracks.append(absolute([(0, program(0, 0)), (0, cc(0, 93, 40)), (0, cc(0, 10, 30)), (0, cc(0, 7, 100)),
                                   (0, on(0, 60)), (240, cc(0, 91, 20)), (240, cc(0, 1, 5)), (480, off(0, 60)),
                                   (960, cc(0, 10, 90)), (960, cc(0, 93, 10)), (960, cc(0, 7, 80)),
                                   (960, on(0, 62)), (1440, off(0, 62))]))
        mf.tracks.append(absolute([(0, program(1, 40)), (0, cc(1, 7, 90)), (0, cc(1, 91, 60)), (0, cc(1, 10, 100)),
                                   (0, cc(1, 1, 3)), (0, on(1, 67)), (960, cc(1, 93, 70)), (960, cc(1, 10, 20)),
                                   (1440, off(1, 67))]))
    elif case == 'tickorder':
        # Controllers, programs, pitch bends and channel pressures of one
        # tick in an order of their own at every tick, on two channels, each
        # value other than the one before it of its kind.
        def bend(ch, value):
            return mido.Message('pitchwheel', channel=ch, pitch=value)

        def pressure(ch, value):
            return mido.Message('aftertouch', channel=ch, value=value)

        mf.tracks.append(tempo_track(meta('set_tempo', tempo=500000)))
        mf.tracks.append(absolute([(0, cc(0, 7, 100)), (0, program(0, 5)), (0, cc(0, 91, 20)), (0, cc(0, 10, 30)),
                                   (0, on(0, 60)), (480, off(0, 60)),
                                   (960, cc(0, 10, 90)), (960, bend(0, 1000)), (960, cc(0, 93, 10)),
                                   (960, cc(0, 7, 80)), (960, on(0, 62)), (1440, off(0, 62)),
                                   (1920, cc(0, 93, 50)), (1920, pressure(0, 40)), (1920, cc(0, 7, 60)),
                                   (1920, bend(0, -2000)), (1920, on(0, 64)), (2400, off(0, 64))]))
        mf.tracks.append(absolute([(0, cc(1, 10, 100)), (0, cc(1, 7, 90)), (0, program(1, 40)), (0, cc(1, 91, 60)),
                                   (0, on(1, 67)), (960, cc(1, 93, 70)), (960, cc(1, 10, 20)), (960, bend(1, 500)),
                                   (960, cc(1, 7, 70)), (1440, off(1, 67)),
                                   (1920, pressure(1, 90)), (1920, cc(1, 7, 50)), (1920, cc(1, 93, 30)),
                                   (1920, program(1, 41)), (1920, cc(1, 91, 10)), (1920, on(1, 69)),
                                   (2400, off(1, 69))]))
    elif case.startswith('tempos'):
        # tempos:N: N tempo points, one every 8 ticks, and one note.
        count = int(case.split(':')[1])
        events = [meta('set_tempo', tempo=400000 + (i * 7919) % 300000, time=0 if i == 0 else 8) for i in range(count)]
        mf.tracks.append(tempo_track(*events))
        mf.tracks.append(absolute([(0, program(0, 0)), (0, on(0, 60)), (count * 8, off(0, 60))]))
    else:
        raise SystemExit('unknown case ' + case)
    mf.save(path)


def music(path):
    mf = mido.MidiFile(path)
    scale = 480.0 / mf.ticks_per_beat if mf.ticks_per_beat > 0 else 1.0
    notes, controls, tempos, keys, lyrics, programs = [], {}, {}, set(), [], {}
    for track in mf.tracks:
        t = 0
        pending = {}
        for m in track:
            t += m.time
            tick = round(t * scale)
            if m.type == 'note_on' and m.velocity > 0:
                pending.setdefault((m.channel, m.note), []).append((tick, m.velocity))
            elif m.type in ('note_on', 'note_off'):
                waiting = pending.get((m.channel, m.note))
                if waiting:
                    start, vel = waiting.pop(0)
                    notes.append('note %d ch%d %d v%d len %d' % (start, m.channel + 1, m.note, vel, tick - start))
            elif m.type == 'control_change':
                controls[(tick, m.channel, m.control)] = m.value
            elif m.type == 'program_change':
                programs[(tick, m.channel)] = m.program
            elif m.type == 'set_tempo':
                tempos[tick] = m.tempo
            elif m.type == 'key_signature':
                keys.add('key %d %s' % (tick, m.key))
            elif m.type == 'lyrics':
                lyrics.append('lyric %d %s' % (tick, m.text))
    if 0 not in tempos:
        tempos[0] = 500000
    out = sorted(notes)
    out += sorted('program %d ch%d %d' % (k[0], k[1] + 1, v) for k, v in programs.items())
    out += sorted('control %d ch%d cc%d %d' % (k[0], k[1] + 1, k[2], v) for k, v in controls.items())
    last = None
    for tick in sorted(tempos):
        if tempos[tick] != last:
            out.append('tempo %d %d' % (tick, tempos[tick]))
        last = tempos[tick]
    out += sorted(keys)
    out += sorted(lyrics)
    print('\n'.join(out))


def in_order(path, types, describe):
    """The messages of the types, by channel and tick in the file's order."""
    mf = mido.MidiFile(path)
    scale = 480.0 / mf.ticks_per_beat if mf.ticks_per_beat > 0 else 1.0
    found = []
    for track in mf.tracks:
        t = 0
        for m in track:
            t += m.time
            if m.type in types:
                found.append((m.channel, round(t * scale), len(found), describe(m)))
    print('\n'.join('ch%d %d %s' % (c[0] + 1, c[1], c[3]) for c in sorted(found)))


def controls(path):
    """Every control change, by channel, in the file's order: tick, number, value."""
    in_order(path, ('control_change',), lambda m: 'cc%d %d' % (m.control, m.value))


def values(path):
    """Every controller, program, pitch bend and pressure, by channel and tick in the file's order."""
    def describe(m):
        fields = m.dict()
        return m.type + ' ' + ' '.join('%s=%d' % (k, v) for k, v in fields.items()
                                       if k not in ('type', 'time', 'channel'))
    in_order(path, ('control_change', 'program_change', 'pitchwheel', 'aftertouch', 'polytouch'), describe)


def ends(path):
    """Each chunk's end-of-track and the file's time signatures, in ticks at 480 a quarter."""
    mf = mido.MidiFile(path)
    scale = 480.0 / mf.ticks_per_beat if mf.ticks_per_beat > 0 else 1.0
    out = []
    for i, track in enumerate(mf.tracks):
        t = 0
        for m in track:
            t += m.time
            if m.type == 'time_signature':
                out.append('meter %d %d/%d' % (round(t * scale), m.numerator, m.denominator))
            elif m.type == 'end_of_track':
                out.append('end %d %d' % (i, round(t * scale)))
    print('\n'.join(out))


def run(args):
    if args[0] == 'make':
        make(args[1], args[2])
    elif args[0] == 'ends':
        ends(args[1])
    elif args[0] == 'controls':
        controls(args[1])
    elif args[0] == 'values':
        values(args[1])
    else:
        music(args[1])


def serve():
    """Answers requests until its input ends: one a line, the words of a command
    line parted by tabs; each answer is "STATUS LENGTH" on a line, then what the
    command printed. A start of python and mido takes longer than most requests."""
    import contextlib
    import io
    import traceback
    for line in sys.stdin:
        out = io.StringIO()
        status = 0
        try:
            with contextlib.redirect_stdout(out):
                run(line.rstrip('\n').split('\t'))
        except BaseException:
            traceback.print_exc()
            status = 1
        data = out.getvalue().encode()
        sys.stdout.buffer.write(b'%d %d\n' % (status, len(data)) + data)
        sys.stdout.buffer.flush()


if __name__ == '__main__':
    if sys.argv[1] == 'serve':
        serve()
    else:
        run(sys.argv[1:])
