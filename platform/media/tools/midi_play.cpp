// Plays a short piece (about four hundred MIDI messages on three channels,
// with a tempo change) to the software synthesizer through a MIDI stream, as
// a sequencer plays a MIDI file: the events go out in buffers of stream
// events, and the program waits until the stream has handed every buffer back.
//
// pf_midi_play [--fast]   --fast plays at five times the tempo
// With the in-process test devices the synthesizer renders silently; the
// program then fails unless the rendered audio was loud enough.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/media.h"
#include "platform/media_testing.h"
#include "platform/sync.h"

namespace {

const DWORD kDivision = 480;  // ticks per quarter note

struct Event {
  DWORD tick;
  DWORD word;  // a stream event word: type in the high byte
};

void Note(std::vector<Event>& events, DWORD tick, DWORD length, BYTE channel, BYTE key, BYTE velocity) {
  events.push_back({tick, (DWORD)(0x90 | channel) | (key << 8) | (velocity << 16)});
  events.push_back({tick + length, (DWORD)(0x80 | channel) | (key << 8)});
}

std::vector<Event> Piece(DWORD tempo) {
  std::vector<Event> e;
  e.push_back({0, ((DWORD)MEVT_TEMPO << 24) | tempo});
  e.push_back({0, 0x00C0u});              // piano
  e.push_back({0, 0x00C1u | (33 << 8)});  // finger bass
  e.push_back({0, 0x00B0u | (7 << 8) | (100 << 16)});
  e.push_back({0, 0x00B1u | (7 << 8) | (110 << 16)});
  // C, A minor, F, G, twice; the second time a little faster.
  const BYTE chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  const DWORD bar = 4 * kDivision, eighth = kDivision / 2;
  for (int b = 0; b < 8; ++b) {
    DWORD start = b * bar;
    const BYTE* chord = chords[b % 4];
    if (b == 4) e.push_back({start, ((DWORD)MEVT_TEMPO << 24) | (tempo * 4 / 5)});
    for (int i = 0; i < 8; ++i) {
      BYTE key = (BYTE)(chord[i % 3] + (i >= 3 && i < 6 ? 12 : 0));
      Note(e, start + i * eighth, eighth - 10, 0, key, (BYTE)(i % 2 ? 70 : 90));
      Note(e, start + i * eighth, eighth / 2, 9, 42, 60);  // closed hi-hat
    }
    for (int q = 0; q < 4; ++q) {
      Note(e, start + q * kDivision, kDivision - 20, 1, (BYTE)(chord[0] - 24 + (q == 2 ? 7 : 0)), 100);
      Note(e, start + q * kDivision, kDivision / 4, 9, (BYTE)(q % 2 ? 38 : 36), 100);  // snare, kick
    }
  }
  std::stable_sort(e.begin(), e.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
  return e;
}

// Buffers the stream has handed back. The headers stay the stream's until
// then, so their flags are not looked at: the count comes from the callback.
struct Returned {
  std::atomic<size_t> count{0};
  size_t total = 0;
  HANDLE all = nullptr;  // set once every buffer came back
};

void CALLBACK StreamDone(HDRVR, UINT msg, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
  if (msg != MOM_DONE) return;
  auto* returned = reinterpret_cast<Returned*>(instance);
  if (++returned->count == returned->total) SetEvent(returned->all);
}

}  // namespace

int main(int argc, char** argv) {
  bool fast = argc > 1 && strcmp(argv[1], "--fast") == 0;
  bool silent = getenv("PF_MEDIA_TEST_DEVICES") && strcmp(getenv("PF_MEDIA_TEST_DEVICES"), "0") != 0;

  UINT device = (UINT)-1;
  for (UINT i = 0; i < midiOutGetNumDevs() && device == (UINT)-1; ++i) {
    MIDIOUTCAPS caps;
    if (midiOutGetDevCaps(i, &caps, sizeof caps) == MMSYSERR_NOERROR && caps.wTechnology == MOD_SWSYNTH) device = i;
  }
  if (device == (UINT)-1) {
    fprintf(stderr, "pf_midi_play: no synthesizer\n");
    return 1;
  }

  Returned returned;
  returned.all = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HMIDISTRM stream;
  MMRESULT r = midiStreamOpen(&stream, &device, 1, reinterpret_cast<DWORD_PTR>(&StreamDone),
                              reinterpret_cast<DWORD_PTR>(&returned), CALLBACK_FUNCTION);
  if (r != MMSYSERR_NOERROR) {
    char text[MAXERRORLENGTH];
    midiOutGetErrorText(r, text, sizeof text);
    fprintf(stderr, "pf_midi_play: cannot open the synthesizer: %s\n", text);
    return 1;
  }
  MIDIPROPTIMEDIV div{sizeof div, kDivision};
  midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&div), MIDIPROP_SET | MIDIPROP_TIMEDIV);

  std::vector<Event> events = Piece(fast ? 100000 : 500000);
  // Buffers of at most 64 events, each event three words.
  const size_t kPerBuffer = 64;
  std::vector<std::vector<DWORD>> blocks;
  DWORD last = 0;
  size_t messages = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (i % kPerBuffer == 0) blocks.emplace_back();
    blocks.back().insert(blocks.back().end(), {events[i].tick - last, 0u, events[i].word});
    last = events[i].tick;
    messages += MEVT_EVENTTYPE(events[i].word) == MEVT_SHORTMSG;
  }
  returned.total = blocks.size();
  std::vector<MIDIHDR> headers(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    headers[i] = MIDIHDR{};
    headers[i].lpData = reinterpret_cast<LPSTR>(blocks[i].data());
    headers[i].dwBufferLength = headers[i].dwBytesRecorded = (DWORD)(blocks[i].size() * 4);
    midiOutPrepareHeader(reinterpret_cast<HMIDIOUT>(stream), &headers[i], sizeof(MIDIHDR));
    midiStreamOut(stream, &headers[i], sizeof(MIDIHDR));
  }

  DWORD start = timeGetTime();
  midiStreamRestart(stream);
  bool done = WaitForSingleObject(returned.all, 120000) == WAIT_OBJECT_0;
  DWORD elapsed = timeGetTime() - start;
  float peak = PfMediaSynthPeak();

  midiOutReset(reinterpret_cast<HMIDIOUT>(stream));
  for (MIDIHDR& h : headers) midiOutUnprepareHeader(reinterpret_cast<HMIDIOUT>(stream), &h, sizeof(MIDIHDR));
  midiStreamClose(stream);
  CloseHandle(returned.all);

  printf("pf_midi_play: %zu messages in %zu buffers, %u ms", messages, blocks.size(), (unsigned)elapsed);
  if (silent) printf(", peak %.3f", peak);
  printf("\n");
  if (!done) {
    fprintf(stderr, "pf_midi_play: the stream did not finish\n");
    return 1;
  }
  if (silent && peak < 0.01f) {
    fprintf(stderr, "pf_midi_play: the synthesizer stayed silent\n");
    return 1;
  }
  return 0;
}
