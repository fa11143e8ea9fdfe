// Opening MIDI files (midiopen/: files written by python3-mido and a few
// written byte by byte) gives the tree, the engine's play list, the undo
// history and the notifications written down beside each file. An open is
// one step for the user: nothing to undo, and one batch of command
// notifications that the views and the document see once.
//
// MIDIOPEN_WRITE=1 writes the texts anew instead of comparing.
#include <cxxabi.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "document_support.h"
#include "interface/midifile/MCMidiFile.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/states/SCBase.h"
#include "midifile_support.h"
#include "sequencer/CMidiScoreMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"
#include "structure_support.h"
#include "text_support.h"

using namespace doctest;

namespace {

const std::string kFolder = std::string(SUITE_SOURCE_DIR) + "/interface/tests/midiopen/";

std::string Number(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string Demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && text ? text.get() : name;
}

// A document whose views write down what they are told: each state's code
// (runs of one code counted) and, for a batch of commands, how many of each
// kind it carries and the elements its adds report, in their order.
class ViewedDoc : public MCOpusDoc {
 public:
  // The command rounds the engine's handler runs (batches of commands
  // processed), counted from the start of a read.
  static int& Rounds() {
    static int rounds = 0;
    return rounds;
  }
  static int CountRound(ECBase*, int phase, void*, void*) {
    if (phase == 1) ++Rounds();
    return 1;
  }
  void UpdateAllViews(long hint, SCBase* state) override {
    if (hint == 1801) {
      Rounds() = 0;
      GetBaseEvent()->AddCommandHandler(&CountRound, nullptr);
    }
    std::string line = std::to_string(hint);
    if (hint == 500)
      if (auto* batch = dynamic_cast<SCCommand*>(state)) {
        std::map<std::string, int> kinds;
        MCEventList added;
        MCCommandList* commands = batch->GetCommands();
        for (POSITION pos = commands->GetHeadPosition(); pos;)
          if (CCBase* command = static_cast<CCBase*>(commands->GetNext(pos))) {
            ++kinds[Demangled(typeid(*command).name())];
            if (auto* add = dynamic_cast<CCAdd*>(command)) add->GetAddEvents(added);
          }
        for (const auto& kind : kinds) line += " " + kind.first + "=" + std::to_string(kind.second);
        line += "\n  added";
        for (POSITION pos = added.GetHeadPosition(); pos;) {
          auto* element = static_cast<ECBase*>(added.GetNext(pos));
          line += std::string(" ") + element->GetRuntimeClass()->m_lpszClassName;
          if (element->GetTime()) line += "@" + Number(element->GetTime()->GetSeconds());
          if (element->GetDuration()) line += "+" + Number(element->GetDuration()->GetSeconds());
        }
      }
    if (!states.empty() && states.back().first == line)
      ++states.back().second;
    else
      states.emplace_back(line, 1);
  }
  std::vector<std::pair<std::string, int>> states;
};

// The engine's play list: each entry's element kind, time and track, with
// the messages of a note.
std::string PlayList(CSequence* sequence) {
  std::ostringstream out;
  out << "play list (" << sequence->GetPlayListCount() << "):";
  int steps = sequence->GetPlayListCount();
  for (DCsqBase* data = sequence->GetHead(); data && steps-- > 0; data = data->GetNext()) {
    ECBase* owner = data->GetOwner();
    out << " " << (owner ? owner->GetRuntimeClass()->m_lpszClassName : "none");
    if (owner && owner->GetTime()) out << "@" << owner->GetTime()->GetSeconds();
    if (owner && owner->GetVoiceTrack()) out << "/" << owner->GetTrack();
    if (auto* note = dynamic_cast<DCsqNote*>(data))
      out << std::hex << ":" << note->GetNoteOnData().GetValue() << "," << note->GetNoteOffData().GetValue()
          << std::dec;
  }
  return out.str() + "\n";
}

// The engine data of an element: its kind and what it sends.
std::string EngineData(ECBase* element) {
  DCBase* data = element->GetData(0, 0);
  if (!data) return "";
  std::ostringstream out;
  out << " data=" << data->GetRuntimeClass()->m_lpszClassName << std::hex;
  if (auto* note = dynamic_cast<DCsqNote*>(data))
    out << " on=" << note->GetNoteOnData().GetValue() << " off=" << note->GetNoteOffData().GetValue();
  if (auto* system = dynamic_cast<DCsqSysMsg*>(data)) {
    out << " sysex=";
    const FCMidiSysEx& bytes = system->GetSysExData();
    for (unsigned i = 0; i < bytes.GetSysExBufLength(); ++i) out << (int)bytes.GetSysExBuf()[i] << ",";
  }
  if (auto* midi = dynamic_cast<DCsqMidi*>(data)) out << " midi=" << midi->GetMidiData().GetValue();
  if (auto* mode = dynamic_cast<DCsqChannelMode*>(data)) out << " channel=" << (int)mode->GetBasicChannel();
  if (auto* track = dynamic_cast<DCsqTrack*>(data)) {
    out << " gain=" << track->GetTrackGain() << " maps=";
    for (unsigned voice = 0; voice < 8; ++voice)
      if (MCVoiceMap* map = track->GetVoiceMap(voice)) out << map->GetDevice() << "/" << map->GetChannel() << ",";
  }
  return out.str();
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MidiOpenTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    MCInstallMidiFiles();
  }
  // Everything an open leaves, as text.
  std::string Opened(const std::string& file) { return OpenedAt(kFolder + file); }
  std::string OpenedAt(const std::string& path, int gather = 1) {
    auto* doc = new ViewedDoc;
    doc->GetSequence()->GetMidiScoreMgr()->SetGatherFileAdds(gather);
    if (!doc->OnOpenDocument(path.c_str())) {
      doc->OnCloseDocument();
      return "(not opened)";
    }
    ECPerformance* perf = doc->GetBaseEvent();
    std::ostringstream out;
    out << "undo steps " << perf->GetCommandMgr().GetUndoCount() << " at " << perf->GetCommandMgr().GetUndoIndex()
        << "\n";
    for (const auto& state : doc->states) out << "state " << state.first << " x" << state.second << "\n";
    out << structure::Picture(perf).text << PlayList(doc->GetSequence());
    doc->OnCloseDocument();
    MCOpusDoc::WaitThreadsFinished(FALSE);
    return out.str();
  }
};

}  // namespace

TEST_F(MidiOpenTest, EachFileOpensAsItsTextSays) {
  const char* files[] = {"bare",        "channels", "controllers", "ends-late", "ends-nometer",
                         "ends-waltz",  "format0",  "format2",     "keys",      "latetempo",
                         "latin1",      "lyrics",   "modes",       "notempo",   "overlap",
                         "repeat",      "rpn",      "rpnlone",     "rpnreset",  "smpte",
                         "startvalues", "tempo",    "tempos-40",   "unended",   "zero"};
  const bool write = getenv("MIDIOPEN_WRITE") && *getenv("MIDIOPEN_WRITE") == '1';
  for (const char* name : files) {
    const std::string text = Opened(std::string(name) + ".mid");
    const std::string expected = kFolder + name + ".txt";
    if (write) {
      std::ofstream(expected, std::ios::binary) << text;
      continue;
    }
    EXPECT_EQ(Slurp(expected), text) << name;
  }
}

// However many events a file holds, the open leaves nothing to undo and the
// views hear of its commands in one batch.
TEST_F(MidiOpenTest, AnOpenIsOneStep) {
  const std::string text = Opened("tempos-40.mid");
  EXPECT_NE(text.find("undo steps 0 at -1\n"), std::string::npos) << text;
  size_t batches = 0;
  for (size_t at = text.find("state 500"); at != std::string::npos; at = text.find("state 500", at + 1)) ++batches;
  EXPECT_EQ(batches, 1u) << text;
  EXPECT_NE(text.find(" x1\n", text.find("state 500")), std::string::npos) << text;
}

// A file of every kind the read handles, written by python3-mido: notes,
// notes of one key overlapping, a note never ended, several values of one
// controller at one tick, RPN and NRPN values with lone selects and a
// closing reset, tempo, meter and key changes, sysex, texts, lyrics,
// programs after bank selects, bends, pressures and channel modes.
const char kEveryKind[] = R"(import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=480)
def track(pairs):
    t = mido.MidiTrack(); f.tracks.append(t); last = 0
    for tick, m in sorted(pairs, key=lambda p: p[0]):
        t.append(m.copy(time=tick - last)); last = tick
    t.append(mido.MetaMessage('end_of_track', time=0))
M, N = mido.MetaMessage, mido.Message
track([(0, M('time_signature', numerator=3, denominator=4)), (0, M('set_tempo', tempo=500000)),
       (0, M('key_signature', key='D')), (0, M('text', text='intro')), (0, M('marker', text='A')),
       (1440, M('set_tempo', tempo=400000)), (2880, M('time_signature', numerator=6, denominator=8)),
       (2880, M('key_signature', key='Bbm')), (0, N('sysex', data=[0x7e, 0x7f, 9, 1]))])
music = [(0, M('track_name', name='Piano')), (0, N('control_change', control=0, value=1)),
         (0, N('control_change', control=32, value=2)), (0, N('program_change', program=5)),
         (0, N('note_on', note=60, velocity=90)), (240, N('note_on', note=60, velocity=70)),
         (480, N('note_off', note=60)), (720, N('note_on', note=60, velocity=0)),
         (480, N('control_change', control=7, value=100)), (480, N('control_change', control=7, value=90)),
         (480, N('control_change', control=10, value=20)), (480, N('control_change', control=10, value=30)),
         (480, N('control_change', control=64, value=127)), (960, N('control_change', control=64, value=0)),
         (960, N('control_change', control=101, value=0)), (960, N('control_change', control=100, value=0)),
         (960, N('control_change', control=6, value=12)), (960, N('control_change', control=38, value=3)),
         (960, N('control_change', control=101, value=127)), (960, N('control_change', control=100, value=127)),
         (1200, N('control_change', control=99, value=1)), (1200, N('control_change', control=98, value=8)),
         (1200, N('control_change', control=6, value=64)), (1300, N('control_change', control=101, value=0)),
         (1400, N('pitchwheel', pitch=1000)), (1400, N('pitchwheel', pitch=-200)),
         (1500, N('aftertouch', value=30)), (1500, N('polytouch', note=64, value=20)),
         (1600, N('note_on', note=64, velocity=100)), (1600, N('note_on', note=67, velocity=100)),
         (2000, N('note_off', note=64)), (2000, N('note_off', note=67)),
         (2100, N('control_change', control=121, value=0)), (2100, N('control_change', control=124, value=0)),
         (2200, M('lyrics', text='la')), (2400, N('note_on', note=72, velocity=80))]
track(music)
track([(0, M('track_name', name='Drums'))] + [(i * 120, N('note_on', channel=9, note=36 + i % 3, velocity=100))
      for i in range(24)] + [(i * 120 + 60, N('note_off', channel=9, note=36 + i % 3)) for i in range(24)])
f.save(sys.argv[1])
)";

// Whether the notes, points and texts of a file are gathered into one add or
// each runs its own, an open leaves the same tree, engine data, play list, undo
// history and notifications, with far fewer command rounds gathered.
TEST_F(MidiOpenTest, GatheredAddsLeaveWhatSingleAddsLeave) {
  std::vector<std::string> paths;
  for (const char* name : {"channels", "controllers", "format0", "format2", "keys", "lyrics", "modes", "overlap",
                           "repeat", "rpn", "rpnlone", "rpnreset", "startvalues", "tempo", "unended"})
    paths.push_back(kFolder + name + ".mid");
  if (miditest::HaveMido()) {
    const std::string script = Path("every.py");
    std::ofstream(script) << kEveryKind;
    paths.push_back(Path("every.mid"));
    ASSERT_EQ(system(("/usr/bin/python3 '" + script + "' '" + paths.back() + "'").c_str()), 0);
    // The benchmark's score: the last, and the one with most to gather.
    paths.push_back(Path("anchor.mid"));
    ASSERT_EQ(
        system(("/usr/bin/python3 '" SUITE_SOURCE_DIR "/bench/make_anchor_midi.py' '" + paths.back() + "'").c_str()),
        0);
  }
  auto& more = structure::DescribeMore();
  auto saved = more;
  more = &EngineData;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string single = OpenedAt(path, 0);
    const int singleRounds = ViewedDoc::Rounds();
    const std::string gathered = OpenedAt(path, 1);
    const int gatheredRounds = ViewedDoc::Rounds();
    EXPECT_NE(single, "(not opened)");
    EXPECT_TRUE(single == gathered) << FirstDifference(single, gathered, 300);
    // A small file's adds may each follow a new envelope or staff.
    EXPECT_LE(gatheredRounds, singleRounds);
    if (path == paths.back() && miditest::HaveMido()) {
      EXPECT_LT(gatheredRounds * 20, singleRounds);
    }
  }
  more = saved;
}
