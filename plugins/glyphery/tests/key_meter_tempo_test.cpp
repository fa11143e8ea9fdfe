// The key page's lists and signature, the meter page's fixed and typed
// meters, and the tempo page with its expression form.
#include <vector>

#include "glyphery_support.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTempo.h"

namespace glypherytest {
namespace {

using KeyMeterTempo = PaletteTest;

TEST_F(KeyMeterTempo, TheKeyPageShowsItsSignatureDownWithoutPublishingAndEachListSetsIt) {
  SCMode::s_eventType = 99;
  MakeWindow();
  wnd->SelectPage(kKeyPage);
  auto* key = Page<CPageKey>(kKeyPage);
  ASSERT_NE(key, nullptr);
  // The first display chooses the signature and publishes nothing.
  ASSERT_EQ(MCMusicPage::GetSymbols().GetSize(), 1);
  EXPECT_EQ(MCMusicPage::GetSymbols()[0], (UINT)IDC_KEY);
  EXPECT_EQ(SCMode::GetEventType(), 99);
  EXPECT_EQ(SCMode::GetMode(), 1500);
  EXPECT_EQ(key->GetButton(IDC_KEY)->GetButtonState(), 1);

  struct Row {
    UINT list;
    int index;
    int sharps, flats, minor;
    const char *major, *minorKey, *sharpsShown, *flatsShown;
  } rows[] = {
      {IDC_KEY_MAJOR, 10, 0, 3, 0, "E-Flat", "c", "0", "3"},   // E-flat major
      {IDC_KEY_MINOR, 3, 3, 0, 1, "A", "f-sharp", "3", "0"},   // f-sharp minor
      {IDC_KEY_SHARPS, 5, 5, 0, 1, "B", "g-sharp", "5", "0"},  // stays minor
      {IDC_KEY_FLATS, 7, 0, 7, 1, "C-Flat", "a-flat", "0", "7"}, {IDC_KEY_MAJOR, 0, 0, 0, 0, "C", "a", "0", "0"},
  };
  for (const Row& row : rows) {
    SCMode::s_eventType = 99;
    ChooseItem(key, row.list, row.index);
    EXPECT_EQ(key->m_nSharps, row.sharps) << row.major;
    EXPECT_EQ(key->m_nFlats, row.flats) << row.major;
    EXPECT_EQ(key->m_bMinor, row.minor) << row.major;
    EXPECT_EQ(Shown(key, IDC_KEY_MAJOR), row.major);
    EXPECT_EQ(Shown(key, IDC_KEY_MINOR), row.minorKey);
    EXPECT_EQ(Shown(key, IDC_KEY_SHARPS), row.sharpsShown) << row.major;
    EXPECT_EQ(Shown(key, IDC_KEY_FLATS), row.flatsShown) << row.major;
    EXPECT_EQ(SCMode::GetEventType(), 29) << row.major;
    EXPECT_EQ(SCMode::GetMode(), 1502);
    // The element taken from the page is the signature shown.
    ECBase* element = key->GetEvent();
    ASSERT_NE(element, nullptr);
    auto* signature = static_cast<ECKey*>(element);
    EXPECT_EQ(signature->GetNumSharps(), row.sharps) << row.major;
    EXPECT_EQ(signature->GetNumFlats(), row.flats) << row.major;
    EXPECT_EQ(signature->GetMode(), row.minor) << row.major;
    Drop(element);
    if (row.index == 10) Save(wnd->GetParentFrame()->m_hWnd, "palette_key_e_flat.png");
  }
  // Up or down, the page gives its signature.
  ChooseItem(key, IDC_KEY_MINOR, 9);
  MCMusicPage::RemoveSymbols();
  key->UpdatePage();
  EXPECT_EQ(key->GetButton(IDC_KEY)->GetButtonState(), 0);
  ECBase* element = key->GetEvent();
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(static_cast<ECKey*>(element)->GetNumFlats(), 2) << "g minor";
  Drop(element);
  // The button's click chooses it again and publishes.
  SCMode::s_eventType = 99;
  Click(key, IDC_KEY);
  EXPECT_EQ(SCMode::GetEventType(), 29);
  EXPECT_EQ(key->GetButton(IDC_KEY)->GetButtonState(), 1);

  // The tip names the score as the key inspector does.
  CString tip;
  ASSERT_TRUE(MCToolTipText(IDC_KEY, tip));
  EXPECT_STREQ(tip, "This is how the key signature looks in the Music Score");
}

TEST_F(KeyMeterTempo, TheFixedMetersAndTheTypedOnes) {
  MakeWindow();
  wnd->SelectPage(kMeterPage);
  auto* page = Page<CPageMeter>(kMeterPage);
  ASSERT_NE(page, nullptr);
  struct Fixed {
    UINT id;
    int numerator, denominator, type;  // type -1: the one the meter works out
  } fixed[] = {{18571, 4, 4, -1}, {18572, 2, 2, -1}, {18573, 3, 4, -1},
               {18574, 4, 4, 0},  {18575, 2, 2, 1},  {18576, 6, 8, -1}};
  for (const Fixed& row : fixed) {
    SCMode::s_eventType = 99;
    Click(page, row.id);
    EXPECT_EQ(SCMode::GetEventType(), 33) << row.id;
    ECBase* element = page->GetEvent();
    ASSERT_NE(element, nullptr) << row.id;
    auto* meter = static_cast<ECMeter*>(element);
    EXPECT_EQ(meter->GetNumerator(), row.numerator) << row.id;
    EXPECT_EQ(meter->GetDenominator(), row.denominator) << row.id;
    const int type = row.type >= 0 ? row.type : ECMeter(4, 4, 255).GetMeterType();
    if (row.type >= 0 || row.numerator == 4) {
      EXPECT_EQ(meter->GetMeterType(), type) << row.id;
    } else {
      EXPECT_GT(meter->GetMeterType(), 1) << row.id << " a plain meter";
    }
    Drop(element);
  }

  // The custom button starts as 4+1 over 4.
  MCMusicButton* custom = page->GetButton(IDC_METER_CUSTOM);
  auto* first = static_cast<ECMeter*>(custom->GetEvent());
  ASSERT_EQ(first->GetCompoundNumerator().GetSize(), 2);
  EXPECT_EQ(first->GetNumerator(), 5);
  EXPECT_EQ(first->GetDenominator(), 4);

  // Typed fields: accepted ones rebuild the custom button, refused ones leave
  // the last accepted meter; typing chooses and publishes nothing.
  Click(page, 18571);
  SCMode::s_eventType = 99;
  struct Typed {
    const char *numerator, *denominator;
    int total, beat;              // 0: refused
    std::vector<int> numerators;  // the groups (none for a plain meter)
  } typed[] = {
      {"3+2+2", "8", 7, 8, {3, 2, 2}},
      {"3, 2", "4 8", 8, 8, {3, 2}},
      {"3,2", "4 8 16", 0, 0, {}},  // three denominators for two numerators
      {"3+0", "8", 0, 0, {}},       // a numerator of 0
      {"3", "6", 0, 0, {}},         // not a power of two
      {"260", "4", 0, 0, {}},       // would wrap to 4 over 4
      {"4", "260", 0, 0, {}},
      {"", "8", 0, 0, {}},  // emptied
      {"3", "", 0, 0, {}},
      {"5:7", "16;16", 12, 16, {5, 7}},
      {"5", "4", 5, 4, {}},
  };
  for (const Typed& row : typed) {
    ECBase* before = custom->GetEvent();
    // Each row evaluated once, with both fields as typed.
    ::SetDlgItemText(page->m_hWnd, IDC_METER_DENOMINATOR, "");
    ::SetDlgItemText(page->m_hWnd, IDC_METER_NUMERATOR, row.numerator);
    ::SetDlgItemText(page->m_hWnd, IDC_METER_DENOMINATOR, row.denominator);
    const std::string name = std::string(row.numerator) + " / " + row.denominator;
    auto* meter = static_cast<ECMeter*>(custom->GetEvent());
    if (!row.total) {
      EXPECT_EQ(meter, before) << name << " refused";
      continue;
    }
    ASSERT_NE(meter, before) << name;
    EXPECT_EQ(meter->GetNumerator(), row.total) << name;
    EXPECT_EQ(meter->GetDenominator(), row.beat) << name;
    std::vector<int> numerators;
    for (INT_PTR i = 0; i < meter->GetCompoundNumerator().GetSize(); ++i)
      numerators.push_back(meter->GetCompoundNumerator()[i]);
    EXPECT_EQ(numerators, row.numerators) << name;
    EXPECT_EQ(SCMode::GetEventType(), 99) << name;
    EXPECT_EQ(page->GetButton(18571)->GetButtonState(), 1) << "the choice stays";
  }
  // 3+2+2 over 8 typed key by key, then chosen: the meter taken is that one.
  ::SetDlgItemText(page->m_hWnd, IDC_METER_NUMERATOR, "");
  ::SetDlgItemText(page->m_hWnd, IDC_METER_DENOMINATOR, "");
  CWnd* numerator = page->GetDlgItem(IDC_METER_NUMERATOR);
  for (char c : std::string("3+2+2")) numerator->SendMessage(WM_CHAR, (WPARAM)c, 0);
  page->GetDlgItem(IDC_METER_DENOMINATOR)->SendMessage(WM_CHAR, '8', 0);
  Click(page, IDC_METER_CUSTOM);
  EXPECT_EQ(SCMode::GetEventType(), 33);
  ECBase* element = page->GetEvent();
  ASSERT_NE(element, nullptr);
  auto* meter = static_cast<ECMeter*>(element);
  EXPECT_EQ(meter->GetNumerator(), 7);
  EXPECT_EQ(meter->GetDenominator(), 8);
  EXPECT_EQ(meter->GetCompoundNumerator().GetSize(), 3);
  Drop(element);
  Save(wnd->GetParentFrame()->m_hWnd, "palette_meter_custom.png");
}

TEST_F(KeyMeterTempo, TempoButtonsAndTheExpressionForm) {
  MakeWindow();
  wnd->SelectPage(kTempoPage);
  auto* page = Page<CPageTempo>(kTempoPage);
  ASSERT_NE(page, nullptr);
  // A new page's expression: Andante by its type, without a text.
  auto* expression = static_cast<ECTempo*>(page->GetButton(IDC_TEMPO_EXPRESSION)->GetEvent());
  ASSERT_NE(expression, nullptr);
  MCTime quarter(1.0f);
  ECTempo andante(10, quarter);
  andante.SetDuration(&quarter);
  EXPECT_TRUE(*expression == andante) << "type, duration and no text";
  EXPECT_FLOAT_EQ(Quarters(expression->GetDuration()), 1.0f);

  struct Row {
    UINT id;
    int type;
    float quarters;
  } rows[] = {{18601, 23, 1}, {18602, 27, 1}, {18603, 21, 1}, {18604, 1, 0}, {18605, 24, 2},
              {18606, 25, 2}, {18607, 26, 2}, {18608, 29, 1}, {18609, 10, 1}};
  for (const Row& row : rows) {
    SCMode::s_eventType = 99;
    Click(page, row.id);
    EXPECT_EQ(SCMode::GetEventType(), 57) << row.id;
    ECBase* element = page->GetEvent();
    ASSERT_NE(element, nullptr) << row.id;
    EXPECT_EQ(static_cast<ECTempo*>(element)->GetTempoType(), row.type) << row.id;
    EXPECT_FLOAT_EQ(Quarters(element->GetDuration()), row.quarters) << row.id;
    Drop(element);
    // The form belongs to the expression alone.
    EXPECT_EQ(wnd->GetShownForm(), row.id == IDC_TEMPO_EXPRESSION ? &page->GetForm() : nullptr) << row.id;
  }
  CAuxTempo& form = page->GetForm();
  ASSERT_NE(form.m_hWnd, nullptr);
  EXPECT_EQ(FieldText(&form, IDC_AUX_TEMPO_TEXT), "Andante");
  EXPECT_EQ(form.m_nType, 10) << "showing the text is no typing";
  Save(wnd->GetParentFrame()->m_hWnd, "palette_tempo_form.png");

  // A term from the menu: its type and text, at no duration.
  SCMode::s_eventType = 99;
  form.SendMessage(WM_COMMAND, 47110, 0);  // Largo
  EXPECT_EQ(FieldText(&form, IDC_AUX_TEMPO_TEXT), "Largo");
  auto* largo = static_cast<ECTempo*>(page->GetButton(IDC_TEMPO_EXPRESSION)->GetEvent());
  EXPECT_EQ(largo->GetTempoType(), 5);
  EXPECT_STREQ(largo->GetText(), "Largo");
  EXPECT_FLOAT_EQ(Quarters(largo->GetDuration()), 0.0f);
  EXPECT_EQ(SCMode::GetEventType(), 99) << "rebuilding publishes nothing";
  EXPECT_EQ(page->GetButton(IDC_TEMPO_EXPRESSION)->GetButtonState(), 1);
  ECBase* element = page->GetEvent();
  EXPECT_EQ(static_cast<ECTempo*>(element)->GetTempoType(), 5);
  Drop(element);

  // Typing: type 0 carrying exactly the text; emptied, type 0 and no text.
  CWnd* field = form.GetDlgItem(IDC_AUX_TEMPO_TEXT);
  field->SendMessage(EM_SETSEL, 0, -1);
  for (char c : std::string("Con moto")) field->SendMessage(WM_CHAR, (WPARAM)c, 0);
  auto* typed = static_cast<ECTempo*>(page->GetButton(IDC_TEMPO_EXPRESSION)->GetEvent());
  EXPECT_EQ(typed->GetTempoType(), 0);
  EXPECT_STREQ(typed->GetText(), "Con moto");
  Save(wnd->GetParentFrame()->m_hWnd, "palette_tempo_form_typed.png");
  ::SetDlgItemText(form.m_hWnd, IDC_AUX_TEMPO_TEXT, "");
  form.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_AUX_TEMPO_TEXT, EN_UPDATE), (LPARAM)field->m_hWnd);
  auto* emptied = static_cast<ECTempo*>(page->GetButton(IDC_TEMPO_EXPRESSION)->GetEvent());
  EXPECT_EQ(emptied->GetTempoType(), 0);
  EXPECT_STREQ(emptied->GetText(), "");

  // Fermata hides the form; another page too, and coming back shows it.
  Click(page, IDC_TEMPO_EXPRESSION);
  EXPECT_EQ(wnd->GetShownForm(), &form);
  wnd->SelectPage(0);
  EXPECT_EQ(wnd->GetShownForm(), nullptr);
  wnd->SelectPage(kTempoPage);
  EXPECT_EQ(wnd->GetShownForm(), &form);
  Click(page, IDC_TEMPO_FERMATA);
  EXPECT_EQ(wnd->GetShownForm(), nullptr);
  EXPECT_FALSE(form.IsWindowVisible());
}

}  // namespace
}  // namespace glypherytest
