// The control change performance page: time and value of control changes and
// pedals, their controller shown.
#include <map>

#include "engine_support.h"
#include "inspector/PCsqControlChange.h"
#include "kernwood/registry/EventRegistry.h"

namespace inspectortest {
namespace {

// The tests put control changes and pedals into the staff's controller envelopes, show them in the
// inspector sheet, and edit them by typing into the page and pressing Apply. What was written is
// then read back from the events themselves, with the performance's undo count showing how many
// steps an Apply made. A helper returns the raw pointer of the event it added, which the test
// keeps for these checks. The later tests need no events: they ask the page registry and the
// string and template tables directly.
class ControlChangeTest : public EnginePageTest {
 protected:
  // The number picks the envelope and is also given to the event, so the two agree. It goes
  // through a BYTE, so it has to stay within 0 to 255.
  ECControlChange* Controller(int number, float time, float value) {
    ECControllerEnv* envelope = manager->GetControllerEnv(number, 1);
    EXPECT_NE(envelope, nullptr);
    return Point(envelope, new ECControlChange((BYTE)number), time, value);
  }
  // The pedal gets its controller number after construction, and before it joins the envelope of
  // that same number.
  ECPedal* Pedal(float time, float value) {
    auto* pedal = new ECPedal(0, MCTime(1.0f));
    pedal->SetControllerNum(64);
    return Point(manager->GetControllerEnv(64, 1), pedal, time, value);
  }
  static float TimeOf(ECBase* event) { return event->GetTime()->GetSeconds(); }
};

TEST_F(ControlChangeTest, ControlChangesAndPedalsShareThePageAndTakeTheEditedValue) {
  ECControlChange* volume = Controller(7, 1.0f, 100.0f);
  ECPedal* pedal = Pedal(1.0f, 127.0f);
  // The inspector looks up pages by these kind ids, and the table in the registry test below
  // relies on the same two numbers.
  ASSERT_EQ(volume->GetEventId(), 18);
  ASSERT_EQ(pedal->GetEventId(), 43);
  MCInspectorEvents both;
  both.AddTail(volume);
  both.AddTail(pedal);
  ASSERT_EQ(sheet->ShowProperties(both), 1) << "one common page of both kinds";
  auto* page = dynamic_cast<PCsqControlChange*>(sheet->GetActivePage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetStates().Get(0), MCFieldStates::kUniform) << "the same time";
  // The values 100 and 127 differ, so the box has no single value to show, while both times are 1.
  EXPECT_TRUE(Indeterminate(page, IDC_CC_VALUE));
  EXPECT_FALSE(Indeterminate(page, IDC_CC_TIME));
  EXPECT_EQ(Text(page, IDC_CC_CONTROLLER), "") << "different controllers";
  Picture("inspector_control_change_mixed.png");

  // The range ends, each written to both as one undo step; the times stay.
  ECPerformance* perf = doc->GetBaseEvent();
  // Each value differs from the one before it, so every round has something to write. Ending on 64
  // leaves 127 as the value that the undo after the loop must bring back.
  for (auto [text, value] : {std::pair{"0", 0.0f}, std::pair{"127", 127.0f}, std::pair{"64", 64.0f}}) {
    ASSERT_EQ(sheet->ShowProperties(both), 1);
    // Read anew in each round, so only the step made by this Apply is counted.
    const int steps = perf->GetUndoCount();
    Type(page, IDC_CC_VALUE, text);
    Apply();
    EXPECT_EQ(perf->GetUndoCount(), steps + 1) << text;
    EXPECT_EQ(volume->GetValue(), value) << text;
    EXPECT_EQ(pedal->GetValue(), value) << text;
    EXPECT_FLOAT_EQ(TimeOf(volume), 1.0f);
    EXPECT_FLOAT_EQ(TimeOf(pedal), 1.0f);
  }
  // One step back takes away the 64 of the last round from both events, which shows that they were
  // written together.
  ASSERT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(volume->GetValue(), 127.0f);
  EXPECT_EQ(pedal->GetValue(), 127.0f);
}

TEST_F(ControlChangeTest, OneControllerShowsItsNameAndATimeEditKeepsTheValues) {
  ECControlChange* a = Controller(7, 0.0f, 90.0f);
  ECControlChange* b = Controller(7, 2.0f, 90.0f);
  MCInspectorEvents two;
  two.AddTail(a);
  two.AddTail(b);
  ASSERT_EQ(sheet->ShowProperties(two), 1);
  auto* page = dynamic_cast<PCsqControlChange*>(sheet->GetActivePage());
  ASSERT_NE(page, nullptr);
  // The expected text comes from the same function that names controllers, so two empty strings
  // would match; the search for "7)" on the next line rules that out.
  EXPECT_EQ(Text(page, IDC_CC_CONTROLLER), std::string(GetControllerString(7, 2).c_str()));
  EXPECT_NE(Text(page, IDC_CC_CONTROLLER).find("7)"), std::string::npos);
  EXPECT_EQ(Text(page, IDC_CC_VALUE), "90");
  EXPECT_TRUE(Indeterminate(page, IDC_CC_TIME));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page->m_hWnd, IDC_CC_CONTROLLER))) << "display only";
  Picture("inspector_control_change.png");

  // A typed time moves both; the values stay.
  Type(page, IDC_CC_TIME, "001:03:000");
  // Typing alone marks the time, field 0, as changed; nothing has been applied yet.
  EXPECT_EQ(page->GetStates().Get(0), MCFieldStates::kChanged);
  Apply();
  // Bars and beats count from 1 with four quarters to a bar, so bar 1, beat 3 is quarter 2. The
  // second event stood there already; it is the first one, moved from 0, that proves the write.
  EXPECT_FLOAT_EQ(TimeOf(a), 2.0f);
  EXPECT_FLOAT_EQ(TimeOf(b), 2.0f);
  EXPECT_EQ(a->GetValue(), 90.0f);
  EXPECT_EQ(b->GetValue(), 90.0f);
}

// The engine pages' rows: one page for each of their kinds, a control change
// and a pedal sharing one page object; a channel-mode element gets none.
TEST_F(ControlChangeTest, EachEngineKindHasItsPageAndAChannelModeElementNone) {
  MCPageList pages;
  std::map<int, std::string> expected = {{18, "PCsqControlChange"}, {21, "PCsqDynamic"},   {24, "PCsqFlow"},
                                         {43, "PCsqControlChange"}, {45, "PCsqPitchBend"}, {56, "PCsqSysEx"},
                                         {57, "PCsqTempo"}};
  std::map<int, CObject*> objects;
  for (const auto& [kind, name] : expected) {
    // The list is used again for each kind, so it is emptied first; otherwise the count and the
    // head below could belong to an earlier kind.
    pages.RemoveAll();
    ASSERT_TRUE(CPluginInspector::GetInspectors(kind, pages)) << kind;
    ASSERT_EQ(pages.GetCount(), 1) << kind;
    // The class is compared by its MFC runtime name, as characters, so the table can cover pages
    // whose headers are not included here.
    EXPECT_STREQ(pages.GetHead()->GetRuntimeClass()->m_lpszClassName, name.c_str()) << kind;
    objects[kind] = pages.GetHead();
  }
  // Kinds 18 and 43 must give the same address, not just two pages of one class.
  EXPECT_EQ(objects[18], objects[43]) << "one page object serves both kinds";
  // No record names the channel-mode page: no kind lists it.
  for (int kind = 0; kind < 80; ++kind) {
    pages.RemoveAll();
    // A kind without pages answers false and is passed over, so the range may contain ids that no
    // page serves.
    if (!CPluginInspector::GetInspectors(kind, pages)) continue;
    for (POSITION pos = pages.GetHeadPosition(); pos;)
      EXPECT_EQ(dynamic_cast<PCsqChannelMode*>(pages.GetNext(pos)), nullptr) << kind;
  }
  // The page's title stays loadable although no kind leads to the page.
  CString title;
  EXPECT_TRUE(title.LoadString(IDS_CHANNEL_MODE_PROPERTIES));
  EXPECT_STREQ(title.c_str(), "Channel Mode Properties");
}

// Every id of the engine pages' tables answers their own text and template.
TEST_F(ControlChangeTest, EachIdOfTheEnginePagesAnswersItsOwnText) {
  size_t count = 0;
  // The call fills in the count, which the template call further down overwrites with its own.
  const PfStringEntry* strings = InspectorEngineStrings(&count);
  for (size_t i = 0; i < count; ++i) {
    CString text;
    // The text is loaded through the general lookup by id and then compared with the table, so an
    // id that is answered from elsewhere with another text fails here.
    EXPECT_TRUE(text.LoadString(strings[i].id)) << strings[i].id;
    EXPECT_EQ(std::string((LPCTSTR)text), strings[i].text) << strings[i].id;
  }
  const PfDialogTemplate* templates = InspectorEngineTemplates(&count);
  // Addresses are compared, not contents: the lookup has to return this very table entry, and an
  // equal template under the same id would not do.
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(PfFindDialogTemplate(nullptr, MAKEINTRESOURCE(templates[i].id)), &templates[i]) << templates[i].id;
}

}  // namespace
}  // namespace inspectortest
