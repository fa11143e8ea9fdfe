// Writes the seeds of the fuzz harnesses into a folder (one sub-folder per
// harness), from the formats the suite itself writes: a document with the
// element kinds of a score, the same with the notation view's display data
// and layouts, the transfer formats, an INI file, a profile file, RIFF and
// WAV files, MIDI input, system-exclusive text and a wave composition file.
// Run by fuzz/run-fuzzers.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "grafton/DCsvBase.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/MCLayoutMgr.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/transfer/MCTransfer.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "regtree.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Set by main before the seed functions run; Save builds its paths from it.
std::string g_out;

// Writes one seed as g_out/harness/name. The sub-folder is asked for at each call: mkdir merely
// fails when it is there already, so its result is not looked at. It makes one level only, so
// g_out itself must exist first. An empty seed still gives a file, of no bytes.
void Save(const std::string& harness, const std::string& name, const Bytes& bytes) {
  const std::string folder = g_out + "/" + harness;
  mkdir(folder.c_str(), 0755);
  if (FILE* f = fopen((folder + "/" + name).c_str(), "wb")) {
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Runs a writer over an archive in memory and returns what it wrote. The object goes through as a
// void pointer, so the caller must pair each writer with an object of the type that writer casts
// to.
Bytes Store(void (*write)(CArchive&, void*), void* what) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    write(ar, what);
    // The archive buffers its output: until it is closed, the file's length may fall short of what
    // was written.
    ar.Close();
  }
  Bytes bytes((size_t)file.GetLength());
  // Writing left the position at the end, where a read would find nothing.
  file.SeekToBegin();
  if (!bytes.empty()) file.Read(bytes.data(), (UINT)bytes.size());
  return bytes;
}

void WriteDocument(CArchive& ar, void* what) {
  ECPerformance* perf = static_cast<ECPerformance*>(what);
  // The performance is written by Serialize directly, not by the << operator that would enter it
  // in the archive's object map. Entered here first, it is stored as an index wherever an element
  // refers back to it, not as a second whole object.
  ar.MapObject(perf);
  perf->Serialize(ar);
  // The second pass goes into the same archive, after the whole tree, in the order a document is
  // read back.
  ACPostSerialize post(ar);
  post.Apply(perf);
}

void WriteList(CArchive& ar, void* what) { static_cast<MCEventList*>(what)->Serialize(ar); }

void WriteInfo(CArchive& ar, void* what) { static_cast<MCOleDataInfo*>(what)->Serialize(ar); }

// A score of two staves: notes, a chord, a clef, a key, a mirror, a text and
// a slur; music gets the notes and the chord.
ECPerformance* Score(MCEventList& music) {
  ECPerformance* perf = new ECPerformance;
  // This reference is the caller's, who gives it back with Unref(1) when the seeds are written.
  perf->Ref();
  ECConductor* conductor = new ECConductor;
  perf->AddChild(conductor, 1);
  conductor->GetTrack(1, 1, 1);
  conductor->GetTrack(1, 2, 1);
  conductor->GetTrack(2, 1, 1);
  conductor->GetMeasure(0, MCTime(7.5f), 1, 1);
  if (ECMeasure* m = conductor->GetMeasure(1, MCTime(0.0f), 0, 1)) {
    ECNote* a = new ECNote(MCTime(0.0f), MCTime(1.0f));
    ECNote* b = new ECNote(MCTime(1.0f), MCTime(1.0f));
    ECChord* chord = new ECChord;
    MCTime two(2.0f);
    chord->SetTime(&two);
    chord->AddChild(new ECNote(MCTime(2.0f), MCTime(2.0f)), 0);
    chord->AddChild(new ECNote(MCTime(2.0f), MCTime(2.0f)), 0);
    m->AddChild(a, 1);
    m->AddChild(b, 1);
    m->AddChild(chord, 1);
    ECClef* clef = new ECClef(2);
    MCTime three(3.0f);
    clef->SetTime(&three);
    m->AddChild(clef, 1);
    m->AddChild(new ECKey(2, 0, 0), 1);
    ECMirror* mirror = new ECMirror;
    mirror->SetTime(&three);
    m->AddChild(mirror, 1);
    // Links two elements of the same measure, so the stored document holds a reference besides
    // those from parent to child.
    mirror->SetMirrorEvent(clef, 1);
    ECText* text = new ECText;
    text->SetText("words");
    m->AddChild(text, 1);
    if (ECBase* staff = m->GetAncestor(55, -1)) {
      ECSlur* slur = new ECSlur;
      staff->AddChild(slur, 0);
      // Both notes are in the measure already; here they are added to the slur too.
      slur->AddChild(a, 0);
      slur->AddChild(b, 0);
    }
    // The list takes pointers to elements of the score, so it is of use only while the score
    // stands.
    music.AddTail(a);
    music.AddTail(chord);
  }
  return perf;
}

void Documents() {
  MCEventList music;
  ECPerformance* perf = Score(music);
  // Stored once: the four seeds share this body and differ in their first byte alone. Seed
  // score-2, for example, starts with 2, at which the harness sets version 2 before it reads the
  // same bytes.
  const Bytes document = Store(&WriteDocument, perf);
  const BYTE versions[] = {0, 1, 2, 3};  // 4, 3, 2 and 0 in the harness
  for (BYTE v : versions) {
    Bytes seed{v};
    seed.insert(seed.end(), document.begin(), document.end());
    Save("fuzz_document", "score-" + std::to_string(v), seed);
  }
  // Transfer seeds start with a byte for their form: 0 before an event list, 1 before a data
  // description.
  Bytes transfer{0};
  const Bytes events = Store(&WriteList, &music);
  transfer.insert(transfer.end(), events.begin(), events.end());
  Save("fuzz_transfer", "music", transfer);
  MCOleDataInfo info;
  info.SetEventType(37);
  void* blob = const_cast<char*>("side data");
  // The nine characters of the text, without its closing NUL.
  int size = 9;
  info.SetInfo(1, blob, size);
  Bytes description{1};
  const Bytes infoBytes = Store(&WriteInfo, &info);
  description.insert(description.end(), infoBytes.begin(), infoBytes.end());
  Save("fuzz_transfer", "info", description);
  // The list is emptied before the tree is taken apart, so that it is not left with pointers to
  // elements already let go.
  music.RemoveAll();
  perf->RemoveChildren(1);
  perf->Unref(1);
}

// Gives every element of the tree its display data.
void GiveDisplayData(ECBase* e, std::vector<DCBase*>& made) {
  // Parents come before their children in the list, and an element without display data is passed
  // over while its children are still visited. The pointers are borrowed: they must be used before
  // the tree is taken apart.
  if (DCBase* data = e->GetData(2, 1)) made.push_back(data);
  if (CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) GiveDisplayData(children->GetNext(pos), made);
}

// Writes the class along with the object, which a reader needs when it must make the object
// itself. WriteFields leaves the class out, for a reader that has already made an object of the
// right kind.
void WriteObject(CArchive& ar, void* what) { ar << static_cast<CObject*>(what); }
void WriteFields(CArchive& ar, void* what) { static_cast<CObject*>(what)->Serialize(ar); }
void WriteLayouts(CArchive& ar, void* what) { static_cast<MCLayoutMgr*>(what)->Serialize(ar); }

Bytes With(BYTE first, const Bytes& rest) {
  Bytes seed{first};
  seed.insert(seed.end(), rest.begin(), rest.end());
  return seed;
}

// The score with the notation view's display data, its layouts among them:
// the document, each display object alone and each one's fields for the
// reader of its kind, and the layouts.
void Display() {
  // Must come before the elements are asked for their display data, which is made from the
  // registered kinds.
  RegisterDisplayData();
  MCEventList music;
  ECPerformance* perf = Score(music);
  std::vector<DCBase*> made;
  GiveDisplayData(perf, made);
  MCLayoutMgr* layouts = nullptr;
  for (DCBase* data : made)
    if (auto* staff = dynamic_cast<DCsvConductorStaff*>(data)) layouts = staff->GetLayoutMgr();
  // The layouts are added before the document is stored below, so the score seeds carry them as
  // well. Without a conductor staff there are no layout seeds, but the others are still written.
  if (layouts) {
    layouts->AddDefaultPageLayout(3, 0);
    layouts->AddDefaultTrackLayout(3, 0);
    CArray<int, int&> visible;
    visible.SetSize(3);
    // The middle one is off, so the layout holds both settings.
    visible[0] = visible[2] = 1;
    visible[1] = 0;
    layouts->AddLayout("Parts", visible, 3, 4, 4, 0);
    const Bytes bytes = Store(&WriteLayouts, layouts);
    for (BYTE v : {0, 1}) Save("fuzz_layouts", "layouts-" + std::to_string(v), With(v, bytes));
  }
  const Bytes document = Store(&WriteDocument, perf);
  // These values leave the bits above the low two at zero, which picks reader 0, the whole
  // document.
  for (BYTE v : {0, 1, 2, 3}) Save("fuzz_display", "score-" + std::to_string(v), With(v, document));
  // The harness's readers: 0 the document, 1 an object, 2 on the kinds in its order.
  static const char* const kKinds[] = {"DCsvConductorStaff",
                                       "DCsvConductorMeasure",
                                       "DCsvClef",
                                       "DCsvMeasure",
                                       "DCsvNote",
                                       "DCsvRest",
                                       "DCsvNotate",
                                       "DCsvKey",
                                       "DCsvMeter",
                                       "DCsvMirror",
                                       "DCsvTuplet",
                                       "DCsvLyric",
                                       "DCsvGroup",
                                       "DCsvConductor",
                                       "DCsvStaff",
                                       "DCsvPerformance",
                                       "DCsvChord",
                                       "DCsvAccidental",
                                       "DCsvDot",
                                       "DCsvArpeggio",
                                       "DCsvBrac",
                                       "DCsvBarline",
                                       "DCsvDynamic",
                                       "DCsvChordSymbol",
                                       "DCsvFlowControl"};
  // Numbers the objects, so that two of the same class do not overwrite each other's seeds.
  int n = 0;
  for (DCBase* data : made) {
    const std::string name = data->GetRuntimeClass()->m_lpszClassName;
    const std::string tag = name + "-" + std::to_string(n++);
    // 1 << 2 is 4: its upper bits give reader 1, its low two bits 0, hence version 4.
    Save("fuzz_display", "object-" + tag, With(1 << 2, Store(&WriteObject, data)));
    // The table must keep the order of the harness's own. DCsvClef has k = 2, so its first byte is
    // (2 + 2) << 2 = 16; the harness takes 16 >> 2 = 4 as the reader and 4 - 2 = 2 as the kind.
    // The last, k = 24, gives 104, still within a byte. A class not in the table gets its object
    // seed only.
    for (int k = 0; k < (int)(sizeof kKinds / sizeof kKinds[0]); ++k)
      if (name == kKinds[k])
        Save("fuzz_display", "fields-" + tag, With((BYTE)((k + 2) << 2), Store(&WriteFields, data)));
  }
  music.RemoveAll();
  perf->RemoveChildren(1);
  perf->Unref(1);
}

// Low byte first, as RIFF files have their numbers; bits above the sixteenth are dropped.
void Put16(Bytes& b, unsigned v) {
  b.push_back((unsigned char)v);
  b.push_back((unsigned char)(v >> 8));
}
// 44100, which is 0xAC44, becomes 44 AC 00 00.
void Put32(Bytes& b, unsigned v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Takes exactly four characters, so a shorter tag must be filled with spaces, as "fmt " is.
void Tag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

void Files() {
  // Gathers the odd forms: spaces around a name and its value, a quoted value, a line without an
  // equals sign, a section named again in other case with spaces, a signed number and the largest
  // of 32 bits.
  Save("fuzz_ini", "instruments",
       Text("; Instrument definition\n[Info]\nName = General Midi \nQuoted=\"  spaced  \"\nEmpty=\nNoEquals\n\n"
            "[Banks]\n0=Capital Tones\n[ banks ]\n16=Later\n[Numbers]\nplus=+12\nbig=4294967295\n"));
  // A byte order mark, CR LF line ends, a byte that is not valid UTF-8 and a last line without an
  // end. The escape \xFC stops before the g, which is no hexadecimal digit.
  Save("fuzz_ini", "crlf", Text("\xEF\xBB\xBF[S]\r\nk=v\r\n[T]\r\nFl\xFCgelhorn=1"));
  pfprofile::RegKey root;
  pfprofile::RegKey* settings = root.GetOrCreateSubkey("Software", nullptr)->GetOrCreateSubkey("Settings", nullptr);
  // Text values are given with their closing NUL, so "value" counts 6.
  settings->SetValue("Name", REG_SZ, std::string("value", 6));
  // The length is given because the number, 42 with its low byte first, has zero bytes at which a
  // plain C string would stop.
  settings->SetValue("Count", REG_DWORD, std::string("\x2a\0\0\0", 4));
  settings->SetValue("Blob", REG_BINARY, std::string("\x01\x02\xff", 3));
  settings->SetValue("", REG_SZ, std::string("default", 8));
  settings->GetOrCreateSubkey("Sub", nullptr)->SetValue("Text", REG_SZ, std::string("a \"quoted\" word", 16));
  Save("fuzz_profile", "store", Text(pfprofile::SerializeTree(root, "HKEY_CURRENT_USER")));
  // A WAV file of 16-bit stereo with a list chunk before its data.
  Bytes wav;
  Tag(wav, "RIFF");
  // Holds the place of the size, which is known only when the rest is written.
  Put32(wav, 0);
  Tag(wav, "WAVE");
  Tag(wav, "fmt ");
  Put32(wav, 16);
  Put16(wav, 1);
  Put16(wav, 2);
  Put32(wav, 44100);
  // Bytes per second: two channels of two bytes make 4 for each sample frame.
  Put32(wav, 44100 * 4);
  Put16(wav, 4);
  Put16(wav, 16);
  Tag(wav, "LIST");
  Put32(wav, 12);
  Tag(wav, "INFO");
  Tag(wav, "INAM");
  Put32(wav, 3);
  wav.insert(wav.end(), {'a', 'b', 0, 0});
  Tag(wav, "data");
  Put32(wav, 64);
  // 64 bytes are 16 stereo frames; the values wrap within a byte, 52 * 5 = 260 giving 4.
  for (int i = 0; i < 64; ++i) wav.push_back((unsigned char)(i * 5));
  // The size leaves out the tag and the size field themselves: 132 bytes in all give 124, stored
  // as 7C 00 00 00.
  const unsigned riffSize = (unsigned)wav.size() - 8;
  for (int i = 0; i < 4; ++i) wav[4 + i] = (unsigned char)(riffSize >> (8 * i));
  Save("fuzz_riff", "wave", wav);
  Save("fuzz_wav", "wave", wav);
  // The harness cuts the input at its first byte modulo the size plus one: 5 % 13 = 5. The cut
  // falls after 0x40, between the two data bytes of a note that relies on running status.
  Save("fuzz_midi_in", "notes", Bytes{0x05, 0x90, 0x3C, 0x64, 0x40, 0x64, 0x80, 0x3C, 0x00, 0xB0, 0x07, 0x7F});
  // Two messages, one to a line, in lower case with spaces and in upper case with commas.
  Save("fuzz_sysex", "two-messages", Text("f0 43 10 4c 00 00 7e 00 f7\nF0,7E,7F,09,01,F7"));
  Save("fuzz_sysex", "one-digit", Text("F0 7 0a\t7F f7"));
  // The second track line differs from the first in case, spacing, commas and trailing blanks, and
  // its file name has a space in it.
  Save("fuzz_wac", "composition",
       Text("Wave Composition File: C:\\MUSIC\\SONG.WAC\r\n\r\nBuildSize=180000\r\nViewSize=60000\r\n"
            "ViewOffset=1500\r\nRowOffset=2\r\nSnapline=1000\r\nMarker=2500\r\nChannels=2\r\n"
            "SamplesPerSec=44100\r\nBitsPerSample=16\r\nWaveTrack=0 1 C:\\MUSIC\\DRUMS.WAV\r\n"
            "wavetrack = 12000, 0, C:\\MUSIC\\BASS LINE.WAV  \r\n"));
  // Cut after three bytes, inside the exclusive message, which also has a real-time byte, F8, in
  // its midst. The last message, F2, ends one data byte short.
  Save("fuzz_midi_in", "exclusive", Bytes{0x03, 0xF0, 0x43, 0x10, 0xF8, 0x4C, 0x00, 0xF7, 0xC0, 0x05, 0xF2, 0x10});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  g_out = argv[1];
  // Save makes only the folders below this one; the folder above it must exist already.
  mkdir(g_out.c_str(), 0755);
  Documents();
  Display();
  Files();
  return 0;
}
