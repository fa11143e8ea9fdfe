// MIDI files as musicians have them, written by python3-mido
// (midifile_fixtures.py): each is opened as a document, written back as a
// type 1 file, and mido reads the same sounding notes, channels, programs,
// controllers, tempo map, keys and lyrics from both.
#include "document_support.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCMeter.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "midifile_support.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqFlowControl.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCFlowControl.h"
#include "sequencer/MCVoiceMap.h"

using namespace doctest;
using namespace miditest;

namespace {

class MidiFileMendsTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    MCInstallMidiFiles();
    if (!HaveMido()) GTEST_SKIP() << "python3-mido is not installed";
  }
  std::string Make(const std::string& fixture) {
    std::string name = fixture;
    for (char& c : name)
      if (c == ':') c = '-';
    const std::string path = Path(name + ".mid");
    std::string printed;
    EXPECT_TRUE(Fixtures({"make", fixture, path}, printed)) << fixture;
    return path;
  }
  std::string Music(const std::string& path) { return Ask("music", path); }
  // Each chunk's end-of-track and the time signatures, as mido reads them.
  std::string Ends(const std::string& path) { return Ask("ends", path); }
  // Every control change by channel in the file's order, as mido reads them.
  std::string Controls(const std::string& path) { return Ask("controls", path); }
  std::string Ask(const char* command, const std::string& path) {
    std::string printed;
    Fixtures({command, path}, printed);
    return printed;
  }
  // Every controller, program, pitch bend and pressure by channel and tick
  // in the file's order, as mido reads them.
  std::string Values(const std::string& path) { return Ask("values", path); }
  // The end-of-track ticks as midicsv reads them, one a line.
  std::string CsvEnds(const std::string& path) {
    return miditest::Run("midicsv '" + path + "' | awk -F', ' '$3 == \"End_track\" { print $2 }'");
  }
  // Opens the file as a document.
  MCOpusDoc* Open(const std::string& path) {
    auto* doc = new MCOpusDoc;
    if (!doc->OnOpenDocument(path.c_str())) {
      doc->OnCloseDocument();
      return nullptr;
    }
    doc->GetSequence()->OnFileInit(1301);
    return doc;
  }
  // Writes the document as a type 1 file.
  std::string Save(MCOpusDoc* doc, const std::string& name, int format = 1) {
    const std::string out = Path(name);
    CFile file(out.c_str(), CFile::modeCreate | CFile::modeWrite);
    MCMidiWrite writer;
    EXPECT_EQ(writer.SaveMidiFile(&file, doc->GetBaseEvent(), doc->GetSequence(), format, 480), 1);
    return out;
  }
  std::string RoundTrip(const std::string& source, const std::string& name, int format = 1) {
    MCOpusDoc* doc = Open(source);
    if (!doc) return "(not opened)";
    const std::string out = Save(doc, name, format);
    doc->OnCloseDocument();
    return out;
  }
  ECConductor* ConductorOf(MCOpusDoc* doc) { return doc->GetBaseEvent()->GetConductor(); }
  // Saves the document as the user does: File Save As, the dialog choosing
  // the path and the format (0 the document, 1 a MIDI file of type 0, 2 of
  // type 1), the question whether to save a document instead answered No.
  bool SaveAs(MCOpusDoc* doc, const std::string& path, int format) {
    TheAnswers().saveAs.push_back(path);
    TheAnswers().saveFormats.push_back(format);
    if (format != 0) TheAnswers().boxes.push_back(IDNO);
    doc->OnFileSaveAs();
    return doc->GetHeader()->GetFormat() == format && !FileBytes(path).empty();
  }
  // Opens the file, saves it as the user does and closes it.
  std::string OpenAndSave(const std::string& from, const std::string& name, int format) {
    MCOpusDoc* doc = Open(from);
    if (!doc) return "(not opened)";
    const std::string out = Path(name);
    EXPECT_TRUE(SaveAs(doc, out, format)) << name;
    doc->OnCloseDocument();
    return out;
  }
};

}  // namespace

// Every fixture's music comes back as mido read it from the file: each was a
// fault (half speed without a tempo; one channel for a band in one chunk;
// overlapping notes of one key cut short; the conductor's keys lost; the
// first of several controller values at one tick; lyrics dropped; programs
// and controllers the file never had).
TEST_F(MidiFileMendsTest, OpenedAndSavedTheMusicIsTheFilesAsMidoReadsIt) {
  for (const char* fixture :
       {"notempo", "latetempo", "channels", "overlap", "keys", "controllers", "lyrics", "tempo", "bare"}) {
    const std::string source = Make(fixture);
    const std::string want = Music(source);
    ASSERT_FALSE(want.empty()) << fixture;
    for (int format : {1, 0}) {
      const std::string out =
          RoundTrip(source, std::string(fixture) + "-out" + std::to_string(format) + ".mid", format);
      EXPECT_EQ(Music(out), want) << fixture << " written as type " << format;
    }
  }
}

// Without a tempo a file plays at 120 quarters a minute, SMPTE-timed files
// too (25 frames of 40 ticks: 500 ticks are a quarter at 120).
TEST_F(MidiFileMendsTest, AFileWithoutATempoPlaysAt120) {
  for (const char* fixture : {"notempo", "smpte"}) {
    MCOpusDoc* doc = Open(Make(fixture));
    ASSERT_NE(doc, nullptr) << fixture;
    ECTempoEnv* tempos = ConductorOf(doc)->GetConductorStaff()->GetTempoEnv();
    ASSERT_EQ(tempos->GetPointCount(), 1) << fixture;
    auto* first = static_cast<ECTempo*>(tempos->GetPointAtIndex(0));
    EXPECT_EQ(first->GetTime()->GetSeconds(), 0.0f);
    EXPECT_FLOAT_EQ(first->GetTempo(1.0f), 120.0f) << fixture;
    const std::string out = Save(doc, std::string(fixture) + "-out.mid");
    doc->OnCloseDocument();
    EXPECT_EQ(Music(out),
              "note 0 ch1 60 v100 len 480\n"
              "note 480 ch1 " +
                  std::string(fixture == std::string("smpte") ? "67" : "64") +
                  " v100 len 480\n"
                  "program 0 ch1 0\n"
                  "tempo 0 500000\n")
        << fixture;
  }
}

// A chunk with notes on three channels gives three staves, named after the
// chunk and the channel, each on its channel with its program.
TEST_F(MidiFileMendsTest, AChunkOfSeveralChannelsGivesAStaffPerChannel) {
  MCOpusDoc* doc = Open(Make("channels"));
  ASSERT_NE(doc, nullptr);
  ECConductor* conductor = ConductorOf(doc);
  ASSERT_EQ(conductor->GetMaxTrackNumber(1), 4);
  const char* names[] = {"Band (channel 1)", "Band (channel 10)", "Band (channel 2)", "Strings"};
  const int channels[] = {0, 9, 1, 3};
  for (int staff = 1; staff <= 4; ++staff) {
    ECTrack* track = conductor->GetTrack(1, staff, 0);
    ASSERT_NE(track, nullptr) << staff;
    auto* data = dynamic_cast<DCsqTrack*>(track->GetData(0, 0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ((int)data->GetVoiceMap(0)->GetChannel(), channels[staff - 1]) << staff;
    ECText* name = data->GetTrackName();
    ASSERT_NE(name, nullptr) << staff;
    EXPECT_EQ(std::string((LPCTSTR)name->GetText()), names[staff - 1]) << staff;
  }
  doc->OnCloseDocument();
}

// A staff's own mixer setting is written; the other staff, at its start
// values, gets none.
TEST_F(MidiFileMendsTest, AStaffsStoredVolumeIsWrittenAndNoOther) {
  MCOpusDoc* doc = Open(Make("bare"));
  ASSERT_NE(doc, nullptr);
  auto* data = dynamic_cast<DCsqTrack*>(ConductorOf(doc)->GetTrack(1, 2, 0)->GetData(0, 0));
  ASSERT_NE(data, nullptr);
  data->SetTrackGain(0.5f);
  data->SetTrackPan(-0.5f);
  const std::string out = Save(doc, "mixer.mid");
  doc->OnCloseDocument();
  EXPECT_EQ(Music(out),
            "note 0 ch1 60 v100 len 480\n"
            "note 0 ch2 48 v100 len 960\n"
            "control 0 ch2 cc10 32\n"
            "control 0 ch2 cc7 63\n"
            "tempo 0 500000\n");
}

// With its repeat written out, the music's second pass has the tempo in
// force at the repeat's start (120) and the change to 60 again.
TEST_F(MidiFileMendsTest, WrittenOutRepeatsRepeatTheirTempos) {
  MCOpusDoc* doc = Open(Make("repeat"));
  ASSERT_NE(doc, nullptr);
  ECPerformance* performance = doc->GetBaseEvent();
  ECConductorStaff* staff = ConductorOf(doc)->GetConductorStaff();
  for (auto [type, at] :
       {std::pair<int, float>{DCsqFlowControl::kLeftRepeat, 4.0f}, {DCsqFlowControl::kRightRepeat, 8.0f}}) {
    auto* mark = new ECFlowControl((BYTE)type);
    MCTime time(at);
    mark->SetTime(&time);
    auto* add = new CCAdd(mark, staff, FCMidi::MidiNull());
    add->SetSynchronous(1);
    add->Apply(performance);
  }
  MCFlowControl().Coordinate(doc->GetSequence());
  const std::string out = Save(doc, "repeat-out.mid");
  doc->OnCloseDocument();
  EXPECT_EQ(Music(out),
            "note 0 ch1 60 v100 len 480\n"
            "note 1920 ch1 62 v100 len 960\n"
            "note 3840 ch1 62 v100 len 960\n"
            "note 5760 ch1 65 v100 len 480\n"
            "note 7680 ch1 67 v100 len 1920\n"
            "program 0 ch1 0\n"
            "tempo 0 500000\n"
            "tempo 2880 1000000\n"
            "tempo 3840 500000\n"
            "tempo 4800 1000000\n");
}

// Written back, the tempo is rounded: 571428 stays 571428, and a second
// round trip gives the same bytes.
TEST_F(MidiFileMendsTest, ASecondRoundTripIsByteStable) {
  const std::string first = RoundTrip(Make("tempo"), "first.mid");
  EXPECT_NE(Music(first).find("tempo 0 571428\n"), std::string::npos) << Music(first);
  const std::string second = RoundTrip(first, "second.mid");
  const std::string third = RoundTrip(second, "third.mid");
  EXPECT_EQ(FileBytes(second), FileBytes(first));
  EXPECT_EQ(FileBytes(third), FileBytes(second));
}

// A file of thousands of tempo points loads them all in one batch: the map
// holds each at its time with its clock time.
TEST_F(MidiFileMendsTest, ManyTempoPointsLoadIntoARightTempoMap) {
  const int count = 3000;
  MCOpusDoc* doc = Open(Make("tempos:" + std::to_string(count)));
  ASSERT_NE(doc, nullptr);
  ECTempoEnv* tempos = ConductorOf(doc)->GetConductorStaff()->GetTempoEnv();
  ASSERT_EQ(tempos->GetPointCount(), count);
  double clock = 0.0;
  POSITION pos = tempos->GetChildren()->GetHeadPosition();
  for (int i = 0; i < count; ++i) {
    auto* mark = static_cast<ECTempo*>(tempos->GetChildren()->GetNext(pos));
    ASSERT_NEAR(mark->GetTime()->GetSeconds(), i * 8 / 480.0, 1e-4) << i;
    const int micro = 400000 + (i * 7919) % 300000;
    ASSERT_NEAR(mark->GetTempo(1.0f), 60e6 / micro, 1e-3) << i;
    ASSERT_NEAR(mark->GetClockTime().GetSeconds(), clock, 1e-3 + clock * 1e-5) << i;
    clock += micro / 1e6 * 8 / 480.0;
  }
  doc->OnCloseDocument();
}

// A damaged file says that it is damaged and where: the chunk and the offset.
TEST_F(MidiFileMendsTest, DamagedFilesSayWhereTheyAreDamaged) {
  const Bytes conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
  const Bytes notes = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
  Bytes cut = File(1, 96, {conductor, notes});
  cut.resize(cut.size() - 5);
  Bytes missing = File(1, 96, {conductor, notes});
  missing[11] = 3;  // three chunks claimed, two held
  Bytes badEvent = File(1, 96, {conductor, {0x00, 0x90, 60, 100, 0x60, 0x80, 0x90, 0x00, 0xFF, 0x2F, 0x00}});
  // The same damaged file inside a RIFF "RMID" file.
  Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 0, 0, 0, 0};
  riff[16] = (unsigned char)cut.size();
  riff.insert(riff.end(), cut.begin(), cut.end());
  if (cut.size() & 1) riff.push_back(0);
  riff[4] = (unsigned char)(riff.size() - 8);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* where;
  } cases[] = {{"cut", cut, "track chunk 2 at offset 33"},
               {"missing", missing, "track chunk 3 at offset 53"},
               {"badevent", badEvent, "track chunk 2 at offset 45"},
               {"riff", riff, "track chunk 2 at offset 53"}};
  for (const Case& c : cases) {
    TheAnswers().Reset();
    WriteFile(Path(std::string(c.name) + ".mid"), c.bytes);
    auto* doc = new MCOpusDoc;
    EXPECT_FALSE(doc->OnOpenDocument(Path(std::string(c.name) + ".mid").c_str())) << c.name;
    EXPECT_EQ(doc->GetBaseEvent(), nullptr) << c.name;
    ASSERT_EQ(TheAnswers().asked.size(), 1u) << c.name;
    const std::string& text = TheAnswers().asked[0];
    EXPECT_NE(text.find("Unable to open MIDI file"), std::string::npos) << text;
    EXPECT_NE(text.find("The MIDI file is damaged"), std::string::npos) << text;
    EXPECT_NE(text.find(c.where), std::string::npos) << c.name << ": " << text;
    doc->OnCloseDocument();
  }
}

// A file ends where its music or its own end-of-track ends: on a barline,
// inside a bar, with the end-of-track after the last note, in 3/4, without a
// time signature. No bar is added on opening (the score has the bars the
// music fills), every chunk written ends there, and the second save writes
// the bytes of the first. Each open-and-save added a 4/4 bar.
TEST_F(MidiFileMendsTest, AFileEndsWhereItsMusicEndsThroughEverySave) {
  if (!HaveMidicsv()) GTEST_SKIP() << "midicsv is not installed";
  struct Case {
    const char* where;
    int end;       // ticks at 480 a quarter
    int measures;  // the bars the music fills
  } cases[] = {{"bar", 3840, 2}, {"inside", 2640, 2}, {"late", 3000, 2}, {"waltz", 2880, 2}, {"nometer", 4200, 3}};
  for (const Case& c : cases) {
    const std::string source = Make(std::string("ends:") + c.where);
    std::string meters;
    for (const std::string& line : {std::string("meter 0 4/4\n"), std::string("meter 0 3/4\n")})
      if (Ends(source).find(line) != std::string::npos) meters = line;
    std::string saved[3];
    for (int round = 0; round < 3; ++round) {
      MCOpusDoc* doc = Open(round == 0 ? source : saved[round - 1]);
      ASSERT_NE(doc, nullptr) << c.where;
      EXPECT_EQ(ConductorOf(doc)->GetMaxMeasureNumber(), c.measures) << c.where << " round " << round;
      saved[round] = Save(doc, std::string("ends-") + c.where + "-" + std::to_string(round) + ".mid");
      doc->OnCloseDocument();
      const std::string end = std::to_string(c.end);
      EXPECT_EQ(Ends(saved[round]), meters + "end 0 " + end + "\nend 1 " + end + "\nend 2 " + end + "\n")
          << c.where << " round " << round;
      EXPECT_EQ(CsvEnds(saved[round]), end + "\n" + end + "\n" + end + "\n") << c.where << " round " << round;
      EXPECT_EQ(Music(saved[round]), Music(source)) << c.where << " round " << round;
    }
    EXPECT_EQ(FileBytes(saved[1]), FileBytes(saved[0])) << c.where;
    EXPECT_EQ(FileBytes(saved[2]), FileBytes(saved[1])) << c.where;
  }
}

// A file without a time signature is in 4/4 from its start: the conductor
// has that meter at 0, and it is written back only once the user changes it.
TEST_F(MidiFileMendsTest, AFileWithoutATimeSignatureIsInFourFourAndStaysWithoutOne) {
  MCOpusDoc* doc = Open(Make("ends:nometer"));
  ASSERT_NE(doc, nullptr);
  MCTime zero(0.0f);
  ECMeter* meter = ConductorOf(doc)->GetMeterAtTime(zero);
  ASSERT_NE(meter, nullptr);
  EXPECT_EQ(meter->GetTime()->GetSeconds(), 0.0f);
  EXPECT_EQ(meter->GetNumerator(), 4);
  EXPECT_EQ(meter->GetDenominator(), 4);
  EXPECT_EQ(Ends(Save(doc, "nometer-out.mid")).find("meter"), std::string::npos);
  // The user makes it 3/4.
  auto* waltz = new ECMeter(3, 4, ECMeter::kComputeType);
  waltz->SetTime(&zero);
  auto* add = new CCAddMeter(waltz);
  add->SetSynchronous(1);
  add->Apply(doc->GetBaseEvent());
  EXPECT_NE(Ends(Save(doc, "waltz-out.mid")).find("meter 0 3/4\n"), std::string::npos);
  doc->OnCloseDocument();
  // A file that states 4/4 keeps it.
  EXPECT_NE(Ends(RoundTrip(Make("ends:bar"), "bar-out.mid")).find("meter 0 4/4\n"), std::string::npos);
}

// A note left open ends with its chunk and shortens no other note: the
// second note of key 60 sounded to the end of the file, the first kept its
// note-off at 9600; the open note of key 64 waited for no note-off of the
// next chunk. A note of no length keeps none.
TEST_F(MidiFileMendsTest, OpenNotesEndWithTheirChunkAndNotesWithoutLengthKeepIt) {
  EXPECT_EQ(Music(RoundTrip(Make("unended"), "unended-out.mid")),
            "note 0 ch1 60 v100 len 9600\n"
            "note 0 ch1 64 v100 len 12000\n"
            "note 2520 ch1 60 v80 len 9480\n"
            "note 480 ch1 64 v70 len 480\n"
            "program 0 ch1 0\n"
            "tempo 0 500000\n");
  const std::string zero = Make("zero");
  const std::string zeroOut = RoundTrip(zero, "zero-out.mid");
  EXPECT_EQ(Music(zeroOut), Music(zero));
  EXPECT_NE(Music(zero).find("note 480 ch1 60 v90 len 0\n"), std::string::npos);
}

namespace {

bool Holds(const Bytes& bytes, const std::string& text) {
  const Bytes part(text.begin(), text.end());
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

}  // namespace

// Texts are read once: UTF-8 when they are, else the Western code page, and
// each goes back in the bytes it came in. "Sp\xE5r 1" was held as those
// bytes, which no UTF-8 view could show.
TEST_F(MidiFileMendsTest, TextsAreDecodedOnceAndWrittenBackInTheirOwnBytes) {
  const std::string source = Make("latin1");
  MCOpusDoc* doc = Open(source);
  ASSERT_NE(doc, nullptr);
  const char* names[] = {"Sp\xC3\xA5r 1", "Str\xC3\xB6m"};
  for (int staff = 1; staff <= 2; ++staff) {
    auto* data = dynamic_cast<DCsqTrack*>(ConductorOf(doc)->GetTrack(1, staff, 0)->GetData(0, 0));
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->GetTrackName(), nullptr);
    EXPECT_EQ(data->GetTrackName()->GetText(), names[staff - 1]) << staff;
  }
  const std::string first = Save(doc, "latin1-out.mid");
  doc->OnCloseDocument();
  const Bytes written = FileBytes(first);
  EXPECT_TRUE(Holds(written, std::string("\x03\x06Sp\xE5r 1", 8)));
  EXPECT_TRUE(Holds(written, std::string("\x05\x02h\xE5", 4)));
  EXPECT_TRUE(Holds(written, std::string("\x03\x06Str\xC3\xB6m", 8)));
  EXPECT_EQ(FileBytes(RoundTrip(first, "latin1-again.mid")), written);
  EXPECT_EQ(Music(first), Music(source));
}

// Controllers a file states at their start values are written back (a bank
// select of 0/0 was dropped), and no bank select is added where the file
// had none.
TEST_F(MidiFileMendsTest, ControllersAtTheirStartValuesAreWrittenBackAsTheFileHeldThem) {
  const std::string source = Make("startvalues");
  const std::string out = RoundTrip(source, "startvalues-out.mid");
  EXPECT_EQ(Music(out), Music(source));
  EXPECT_EQ(FileBytes(RoundTrip(out, "startvalues-again.mid")), FileBytes(out));
}

// A parameter value goes back in the messages the file gave it: a
// pitch-bend range without its data-entry LSB or closing selects got both
// added (a device then sounds otherwise than with the file), a later value
// without a select got a select; a file that closes with selects of 127 keeps
// them, also one of the two alone; selects and resets that no value follows
// stay where they were. Each file: every controller back in its
// order, nothing added, and the same bytes on a second round trip.
TEST_F(MidiFileMendsTest, ParameterValuesAreWrittenBackInTheMessagesTheFileHeld) {
  for (const char* fixture : {"rpn", "rpnreset", "rpnlone"}) {
    const std::string source = Make(fixture);
    const std::string want = Controls(source);
    ASSERT_FALSE(want.empty()) << fixture;
    const std::string out = RoundTrip(source, std::string(fixture) + "-out.mid");
    EXPECT_EQ(Controls(out), want) << fixture;
    EXPECT_EQ(Music(out), Music(source)) << fixture;
    EXPECT_EQ(FileBytes(RoundTrip(out, std::string(fixture) + "-again.mid")), FileBytes(out)) << fixture;
  }
}

// The messages a file held for its parameter values outlive a document: a
// MIDI file saved as one and written as a MIDI file again gives back every
// controller of the file. A document whose marks do not fit its points (a
// count not theirs, as an older or damaged one) opens and sends them whole.
TEST_F(MidiFileMendsTest, ParameterMessagesTheFileHeldAreKeptInADocument) {
  for (const char* fixture : {"rpn", "rpnreset", "rpnlone"}) {
    const std::string source = Make(fixture);
    MCOpusDoc* doc = Open(source);
    ASSERT_NE(doc, nullptr) << fixture;
    const std::string native = Path(std::string(fixture) + ".qzm");
    doc->GetHeader()->SetFormat(0);
    ASSERT_TRUE(doc->DoSave(native.c_str())) << fixture;
    doc->OnCloseDocument();
    MCOpusDoc* read = Open(native);
    ASSERT_NE(read, nullptr) << fixture;
    const std::string out = Save(read, std::string(fixture) + "-native.mid");
    read->OnCloseDocument();
    EXPECT_EQ(Controls(out), Controls(source)) << fixture;
  }
  const Bytes whole = ContentsOf(Path("rpnreset.qzm"));
  const std::string tag = "QZPH";
  auto at = std::search(whole.begin(), whole.end(), tag.begin(), tag.end());
  ASSERT_NE(at, whole.end());
  for (DWORD count : {DWORD(1), DWORD(0xFFFFFFFF)}) {
    Bytes damaged = whole;
    std::memcpy(&damaged[(size_t)(at - whole.begin()) + 4], &count, 4);
    const std::string path = Path("rpnreset-damaged.qzm");
    WriteCompound(path, damaged);
    MCOpusDoc* read = new MCOpusDoc;
    ASSERT_TRUE(read->OnOpenDocument(path.c_str())) << count;
    const std::string out = Save(read, "rpnreset-damaged.mid");
    read->OnCloseDocument();
    EXPECT_NE(Music(out).find("note 0 ch1 60 v"), std::string::npos) << count;
  }
}

// Controllers of one tick go back in the order a MIDI file written directly
// gives them (the file's) also through a document (it gave them in the order
// of their numbers, the document's order): a MIDI file saved as one, opened
// and written as a MIDI file gives the bytes of the file written directly,
// and so does the document saved and opened once more, whose order blocks
// are the same. A document without the orders (an older one) opens with
// every controller.
TEST_F(MidiFileMendsTest, ADocumentKeepsTheOrderOfTheControllersOfATick) {
  const std::string source = Make("ccorder");
  const std::string direct = RoundTrip(source, "ccorder-direct.mid");
  ASSERT_EQ(Music(direct), Music(source));
  auto throughDocument = [&](const std::string& from, const std::string& name) {
    MCOpusDoc* doc = Open(from);
    EXPECT_NE(doc, nullptr) << from;
    if (!doc) return std::string();
    doc->GetHeader()->SetFormat(0);
    const std::string native = Path(name + ".qzm");
    EXPECT_TRUE(doc->DoSave(native.c_str())) << name;
    doc->OnCloseDocument();
    return native;
  };
  const std::string first = throughDocument(source, "ccorder");
  const std::string second = throughDocument(first, "ccorder-again");
  for (const std::string& native : {first, second}) {
    MCOpusDoc* read = Open(native);
    ASSERT_NE(read, nullptr) << native;
    const std::string out = Save(read, "ccorder-native.mid");
    read->OnCloseDocument();
    EXPECT_EQ(Controls(out), Controls(direct)) << native;
    EXPECT_EQ(Music(out), Music(source)) << native;
    EXPECT_EQ(FileBytes(out), FileBytes(direct)) << native;
  }
  const std::string end = "QZFE";
  const Bytes once = ContentsOf(first), twice = ContentsOf(second);
  auto trailer = [&](const Bytes& b) {
    return Bytes(std::search(b.begin(), b.end(), end.begin(), end.end()), b.end());
  };
  EXPECT_GT(trailer(once).size(), 12u);
  EXPECT_EQ(trailer(twice), trailer(once));

  // Documents as earlier versions wrote them open with their music whole:
  // without the places of each tick's values the values go in the order of
  // their envelopes, without that order too in an older one's. An order that
  // does not fit (two envelopes in one place, a count past the end, a count
  // of places not the points') is left out whole.
  auto find = [&](const std::string& tag) {
    return (size_t)(std::search(once.begin(), once.end(), tag.begin(), tag.end()) - once.begin());
  };
  const size_t envelopes = find("QZCO"), points = find("QZPO");
  ASSERT_LT(envelopes + 12, points);
  ASSERT_LT(points + 12, once.size());
  const Bytes before(once.begin(), once.begin() + (long)points);
  Bytes twoInOne = before, pastTheEnd = before, placesShort = once, placesPast = once;
  std::memcpy(&twoInOne[envelopes + 8], &twoInOne[envelopes + 10], 2);
  const DWORD huge = 0xFFFFFFFF;
  std::memcpy(&pastTheEnd[envelopes + 4], &huge, 4);
  DWORD count = 0;
  std::memcpy(&count, &once[points + 4], 4);
  --count;
  std::memcpy(&placesShort[points + 4], &count, 4);
  std::memcpy(&placesPast[points + 4], &huge, 4);
  struct Case {
    const char* name;
    Bytes contents;
    int envelopeOrder;  // whether the envelopes' order is read
  } cases[] = {{"older", Bytes(once.begin(), once.begin() + (long)envelopes), 0},
               {"two in one", twoInOne, 0},
               {"past the end", pastTheEnd, 0},
               {"before", before, 1},
               {"places short", placesShort, 1},
               {"places past the end", placesPast, 1}};
  std::string orders[2];
  for (const Case& c : cases) {
    const std::string path = Path("ccorder-older.qzm");
    WriteCompound(path, c.contents);
    MCOpusDoc* read = Open(path);
    ASSERT_NE(read, nullptr) << c.name;
    const std::string out = Save(read, "ccorder-older.mid");
    read->OnCloseDocument();
    EXPECT_EQ(Music(out), Music(source)) << c.name;
    std::string& want = orders[c.envelopeOrder];
    if (want.empty()) want = Controls(out);
    EXPECT_EQ(Controls(out), want) << c.name;
  }
  EXPECT_NE(orders[0], Controls(direct));
  EXPECT_NE(orders[1], Controls(direct));
  EXPECT_NE(orders[1], orders[0]);
}

// The controllers, programs, bends and pressures of one tick go back in the
// file's order at every tick, on each channel: written directly, a second
// time (the same bytes), and through a document saved and opened again.
// They went in the order their envelopes were made in (at tick 960 of
// channel 1: 7, 10, bend, 93 for the file's 10, bend, 93, 7).
TEST_F(MidiFileMendsTest, TheValuesOfATickGoBackInTheFilesOrderAtEveryTick) {
  const std::string source = Make("tickorder");
  const std::string want = Values(source);
  ASSERT_NE(want.find("ch1 960 control_change control=10 value=90\nch1 960 pitchwheel"), std::string::npos);
  const std::string direct = RoundTrip(source, "tickorder-direct.mid");
  EXPECT_EQ(Values(direct), want);
  EXPECT_EQ(Music(direct), Music(source));
  EXPECT_EQ(FileBytes(RoundTrip(direct, "tickorder-again.mid")), FileBytes(direct));
  MCOpusDoc* doc = Open(source);
  ASSERT_NE(doc, nullptr);
  doc->GetHeader()->SetFormat(0);
  const std::string native = Path("tickorder.qzm");
  ASSERT_TRUE(doc->DoSave(native.c_str()));
  doc->OnCloseDocument();
  MCOpusDoc* read = Open(native);
  ASSERT_NE(read, nullptr);
  const std::string out = Save(read, "tickorder-native.mid");
  read->OnCloseDocument();
  EXPECT_EQ(FileBytes(out), FileBytes(direct));
}

// A MIDI file saved as a document and that document written as a MIDI file
// again end where the file did: the document keeps the file's end (the
// measures alone end at the last bar), and a document without it reads as
// before.
TEST_F(MidiFileMendsTest, ADocumentKeepsTheEndOfTheMidiFileItWasReadFrom) {
  struct Case {
    const char* where;
    int end;  // ticks at 480 a quarter
  } cases[] = {{"bar", 3840}, {"inside", 2640}, {"late", 3000}, {"nometer", 4200}};
  for (const Case& c : cases) {
    const std::string source = Make(std::string("ends:") + c.where);
    MCOpusDoc* doc = Open(source);
    ASSERT_NE(doc, nullptr) << c.where;
    const std::string native = Path(std::string("ends-") + c.where + ".qzm");
    doc->GetHeader()->SetFormat(0);
    ASSERT_TRUE(doc->DoSave(native.c_str())) << c.where;
    doc->OnCloseDocument();
    MCOpusDoc* read = new MCOpusDoc;
    ASSERT_TRUE(read->OnOpenDocument(native.c_str())) << c.where;
    const std::string out = Save(read, std::string("ends-") + c.where + "-again.mid");
    read->OnCloseDocument();
    const std::string end = std::to_string(c.end);
    EXPECT_NE(Ends(out).find("end 0 " + end + "\nend 1 " + end + "\nend 2 " + end + "\n"), std::string::npos)
        << c.where << ": " << Ends(out);
    EXPECT_EQ(Music(out), Music(source)) << c.where;
  }
}

// The file end a document keeps is read with care: a trailer cut short, with
// another tag or with values no MIDI file can hold (a huge end had the
// writer fill the gap to it without end) is left out, and the document opens
// and ends with its measures.
TEST_F(MidiFileMendsTest, ADamagedFileEndInADocumentIsLeftOut) {
  const std::string source = Make("ends:inside");
  MCOpusDoc* doc = Open(source);
  ASSERT_NE(doc, nullptr);
  const std::string native = Path("trailer.qzm");
  doc->GetHeader()->SetFormat(0);
  ASSERT_TRUE(doc->DoSave(native.c_str()));
  doc->OnCloseDocument();
  const Bytes whole = ContentsOf(native);
  ASSERT_GE(whole.size(), 12u);
  const size_t at = whole.size() - 12;
  ASSERT_EQ(std::string(whole.begin() + at, whole.begin() + at + 4), "QZFE");
  auto withFloats = [&](float end, float measures) {
    Bytes b = whole;
    std::memcpy(&b[at + 4], &end, 4);
    std::memcpy(&b[at + 8], &measures, 4);
    return b;
  };
  float measures = 0.0f;
  std::memcpy(&measures, &whole[at + 8], 4);
  struct Case {
    const char* what;
    Bytes contents;
    int end;  // ticks at 480 a quarter
  } cases[] = {
      {"intact", whole, 2640},
      {"cut in its values", Bytes(whole.begin(), whole.end() - 5), 3840},
      {"cut in its tag", Bytes(whole.begin(), whole.end() - 10), 3840},
      {"another tag",
       [&] {
         Bytes b = whole;
         b[at + 3] = 'X';
         return b;
       }(),
       3840},
      {"huge end", withFloats(1e30f, measures), 3840},
      {"largest end", withFloats(3.4e38f, measures), 3840},
      {"end past any file", withFloats(250000.0f, measures), 3840},
      {"huge measures", withFloats(5.5f, 1e30f), 3840},
  };
  for (const Case& c : cases) {
    const std::string path = Path("damaged.qzm");
    WriteCompound(path, c.contents);
    MCOpusDoc* read = new MCOpusDoc;
    ASSERT_TRUE(read->OnOpenDocument(path.c_str())) << c.what;
    const std::string out = Save(read, "damaged-again.mid");
    read->OnCloseDocument();
    const std::string end = std::to_string(c.end);
    EXPECT_NE(Ends(out).find("end 0 " + end + "\nend 1 " + end + "\n"), std::string::npos)
        << c.what << ": " << Ends(out);
  }
}

// Controllers at their start values later in a track go back where the file
// had them, from a type 0 and a type 1 file saved as either type: bank 0/0
// after each program, a first pan of 64 and an effect depth of 0 later on,
// a volume of 127 late in the track, on channel 10 too. Each was dropped as
// no change from the value before it; the bank selects were moved to the
// next program or lost.
TEST_F(MidiFileMendsTest, ControllersAtTheirStartValuesLaterInATrackAreWrittenBack) {
  for (const char* fixture : {"latestart", "latestart0"}) {
    const std::string source = Make(fixture);
    const std::string want = Values(source);
    ASSERT_NE(want.find("ch1 960 control_change control=32 value=0\nch1 1440"), std::string::npos) << want;
    for (int format : {1, 2}) {
      const std::string out =
          OpenAndSave(source, std::string(fixture) + "-out" + std::to_string(format) + ".mid", format);
      EXPECT_EQ(Values(out), want) << fixture << " saved as type " << format - 1;
      EXPECT_EQ(Music(out), Music(source)) << fixture << " saved as type " << format - 1;
    }
  }
}

// A MIDI file saved as a document, opened again and saved as a MIDI file
// gives the file written directly: each text in the bytes the file had
// ("Caf\xE9" came back as UTF-8), and no program where the file had none
// (a program 0 was added at 0, on channel 10 too). A document without the
// block of those texts, as older ones, or with a damaged one, opens with its
// texts.
TEST_F(MidiFileMendsTest, ADocumentKeepsTheTextBytesAndAddsNoProgram) {
  const std::string source = Make("latin1bare");
  const std::string direct = OpenAndSave(source, "latin1bare-direct.mid", 2);
  const std::string native = OpenAndSave(source, "latin1bare.qzm", 0);
  const std::string again = OpenAndSave(native, "latin1bare-again.mid", 2);
  const Bytes written = FileBytes(again);
  for (const std::string& text : {std::string("\x03\x04"
                                              "Caf\xE9"),
                                  std::string("\x05\x02h\xE5"),
                                  std::string("\x06\x05"
                                              "D\xE9"
                                              "but"),
                                  std::string("\x03\x07Tr\xF6mmor")})
    EXPECT_TRUE(Holds(written, text)) << text;
  EXPECT_EQ(Values(again), Values(source));
  EXPECT_EQ(Music(again), Music(source));
  EXPECT_EQ(written, FileBytes(direct));

  const Bytes whole = ContentsOf(native);
  const std::string tag = "QZLT";
  const size_t at = (size_t)(std::search(whole.begin(), whole.end(), tag.begin(), tag.end()) - whole.begin());
  ASSERT_LT(at + 8, whole.size());
  Bytes huge = whole;
  const DWORD count = 0xFFFFFFFF;
  std::memcpy(&huge[at + 4], &count, 4);
  struct Case {
    const char* what;
    Bytes contents;
  } cases[] = {{"without the block", Bytes(whole.begin(), whole.begin() + (long)at)},
               {"cut in a text", Bytes(whole.begin(), whole.end() - 2)},
               {"a count past the end", huge}};
  for (const Case& c : cases) {
    const std::string path = Path("latin1bare-older.qzm");
    WriteCompound(path, c.contents);
    const std::string out = OpenAndSave(path, "latin1bare-older.mid", 2);
    EXPECT_TRUE(Holds(FileBytes(out),
                      "\x03\x05"
                      "Caf\xC3\xA9"))
        << c.what;
    EXPECT_EQ(Values(out), Values(source)) << c.what;
  }
}

// A document made from a MIDI file and saved, opened and saved again
// unchanged, writes the same bytes, in place and under another name, and so
// does the next round.
TEST_F(MidiFileMendsTest, AnUnchangedDocumentSavesTheSameBytes) {
  const std::string first = OpenAndSave(Make("band"), "band.qzm", 0);
  const Bytes once = FileBytes(first);
  ASSERT_FALSE(once.empty());
  const std::string second = OpenAndSave(first, "band-again.qzm", 0);
  EXPECT_EQ(FileBytes(second), once);
  EXPECT_EQ(ContentsOf(second), ContentsOf(first));
  MCOpusDoc* doc = Open(second);
  ASSERT_NE(doc, nullptr);
  doc->OnFileSave();
  doc->OnCloseDocument();
  EXPECT_EQ(FileBytes(second), once);
  EXPECT_EQ(FileBytes(OpenAndSave(second, "band-third.qzm", 0)), once);
}
