// MIDI file objects read from files written by csvmidi, and damaged files.
#include <cstdio>

#include "kelvane/midi.h"
#include "kv_fixture.h"

namespace {

class Midi : public KvTest {
 protected:
  void TearDown() override {
    // The objects go before the base class ends the library and removes the folder their files are
    // in.
    obj_FreeMidi();
    KvTest::TearDown();
  }
  static bool HaveCsvmidi() { return std::system("command -v csvmidi > /dev/null 2>&1") == 0; }
  // A MIDI file made by csvmidi from the given lines.
  std::string Csv(const std::string& name, const std::string& lines) {
    std::string csv = folder + "/" + name + ".csv", mid = folder + "/" + name;
    // The name ends in .mid already, so the text lands in a file such as t0.mid.csv beside the
    // result.
    WriteBytes(csv, lines);
    std::string cmd = "csvmidi '" + csv + "' '" + mid + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << lines;
    return mid;
  }
  // Reads a file; the record, or null when it did not read.
  MidiObject* Load(const std::string& path) {
    // A failed load returns the count as it was before, while reading a known name again returns
    // its old index and leaves the count alone. With one object loaded, 1 therefore means failure
    // and 0 a replaced record, so the count alone cannot decide.
    int before = obj_GetMidiCount();
    int i = obj_LoadMidi(nullptr, path.c_str());
    if (obj_GetMidiCount() == before && !(i >= 0 && i < before)) return nullptr;
    return obj_GetMidi(0, i);
  }
  static std::string Stream(const MidiObject* m) {
    uint32_t size = 0;
    // The size is passed on explicitly because the stream holds zero bytes, which would cut a
    // plain C string short.
    const uint8_t* p = obj_GetMidiStream(m->stream, &size);
    return p ? std::string((const char*)p, size) : std::string();
  }
};

// Low byte first, as the times in the expected streams are stored; the lengths in the MIDI files
// themselves are high byte first.
std::string W(uint32_t w) {
  return std::string{(char)(w & 0xff), (char)((w >> 8) & 0xff), (char)((w >> 16) & 0xff), (char)(w >> 24)};
}
std::string B(std::initializer_list<int> v) {
  std::string s;
  for (int x : v) s.push_back((char)x);
  return s;
}
// A zero time followed by the end-of-track event, which closes the expected streams.
const std::string kEnd = W(0) + B({0xFF, 0x2F, 0x00});

// Builds a format 1 file from bare track data, adding the MTrk headers itself. The track count is
// patched into bytes 10 and 11, after the tag, the length and the format; a nonzero count
// overrides the real number of tracks.
std::string Smf(uint16_t division, const std::vector<std::string>& tracks, uint16_t count = 0) {
  std::string s = "MThd" + B({0, 0, 0, 6, 0, 1, 0, 0, division >> 8, division & 0xff});
  uint16_t n = count ? count : (uint16_t)tracks.size();
  s[10] = (char)(n >> 8);
  s[11] = (char)(n & 0xff);
  for (const std::string& t : tracks) {
    uint32_t len = (uint32_t)t.size();
    s += "MTrk" + B({(int)(len >> 24), (int)((len >> 16) & 0xff), (int)((len >> 8) & 0xff), (int)(len & 0xff)}) + t;
  }
  return s;
}

TEST_F(Midi, TwoNotesAndTempos) {
  if (!HaveCsvmidi()) GTEST_SKIP() << "csvmidi is not installed";
  // The %s takes the case's tempo line, or nothing, just before the first note.
  const char* notes =
      "0, 0, Header, 0, 1, 480\n1, 0, Start_track\n%s1, 0, Note_on_c, 0, 60, 64\n"
      "1, 480, Note_off_c, 0, 60, 64\n1, 480, End_track\n0, 0, End_of_file\n";
  // Without a tempo event the standard's 500000 microseconds a quarter apply, so the first two
  // cases expect the same length.
  struct Case {
    const char* tempo;
    uint32_t us;
    int tenths;
  } cases[] = {{"", 500000, 5}, {"1, 0, Tempo, 500000\n", 500000, 5}, {"1, 0, Tempo, 1000000\n", 1000000, 10}};
  int n = 0;
  for (const Case& c : cases) {
    char csv[512];
    std::snprintf(csv, sizeof csv, notes, c.tempo);
    MidiObject* m = Load(Csv("t" + std::to_string(n++) + ".mid", csv));
    ASSERT_NE(m, nullptr);
    std::string tempoEvent =
        *c.tempo ? W(0) + B({0xFF, 0x51, 3, (int)(c.us >> 16), (int)((c.us >> 8) & 0xff), (int)(c.us & 0xff)}) : "";
    // Stream times are microseconds since the previous event. The note lasts 480 ticks at 480 a
    // quarter, exactly one quarter, so its time equals the tempo value. The tempo event itself
    // stays in the stream.
    EXPECT_EQ(Stream(m), tempoEvent + W(0) + B({0x90, 60, 64}) + W(c.us) + W(0) + B({0x80, 60, 64}) + kEnd);
    EXPECT_EQ(m->lengthTenths, c.tenths);
    EXPECT_EQ(m->division, 480);
    EXPECT_EQ(m->tracks, 1);
    EXPECT_EQ(m->channelMask, 1);
    EXPECT_EQ(m->tempo, (int32_t)c.us);
    EXPECT_EQ(m->riff, 0);
  }
}

TEST_F(Midi, MarkersTracksAndRiffFiles) {
  if (!HaveCsvmidi()) GTEST_SKIP() << "csvmidi is not installed";
  // Declares 70 tracks to go past the 64 that the record is expected to report. Channels run
  // through (t - 1) % 16, so all 16 bits of the mask get set.
  std::string csv = "0, 0, Header, 1, 70, 480\n";
  for (int t = 1; t <= 70; ++t) {
    csv += std::to_string(t) + ", 0, Start_track\n";
    if (t == 1) csv += "1, 0, Text_t, \"start\"\n";
    csv += std::to_string(t) + ", 0, Note_on_c, " + std::to_string((t - 1) % 16) + ", 60, 64\n";
    if (t == 1) csv += "1, 960, Marker_t, \"one second\"\n";
    csv += std::to_string(t) + ", 1000, End_track\n";
  }
  csv += "0, 0, End_of_file\n";
  std::string path = Csv("many.mid", csv);
  MidiObject* m = Load(path);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->tracks, 64);
  EXPECT_EQ(m->channelMask, 0xFFFF);
  ASSERT_EQ(m->markerCount, 1);
  // Tick 960 is two quarters at 480 each, and two times 500000 microseconds make 1000
  // milliseconds. The text event at tick 0 must not count as a marker.
  EXPECT_EQ(m->markers[0], 1000);
  // Reading the same name again replaces the record and keeps its id.
  int32_t id = m->id;
  EXPECT_EQ(obj_LoadMidi(nullptr, path.c_str()), 0);
  EXPECT_EQ(obj_GetMidiCount(), 1);
  EXPECT_EQ(obj_GetMidi(0, 0)->id, id);
  // A first argument of 0 looks up by index and 1 by id.
  EXPECT_EQ(obj_GetMidi(1, id), obj_GetMidi(0, 0));
  obj_EmptyMidi(1, id);
  EXPECT_EQ(obj_GetMidiCount(), 0);

  // A RIFF MIDI file: its MIDI data at byte 20 reads, anywhere else not.
  std::string smf =
      ReadBytes(Csv("one.mid", "0, 0, Header, 0, 1, 96\n1, 0, Start_track\n1, 0, End_track\n0, 0, End_of_file\n"));
  // The tags and sizes before the data take 20 bytes. The outer size adds 12 for RMID, the data
  // tag and its size field. A pad of two bytes moves the MIDI header to byte 22, which must be
  // refused.
  auto riff = [&](const std::string& pad) {
    std::string data = pad + smf;
    uint32_t n = (uint32_t)data.size();
    return "RIFF" + W(n + 12) + "RMIDdata" + W(n) + data;
  };
  WriteBytes(folder + "/good.rmi", riff(""));
  WriteBytes(folder + "/off.rmi", riff("xx"));
  m = Load(folder + "/good.rmi");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->riff, 1);
  EXPECT_EQ(Stream(m), kEnd);
  EXPECT_EQ(Load(folder + "/off.rmi"), nullptr);
  // The library's end frees the objects.
  while (obj_GetUserCount(0) > 0) obj_Terminate();
  EXPECT_EQ(obj_GetMidiCount(), 0);
}

// MIDI objects are found by their file name, given in any case; deleting a
// file closes its open MIDI object before the file goes.
TEST_F(Midi, ObjectsAreMatchedByNameAndClosedWhenTheirFileIsDeleted) {
  // Track data without its header: note 60 on, off after 96 ticks, then the end of the track.
  const std::string track = B({0, 0x90, 60, 100, 96, 0x80, 60, 0, 0, 0xFF, 0x2F, 0});
  const std::string a = folder + "/first.mid", b = folder + "/second.mid";
  WriteBytes(a, Smf(96, {track}));
  WriteBytes(b, Smf(96, {track}));
  ASSERT_NE(Load(a), nullptr);
  ASSERT_NE(Load(b), nullptr);
  std::string asGiven = b;
  // Needs a writable buffer, since the name is upper-cased where it stands; the wave look-up below
  // then uses the changed text.
  EXPECT_EQ(obj_MatchName(OBJ_KIND_MIDI, asGiven.data()), 1);
  EXPECT_EQ(asGiven, Upper(b));  // upper-cased in place
  std::string missing = folder + "/third.mid";
  EXPECT_EQ(obj_MatchName(OBJ_KIND_MIDI, missing.data()), -1);
  // No wave holds the name.
  EXPECT_EQ(obj_MatchName(OBJ_KIND_WAVE, asGiven.data()), -1);

  // Kept because indexes move when an object goes: only the id proves that the remaining object is
  // the first file's.
  const int32_t firstId = obj_GetMidi(0, 0)->id;
  HWND owner = (HWND)(uintptr_t)0x10000;
  // The dialog picks the file, then the scripted IDYES confirms. Only the second file and its
  // object may disappear.
  dialogAnswers.push_back({true, folder, "second.mid"});
  answers.push_back(IDYES);  // delete the chosen files
  EXPECT_EQ(obj_DeleteWave(owner), 0);
  EXPECT_EQ(access(a.c_str(), F_OK), 0);
  EXPECT_NE(access(b.c_str(), F_OK), 0);
  ASSERT_EQ(obj_GetMidiCount(), 1);
  EXPECT_EQ(obj_GetMidi(0, 0)->id, firstId);
}

TEST_F(Midi, RunningStatusIsWrittenOut) {
  // The second note event has no status byte and takes over 0x90. The stream must spell that
  // status out and keep velocity 0 as a note on, not turn it into 0x80.
  std::string track = B({0, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00, 0, 0xFF, 0x2F, 0});
  WriteBytes(folder + "/rs.mid", Smf(96, {track}));
  MidiObject* m = Load(folder + "/rs.mid");
  ASSERT_NE(m, nullptr);
  // 0x60 ticks at 96 per quarter and 500000 us per quarter.
  EXPECT_EQ(Stream(m), W(0) + B({0x90, 0x3C, 0x40}) + W(500000) + W(0) + B({0x90, 0x3C, 0x00}) + kEnd);
}

TEST_F(Midi, SmpteTimingCountsFramesNotQuarters) {
  // 25 frames of 40 ticks: 1000 ticks a second.
  std::string track = B({0, 0x90, 0x3C, 0x40, 0x87, 0x68, 0x80, 0x3C, 0x00, 0, 0xFF, 0x2F, 0});
  // The high byte 0xE7 is -25 as a signed value, the frame rate, and 0x28 is 40 ticks a frame. The
  // delta 0x87 0x68 is 7 * 128 + 104 = 1000 ticks, so one second whatever the tempo.
  WriteBytes(folder + "/smpte.mid", Smf(0xE728, {track}));
  MidiObject* m = Load(folder + "/smpte.mid");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Stream(m), W(0) + B({0x90, 0x3C, 0x40}) + W(1000000) + W(0) + B({0x80, 0x3C, 0x00}) + kEnd);
  EXPECT_EQ(m->lengthTenths, 10);
}

TEST_F(Midi, DamagedFilesAreRefused) {
  if (!HaveCsvmidi()) GTEST_SKIP() << "csvmidi is not installed";
  std::string good =
      ReadBytes(Csv("g.mid",
                    "0, 0, Header, 0, 1, 480\n1, 0, Start_track\n1, 0, System_exclusive, 3, 1, 2, 247\n"
                    "1, 0, Text_t, \"abc\"\n1, 10, Note_on_c, 1, 60, 64\n1, 20, End_track\n0, 0, End_of_file\n"));
  ASSERT_NE(Load(folder + "/g.mid"), nullptr);
  size_t body = 22;  // first byte of the track's data
  // Guards the offsets patched below: byte 22 is the first event's time, 23 its status and 24 the
  // length of the system exclusive data.
  ASSERT_EQ((uint8_t)good[body + 1], 0xF0);
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string zeroDivision = good;
  zeroDivision[12] = zeroDivision[13] = 0;
  std::string badFps = good;
  badFps[12] = (char)0xE6;  // -26 frames per second
  std::string longSysex = good;
  longSysex[body + 2] = 0x7F;  // 127 bytes in a track of a few
  std::string hugeSysex = good;
  // Four bytes of seven bits each give 0x0FFFFFFF, the largest length the format can express. They
  // replace one byte, so the file grows by three while the track header keeps its old length.
  hugeSysex.replace(body + 2, 1, B({0xFF, 0xFF, 0xFF, 0x7F}));
  std::string longMeta = good;
  // The text event is FF, type, length, then the text, so its start lies three bytes before "abc"
  // and the length is its third byte.
  size_t meta = good.find("abc") - 3;
  ASSERT_EQ((uint8_t)longMeta[meta], 0xFF);
  longMeta[meta + 2] = 0x70;
  // Cuts into the last events while the track header still promises all their bytes.
  std::string truncated = good.substr(0, good.size() - 6);
  std::string fewerTracks = good;
  fewerTracks[11] = 2;  // says two tracks, holds one
  // The first event opens with a data byte, and no earlier status exists for it to run on.
  std::string noStatus = Smf(96, {B({0, 0x3C, 0x40, 0, 0xFF, 0x2F, 0})});
  std::string noHeader = "MThx" + good.substr(4);
  Case cases[] = {{"division 0", zeroDivision},
                  {"unknown frame rate", badFps},
                  {"sysex past the track", longSysex},
                  {"sysex length of 256 MB", hugeSysex},
                  {"meta past the track", longMeta},
                  {"cut short", truncated},
                  {"missing track", fewerTracks},
                  {"data without status", noStatus},
                  {"no header", noHeader},
                  {"empty", ""}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = folder + "/bad" + std::to_string(n++) + ".mid";
    WriteBytes(path, c.bytes);
    // The good file stays loaded throughout, so a refused file must also leave the existing object
    // in place.
    EXPECT_EQ(obj_LoadMidi(nullptr, path.c_str()), 1);  // the count before: not read
    EXPECT_EQ(obj_GetMidiCount(), 1);
  }
  EXPECT_EQ(obj_LoadMidi(nullptr, (folder + "/missing.mid").c_str()), 1);
  // The .mds name gives -1, unlike a .mid file that cannot be read, which gives the count.
  EXPECT_EQ(obj_LoadMidi(nullptr, (folder + "/list.mds").c_str()), -1);
}

TEST_F(Midi, FilesChosenInTheDialog) {
  WriteBytes(folder + "/a.mid", Smf(96, {B({0, 0x90, 0x3C, 0x40, 0, 0xFF, 0x2F, 0})}));
  WriteBytes(folder + "/bad.mid", "MThd");
  HWND owner = (HWND)(uintptr_t)0x42;
  // The damaged file comes first, to show that its failure does not stop the one after it from
  // loading.
  dialogAnswers.push_back({true, folder, "\"bad.mid\" \"a.mid\""});
  EXPECT_EQ(obj_LoadMidi(owner, nullptr), 0);
  EXPECT_EQ(obj_GetMidiCount(), 1);
  EXPECT_EQ(boxes.size(), 1u);  // the file that did not read
  EXPECT_NE(boxes[0].text.find("BAD.MID"), std::string::npos) << boxes[0].text;
  char dir[KV_NAME_SIZE];
  obj_GetUserDir(OBJ_KIND_MIDI, dir);
  // A result of 0 from rfind at position 0 means that the directory starts with the test's folder;
  // both sides are upper-cased because case may differ.
  EXPECT_EQ(Upper(dir).rfind(Upper(folder), 0), 0u) << dir;
  EXPECT_EQ(dialogTitles.size(), 1u);
  dialogAnswers.push_back({false, "", ""});
  // Cancelling gives -1, and so does choosing an .mds file below.
  EXPECT_EQ(obj_LoadMidi(owner, nullptr), -1);
  dialogAnswers.push_back({true, folder, "songs.mds"});
  EXPECT_EQ(obj_LoadMidi(owner, nullptr), -1);
}

}  // namespace
