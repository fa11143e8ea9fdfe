// The plug-in registries without windows: their order, look-ups, the
// algebra of effect lists and the inspector pages common to a selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/registry/MCPluginIds.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/MCEventList.h"

namespace pluginstest {

// Checks the registries for views, effects, inspectors, preferences and palette pages, using small
// dynamic classes that exist only to be told apart by their runtime class. Records that a test
// adds are function statics, because look-ups hand back the same pointers and removal takes
// nothing out, so a record must outlive its test. The registries are shared by the whole process;
// views therefore use orders from 5000 up and effects the event type 9001, to keep clear of other
// records.
#define CLASS(name, base)    \
  class name : public base { \
    DECLARE_DYNCREATE(name)  \
  };                         \
  IMPLEMENT_DYNCREATE(name, base)

class Page : public CPropertyPage {
  DECLARE_DYNCREATE(Page)
 public:
  // Derived classes inherit this as their default constructor, which dynamic creation needs. Id 0
  // stands for no dialog template, as no window is made here.
  Page() : CPropertyPage(0) {}
};
IMPLEMENT_DYNCREATE(Page, CPropertyPage)
CLASS(PageA, Page)
CLASS(PageB, Page)
CLASS(PageC, Page)
CLASS(FormA, Page)
CLASS(FormB, Page)
CLASS(FormC, Page)
CLASS(FormD, Page)
class View : public CView {
  DECLARE_DYNCREATE(View)
 public:
  // OnDraw is pure virtual in CView, so without this body the view classes could not be created
  // dynamically.
  void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(View, CView)
CLASS(ViewOne, View)
CLASS(ViewTwo, View)
CLASS(ViewThree, View)
CLASS(ViewFour, View)

}  // namespace pluginstest

namespace {

using namespace pluginstest;

TEST(Registries, ViewsInOrderEqualOrdersInRegistrationOrder) {
  // Orders far above those of other tests' views, so they come last.
  static CPluginView one(RUNTIME_CLASS(ViewOne), nullptr, nullptr, 10, 0, 5020);
  static CPluginView two(RUNTIME_CLASS(ViewTwo), nullptr, nullptr, 11, 0, 5010);
  static CPluginView three(RUNTIME_CLASS(ViewThree), nullptr, nullptr, 12, 0, 5020);
  static CPluginView four(RUNTIME_CLASS(ViewFour), nullptr, nullptr, 13, 0, 5000);
  for (CPluginView* view : {&one, &two, &three, &four}) CPluginView::AddPlugin(view);
  std::vector<CPluginView*> tail;
  for (POSITION pos = CPluginView::GetPlugins().GetHeadPosition(); pos;) {
    auto* view = static_cast<CPluginView*>(CPluginView::GetPlugins().GetNext(pos));
    // The registry may already hold views of other tests; only those from order 5000 up are
    // compared.
    if (view->GetOrder() >= 5000) tail.push_back(view);
  }
  // Four has 5000 and two 5010. One and three tie at 5020, so one, added first, stays ahead.
  EXPECT_EQ(tail, (std::vector<CPluginView*>{&four, &two, &one, &three}));
  EXPECT_EQ(one.GetViewID(), (UINT)(ID_VIEW_PLUGIN_FIRST + 10));
  EXPECT_EQ(CPluginView::FindPlugin((UINT)(ID_VIEW_PLUGIN_FIRST + 12)), &three);
  EXPECT_EQ(CPluginView::FindPlugin(RUNTIME_CLASS(ViewTwo)), &two);
  // FindPlugin takes either an id or a runtime class, so a bare nullptr or number needs a cast to
  // select the overload.
  EXPECT_EQ(CPluginView::FindPlugin((CRuntimeClass*)nullptr), nullptr);
  EXPECT_EQ(CPluginView::FindPlugin((UINT)ID_VIEW_PLUGIN_LAST), nullptr);
  // Without a string or a menu resource.
  CString text;
  EXPECT_FALSE(one.LoadTitleString(text));
  EXPECT_EQ(one.GetMenu(), nullptr);
  // Nothing is taken out.
  CPluginView::RemovePlugin(&one);
  EXPECT_EQ(CPluginView::FindPlugin(RUNTIME_CLASS(ViewOne)), &one);
}

// Spells a list as one letter per record, in list order. Records b and b2 both give B, so the
// spelling shows the forms but not which of the two records is present.
std::string Forms(MCPluginList& list) {
  std::string out;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    CRuntimeClass* form = static_cast<CPluginEffects*>(list.GetNext(pos))->GetFormClass();
    out += form->m_lpszClassName[4];  // the letter of "FormX"
  }
  return out;
}

TEST(Registries, EffectListAlgebra) {
  // Records of an event type nobody else uses; B2 shares B's form.
  static CPluginEffects a(9001, 0, nullptr, RUNTIME_CLASS(FormA));
  static CPluginEffects b(9001, 0, nullptr, RUNTIME_CLASS(FormB));
  static CPluginEffects b2(9001, 0, nullptr, RUNTIME_CLASS(FormB));
  static CPluginEffects c(9001, 0, nullptr, RUNTIME_CLASS(FormC));
  static CPluginEffects d(9001, 0, nullptr, RUNTIME_CLASS(FormD));
  // Command ids are given out at construction, before any record is added, so the order of these
  // statics matters.
  EXPECT_EQ(b.GetCommandID(), a.GetCommandID() + 1);
  // CombineLists changes the first list in place, and result is what that list holds afterwards.
  // With ABC and BCD, mode 1 keeps the common forms BC, 2 joins them to ABCD, 3 keeps AD, found on
  // one side only, 4 takes the second from the first and leaves A, and 5 replaces the first by
  // BCD. For these modes the answer tells whether anything is left in the list; for mode 6 it is
  // false although ABC remains.
  struct Case {
    std::vector<CPluginEffects*> first, second;
    int mode;
    std::string result;
    bool answer;
  } cases[] = {
      {{&a, &b, &c}, {&b2, &c, &d}, 1, "BC", true},  // by form: B2 stands for B
      {{&a, &b, &c}, {&b2, &c, &d}, 2, "ABCD", true},
      {{&a, &b, &c}, {&b2, &c, &d}, 3, "AD", true},  // records of the common part go
      {{&a, &b, &c}, {&b2, &c, &d}, 4, "A", true},
      {{&a, &b, &c}, {&b2, &c, &d}, 5, "BCD", true},
      {{&a, &b, &c}, {&b2, &c, &d}, 6, "ABC", false},  // unknown mode: no change
      {{&a}, {&d}, 1, "", false},
      {{}, {&d}, 2, "D", true},
      {{&a}, {}, 5, "", false},
  };
  for (const Case& k : cases) {
    // Fresh lists for each case, since the combination overwrites the first one.
    MCPluginList first(10), second(10);
    for (CPluginEffects* e : k.first) first.AddTail(e);
    for (CPluginEffects* e : k.second) second.AddTail(e);
    EXPECT_EQ(CPluginEffects::CombineLists(&first, &second, k.mode), k.answer) << k.mode;
    EXPECT_EQ(Forms(first), k.result) << k.mode;
  }
  // Registered lists and look-ups.
  EXPECT_EQ(CPluginEffects::FindPlugins(9002, FALSE), nullptr);
  CArray<int, int> types;
  types.Add(5);
  // A record not yet added belongs to no event type. The 5 put in beforehand must be gone as well:
  // the array is emptied even when the answer is false.
  EXPECT_FALSE(CPluginEffects::GetEventTypes(&a, types));
  EXPECT_EQ(types.GetSize(), 0);
  for (CPluginEffects* e : {&a, &b, &b2, &c, &d}) CPluginEffects::AddPlugin(e);
  MCPluginList* list = CPluginEffects::FindPlugins(9001, FALSE);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Forms(*list), "ABBCD");  // equal (empty) names: registration order
  EXPECT_TRUE(CPluginEffects::GetEventTypes(&a, types));
  ASSERT_EQ(types.GetSize(), 1);
  EXPECT_EQ(types[0], 9001);
  // The search goes by form, so b2 is found at the position of b, the first record with FormB, and
  // not at its own.
  EXPECT_EQ(CPluginEffects::FindPlugIn(&b2, list), list->Find(&b));
  EXPECT_EQ(CPluginEffects::FindPlugin(c.GetCommandID()), &c);
  EXPECT_EQ(CPluginEffects::GetMenu(9002), nullptr);
  CMenu* menu = CPluginEffects::GetMenu(9001);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetMenuItemCount(), 5u);
  // Menu items follow the list order ABBCD, so the last of the five, at index 4, carries the
  // command of d.
  EXPECT_EQ(menu->GetMenuItemID(4), d.GetCommandID());
  // A second request gives the same menu object, not a new one.
  EXPECT_EQ(CPluginEffects::GetMenu(9001), menu);
}

TEST(Registries, InspectorPagesCommonToASelection) {
  // Notes: A, B; rests: B, C (B twice, one page); clefs: none.
  static CPluginInspector noteB(37, RUNTIME_CLASS(PageB), 20);
  // Order 10 against 20 puts page A before page B, although noteB is added first.
  static CPluginInspector noteA(37, RUNTIME_CLASS(PageA), 10);
  static CPluginInspector restC(51, RUNTIME_CLASS(PageC), 10);
  static CPluginInspector restB(51, RUNTIME_CLASS(PageB), 5);
  static CPluginInspector bogus(52, RUNTIME_CLASS(ViewOne), 1);  // not a page
  for (CPluginInspector* p : {&noteB, &noteA, &restC, &restB, &bogus}) CPluginInspector::AddPlugin(p);
  CPropertyPage* pageA = noteA.GetInspectorPage();
  CPropertyPage* pageB = noteB.GetInspectorPage();
  CPropertyPage* pageC = restC.GetInspectorPage();
  ASSERT_NE(pageA, nullptr);
  // Records with the same page class share one page object even across event types. This lets the
  // pages of notes and rests be compared by pointer.
  EXPECT_EQ(restB.GetInspectorPage(), pageB);
  EXPECT_TRUE(pageC->IsKindOf(RUNTIME_CLASS(PageC)));
  EXPECT_EQ(bogus.GetInspectorPage(), nullptr);

  auto* note = new ECNote(MCTime(0.0f), MCTime(1.0f));
  auto* note2 = new ECNote(MCTime(1.0f), MCTime(1.0f));
  auto* rest = new ECRest;
  auto* clef = new ECClef;
  // The test's own references; the lists take and drop theirs.
  for (ECBase* e : {(ECBase*)note, (ECBase*)note2, (ECBase*)rest, (ECBase*)clef}) e->Ref();
  // The pages expected are those shared by the kinds selected, in order: notes give A, B and rests
  // B, C, so a note with a rest leaves B, whichever comes first. Two notes are one kind and change
  // nothing.
  struct Case {
    std::vector<ECBase*> elements;
    std::vector<CPropertyPage*> pages;
  } cases[] = {
      {{note}, {pageA, pageB}},
      {{note, note2}, {pageA, pageB}},
      {{rest}, {pageB, pageC}},
      {{note, rest}, {pageB}},
      {{rest, note}, {pageB}},
      {{clef, note}, {}},              // the first kind has none: none at all
      {{note, clef}, {pageA, pageB}},  // a later kind without pages counts for nothing
      {{}, {}},
  };
  for (const Case& k : cases) {
    CTypedPtrList<MCEventList, ECBase*> events;
    for (ECBase* e : k.elements) events.AddEvent(e, 0);
    MCPageList pages(10);
    pages.AddTail(pageC);  // emptied first
    // The answer is true exactly when some page is left, so an empty selection gives false.
    EXPECT_EQ(CPluginInspector::GetInspectors(events, pages), !k.pages.empty()) << k.elements.size();
    std::vector<CPropertyPage*> got;
    for (POSITION pos = pages.GetHeadPosition(); pos;) got.push_back(pages.GetNext(pos));
    EXPECT_EQ(got, k.pages) << k.elements.size();
    events.RemoveAll();
  }
  MCPageList byKind(10), other(10);
  EXPECT_TRUE(CPluginInspector::GetInspectors(37, byKind));
  EXPECT_FALSE(CPluginInspector::GetInspectors(14, other));
  other.AddTail(pageB);
  other.AddTail(pageA);
  // ListsEqual ignores order: byKind holds A, B and other holds B, A. One page more makes them
  // differ.
  EXPECT_TRUE(CPluginInspector::ListsEqual(byKind, other));
  other.AddTail(pageC);
  EXPECT_FALSE(CPluginInspector::ListsEqual(byKind, other));
  // Gives back the references taken above, which kept the elements alive while the list was
  // emptied after each case.
  for (ECBase* e : {(ECBase*)note, (ECBase*)note2, (ECBase*)rest, (ECBase*)clef}) e->Unref(1);
}

TEST(Registries, PreferenceAndPalettePages) {
  static CPluginPrefs prefs(RUNTIME_CLASS(PageA), 2, 7);
  EXPECT_EQ(prefs.GetCategory(), 2);
  CPropertyPage* first = prefs.GetPrefsPage();
  CPropertyPage* second = prefs.GetPrefsPage();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);  // a new page at each call, the caller's
  delete first;
  delete second;
  prefs.SetOrder(9);
  EXPECT_EQ(prefs.GetOrder(), 9);
  // Can be a local, unlike the records of the other tests, because it is never added to a
  // registry.
  CPluginMusic music(RUNTIME_CLASS(PageB), 3);
  CPropertyPage* page = music.GetMusicPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(music.GetMusicPage(), page);  // one page, the record's
  // PageB has id 0 and no title of its own, so the general title is expected.
  EXPECT_EQ(CPluginMusic::GetPageTitle(page), "Music");
  CPluginMusic wrong(RUNTIME_CLASS(ViewOne), 3);
  // A view class can be created dynamically but is no property page, so the record yields null.
  EXPECT_EQ(wrong.GetMusicPage(), nullptr);
}

}  // namespace
