// MIDI files through the document and against independent tools: files made
// by csvmidi are decoded as their tables say; files opened as documents and
// written back are read by python3-mido and by midicsv with the same notes,
// channels, tempos, meters and keys as the file they came from.
#include <filesystem>

#include "document_support.h"
#include "kernwood/commands/ACBase.h"
#include "midifile_support.h"
#include "platform/path.h"
#include "sequencer/CSequence.h"

using namespace doctest;
using namespace miditest;

namespace {

// Two tracks, tempo map, meter, key, texts, sysex and every channel kind.
const char kFormat1Csv[] = R"(0, 0, Header, 1, 3, 480
1, 0, Start_track
1, 0, Title_t, "Song"
1, 0, Copyright_t, "C"
1, 0, Text_t, "hello"
1, 0, Time_signature, 3, 2, 24, 8
1, 0, Key_signature, -2, "minor"
1, 0, Tempo, 500000
1, 0, System_exclusive, 3, 126, 9, 247
1, 0, Marker_t, "M"
1, 960, Tempo, 400000
1, 1920, End_track
2, 0, Start_track
2, 0, Title_t, "Piano"
2, 0, Instrument_name_t, "Grand"
2, 0, Lyric_t, "la"
2, 0, Cue_point_t, "cue"
2, 0, Key_signature, 1, "major"
2, 0, Note_on_c, 0, 60, 100
2, 240, Note_on_c, 0, 60, 0
2, 240, Note_on_c, 0, 62, 90
2, 480, Note_off_c, 0, 62, 0
2, 480, Control_c, 0, 7, 100
2, 480, Program_c, 0, 5
2, 480, Pitch_bend_c, 0, 9000
2, 480, Channel_aftertouch_c, 0, 30
2, 480, Poly_aftertouch_c, 0, 60, 20
2, 500, End_track
3, 0, Start_track
3, 0, Sequencer_specific, 2, 1, 2
3, 0, SMPTE_offset, 96, 0, 0, 0, 0
3, 720, Note_on_c, 1, 64, 80
3, 960, Note_on_c, 1, 64, 0
3, 960, End_track
0, 0, End_of_file
)";

// The same music in one chunk: channels 9 and 0, in that order.
const char kFormat0Csv[] = R"(0, 0, Header, 0, 1, 96
1, 0, Start_track
1, 0, Tempo, 600000
1, 0, Time_signature, 4, 2, 24, 8
1, 0, Note_on_c, 9, 36, 100
1, 0, Note_on_c, 9, 38, 100
1, 48, Note_on_c, 0, 60, 70
1, 48, Key_signature, 3, "major"
1, 96, Note_off_c, 0, 60, 64
1, 96, Note_off_c, 9, 36, 0
1, 96, Note_off_c, 9, 38, 0
1, 192, End_track
0, 0, End_of_file
)";

// Compares MIDI files by their music instead of their bytes: MakeMidi turns a table into a file,
// and Normalised brings a file down to sorted lines of text that can be compared as strings.
class MidiFileTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    MCInstallMidiFiles();
  }
  // Writes the table to name.csv and returns the path of name.mid. A failed conversion is recorded
  // as a test failure, but the path is returned all the same. With -z csvmidi gives up on a faulty
  // table.
  std::string MakeMidi(const std::string& name, const char* csv) {
    const std::string table = Path(name + ".csv");
    FILE* f = fopen(table.c_str(), "w");
    fputs(csv, f);
    fclose(f);
    const std::string mid = Path(name + ".mid");
    EXPECT_EQ(system(("csvmidi -z '" + table + "' '" + mid + "'").c_str()), 0);
    return mid;
  }
  // The file's notes, tempos, meters and keys as one tool reads them:
  // "kind tick channel data", sorted; a note-on of velocity 0 is a note-off
  // and a note-off's velocity is left out.
  std::string Normalised(const std::string& path, const std::string& tool) {
    const std::string script = Path("norm.py");
    FILE* f = fopen(script.c_str(), "w");
    // Ticks are scaled to 480 a quarter, so tick 48 of a file with 96 becomes 240. Chunk numbers
    // are left out and the lines are sorted, so the same music split over other chunks gives the
    // same text. Texts, sysex and controllers are not compared.
    fputs(R"(import sys, subprocess
path, tool = sys.argv[1], sys.argv[2]
out = []
if tool == 'mido':
    import mido
    mf = mido.MidiFile(path)
    scale = 480.0 / mf.ticks_per_beat
    for track in mf.tracks:
        t = 0
        for m in track:
            t += m.time
            tick = round(t * scale)
            if m.type == 'note_on' and m.velocity > 0: out.append('on %d %d %d %d' % (tick, m.channel, m.note, m.velocity))
            elif m.type in ('note_on', 'note_off'): out.append('off %d %d %d' % (tick, m.channel, m.note))
            elif m.type == 'set_tempo': out.append('tempo %d %d' % (tick, m.tempo))
            elif m.type == 'time_signature': out.append('meter %d %d/%d' % (tick, m.numerator, m.denominator))
            elif m.type == 'key_signature': out.append('key %d %s' % (tick, m.key))
else:
    text = subprocess.run(['midicsv', path], capture_output=True, text=True, check=True).stdout
    ppq = 480
    for line in text.splitlines():
        f = [x.strip() for x in line.split(',')]
        if f[2] == 'Header': ppq = int(f[5]); continue
        tick = round(int(f[1]) * 480.0 / ppq)
        if f[2] == 'Note_on_c' and int(f[5]) > 0: out.append('on %d %s %s %s' % (tick, f[3], f[4], f[5]))
        elif f[2] in ('Note_on_c', 'Note_off_c'): out.append('off %d %s %s' % (tick, f[3], f[4]))
        elif f[2] == 'Tempo': out.append('tempo %d %s' % (tick, f[3]))
        elif f[2] == 'Time_signature': out.append('meter %d %s/%d' % (tick, f[3], 2 ** int(f[4])))
        elif f[2] == 'Key_signature': out.append('key %d %s %s' % (tick, f[3], f[4]))
print('\n'.join(sorted(out)))
)",
          f);
    // Closing flushes the script to disk, which must happen before python3 reads it.
    fclose(f);
    return miditest::Run("/usr/bin/python3 '" + script + "' '" + path + "' " + tool);
  }
};

Bytes Read(const std::string& path) { return FileBytes(path); }

}  // namespace

TEST_F(MidiFileTest, FilesMadeByCsvmidiAreDecodedAsTheirTablesSay) {
  if (!HaveMidicsv()) GTEST_SKIP() << "midicsv is not installed";
  {
    Recorder rec;
    ASSERT_EQ(Decode(Read(MakeMidi("one", kFormat1Csv)), &rec), 0);
    // Lines come chunk by chunk, so times start again at 0 with each one. In 643C90 the status is
    // the low byte: 0x64 is velocity 100, 0x3C key 60, 0x90 note-on. The bend 9000 is 70 * 128 +
    // 40, hence 4628E0. The conductor's key, two flats minor, reaches tracks 1 and 2 after the end
    // of their own chunks. The sequencer-specific and SMPTE rows give no line.
    const std::vector<std::string> expected = {
        "text 0.000 0 3 Song",   "text 0.000 0 2 C",       "text 0.000 0 1 hello", "meter 0.000 0 3/4",
        "tempo 0.000 0 120.000", "sysex 0.000 0 F07E09F7", "text 0.000 0 6 M",     "tempo 2.000 0 150.000",
        "end 4.000 0 ",          "text 0.000 1 3 Piano",   "text 0.000 1 4 Grand", "lyric 0.000 1 la",
        "text 0.000 0 7 cue",    "key 0.000 1 1 0 0",      "midi 0.000 1 643C90",  "midi 0.500 1 003C90",
        "midi 0.500 1 5A3E90",   "midi 1.000 1 003E80",    "midi 1.000 1 6407B0",  "midi 1.000 1 0005C0",
        "midi 1.000 1 4628E0",   "midi 1.000 1 001ED0",    "midi 1.000 1 143CA0",  "end 1.042 0 ",
        "key 0.000 1 0 2 1",     "midi 1.500 2 504091",    "midi 2.000 2 004091",  "end 2.000 0 ",
        "key 0.000 2 0 2 1"};
    EXPECT_EQ(rec.lines, expected);
  }
  {
    Recorder rec;
    ASSERT_EQ(Decode(Read(MakeMidi("zero", kFormat0Csv)), &rec), 0);
    // Channel 9 sounds first and becomes track 1, channel 0 track 2. The key at tick 48 of 96
    // comes at 0.500 and goes to track 1 alone.
    const std::vector<std::string> expected = {"tempo 0.000 0 100.000", "meter 0.000 0 4/4",   "midi 0.000 1 642499",
                                               "midi 0.000 1 642699",   "midi 0.500 2 463C90", "key 0.500 1 3 0 0",
                                               "midi 1.000 2 403C80",   "midi 1.000 1 002489", "midi 1.000 1 002689",
                                               "end 2.000 0 "};
    EXPECT_EQ(rec.lines, expected);
  }
}

TEST_F(MidiFileTest, OpenedAndWrittenBackTheToolsReadTheSameMusic) {
  if (!HaveMidicsv() || !HaveMido()) GTEST_SKIP() << "midicsv or python3-mido is not installed";
  // A key in the conductor's chunk goes to every staff and comes back once a
  // staff (midifile_mends_test counts keys by staff); here it is left out.
  std::string format1 = kFormat1Csv;
  // The first match is the conductor's row, as the other key row begins with "2, 0". The second
  // literal must equal the whole row with its newline, since its size is the number of characters
  // erased.
  format1.erase(format1.find("1, 0, Key_signature"), std::string("1, 0, Key_signature, -2, \"minor\"\n").size());
  for (const char* csv : {format1.c_str(), kFormat0Csv}) {
    // This compares addresses, not text, which is enough because the loop hands out that very
    // array.
    const std::string source = MakeMidi(csv == kFormat0Csv ? "src0" : "src1", csv);
    auto* doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnOpenDocument(source.c_str()));
    // The header's number is one above the file's type: type 0 gives 1, type 1 gives 2.
    EXPECT_EQ(doc->GetHeader()->GetFormat(), csv == kFormat0Csv ? 1 : 2);
    doc->GetSequence()->OnFileInit(1301);
    // Each source is written as both types, so one chunk is also split into several and several
    // are merged into one.
    for (int format : {0, 1}) {
      const std::string out = Path("out" + std::to_string(format) + ".mid");
      {
        // The inner block ends the CFile's life, and so closes the file, before the tools and the
        // reader open it.
        CFile file(out.c_str(), CFile::modeCreate | CFile::modeWrite);
        MCMidiWrite writer;
        // Success is 1 here, whereas the reader's ReadFile reports it as 0.
        ASSERT_EQ(writer.SaveMidiFile(&file, doc->GetBaseEvent(), doc->GetSequence(), format, 480), 1);
      }
      for (const char* tool : {"mido", "midicsv"}) {
        const std::string want = Normalised(source, tool);
        // If a tool failed on both files, two empty texts would compare as equal.
        ASSERT_FALSE(want.empty());
        // Each tool is compared only with itself, because they name keys differently: three sharps
        // major is "A" to mido, but 3 and "major" to midicsv.
        EXPECT_EQ(Normalised(out, tool), want) << tool << ", type " << format << " from\n" << csv;
      }
      // And our reader reads our file.
      Recorder rec;
      EXPECT_EQ(Decode(Read(out), &rec), 0);
    }
    doc->OnCloseDocument();
  }
}

TEST_F(MidiFileTest, DamagedFilesOpenNoDocumentAndTypeTwoIsNotWritten) {
  const Bytes good =
      File(1, 96, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0}});
  Bytes cut = good;
  // The chunk's length still says 8 bytes while 5 are left.
  cut.resize(cut.size() - 3);  // the second chunk's last note-off is cut
  WriteFile(Path("cut.mid"), cut);
  auto* doc = new MCOpusDoc;
  EXPECT_FALSE(doc->OnOpenDocument(Path("cut.mid").c_str()));
  // The first chunk is whole, yet nothing of it may remain as a tree.
  EXPECT_EQ(doc->GetBaseEvent(), nullptr);
  ASSERT_FALSE(TheAnswers().asked.empty());
  EXPECT_NE(TheAnswers().asked[0].find("Unable to open MIDI file"), std::string::npos) << TheAnswers().asked[0];
  doc->OnCloseDocument();

  WriteFile(Path("good.mid"), good);
  doc = new MCOpusDoc;
  // The same bytes uncut do open, so the refusal above comes from the cut alone.
  ASSERT_TRUE(doc->OnOpenDocument(Path("good.mid").c_str()));
  MCMidiWrite writer;
  CMemFile file;
  // All three refused saves share this one memory file, so the length check at the end shows that
  // none of them wrote a byte.
  EXPECT_EQ(writer.SaveMidiFile(&file, doc->GetBaseEvent(), doc->GetSequence(), 2, 480), 0);
  EXPECT_EQ(writer.GetRefusal(), "Saving of MIDI Type 2 files is not supported yet");
  EXPECT_EQ(writer.SaveMidiFile(&file, doc->GetBaseEvent(), doc->GetSequence(), 1, 0), 0);
  // 32768 is 0x8000: it sets the top bit of the header's division, which in a MIDI file marks a
  // division in frames instead of ticks a quarter.
  EXPECT_EQ(writer.SaveMidiFile(&file, doc->GetBaseEvent(), doc->GetSequence(), 1, 32768), 0);
  EXPECT_EQ(file.GetLength(), 0u);
  doc->OnCloseDocument();
}

TEST_F(MidiFileTest, KeptFilesOpenAsDocumentsOnlyWhenSound) {
  std::string folder = std::string(SUITE_SOURCE_DIR) + "/fuzz/seeds/fuzz_midifile";
  std::vector<std::string> folders = {folder};
  if (const char* extra = getenv("MIDI_EXTRA_CORPUS")) folders.push_back(extra);
  int files = 0;
  for (const std::string& dirName : folders) {
    CFileFind find;
    for (BOOL more = find.FindFile((dirName + "/*").c_str()); more;) {
      // FindNextFile has to run before the entry's name can be asked for, and its result tells
      // whether another follows. The last entry comes with FALSE and is still handled, as the loop
      // tests more only afterwards.
      more = find.FindNextFile();
      if (find.IsDirectory()) continue;
      const std::string name = (LPCTSTR)find.GetFileName();
      // Opened from a copy of the test's own: opening leaves a backup beside
      // the file, which in the kept folder another run listing it would meet.
      const std::string path = Path(name);
      // copy_file does not overwrite, so file names must differ between the kept folder and the
      // extra one.
      ASSERT_TRUE(std::filesystem::copy_file(dirName + "/" + name, path)) << name;
      auto* doc = new MCOpusDoc;
      const BOOL opened = doc->OnOpenDocument(path.c_str());
      // Only the name's start decides what is expected. A file with neither prefix may open or
      // not, but one that does not open must leave no tree.
      if (name.rfind("bad-", 0) == 0) {
        EXPECT_FALSE(opened) << name;
      } else if (name.rfind("ok-", 0) == 0) {
        EXPECT_TRUE(opened) << name;
      }
      if (!opened) {
        EXPECT_EQ(doc->GetBaseEvent(), nullptr) << name;
      }
      doc->OnCloseDocument();
      ++files;
    }
  }
  // Without a least count, an empty or moved folder would pass with nothing tested.
  EXPECT_GE(files, 8);
}
