// The chord analysis settings and their dialog.
#include "harmonex/MCHarmonicSettings.h"

#include "harmonex/HarmonexResources.h"
#include "harmonex/MCIdentifyChord.h"
#include "kernwood/states/Preferences.h"

// Keeps the settings in the profile and lets the user edit them. One table ties each key to its
// member and check box, and loading, saving and the dialog's data exchange all loop over it.
const char MCChordSettings::kSection[] = "PlugIns\\Actions\\AnalyzeChords";

namespace {

// Each key with its member and its check box.
struct Key {
  const char* name;
  // A pointer to member, so the same row works on any settings object: the one being loaded, the
  // defaults or the dialog's own.
  int MCChordSettings::*value;
  int control;
};
// A new setting needs a row here, and a line in ApplyTo if the analyser uses it.
const Key kKeys[] = {
    {"NoDuplicates", &MCChordSettings::noDuplicates, IDC_HX_NO_DUPLICATES},
    {"RemoveExisting", &MCChordSettings::removeExisting, IDC_HX_REMOVE_EXISTING},
    {"IdentifySixth", &MCChordSettings::sixth, IDC_HX_SIXTH},
    {"IdentifyFlatSixth", &MCChordSettings::flatSixth, IDC_HX_FLAT_SIXTH},
    {"IdentifySlash", &MCChordSettings::slash, IDC_HX_SLASH},
    {"IdentifyInversions", &MCChordSettings::inversions, IDC_HX_INVERSIONS},
    {"IdentifyUnalteredExtensions", &MCChordSettings::unaltered, IDC_HX_UNALTERED},
    {"ShorthandAlt", &MCChordSettings::shorthandAlt, IDC_HX_ALT},
    {"ShorthandFlat", &MCChordSettings::shorthandFlat, IDC_HX_FLAT_NINE},
    {"ShorthandHalfDim", &MCChordSettings::shorthandHalfDim, IDC_HX_HALF_DIM},
};

}  // namespace

// The defaults come from a freshly built object, so the member initialisers are the only place
// that defines them.
void MCChordSettings::Load() {
  const MCChordSettings defaults;
  for (const Key& k : kKeys) this->*k.value = LoadIntPreference(kSection, k.name, defaults.*k.value);
}

void MCChordSettings::Save() const {
  for (const Key& k : kKeys) SaveIntPreference(kSection, k.name, this->*k.value);
}

// NoDuplicates and RemoveExisting are left out because the labeler reads them itself.
void MCChordSettings::ApplyTo(MCIdentifyChord& analyser) const {
  analyser.SetIdentifySixth(sixth);
  analyser.SetIdentifyFlatSixth(flatSixth);
  analyser.SetIdentifySlash(slash);
  analyser.SetIdentifyInversions(inversions);
  analyser.SetIdentifyUnalteredExtensions(unaltered);
  analyser.SetShorthandAlt(shorthandAlt);
  analyser.SetShorthandFlat(shorthandFlat);
  analyser.SetShorthandHalfDim(shorthandHalfDim);
}

MCHarmonicSettings::MCHarmonicSettings() : CDialog(IDD_HX_SETTINGS) { HarmonexRegisterResources(); }

BOOL MCHarmonicSettings::OnInitDialog() {
  // Must come before the base call, or the boxes would show the built-in defaults.
  m_settings.Load();
  return CDialog::OnInitDialog();  // fills the check boxes through DoDataExchange
}

void MCHarmonicSettings::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // Serves both directions: pDX decides whether the members fill the boxes or the boxes the
  // members.
  for (const Key& k : kKeys) DDX_Check(pDX, k.control, m_settings.*k.value);
}

void MCHarmonicSettings::OnOK() {
  if (!UpdateData(TRUE)) return;
  m_settings.Save();
  EndDialog(IDOK);
}
