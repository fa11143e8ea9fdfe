// The pages of single-choice symbols: accents, dynamics, clefs and
// transpositions, ornaments. Their prototypes never change after InitPage.
#include <iterator>

#include "glyphery/GlypheryIds.h"
#include "glyphery/GlypheryPages.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNoteModifier.h"

namespace {

// Making the type a template argument gives each type its own function without parameters, whose
// address fits the make column of the tables. The cast to BYTE limits kType to 0 to 255.
template <class T, int kType>
ECBase* Typed() {
  return new T((BYTE)kType);
}

// For classes that also take a time. The amount is an int argument, turned into a float on the
// call; the tables use 0 and 1.
template <class T, int kType, int kQuarters>
ECBase* Timed() {
  return new T((BYTE)kType, MCTime((float)kQuarters));
}

// ECGlissando is built without a type, so it needs its own function with the same signature.
ECBase* Glissando() { return new ECGlissando(); }

// A copy by the class's copy constructor.
template <class T>
ECBase* CopyOf(ECBase* element) {
  // The cast is unchecked, so the element must really be a T. The tables ensure this by naming the
  // same class for make and copy in each row.
  return new T(*static_cast<T*>(element));
}

// Columns are the button id, the event type for SetEventType, the maker and the copier. The
// element type does not follow the id order: 18802 makes type 4 and 18803 type 2.
const GlypherySymbol kAccents[] = {
    {18801, 0, &Typed<ECAccent, 0>, &CopyOf<ECAccent>},  {18802, 0, &Typed<ECAccent, 4>, &CopyOf<ECAccent>},
    {18803, 0, &Typed<ECAccent, 2>, &CopyOf<ECAccent>},  {18804, 0, &Typed<ECAccent, 7>, &CopyOf<ECAccent>},
    {18805, 0, &Typed<ECAccent, 5>, &CopyOf<ECAccent>},  {18806, 0, &Typed<ECAccent, 10>, &CopyOf<ECAccent>},
    {18807, 0, &Typed<ECAccent, 3>, &CopyOf<ECAccent>},  {18808, 0, &Typed<ECAccent, 11>, &CopyOf<ECAccent>},
    {18809, 0, &Typed<ECAccent, 1>, &CopyOf<ECAccent>},  {18810, 0, &Typed<ECAccent, 8>, &CopyOf<ECAccent>},
    {18811, 0, &Typed<ECAccent, 6>, &CopyOf<ECAccent>},  {18812, 0, &Typed<ECAccent, 9>, &CopyOf<ECAccent>},
    {18813, 0, &Typed<ECAccent, 15>, &CopyOf<ECAccent>}, {18814, 0, &Typed<ECAccent, 12>, &CopyOf<ECAccent>},
    {18815, 0, &Typed<ECAccent, 13>, &CopyOf<ECAccent>}, {18816, 0, &Typed<ECAccent, 14>, &CopyOf<ECAccent>},
    {18830, 0, &Typed<ECAccent, 30>, &CopyOf<ECAccent>}, {18831, 0, &Typed<ECAccent, 31>, &CopyOf<ECAccent>},
    {18832, 0, &Typed<ECAccent, 32>, &CopyOf<ECAccent>}, {18833, 0, &Typed<ECAccent, 33>, &CopyOf<ECAccent>},
    {18834, 0, &Typed<ECAccent, 35>, &CopyOf<ECAccent>}, {18835, 0, &Typed<ECAccent, 50>, &CopyOf<ECAccent>},
    {18836, 0, &Typed<ECAccent, 51>, &CopyOf<ECAccent>},
};

// Types 0 to 9 climb from the quietest mark to the loudest, so the quiet ids run backwards: 18511
// is 0, 18507 is 4, 18501 is 5 and 18505 is 9. The gradual changes, 11 to 15, are made with a time
// of 1, the others with 0.
const GlypherySymbol kDynamics[] = {
    {18501, 21, &Timed<ECDynamic, 5, 0>, &CopyOf<ECDynamic>},
    {18502, 21, &Timed<ECDynamic, 6, 0>, &CopyOf<ECDynamic>},
    {18503, 21, &Timed<ECDynamic, 7, 0>, &CopyOf<ECDynamic>},
    {18504, 21, &Timed<ECDynamic, 8, 0>, &CopyOf<ECDynamic>},
    {18505, 21, &Timed<ECDynamic, 9, 0>, &CopyOf<ECDynamic>},
    {18506, 21, &Timed<ECDynamic, 10, 0>, &CopyOf<ECDynamic>},
    {18507, 21, &Timed<ECDynamic, 4, 0>, &CopyOf<ECDynamic>},
    {18508, 21, &Timed<ECDynamic, 3, 0>, &CopyOf<ECDynamic>},
    {18509, 21, &Timed<ECDynamic, 2, 0>, &CopyOf<ECDynamic>},
    {18510, 21, &Timed<ECDynamic, 1, 0>, &CopyOf<ECDynamic>},
    {18511, 21, &Timed<ECDynamic, 0, 0>, &CopyOf<ECDynamic>},
    {18515, 21, &Timed<ECDynamic, 11, 1>, &CopyOf<ECDynamic>},
    {18516, 21, &Timed<ECDynamic, 12, 1>, &CopyOf<ECDynamic>},
    {18517, 21, &Timed<ECDynamic, 13, 1>, &CopyOf<ECDynamic>},
    {18530, 21, &Timed<ECDynamic, 14, 1>, &CopyOf<ECDynamic>},
    {18531, 21, &Timed<ECDynamic, 15, 1>, &CopyOf<ECDynamic>},
};

// Two classes share this page, so the event type depends on the button: 14 for a clef, 62 for a
// transposition.
const GlypherySymbol kClefs[] = {
    {18621, 14, &Typed<ECClef, 0>, &CopyOf<ECClef>},
    {18622, 14, &Typed<ECClef, 1>, &CopyOf<ECClef>},
    {18623, 14, &Typed<ECClef, 2>, &CopyOf<ECClef>},
    {18624, 14, &Typed<ECClef, 7>, &CopyOf<ECClef>},
    {18625, 14, &Typed<ECClef, 6>, &CopyOf<ECClef>},
    {18626, 14, &Typed<ECClef, 8>, &CopyOf<ECClef>},
    {18627, 14, &Typed<ECClef, 3>, &CopyOf<ECClef>},
    {18628, 14, &Typed<ECClef, 4>, &CopyOf<ECClef>},
    {18629, 14, &Typed<ECClef, 5>, &CopyOf<ECClef>},
    {18635, 62, &Timed<ECTranspose, 0, 0>, &CopyOf<ECTranspose>},
    {18636, 62, &Timed<ECTranspose, 1, 0>, &CopyOf<ECTranspose>},
    {18637, 62, &Timed<ECTranspose, 2, 0>, &CopyOf<ECTranspose>},
};

// Each class here has its own event type, for example 65 for ECTrill and 36 for ECMordent. For the
// turns, 18871 makes type 3 and 18872 type 1.
const GlypherySymbol kOrnaments[] = {
    {18851, 65, &Typed<ECTrill, 0>, &CopyOf<ECTrill>},       {18852, 65, &Typed<ECTrill, 1>, &CopyOf<ECTrill>},
    {18853, 65, &Typed<ECTrill, 2>, &CopyOf<ECTrill>},       {18854, 65, &Typed<ECTrill, 3>, &CopyOf<ECTrill>},
    {18860, 36, &Typed<ECMordent, 0>, &CopyOf<ECMordent>},   {18861, 36, &Typed<ECMordent, 1>, &CopyOf<ECMordent>},
    {18862, 36, &Typed<ECMordent, 2>, &CopyOf<ECMordent>},   {18863, 36, &Typed<ECMordent, 3>, &CopyOf<ECMordent>},
    {18870, 67, &Typed<ECTurn, 0>, &CopyOf<ECTurn>},         {18871, 67, &Typed<ECTurn, 3>, &CopyOf<ECTurn>},
    {18872, 67, &Typed<ECTurn, 1>, &CopyOf<ECTurn>},         {18873, 26, &Glissando, &CopyOf<ECGlissando>},
    {18880, 40, &Typed<ECOrnament, 0>, &CopyOf<ECOrnament>}, {18881, 40, &Typed<ECOrnament, 1>, &CopyOf<ECOrnament>},
    {18882, 40, &Typed<ECOrnament, 2>, &CopyOf<ECOrnament>}, {18883, 40, &Typed<ECOrnament, 3>, &CopyOf<ECOrnament>},
    {18884, 40, &Typed<ECOrnament, 4>, &CopyOf<ECOrnament>}, {18885, 40, &Typed<ECOrnament, 5>, &CopyOf<ECOrnament>},
    {18886, 40, &Typed<ECOrnament, 6>, &CopyOf<ECOrnament>}, {18900, 2, &Typed<ECArpeggio, 0>, &CopyOf<ECArpeggio>},
    {18901, 2, &Typed<ECArpeggio, 1>, &CopyOf<ECArpeggio>},  {18902, 2, &Typed<ECArpeggio, 2>, &CopyOf<ECArpeggio>},
    {18910, 64, &Typed<ECTremolo, 0>, &CopyOf<ECTremolo>},   {18911, 64, &Typed<ECTremolo, 1>, &CopyOf<ECTremolo>},
    {18912, 64, &Typed<ECTremolo, 2>, &CopyOf<ECTremolo>},
};

}  // namespace

// The base has run-time type information but cannot be created by class. The four pages can, which
// is why each has a constructor without arguments; the palette records name them by RUNTIME_CLASS.
IMPLEMENT_DYNAMIC(CSymbolPage, MCMusicPage)
IMPLEMENT_DYNCREATE(CPageAccents, CSymbolPage)
IMPLEMENT_DYNCREATE(CPageDynamics, CSymbolPage)
IMPLEMENT_DYNCREATE(CPageClef, CSymbolPage)
IMPLEMENT_DYNCREATE(CPageOrnaments, CSymbolPage)

CSymbolPage::CSymbolPage(UINT templateId, const GlypherySymbol* symbols, size_t count)
    : MCMusicPage(templateId), m_pSymbols(symbols), m_nSymbols(count < (size_t)kMaxSymbols ? count : kMaxSymbols) {}

// The base keeps a pointer to the static table and caps the count at kMaxSymbols, so rows beyond
// that would get no button.
CPageAccents::CPageAccents() : CSymbolPage(IDD_PAGE_ACCENTS, kAccents, std::size(kAccents)) {}
CPageDynamics::CPageDynamics() : CSymbolPage(IDD_PAGE_DYNAMICS, kDynamics, std::size(kDynamics)) {}
CPageClef::CPageClef() : CSymbolPage(IDD_PAGE_CLEF, kClefs, std::size(kClefs)) {}
CPageOrnaments::CPageOrnaments() : CSymbolPage(IDD_PAGE_ORNAMENTS, kOrnaments, std::size(kOrnaments)) {}

// Row i of the table belongs to m_buttons[i] throughout the class. Returns TRUE whatever the base
// returns.
BOOL CSymbolPage::InitPage() {
  MCMusicPage::InitPage();
  for (size_t i = 0; i < m_nSymbols; ++i) {
    // A button that already has a window is skipped, so a repeated call neither attaches it twice
    // nor makes a second prototype.
    if (m_buttons[i].m_hWnd) continue;
    m_buttons[i].SubclassMusicButton(m_pSymbols[i].id, this, m_pSymbols[i].make());
  }
  return TRUE;
}

// Derives the button states from the page's chosen symbols: 1 if FindSymbol knows the id,
// otherwise 0.
void CSymbolPage::UpdatePage() {
  MCMusicPage::UpdatePage();
  for (size_t i = 0; i < m_nSymbols; ++i)
    if (m_buttons[i].m_hWnd) m_buttons[i].SetButtonState(FindSymbol(m_pSymbols[i].id) ? 1 : 0);
}

// Returns a new copy of the pressed button's prototype, so changes to the result leave the
// prototype as it was. The result is null if no button is pressed.
ECBase* CSymbolPage::GetEvent() {
  for (size_t i = 0; i < m_nSymbols; ++i) {
    if (!m_buttons[i].m_hWnd || m_buttons[i].GetButtonState() != 1) continue;
    ECBase* prototype = m_buttons[i].GetEvent();
    // The search ends here and does not go on to a later button.
    if (!prototype) return nullptr;
    return m_pSymbols[i].copy(prototype);
  }
  return nullptr;
}

// Also serves OnCommand as the test for whether an id belongs to this page. It finds a button even
// before its window is attached.
MCMusicButton* CSymbolPage::GetButton(UINT id) {
  for (size_t i = 0; i < m_nSymbols; ++i)
    if (m_pSymbols[i].id == id) return &m_buttons[i];
  return nullptr;
}

// Clearing the old choice before adding the new one keeps the page to a single symbol. Clicking
// 18635 leaves just that id chosen and sets event type 62. An id outside the table changes
// nothing.
void CSymbolPage::OnSymbol(UINT id) {
  for (size_t i = 0; i < m_nSymbols; ++i) {
    if (m_pSymbols[i].id != id) continue;
    RemoveSymbols();
    AddSymbol(id);
    // Must follow the change of symbols, because it reads them, and precede SetEventType, so that
    // GetEvent then finds the new button pressed.
    UpdatePage();
    SetEventType(m_pSymbols[i].eventId);
    return;
  }
}

// The low word of wParam is the control id and the high word the notification code. Clicks on this
// page's symbols are handled here, and the rest goes to the base class.
BOOL CSymbolPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED && GetButton(id)) {
    OnSymbol(id);
    return TRUE;
  }
  return MCMusicPage::OnCommand(wParam, lParam);
}
