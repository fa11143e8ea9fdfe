// A score for the chord forms: a performance with staves of 4/4 measures,
// notes spelled by name with the notation view's display data (tick start
// and duration, 256 to the quarter) and engine data, and the chord symbols
// that a command list adds.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chord_support.h"
#include "harmonex/MCChordLabeler.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/registry/CPluginData.h"
#include "platform/profile.h"
#include "structure_support.h"

namespace hx {

// A symbol as text: "t=<quarters> tr=<track> <root>/<bass> <quality>".
inline std::string Describe(ECBase* e) {
  auto* s = dynamic_cast<ECChordSymbol*>(e);
  if (!s) return "?";
  char text[96];
  snprintf(text, sizeof text, "t=%g tr=%d %d/%d %s", s->GetTime()->GetSeconds(), s->GetTrack(), s->GetChordRoot(),
           s->GetChordBass() > 21 ? 0 : s->GetChordBass(), (const char*)s->GetChordQuality());
  return text;
}

inline std::vector<std::string> Added(MCCommandList& commands) {
  std::vector<std::string> out;
  if (auto* add = dynamic_cast<CCAdd*>(commands.GetCommand(0, nullptr))) {
    MCEventList events;
    add->GetAddEvents(events);
    for (POSITION pos = events.GetHeadPosition(); pos;) out.push_back(Describe((ECBase*)events.GetNext(pos)));
  }
  return out;
}

inline std::vector<ECBase*> Removed(MCCommandList& commands) {
  std::vector<ECBase*> out;
  if (auto* remove = dynamic_cast<CCRemove*>(commands.GetCommand(36, nullptr))) {
    MCEventList events;
    remove->GetRemoveEvents(events);
    for (POSITION pos = events.GetHeadPosition(); pos;) out.push_back((ECBase*)events.GetNext(pos));
  }
  return out;
}

class ChordScore : public structure::StructureTest {
 protected:
  void SetUp() override {
    StructureTest::SetUp();
    RegisterDisplayData();
    static CPluginData engineData(RUNTIME_CLASS(DCBase), 0, 37);
    static bool registered = false;
    if (!registered) CPluginData::AddPlugin(&engineData);
    registered = true;
    PfProfileTestReset();
    for (const char* key :
         {"NoDuplicates", "RemoveExisting", "IdentifySixth", "IdentifyFlatSixth", "IdentifySlash", "IdentifyInversions",
          "IdentifyUnalteredExtensions", "ShorthandAlt", "ShorthandFlat", "ShorthandHalfDim"})
      PfWriteProfileString(MCChordSettings::kSection, key, nullptr);
    Build(kStaves, 4.0f * kMeasures);
    labeler.SetPerformance(perf);
  }

  // A note of a staff's measure (from 1) at a beat (quarters from the
  // measure's start), spelled by name.
  ECNote* Put(int staff, int measure, float beat, float length, const char* name) {
    ECMeasure* m = M(staff, measure);
    ECNote* note = Note(m, structure::T(m) + beat, length, Staff(staff)->GetTrack());
    auto* data = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
    data->GetSpelling() = Spell(name);
    data->SetTickStart((unsigned short)(beat * 256));
    data->SetTickDuration((unsigned short)(length * 256));
    note->GetData(0, 1);
    return note;
  }
  ECChordSymbol* Symbol(int staff, int measure, float beat, const char* quality) {
    ECMeasure* m = M(staff, measure);
    auto* symbol = new ECChordSymbol;
    MCTime t(structure::T(m) + beat);
    symbol->SetTime(&t);
    symbol->SetVoiceTrack(0, m->GetTrack());
    symbol->SetChordQuality(quality);
    m->AddChild(symbol, 1);
    return symbol;
  }
  void Choose(std::vector<int> staves) {
    labeler.GetChosenStaves().RemoveAll();
    for (int s : staves) labeler.GetChosenStaves().AddTail(Staff(s));
  }
  // Applies the commands as one undo step.
  void Apply(MCCommandList& commands) {
    commands.SetSynchronous(1);
    MCCommandMgr::BeginUndo(perf, "Identify Chords");
    commands.Apply(perf);
    MCCommandMgr::EndUndo(perf);
  }

  static const int kStaves = 3;
  static const int kMeasures = 2;
  MCChordLabeler labeler;
};

}  // namespace hx
