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
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "structure_support.h"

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
  void UpdateAllViews(long hint, SCBase* state) override {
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
  std::string Opened(const std::string& file) {
    auto* doc = new ViewedDoc;
    if (!doc->OnOpenDocument((kFolder + file).c_str())) {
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
