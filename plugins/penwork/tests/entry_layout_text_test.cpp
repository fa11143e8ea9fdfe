// The records of the layout, meter, lyric, tempo, text, slur, tie and
// tuplet pages: each kind's pages in priority order with the General page
// after them, measures without it, and the order the sheet shows them in.
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECText.h"
#include "penwork/PenworkPagesIII.h"
#include "penwork_support.h"

namespace penworktest {
namespace {

// Lists the kind's pages as class name, "@" and order number, such as "PCsvLyric@5", in the
// sequence of the record list, so one comparison checks presence, order number and sequence
// together. A kind without a list gives an empty vector. Names that don't start with PCsv are
// dropped, because rfind from position 0 can match only at the very start.
std::vector<std::string> OwnRecords(int kind) {
  std::vector<std::string> out;
  MCPluginList* records = CPluginInspector::GetPlugins((WORD)kind, FALSE);
  if (!records) return out;
  for (POSITION pos = records->GetHeadPosition(); pos;) {
    auto* record = (CPluginInspector*)records->GetNext(pos);
    const std::string name = record->GetPageClass()->m_lpszClassName;
    if (name.rfind("PCsv", 0) == 0) out.push_back(name + "@" + std::to_string(record->GetOrder()));
  }
  return out;
}

using Names = std::vector<std::string>;

class EntryLayoutTextTest : public PenworkTest {};

TEST_F(EntryLayoutTextTest, RecordsOfTheLayoutAndTextKinds) {
  // The records must be registered before OwnRecords reads them; calling this again in a later
  // test adds no duplicates.
  InitPlugins();
  struct Case {
    int kind;
    Names pages;
  } cases[] = {
      {30, {"PCsvLyric@5", "PCsvGeneral@100"}},     {31, {"PCsvLyricBlockPage@10", "PCsvGeneral@100"}},
      {32, {"PCsvSpacing@5", "PCsvSystemPage@10"}}, {33, {"PCsvMeter@5", "PCsvGeneral@100"}},
      {54, {"PCsvSlur@5", "PCsvGeneral@100"}},      {57, {"PCsvTempo@5", "PCsvGeneral@100"}},
      {59, {"PCsvText@5", "PCsvGeneral@100"}},      {60, {"PCsvTie@5", "PCsvGeneral@100"}},
      {66, {"PCsvTuple@5", "PCsvGeneral@100"}},
  };
  for (const Case& c : cases) EXPECT_EQ(OwnRecords(c.kind), c.pages) << c.kind;
}

TEST_F(EntryLayoutTextTest, TheSheetShowsMeasurePagesAndLyricBlockPagesInOrder) {
  MCInspectorEvents list;
  Select(list, {Conductor()->GetMeasure(1, 1)});
  ASSERT_GE(sheet->ShowProperties(list), 1);
  std::vector<std::string> captions;
  for (int i = 0; i < sheet->GetPageCount(); ++i) {
    const std::string name = sheet->GetPage(i)->GetRuntimeClass()->m_lpszClassName;
    if (name.rfind("PCsv", 0) == 0) captions.push_back(name);
  }
  // Exact equality also shows that a measure gets no General page, since PCsvGeneral would pass
  // the prefix filter.
  EXPECT_EQ(captions, (Names{"PCsvSpacing", "PCsvSystemPage"}));
  auto* block = new ECLyricBlock("verse");
  Conductor()->GetConductorStaff()->AddChild(block, 1);
  Select(list, {block});
  ASSERT_GE(sheet->ShowProperties(list), 1);
  // Only the two ends are checked: order 10 puts the block page first and order 100 puts General
  // last, whatever stands between.
  EXPECT_NE(dynamic_cast<PCsvLyricBlockPage*>(sheet->GetPage(0)), nullptr);
  EXPECT_NE(dynamic_cast<PCsvGeneral*>(sheet->GetPage(sheet->GetPageCount() - 1)), nullptr);
}

}  // namespace
}  // namespace penworktest
