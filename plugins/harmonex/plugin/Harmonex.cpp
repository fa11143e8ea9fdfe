// The chord plug-in's entry: the four chord effects on the "&Actions" page,
// and that page for measures, which offer "Identify Chords" but have no
// page of their own (without it the effect chosen from the menu could not
// be reached). The page's class is the effects plug-in's, which this one
// links; its resources are registered here too, so that either plug-in may
// load first.
#include <iterator>

#include "harmonex/HarmonexResources.h"
#include "harmonex/XCChordForms.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/registry/LCBase.h"
#include "morphel/MorphelIds.h"
#include "morphel/PCEffects.h"

namespace {

const int kMeasureEvent = 32;
const int kNoteEvent = 37;
const int kPerformanceEvent = 44;
const int kStaffEvent = 55;

// Made when the library loads, in this order (the registry hands out
// command ids in it).
#define EFFECT(type, name, form) CPluginEffects(type, name, RUNTIME_CLASS(LCBase), RUNTIME_CLASS(form))
CPluginEffects s_effects[] = {
    EFFECT(kPerformanceEvent, IDS_HX_IDENTIFY_CHORDS, XCHarmonicAnalysis),
    EFFECT(kStaffEvent, IDS_HX_IDENTIFY_CHORDS, XCHarmonicAnalysis),
    EFFECT(kMeasureEvent, IDS_HX_IDENTIFY_CHORDS, XCHarmonicAnalysis),
    EFFECT(kNoteEvent, IDS_HX_IDENTIFY_CHORD, XCChordIdentifier),
};
#undef EFFECT

CPluginInspector s_measurePage(kMeasureEvent, RUNTIME_CLASS(PCEffects), 1000);

}  // namespace

extern "C" int GetPluginVersion() { return 1; }

extern "C" int InitPlugins() {
  HarmonexRegisterResources();
  MorphelRegisterResources();
  for (CPluginEffects& effect : s_effects) CPluginEffects::AddPlugin(&effect);
  CPluginInspector::AddPlugin(&s_measurePage);
  return (int)std::size(s_effects) + 1;
}
