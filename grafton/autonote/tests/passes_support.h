// The notation passes' tests: a score (notation_support.h) with an empty
// profile of its own, the first passes run in the controller's order, and
// the ticks text of a measure, which shows what the passes wrote into the
// display data:
//
//   v0: 0+256 <256+256 x3> 3(384+128 512+128 640+128) v1: 0+1024
//
// per voice of the measure's direct children, in child order: a note or
// rest as stored start + stored length (ticks, 256 to the quarter; in a
// tuplet in its own ticks), a rest with `r`, `<...x n>` a chord of n notes,
// `k(...)` a tuplet of k by its children.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "grafton/ANChord.h"
#include "grafton/ANMultivoice.h"
#include "grafton/ANTimeCorrect.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "kernwood/kinds/ECConductor.h"
#include "notation_support.h"
#include "platform/profile.h"

class PassTest : public NotationTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/passes-test-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    m_folder = pattern;
    ::setenv("PF_PROFILE_DIR", m_folder.c_str(), 1);
    PfProfileTestReset();
    PfProfileSetRegistryKey("Suite");
    PfProfileSetAppName("PassTests");
    PfProfileTestReset();
    NotationTest::SetUp();
    MakePasses();
  }
  // The passes read their settings when made: after WriteNotationSettings
  // make them again.
  void MakePasses() {
    timePass = std::make_unique<ANTimeCorrect>();
    voicePass = std::make_unique<ANMultivoice>();
    chordPass = std::make_unique<ANChord>();
    timePass->Attach(perf);
    voicePass->Attach(perf);
    chordPass->Attach(perf);
    voicePass->SetInput(1);
  }
  void TearDown() override {
    timePass.reset();
    voicePass.reset();
    chordPass.reset();
    NotationTest::TearDown();
    PfProfileTestReset();
    ::unsetenv("PF_PROFILE_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  // Lines of "Settings\Notation" in the .reg form ("\"Key\"=dword:hex").
  void WriteNotationSettings(const std::string& lines) {
    const std::string text = "[HKEY_CURRENT_USER\\Software\\Suite\\PassTests\\Settings\\Notation]\n" + lines;
    ASSERT_TRUE(PfProfileTestWriteFile((m_folder + "/PassTests.reg").c_str(), text.c_str()));
  }

  ECStaff* StaffOf(ECMeasure* measure) {
    return dynamic_cast<ECStaff*>(conductor->GetTrack(1, measure->GetTrack(), 0));
  }
  ECMeter* MeterOf(ECMeasure* measure) {
    MCTime at = *measure->GetTime();
    return conductor->GetMeterAtTime(at);
  }
  // A note as played at a tick of the measure, its length in ticks.
  ECNote* PlayedAt(ECMeasure* measure, int tick, int length, int key, int voice = 0) {
    return Played(measure, measure->GetTime()->GetSeconds() + (float)tick / (float)kPPQ, (float)length / (float)kPPQ,
                  key, voice);
  }
  DCsvNotate* Data(ECBase* e) { return dynamic_cast<DCsvNotate*>(e->GetData(2, 0)); }
  DCsvMeasure* MeasureData(ECMeasure* m) { return dynamic_cast<DCsvMeasure*>(m->GetData(2, 0)); }

  // Time correction, voices and chords on one measure, as the controller
  // runs them (the note values are not chosen here).
  void RunPasses(ECMeasure* measure) {
    ECStaff* staff = StaffOf(measure);
    ECMeter* meter = MeterOf(measure);
    timePass->DoMeasure(staff, measure, meter);
    voicePass->DoMeasure(staff, measure, meter);
    chordPass->DoMeasure(staff, measure, meter);
  }

  static std::string TicksOf(ECBase* e) {
    auto* data = dynamic_cast<DCsvNotate*>(e->GetData(2, 0));
    if (!data) return "?";
    std::ostringstream out;
    out << data->GetTickStart(1) << "+" << data->GetTickDuration(1);
    return out.str();
  }
  static std::string Item(ECBase* e) {
    std::ostringstream out;
    const int id = e->GetEventId();
    if (id == 51) {
      out << "r" << TicksOf(e);
    } else if (id == 12) {
      int n = 0;
      if (auto* kids = e->GetChildren())
        for (POSITION pos = kids->GetHeadPosition(); pos;)
          if (kids->GetNext(pos)->GetEventId() == 37) ++n;
      out << "<" << TicksOf(e) << " x" << n << ">";
    } else if (id == 66) {
      out << (int)static_cast<ECTuplet*>(e)->GetIrregular() << "(";
      bool first = true;
      if (auto* kids = e->GetChildren())
        for (POSITION pos = kids->GetHeadPosition(); pos;) {
          out << (first ? "" : " ") << Item(kids->GetNext(pos));
          first = false;
        }
      out << ")";
    } else {
      out << TicksOf(e);
    }
    return out.str();
  }
  // The ticks text of a measure (see above).
  static std::string Ticks(ECMeasure* measure) {
    std::map<int, std::string> byVoice;
    if (auto* kids = measure->GetChildren())
      for (POSITION pos = kids->GetHeadPosition(); pos;) {
        ECBase* e = kids->GetNext(pos);
        const int id = e->GetEventId();
        if (id != 37 && id != 12 && id != 51 && id != 66) continue;
        std::string& line = byVoice[e->GetVoice()];
        line += (line.empty() ? "" : " ") + Item(e);
      }
    std::string text;
    for (auto& [voice, line] : byVoice) text += (text.empty() ? "v" : " v") + std::to_string(voice) + ": " + line;
    return text;
  }

  std::string m_folder;
  std::unique_ptr<ANTimeCorrect> timePass;
  std::unique_ptr<ANMultivoice> voicePass;
  std::unique_ptr<ANChord> chordPass;
};
