// Writes the program's default template, "Single Staff.qzt": one staff, a
// 4/4 meter, a tempo of 120 and eight empty measures. Run at build time into
// the "Templates" folder beside the program.
#include <stdio.h>

#include <string>

#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/debug.h"
#include "sequencer/Sequencer.h"

// Builds the score in memory through the new document's conductor, then saves it into the folder
// given as the only argument. The meter and tempo both sit at time zero, ahead of the request that
// lays out the measures. The exit code is 2 for a wrong argument count, 1 when the document cannot
// be created or saved, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <templates folder>\n", argv[0]);
    return 2;
  }
  // Message boxes go to stderr and are answered with OK, so the build never waits for a click.
  PfSetMessageBoxHook([](HWND, const char* text, const char*, UINT) {
    fprintf(stderr, "%s\n", text ? text : "");
    return IDOK;
  });
  InitSequencer();
  const std::string path = std::string(argv[1]) + "/Single Staff.qzt";
  auto* doc = new MCOpusDoc;
  if (!doc->OnNewDocument()) return 1;
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  conductor->GetTrack(1, 1, 1);
  ECConductorStaff* cs = conductor->GetConductorStaff();
  MCTime zero(0.0f);
  auto* meter = new ECMeter(4, 4, ECMeter::kComputeType);
  meter->SetTime(&zero);
  cs->GetMeterEnv()->AddChild(meter, 1);
  auto* tempo = new ECTempo;
  tempo->SetValue(120.0f);
  tempo->SetTime(&zero);
  cs->GetTempoEnv()->AddChild(tempo, 1);
  // 8 * 4 - 0.001 = 31.999 lies just inside the eighth measure, which spans beats 28 to 32; 32
  // itself would begin a ninth.
  conductor->GetMeasure(0, MCTime(8 * 4.0f - 0.001f), 1, 1);
  doc->GetHeader()->SetFormat(0);
  const BOOL saved = doc->DoSave(path.c_str());
  doc->OnCloseDocument();
  MCOpusDoc::WaitThreadsFinished(TRUE);
  if (!saved) {
    fprintf(stderr, "%s could not be written\n", path.c_str());
    return 1;
  }
  return 0;
}
