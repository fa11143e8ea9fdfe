// Undo and redo of the Apply of the layout, meter, lyric, lyric block,
// tempo, text, slur, tie and tuplet pages, compared as pictures of the whole
// tree with the layout's pages and systems, the meters, the texts and each
// kind's display data.
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvMeter.h"
#include "grafton/DCsvSlur.h"
#include "grafton/DCsvTempo.h"
#include "grafton/DCsvText.h"
#include "grafton/DCsvTie.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "layout_support.h"
#include "structure_support.h"

namespace penworktest {
namespace {

// Writes the selected layout and the values of meters, texts, tempos and slurs as text for the
// tree pictures that RoundTrip compares. Describe is hooked into structure::DescribeMore() by the
// fixture; when it meets the conductor staff, it appends DescribeLayout's text, because the layout
// is reached through that staff's display data. The two tests build elements by hand, select them
// and let each page edit and apply, each round trip working on the tree left by the one before.
std::string DescribeLayout(MCLayout* layout) {
  std::ostringstream out;
  for (int p = 0; p < layout->GetNumberOfPages(); ++p) {
    // An index without a page is skipped, but the printed page number is the index itself, so a
    // gap stays visible in the picture.
    MCPage* page = layout->GetPage(p, 0);
    if (!page) continue;
    // A first page with one system of four measures, nothing justified or overridden, starts as
    // "page0=1j0o0[4o0".
    out << " page" << p << "=" << page->GetSystemsPerPage(1) << "j" << (int)page->GetJustify() << "o"
        << page->IsSystemsPerPageOverride() << "[";
    for (int s = 0; s < page->GetSystemsPerPage(1); ++s) {
      MCSystem* system = page->GetSystem(s, 0);
      out << system->GetNumberOfMeasures() << "o" << system->IsNumberOfMeasuresOverride();
      // Each track adds a colon and seven numbers. The casts to int make a byte-sized value print
      // as a number and not as a character.
      for (int t = 0; t < system->GetNumberOfTracks(); ++t)
        out << ":" << (int)system->GetLedgersAboveStaff(t) << "," << (int)system->GetLedgersBelowStaff(t) << ","
            << (int)system->GetLedgersBetweenStaff(t) << "," << (int)system->GetAboveStaffDelta(t) << ","
            << (int)system->GetBelowStaffDelta(t) << "," << (int)system->GetLyricDeltaAbove(t) << ","
            << (int)system->GetLyricDeltaBelow(t);
      out << ";";
    }
    out << "]";
  }
  return out.str();
}

std::string Describe(ECBase* e) {
  std::ostringstream out;
  if (auto* data = dynamic_cast<DCsvBase*>(e->GetData(2, 0)))
    out << " flags=" << std::hex << data->GetFlagsValue() << std::dec;
  if (auto* meter = dynamic_cast<ECMeter*>(e)) {
    out << " meter=" << meter->GetMeterType() << ":" << (int)meter->GetNumerator() << "/"
        << (int)meter->GetDenominator();
    // The parts follow the denominator: an array holding 3 and 2 prints "+3+2", an empty one
    // prints nothing.
    for (INT_PTR i = 0; i < meter->GetCompoundNumerator().GetSize(); ++i)
      out << "+" << (int)meter->GetCompoundNumerator()[i];
    if (auto* data = dynamic_cast<DCsvMeter*>(e->GetData(2, 0)))
      out << " shown=" << data->GetDisplayNumerator() << "/" << data->GetDisplayDenominator();
  }
  if (auto* text = dynamic_cast<ECText*>(e))
    out << " text=" << (const char*)text->GetText() << " style=" << std::hex << text->GetStyle() << std::dec;
  if (auto* tempo = dynamic_cast<ECTempo*>(e))
    out << " tempo=" << tempo->GetTempoType() << "," << tempo->GetBeat() << "," << tempo->GetValue();
  if (auto* slur = dynamic_cast<DCsvSlur*>(e->GetData(2, 0))) out << " arc=" << slur->GetSlurArc();
  // Nothing is added unless the staff has its display data and a layout is selected, so a picture
  // without either simply lacks the page text.
  if (auto* staff = dynamic_cast<ECConductorStaff*>(e))
    if (auto* data = dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)))
      if (MCLayout* layout = data->GetLayoutMgr()->GetSelectedLayout()) out << DescribeLayout(layout);
  return out.str();
}

class UndoLayoutTextTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    // Set after the base SetUp and cleared before the base TearDown, so the describer is in place
    // only while the fixture's score is complete.
    structure::DescribeMore() = &Describe;
  }
  void TearDown() override {
    structure::DescribeMore() = nullptr;
    LayoutTest::TearDown();
  }
};

// Systems per page are left to the program's test: moving systems to the
// next page and back is the laying out's, which this score made by hand
// does not run.
TEST_F(UndoLayoutTextTest, LayoutMeterAndTextPagesApplyAsOneStepBackAndForth) {
  MCInspectorEvents list;
  // This selection of two measures serves both the system and the staff page; the list is not
  // refilled between them.
  Select(list, {M(1, 1), M(2, FirstOf(1))});
  RoundTrip<PCsvSystemPage>("system", list, [&](PCsvSystemPage* page) {
    Type(page, IDC_SYSTEM_MEASURES, "5");
    MouseClick(page, IDC_SYSTEM_ALIGN);
  });
  RoundTrip<PCsvSpacing>("staff", list, [&](PCsvSpacing* page) {
    Type(page, IDC_SPACING_ABOVE, "9");
    Type(page, IDC_SPACING_LYRICS_BELOW, "11");
  });

  ECMeter* meter = nullptr;
  CTypedPtrList<MCEventList, ECBase*>* meters = Conductor()->GetConductorStaff()->GetMeterEnv()->GetChildren();
  meter = dynamic_cast<ECMeter*>(meters->GetHead());
  // Describe asks for the data with 0 and prints flags and shown numbers only if it gets some;
  // this call comes before the first picture is taken.
  meter->GetData(2, 1);
  Select(list, {meter});
  RoundTrip<PCsvMeter>("meter", list, [&](PCsvMeter* page) {
    // The numerator is emptied before the denominator becomes 8 and filled last, so the old
    // numerator is not combined with the new denominator on the way.
    page->SetDlgItemText(IDC_METER_NUMERATOR, "");
    page->SetDlgItemText(IDC_METER_DENOMINATOR, "8");
    page->SetDlgItemText(IDC_METER_NUMERATOR, "3+2");
    Click(page, IDC_METER_DIVISIONS);
  });
  // The head is fetched again and not taken from the earlier pointer, since the apply, undo and
  // redo just run may have changed which meter object is in the list.
  meter = dynamic_cast<ECMeter*>(meters->GetHead());
  Select(list, {meter});
  RoundTrip<PCsvMeter>("meter display", list, [&](PCsvMeter* page) {
    // The display numbers are separate from the meter's own: 6 and 4 belong to the "shown=" part
    // of the picture, not to "meter=".
    Click(page, IDC_METER_DISPLAY);
    page->SetDlgItemText(IDC_METER_DISPLAY_NUMERATOR, "6");
    page->SetDlgItemText(IDC_METER_DISPLAY_DENOMINATOR, "4");
  });

  auto* lyric = Add(Note(1, 1, 0), new ECLyric("la"));
  Select(list, {lyric});
  RoundTrip<PCsvLyric>("lyric", list, [&](PCsvLyric* page) {
    page->SetDlgItemText(IDC_TEXT_EDIT, "lo");
    MouseClick(page, IDC_TEXT_BOLD);
    MouseClick(page, IDC_TEXT_ALIGNRIGHT);
  });

  auto* block = new ECLyricBlock("verse");
  Conductor()->GetConductorStaff()->AddChild(block, 1);
  // The block is added without the Add helper, so its data is asked for here, ahead of the first
  // picture.
  block->GetData(2, 1);
  Select(list, {block});
  RoundTrip<PCsvLyricBlockPage>("lyric block", list, [&](PCsvLyricBlockPage* page) {
    page->SetDlgItemText(IDC_TEXT_EDIT, "chorus");
    MouseClick(page, IDC_TEXT_ALIGNCENTER);
    Type(page, IDC_LYRIC_BLOCK_SYSTEMS, "6");
  });

  auto* text = Add(M(1, 2), new ECText(0, "dolce"));
  // Starting from 12 points makes the 16 typed below a real change.
  text->SetPointSize(12);
  Select(list, {text});
  RoundTrip<PCsvText>("text", list, [&](PCsvText* page) {
    MouseClick(page, IDC_TEXT_BOX);
    MouseClick(page, IDC_TEXT_ITALIC);
    Type(page, IDC_TEXT_SIZE, "16");
  });
}

// The undo list keeps ten steps: the other pages in a test of their own.
TEST_F(UndoLayoutTextTest, TempoAndCurvePagesApplyAsOneStepBackAndForth) {
  MCInspectorEvents list;
  auto* tempo = new ECTempo(1, MCTime(0.0f));
  MCTime at(8.0f);
  // Time and tempo are set before AddChild, so the tempo environment receives a finished element.
  tempo->SetTime(&at);
  tempo->SetTempo(90, 1.0f);
  Conductor()->GetConductorStaff()->GetTempoEnv()->AddChild(tempo, 1);
  tempo->GetData(2, 1);
  Select(list, {tempo});
  RoundTrip<PCsvTempo>("tempo", list, [&](PCsvTempo* page) {
    page->GetForm(0)->SetDlgItemText(IDC_TEMPO_TEXT, "Andante");
    Click(page->GetForm(0), IDC_TEMPO_DOT);
  });

  // The slur has no notes attached; the arc typed below is read back from its display data as
  // "arc=".
  auto* slur = Add(M(1, 3), new ECSlur);
  Select(list, {slur});
  RoundTrip<PCsvSlur>("slur", list, [&](PCsvSlur* page) {
    Click(page, IDC_SLUR_DASHED);
    page->SetDlgItemText(IDC_SLUR_ARC, "30");
  });
  auto* tie = Add(M(2, 3), new ECTie);
  Select(list, {tie});
  // Describe has no field of its own for ties or tuplets, so of the text it adds only "flags=" can
  // reveal what these two pages changed.
  RoundTrip<PCsvTie>("tie", list, [&](PCsvTie* page) { Click(page, IDC_TIE_BELOW); });
  auto* tuplet = Add(M(2, 4), new ECTuplet(3, 2, 3));
  Select(list, {tuplet});
  RoundTrip<PCsvTuple>("tuplet", list, [&](PCsvTuple* page) {
    Click(page, IDC_TUPLE_BELOW);
    Click(page, IDC_TUPLE_RATIO);
  });
}

}  // namespace
}  // namespace penworktest
