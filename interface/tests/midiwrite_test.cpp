// The MIDI-file writer: variable-length numbers, drift-corrected deltas, gaps
// longer than a delta holds, running status, and through the engine the
// header's count of the chunks written, meters once per chunk, and the
// lead-in of system-exclusive messages before the score's start.
#include "document_support.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/states/Preferences.h"
#include "midifile_support.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"

using namespace doctest;
using namespace miditest;

namespace {

// The writer's steps, on a chunk of its own.
struct Probe : MCMidiWrite {
  explicit Probe(int division) { m_nDivision = division; }
  void Delta(float t) { WriteDeltaTime(MCTime(t)); }
  void Midi(float t, DWORD m) { WriteMidiEvent(MCTime(t), m); }
  void Tempo(float t, float bpm) { WriteTempoEvent(MCTime(t), bpm); }
  Bytes Chunk() const { return Bytes(m_chunk.begin(), m_chunk.end()); }
};

}  // namespace

TEST(MidiWrite, VariableLengthNumbersAndDriftCorrectedDeltas) {
  struct Case {
    unsigned long value;
    Bytes bytes;
  } cases[] = {{0, {0x00}},
               {0x7F, {0x7F}},
               {0x80, {0x81, 0x00}},
               {0x3FFF, {0xFF, 0x7F}},
               {0x200000, {0x81, 0x80, 0x80, 0x00}},
               {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};
  for (const Case& c : cases) {
    BYTE out[4];
    const int n = MCMidiWrite::EncodeVarLength(c.value, out);
    EXPECT_EQ(Bytes(out, out + n), c.bytes) << c.value;
  }
  // 333, 667 and 1000 thousandths at 100 ticks a quarter: 33, 34, 33.
  Probe p(100);
  p.Delta(0.333f);
  p.Delta(0.667f);
  p.Delta(1.0f);
  EXPECT_EQ(p.Chunk(), (Bytes{33, 34, 33}));
}

TEST(MidiWrite, AGapLongerThanADeltaHoldsIsSplitAndReadBackExactly) {
  // 10000 quarter notes at 32767 ticks: 327,670,000 ticks, more than 0x0FFFFFFF.
  Probe p(32767);
  p.Midi(0.0f, 0x643C90);
  p.Midi(10000.0f, 0x003C90);
  p.Midi(10000.5f, 0x003E90);
  Bytes file = Header(0, 1, 32767);
  Bytes events = p.Chunk();
  Append(events, {0x00, 0xFF, 0x2F, 0x00});
  Track(file, events);
  Recorder rec;
  ASSERT_EQ(Decode(file, &rec), 0);
  EXPECT_EQ(rec.lines, (std::vector<std::string>{"midi 0.000 1 643C90", "midi 10000.000 1 003C90",
                                                 "midi 10000.500 1 003E90", "end 10000.499 0 "}));
  // Running status holds across the filler: the note after it carries its status.
  EXPECT_EQ(std::count(events.begin(), events.end(), 0x90), 2);
}

TEST(MidiWrite, RunningStatusIsLeftOutOnlyBetweenChannelMessages) {
  Probe p(96);
  p.Midi(0.0f, 0x643C90);
  p.Midi(0.0f, 0x643E90);
  p.Tempo(0.0f, 120.0f);
  p.Midi(0.0f, 0x644090);
  p.Midi(0.0f, 0x0005C0);
  p.Midi(0.0f, 0x0006C0);
  p.Midi(0.0f, 0x0000F8);  // real-time: its own byte, never the running status
  p.Midi(0.0f, 0x0007C0);
  EXPECT_EQ(p.Chunk(), (Bytes{0, 0x90, 0x3C, 0x64, 0, 0x3E, 0x64, 0, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                              0, 0x90, 0x40, 0x64, 0, 0xC0, 5,    0, 6,    0,    0xF8, 0,    7}));
}

class MidiWriteDoc : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    MCInstallMidiFiles();
  }
  Bytes Save(MCOpusDoc* doc, int format, int* tracks = nullptr) {
    const std::string path = Path("w.mid");
    {
      CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
      MCMidiWrite writer;
      EXPECT_EQ(writer.SaveMidiFile(&file, doc->GetBaseEvent(), doc->GetSequence(), format, 96), 1);
      if (tracks) *tracks = writer.GetTrackCount();
    }
    return FileBytes(path);
  }
  // A document opened from a type 1 file: a 4/4 conductor and the staves,
  // each with two notes in each of two bars.
  MCOpusDoc* Opened(int staves) {
    std::vector<Bytes> chunks(1);
    Append(chunks[0], {0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    for (int s = 0; s < staves; ++s) {
      Bytes c;
      for (int n = 0; n < 4; ++n) Append(c, {n ? 0x60 : 0x00, 0x90 | s, 60 + n, 90, 0x81, 0x40, 0x80 | s, 60 + n, 0});
      chunks.push_back(c);
    }
    WriteFile(Path("in.mid"), File(1, 96, chunks));
    auto* doc = new MCOpusDoc;
    EXPECT_TRUE(doc->OnOpenDocument(Path("in.mid").c_str()));
    doc->GetSequence()->OnFileInit(1301);
    return doc;
  }
  static int NoteOns(const std::vector<std::string>& lines, const char* at = nullptr) {
    int ons = 0;
    for (const std::string& line : lines)
      if (line.rfind(at ? at : "midi", 0) == 0 && line.compare(line.size() - 2, 1, "9") == 0 &&
          line.compare(line.size() - 6, 2, "00") != 0)
        ++ons;
    return ons;
  }
  // The chunks of a file: each one's events.
  static std::vector<Bytes> Chunks(const Bytes& file) {
    std::vector<Bytes> out;
    for (size_t at = 14; at + 8 <= file.size();) {
      const size_t n =
          ((size_t)file[at + 4] << 24) | ((size_t)file[at + 5] << 16) | ((size_t)file[at + 6] << 8) | file[at + 7];
      out.emplace_back(file.begin() + (long)at + 8, file.begin() + (long)(at + 8 + n));
      at += 8 + n;
    }
    return out;
  }
};

TEST_F(MidiWriteDoc, TheHeaderCountsTheChunksWrittenWhenTrackStatesAreRespected) {
  MCOpusDoc* doc = Opened(3);
  DCsqTrack::GetTrackData(2u, DCsqTrack::kStaff, doc->GetSequence())->SetActive(0);
  SaveIntPreference("Sequencer\\Midi\\Save", "Ignore Track State", 0);
  int tracks = 0;
  Bytes file = Save(doc, 1, &tracks);
  EXPECT_EQ(tracks, 3);
  EXPECT_EQ(file[11], 3) << "header count";
  EXPECT_EQ(Chunks(file).size(), 3u);
  // Our reader reads it; staves 1 and 3 keep their notes, four each.
  Recorder rec;
  ASSERT_EQ(Decode(file, &rec), 0);
  EXPECT_EQ(NoteOns(rec.lines), 8);
  // A meter written at every window's start would repeat: once per chunk.
  EXPECT_EQ(std::count(rec.lines.begin(), rec.lines.end(), std::string("meter 0.000 0 4/4")), 1);

  // Ignoring track states: every staff and the conductor's chunk.
  SaveIntPreference("Sequencer\\Midi\\Save", "Ignore Track State", 1);
  file = Save(doc, 1, &tracks);
  EXPECT_EQ(tracks, 4);
  EXPECT_EQ(file[11], 4);
  EXPECT_EQ(Chunks(file).size(), 4u);
  doc->OnCloseDocument();
}

TEST_F(MidiWriteDoc, PreStartSystemExclusiveMessagesBecomeALeadIn) {
  MCOpusDoc* doc = Opened(1);
  ECConductorStaff* cs = doc->GetBaseEvent()->GetConductor()->GetConductorStaff();
  // Thirteen messages before the start: measures of 12/4 and 1/4 at 120.
  for (int i = 0; i < 13; ++i) {
    auto* message = new ECSystemMessage();
    MCTime at(-1.0f + i * 0.01f);
    message->SetTime(&at);
    cs->AddChild(message, 1);
    auto* data = dynamic_cast<DCsqSysMsg*>(message->GetData(0, 1));
    ASSERT_NE(data, nullptr);
    BYTE bytes[] = {0xF0, 0x7E, (BYTE)i, 0xF7};
    FCMidiSysEx sysex(bytes, 4);
    data->SetSysExData(sysex);
  }
  const Bytes file = Save(doc, 0);
  Recorder rec;
  ASSERT_EQ(Decode(file, &rec), 0);
  std::vector<std::string> lead(rec.lines.begin(), rec.lines.begin() + 17);
  std::vector<std::string> expected = {"meter 0.000 0 12/4", "tempo 0.000 0 120.000"};
  for (int i = 0; i < 12; ++i) {
    char line[64];
    snprintf(line, sizeof(line), "sysex %d.000 0 F07E%02XF7", i, i);
    expected.push_back(line);
  }
  expected.insert(expected.end(), {"meter 12.000 0 1/4", "tempo 12.000 0 120.000", "sysex 12.000 0 F07E0CF7"});
  EXPECT_EQ(lead, expected);
  // The score follows: its meter, tempo and first note at 13 quarter notes.
  EXPECT_NE(std::find(rec.lines.begin(), rec.lines.end(), "meter 13.000 0 4/4"), rec.lines.end());
  EXPECT_EQ(NoteOns(rec.lines, "midi 13.000"), 1);
  EXPECT_EQ(NoteOns(rec.lines), 4);
  doc->OnCloseDocument();
}
