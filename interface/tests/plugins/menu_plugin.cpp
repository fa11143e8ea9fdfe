// A plug-in for the tests of the registries' menus: palette pages,
// preference pages of several categories and effects for notes and for the
// whole document, with their texts.
#include <iterator>

#include "interface/registry/MCPlugins.h"

namespace {

// Fills the palette, preference and effect registries with fixed records for menu tests. Each
// record pairs a runtime class with an order, a category or a text id, and is built with the
// module; InitPlugins then hands their addresses to the registries, so the records live at file
// level rather than inside that function.
enum : UINT {
  IDD_NOTES = 21300,
  IDD_DYNAMICS = 21301,
  IDD_UNTITLED = 21399,
  IDD_PREFS = 21400,
  IDS_TRANSPOSE = 21200,
  IDS_HUMANIZE = 21201,
  IDS_HUMANIZE_TOO = 21202,
  IDS_ARPEGGIATE = 21203,
  IDS_FADE = 21204,
};

// IDD_UNTITLED and IDD_PREFS have no entry, so this table gives no text for UntitledPage or the
// preference pages.
const PfStringEntry kStrings[] = {
    {IDD_NOTES, "Notes"},       {IDD_DYNAMICS, "Dynamics"},     {IDS_TRANSPOSE, "Transpose..."},
    {IDS_HUMANIZE, "Humanize"}, {IDS_HUMANIZE_TOO, "Humanize"}, {IDS_ARPEGGIATE, "Arpeggiate"},
    {IDS_FADE, "Fade In..."},
};

// The pages differ in class name and id alone. RUNTIME_CLASS below needs the dynamic-creation
// macros, and creating a page through it needs the constructor without arguments.
#define PAGE(name, id)                \
  class name : public CPropertyPage { \
    DECLARE_DYNCREATE(name)           \
   public:                            \
    name() : CPropertyPage(id) {}     \
  };                                  \
  IMPLEMENT_DYNCREATE(name, CPropertyPage)

PAGE(NotesPage, IDD_NOTES)
PAGE(DynamicsPage, IDD_DYNAMICS)
PAGE(UntitledPage, IDD_UNTITLED)
PAGE(GeneralPrefs, IDD_PREFS)
PAGE(SequencerPrefs, IDD_PREFS)
PAGE(MetronomePrefs, IDD_PREFS)
PAGE(NotationPrefs, IDD_PREFS)
PAGE(HiddenPrefs, IDD_PREFS)
PAGE(TransposeForm, IDD_PREFS)
PAGE(HumanizeForm, IDD_PREFS)
PAGE(SwingForm, IDD_PREFS)
PAGE(ArpeggiateForm, IDD_PREFS)
PAGE(FadeForm, IDD_PREFS)

CPluginMusic s_notes(RUNTIME_CLASS(NotesPage), 20);
// Order 10 puts this page ahead of s_notes at 20, although it is added later; s_untitled ties with
// s_notes.
CPluginMusic s_dynamics(RUNTIME_CLASS(DynamicsPage), 10);
CPluginMusic s_untitled(RUNTIME_CLASS(UntitledPage), 20);

// By order: category 5 (no text), 1, 1, 0, 3.
CPluginPrefs s_general(RUNTIME_CLASS(GeneralPrefs), 0, 20);
// Sorting by the last argument gives hidden 1, metronome 5, sequencer 10, general 20, notation 30,
// which differs from the order of adding.
CPluginPrefs s_sequencer(RUNTIME_CLASS(SequencerPrefs), 1, 10);
CPluginPrefs s_metronome(RUNTIME_CLASS(MetronomePrefs), 1, 5);
CPluginPrefs s_notation(RUNTIME_CLASS(NotationPrefs), 3, 30);
CPluginPrefs s_hidden(RUNTIME_CLASS(HiddenPrefs), 5, 1);

// Command ids in this order; the menus list them by name.
CPluginEffects s_transpose(37, IDS_TRANSPOSE, nullptr, RUNTIME_CLASS(TransposeForm));
CPluginEffects s_humanize(37, IDS_HUMANIZE, nullptr, RUNTIME_CLASS(HumanizeForm));
// Has the same text as s_humanize under another id, so two entries of one menu read alike and only
// the form and command id tell them apart.
CPluginEffects s_swing(37, IDS_HUMANIZE_TOO, nullptr, RUNTIME_CLASS(SwingForm));
CPluginEffects s_arpeggiate(37, IDS_ARPEGGIATE, nullptr, RUNTIME_CLASS(ArpeggiateForm));
CPluginEffects s_fade(44, IDS_FADE, nullptr, RUNTIME_CLASS(FadeForm));

}  // namespace

extern "C" int GetPluginVersion() { return 1; }

extern "C" int InitPlugins() {
  RegisterStringTable("menu-plugin", kStrings, std::size(kStrings));
  for (CPluginMusic* page : {&s_notes, &s_dynamics, &s_untitled}) CPluginMusic::AddPlugin(page);
  for (CPluginPrefs* page : {&s_general, &s_sequencer, &s_metronome, &s_notation, &s_hidden})
    CPluginPrefs::AddPlugin(page);
  for (CPluginEffects* effect : {&s_transpose, &s_humanize, &s_swing, &s_arpeggiate, &s_fade})
    CPluginEffects::AddPlugin(effect);
  // Counts the records added above: 3 palette pages, 5 preference pages and 5 effects. Adding a
  // record means changing this number too.
  return 13;
}
