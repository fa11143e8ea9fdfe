// The plug-in's entry: its version, its records per kind in priority order,
// which pages a mixed selection shows, and what unloading leaves.
#include "penwork_support.h"

namespace penworktest {
namespace {

// Penwork's own page classes registered for a kind, in list order.
std::vector<std::string> OwnPages(int kind) {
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

std::vector<std::string> Own(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names)
    if (n.rfind("PCsv", 0) == 0) out.push_back(n);
  return out;
}

using Names = std::vector<std::string>;

// A stand-in for the measure pages that a later part of this plug-in adds:
// the rule that a kind with pages narrows the selection needs one.
class TMeasurePage : public MCInspectorPage {
  DECLARE_DYNCREATE(TMeasurePage)
};
IMPLEMENT_DYNCREATE(TMeasurePage, MCInspectorPage)
CPluginInspector s_measureRecord(32, RUNTIME_CLASS(TMeasurePage), 5);

class EntryTest : public PenworkTest {};

TEST_F(EntryTest, RecordsPerKindInPriorityOrder) {
  EXPECT_EQ(GetPluginVersion(), 1);
  // The 24 element pages and the 32 General records.
  EXPECT_EQ(InitPlugins(), 56);
  EXPECT_EQ(InitPlugins(), 56);  // a second call registers nothing twice
  struct Case {
    int kind;
    Names pages;
  } cases[] = {
      {0, {"PCsvAccent@5", "PCsvGeneral@100"}},
      {1, {"PCsvAccidental@5", "PCsvGeneral@100"}},
      {5, {"PCsvBarline@5", "PCsvGeneral@100"}},
      {7, {"PCsvBeam@5", "PCsvGeneral@100"}},
      {8, {"PCsvBrac@5", "PCsvGeneral@100"}},
      {20, {"PCsvDot@5", "PCsvGeneral@100"}},
      {26, {"PCsvGlissando@5", "PCsvGeneral@100"}},
      {13, {"PCsvChordSymbol@5", "PCsvGeneral@100"}},
      {14, {"PCsvClef@5", "PCsvGeneral@100"}},
      {21, {"PCsvDynamic@5", "PCsvGeneral@100"}},
      {24, {"PCsvFlow@5", "PCsvGeneral@100"}},
      {27, {"PCsvGraceNote@5", "PCsvGeneral@100"}},
      {29, {"PCsvKey@5", "PCsvGeneral@100"}},
      {37, {"PCsvNote@5", "PCsvGeneral@100"}},
      {2, {"PCsvGeneral@100"}},
      {54, {"PCsvSlur@5", "PCsvGeneral@100"}},
      {32, {"PCsvSpacing@5", "PCsvSystemPage@10"}},
      {17, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(OwnPages(c.kind), c.pages) << c.kind;
  int general = 0;
  for (int kind = 0; kind < 72; ++kind)
    for (const std::string& name : OwnPages(kind)) general += name == "PCsvGeneral@100";
  EXPECT_EQ(general, 32);
}

TEST_F(EntryTest, MixedSelectionsShowOnlyCommonPages) {
  ECNote* note = Note(1, 1, 0);
  auto* accent = Add(note, new ECAccent(4));
  auto* dot = Add(Note(1, 1, 1), new ECDot);
  ECMeasure* measure = Conductor()->GetMeasure(1, 1);
  static const bool added = (CPluginInspector::AddPlugin(&s_measureRecord), true);
  (void)added;
  MCInspectorEvents list;
  EXPECT_EQ(Own(PageNames(Select(list, {accent, dot}))), Names{"PCsvGeneral"});
  EXPECT_EQ(Own(PageNames(Select(list, {note, measure}))), Names{});
  EXPECT_EQ(Own(PageNames(Select(list, {accent}))), (Names{"PCsvAccent", "PCsvGeneral"}));
  // The ten kinds without a page of their own show the General page alone.
  for (int kind : {2, 36, 40, 43, 50, 51, 62, 64, 65, 67}) {
    MCPageList pages;
    CPluginInspector::GetInspectors(kind, pages);
    Names names;
    for (POSITION pos = pages.GetHeadPosition(); pos;)
      names.push_back(pages.GetNext(pos)->GetRuntimeClass()->m_lpszClassName);
    EXPECT_EQ(Own(names), Names{"PCsvGeneral"}) << kind;
  }
  // One page object serves every kind of the General page.
  MCPageList a, b;
  CPluginInspector::GetInspectors(0, a);
  CPluginInspector::GetInspectors(67, b);
  EXPECT_EQ(a.GetTail(), b.GetTail());
}

}  // namespace
}  // namespace penworktest
