/*
 * Keeps the registries through which views, effects, inspector pages, palette pages and preference
 * pages join the program, and builds menus from them. A record is constructed with its runtime
 * classes, then put in its place by the AddPlugin of its class; lookups go by command id, runtime
 * class or event type. Views, palette pages and preferences use one static list per class, while
 * effects and inspectors use a map from event type to list. Pages are made on demand by NewPage.
 * The UpdateMenu methods work on the main window's menu bar and do nothing while there is none.
 */
#include "interface/registry/MCPlugins.h"

#include <string.h>

#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCPluginIds.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/MCEventList.h"

MCPluginList CPluginView::s_plugins(10);
MCPluginList CPluginMusic::s_plugins(10);
MCPluginList CPluginPrefs::s_plugins(10);
// Records hold the event type as an int, but the key is a WORD, so the type is cut to 16 bits for
// the lookup.
CTypedPtrMap<CMapWordToPtr, WORD, MCPluginList*> CPluginEffects::s_fxMap(10);
CTypedPtrMap<CMapWordToPtr, WORD, CMenu*> CPluginEffects::s_fxMenuMap(10);
UINT CPluginEffects::s_uCommandID = ID_EFFECT_PLUGIN_FIRST;
CTypedPtrMap<CMapWordToPtr, WORD, MCPluginList*> CPluginInspector::s_inspectorMap(10);
// One page per page class, shared by the inspector records that name that class, whatever their
// event type.
CTypedPtrMap<CMapPtrToPtr, CRuntimeClass*, CPropertyPage*> CPluginInspector::s_inspectorClassMap(10);

namespace {

// Records are statics of their libraries and may outlive the maps above at
// the end of the process; their destructors leave the maps alone then.
bool g_mapsAlive = true;
// Declared after the maps, this static is destroyed before them, since statics of one file go in
// reverse order. The flag therefore turns false while the maps still exist.
struct MapsGuard {
  ~MapsGuard() { g_mapsAlive = false; }
} s_mapsGuard;

// Inserts before the first record whose key is greater, so equal keys keep
// their registration order.
template <class Greater>
void InsertOrdered(MCPluginList& list, CPlugin* plugin, Greater greater) {
  // With keys 10, 20, 20 in the list, a new 10 goes before the first 20, while a new 20 meets no
  // greater key and goes to the tail.
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    // GetNext moves pos on, so the place of the record being compared is saved first for
    // InsertBefore.
    POSITION at = pos;
    CPlugin* other = list.GetNext(pos);
    if (greater(other)) {
      list.InsertBefore(at, plugin);
      return;
    }
  }
  list.AddTail(plugin);
}

// A missing string yields an empty text, which callers can test for.
CString LoadPluginText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// The main window's menu bar, or null.
CMenu* MainMenu() {
  CWnd* main = AfxGetMainWnd();
  if (!main || !main->GetSafeHwnd()) return nullptr;
  HMENU menu = ::GetMenu(main->GetSafeHwnd());
  return menu ? CMenu::FromHandle(menu) : nullptr;
}

// The popup of the menu titled by the string, or null.
CMenu* SubMenu(CMenu* menu, UINT stringID) {
  // Passing null through lets callers nest these calls and test only the final result.
  if (!menu) return nullptr;
  const int index = MCGetMenuIndex(menu, stringID);
  return index < 0 ? nullptr : menu->GetSubMenu(index);
}

// A property page made from the class, or null (nothing is kept of an
// object of another kind).
CPropertyPage* NewPage(CRuntimeClass* pageClass) {
  // The class is checked before an object is made, which makes the static_cast below valid.
  // CreateObject can still return null, for example for a class without dynamic creation, and that
  // null is passed on.
  if (!pageClass || !pageClass->IsDerivedFrom(RUNTIME_CLASS(CPropertyPage))) return nullptr;
  CObject* object = pageClass->CreateObject();
  return static_cast<CPropertyPage*>(object);
}

// The command id of a view code, or 0 (traced) when the id would leave the
// views' range and take the id of another command.
UINT ViewIDOf(UINT viewCode) {
  // The code is an offset into the range: 0 gives ID_VIEW_PLUGIN_FIRST itself, and the largest one
  // accepted gives ID_VIEW_PLUGIN_LAST.
  if (viewCode > ID_VIEW_PLUGIN_LAST - ID_VIEW_PLUGIN_FIRST) {
    TRACE("CPluginView -- view code %u has no command id\n", viewCode);
    return 0;
  }
  return ID_VIEW_PLUGIN_FIRST + viewCode;
}

void DeleteLastItem(CMenu* menu) {
  // GetMenuItemCount reports failure as -1. The cast keeps that negative, so an invalid menu is
  // left alone just like an empty one.
  const int count = (int)menu->GetMenuItemCount();
  if (count > 0) menu->DeleteMenu((UINT)(count - 1), MF_BYPOSITION);
}

}  // namespace

// ---------------------------------------------------------------------------
// Views.

CPluginView::CPluginView(CRuntimeClass* viewClass, CRuntimeClass* frameClass, HINSTANCE module, UINT viewCode,
                         UINT resID, int order)
    : m_nOrder(order),
      m_pViewClass(viewClass),
      m_pFrameClass(frameClass),
      m_nViewCode(viewCode),
      m_nViewID(ViewIDOf(viewCode)),
      m_nResID(resID),
      m_hModule(module),
      m_pMenu(nullptr) {}

CPluginView::~CPluginView() {
  if (m_pMenu) {
    m_pMenu->Detach();
    delete m_pMenu;
  }
}

// The copy starts without a menu, so two records do not delete the same CMenu. It loads its own at
// its first GetMenu.
CPluginView::CPluginView(const CPluginView& other)
    : CPlugin(other),
      m_nOrder(other.m_nOrder),
      m_pViewClass(other.m_pViewClass),
      m_pFrameClass(other.m_pFrameClass),
      m_nViewCode(other.m_nViewCode),
      m_nViewID(other.m_nViewID),
      m_nResID(other.m_nResID),
      m_hModule(other.m_hModule),
      m_pMenu(nullptr) {}

CPluginView& CPluginView::operator=(const CPluginView& other) {
  if (this != &other) {
    m_nOrder = other.m_nOrder;
    m_pViewClass = other.m_pViewClass;
    m_pFrameClass = other.m_pFrameClass;
    m_nViewCode = other.m_nViewCode;
    m_nViewID = other.m_nViewID;
    m_nResID = other.m_nResID;
    m_hModule = other.m_hModule;
  }
  return *this;
}

void CPluginView::AddPlugin(CPluginView* plugin) {
  if (!plugin) return;
  // Frames and commands find a view by its id: a view without one is left out.
  if (!plugin->m_nViewID) {
    TRACE("CPluginView::AddPlugin -- view code %u left out\n", plugin->m_nViewCode);
    return;
  }
  InsertOrdered(s_plugins, plugin,
                [plugin](CPlugin* other) { return static_cast<CPluginView*>(other)->m_nOrder > plugin->m_nOrder; });
}

void CPluginView::RemovePlugin(CPluginView*) {}

CPluginView* CPluginView::FindPlugin(UINT viewID) {
  // Views whose code lay outside the range carry id 0, so 0 cannot name a view.
  if (!viewID) return nullptr;
  for (POSITION pos = s_plugins.GetHeadPosition(); pos;) {
    auto* plugin = static_cast<CPluginView*>(s_plugins.GetNext(pos));
    if (plugin->m_nViewID == viewID) return plugin;
  }
  return nullptr;
}

// When several views share a class, the one with the lowest order is found, or the first
// registered among equal orders.
CPluginView* CPluginView::FindPlugin(CRuntimeClass* viewClass) {
  if (!viewClass) return nullptr;
  for (POSITION pos = s_plugins.GetHeadPosition(); pos;) {
    auto* plugin = static_cast<CPluginView*>(s_plugins.GetNext(pos));
    if (plugin->m_pViewClass == viewClass) return plugin;
  }
  return nullptr;
}

BOOL CPluginView::LoadString(CString& text, UINT id) const {
  // String loading follows the current resource handle. It is pointed at the view's own module for
  // this one call and put back at once, or later loads elsewhere would search the wrong module. A
  // view without a module uses the current handle as it is.
  HINSTANCE previous = AfxGetResourceHandle();
  if (m_hModule) AfxSetResourceHandle(m_hModule);
  const BOOL loaded = text.LoadString(id);
  if (m_hModule) AfxSetResourceHandle(previous);
  return loaded;
}

BOOL CPluginView::LoadMenuString(CString& text) const { return LoadString(text, m_nResID); }

BOOL CPluginView::LoadTitleString(CString& text) const {
  CString menu;
  if (!LoadMenuString(menu)) return FALSE;
  // Drops the first access key mark only: "S&core" has it at 1, so "S" and "core" are joined to
  // "Score". A text without & is taken whole.
  const int amp = menu.Find('&');
  text = amp < 0 ? menu : menu.Left(amp) + menu.Mid(amp + 1);
  return TRUE;
}

CMenu* CPluginView::GetMenu() {
  // The resource is loaded once and kept. Callers get its first popup, not the loaded menu itself;
  // a failed load keeps nothing, so the next call tries again.
  if (m_pMenu) return m_pMenu->GetSubMenu(0);
  HINSTANCE previous = AfxGetResourceHandle();
  if (m_hModule) AfxSetResourceHandle(m_hModule);
  HMENU menu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nResID));
  if (m_hModule) AfxSetResourceHandle(previous);
  if (!menu) return nullptr;
  m_pMenu = new CMenu;
  m_pMenu->Attach(menu);
  return m_pMenu->GetSubMenu(0);
}

HMENU CPluginView::UpdateMenu() {
  CMenu* tools = SubMenu(MainMenu(), IDS_MENU_TOOLS);
  if (!tools) return nullptr;
  DeleteLastItem(tools);
  int number = 1;
  for (POSITION pos = s_plugins.GetHeadPosition(); pos; ++number) {
    auto* plugin = static_cast<CPluginView*>(s_plugins.GetNext(pos));
    CString name, item;
    plugin->LoadMenuString(name);
    // The number follows the list order and doubles as the access key: the first view reads "&1",
    // two spaces, then its name.
    item.Format("&%d  %s", number, (const char*)name);
    tools->AppendMenu(MF_STRING, plugin->m_nViewID, item);
  }
  return tools->GetSafeHmenu();
}

// ---------------------------------------------------------------------------
// Effects.

CPluginEffects::CPluginEffects(int eventType, UINT nameID, CRuntimeClass* filterClass, CRuntimeClass* formClass)
    : m_nEventType(eventType),
      m_nNameID(nameID),
      m_nCommandID(NextEffectID()),
      m_pFilterClass(filterClass),
      m_pFormClass(formClass) {}

UINT CPluginEffects::NextEffectID() {
  // Past the effects' range an id would belong to another command: the
  // record gets none and no menu item.
  if (s_uCommandID < ID_EFFECT_PLUGIN_FIRST || s_uCommandID > ID_EFFECT_PLUGIN_LAST) {
    TRACE("CPluginEffects -- no command id left for another effect\n");
    return 0;
  }
  // The id is drawn when the record is constructed, not when it is added, so ids follow
  // construction order while the menu follows the names.
  return s_uCommandID++;
}

CPluginEffects::~CPluginEffects() {
  if (!g_mapsAlive) return;
  for (POSITION pos = s_fxMap.GetStartPosition(); pos;) {
    WORD type;
    MCPluginList* list;
    s_fxMap.GetNextAssoc(pos, type, list);
    delete list;
  }
  s_fxMap.RemoveAll();
  for (POSITION pos = s_fxMenuMap.GetStartPosition(); pos;) {
    WORD type;
    CMenu* menu;
    s_fxMenuMap.GetNextAssoc(pos, type, menu);
    if (menu) menu->DestroyMenu();
    delete menu;
  }
  s_fxMenuMap.RemoveAll();
}

CString CPluginEffects::GetName() const { return LoadPluginText(m_nNameID); }

// With create TRUE the result is not null, as a missing list is made and stored. With FALSE a miss
// leaves the map unchanged, so mere queries do not fill it with empty lists.
MCPluginList* CPluginEffects::FindPlugins(WORD eventType, BOOL create) {
  MCPluginList* list = nullptr;
  if (s_fxMap.Lookup(eventType, list)) return list;
  if (!create) return nullptr;
  list = new MCPluginList(10);
  s_fxMap.SetAt(eventType, list);
  return list;
}

void CPluginEffects::AddPlugin(CPluginEffects* plugin) {
  if (!plugin) return;
  MCPluginList* list = FindPlugins((WORD)plugin->m_nEventType, TRUE);
  const CString name = plugin->GetName();
  // Effects are ordered by their loaded name, not by a number. Since bytes are compared, capitals
  // come before small letters: "Zoom" stands ahead of "add".
  InsertOrdered(*list, plugin, [&name](CPlugin* other) {
    const CString otherName = static_cast<CPluginEffects*>(other)->GetName();
    return strcmp(otherName, name) > 0;  // bytes as unsigned characters
  });
}

void CPluginEffects::RemovePlugin(CPluginEffects*) {}

CPluginEffects* CPluginEffects::FindPlugin(UINT commandID) {
  // Id 0 marks records that got no command id, perhaps several of them, so it must not match one.
  if (!commandID) return nullptr;
  for (POSITION pos = s_fxMap.GetStartPosition(); pos;) {
    WORD type;
    MCPluginList* list;
    s_fxMap.GetNextAssoc(pos, type, list);
    for (POSITION at = list->GetHeadPosition(); at;) {
      auto* plugin = static_cast<CPluginEffects*>(list->GetNext(at));
      if (plugin->m_nCommandID == commandID) return plugin;
    }
  }
  return nullptr;
}

// Two effects count as the same when their form classes are equal, even if their names, filters or
// event types differ. CombineLists rests on this rule.
POSITION CPluginEffects::FindPlugIn(CPluginEffects* plugin, MCPluginList* list) {
  if (!plugin || !list) return nullptr;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    POSITION at = pos;
    auto* other = static_cast<CPluginEffects*>(list->GetNext(pos));
    if (other->m_pFormClass == plugin->m_pFormClass) return at;
  }
  return nullptr;
}

BOOL CPluginEffects::GetEventTypes(CPluginEffects* plugin, CArray<int, int>& types) {
  types.RemoveAll();
  MCPluginList* list = nullptr;
  if (plugin && s_fxMap.Lookup((WORD)plugin->m_nEventType, list)) types.Add(plugin->m_nEventType);
  // An effect belongs to a single event type, so the array ends up with that type or empty; it
  // stays empty when no list exists for the type.
  return types.GetSize() != 0;
}

// Combines two lists of effects, leaving the result in the first and the second as it was. The
// return value tells whether the first list has anything in it afterwards. A null list or an
// unknown mode returns FALSE and changes nothing.
BOOL CPluginEffects::CombineLists(MCPluginList* list, MCPluginList* other, int mode) {
  if (!list || !other) return FALSE;
  switch (mode) {
    case kCombineIntersect:
      for (POSITION pos = list->GetHeadPosition(); pos;) {
        // pos has to move on before RemoveAt frees the node it came from; the difference below
        // does the same.
        POSITION at = pos;
        auto* plugin = static_cast<CPluginEffects*>(list->GetNext(pos));
        if (!FindPlugIn(plugin, other)) list->RemoveAt(at);
      }
      break;
    case kCombineUnion: {
      // Records of the second list are checked against the first as it was.
      MCPluginList original(10);
      original.AddTail(list);
      for (POSITION pos = other->GetHeadPosition(); pos;) {
        auto* plugin = static_cast<CPluginEffects*>(other->GetNext(pos));
        // Because the check uses the copy, two records of the second list with the same form class
        // are both added if the first list had none of that class.
        if (!FindPlugIn(plugin, &original)) list->AddTail(plugin);
      }
      break;
    }
    case kCombineSymmetric: {
      // With a, b in the first list and b2, c in the second, where b and b2 share a form class,
      // the union is a, b, c and the intersection is b, which leaves a, c. Both work on copies, as
      // the first list is still needed as input to each.
      MCPluginList both(10), common(10);
      both.AddTail(list);
      common.AddTail(list);
      CombineLists(&both, other, kCombineUnion);
      CombineLists(&common, other, kCombineIntersect);
      list->RemoveAll();
      for (POSITION pos = both.GetHeadPosition(); pos;) {
        CPlugin* plugin = both.GetNext(pos);
        // Find compares pointers. That suffices here, because both copies took their records from
        // the same first list.
        if (!common.Find(plugin)) list->AddTail(plugin);
      }
      break;
    }
    case kCombineDifference: {
      // The matching records are collected from the first list, then removed from it: a, b against
      // b2 leaves a.
      MCPluginList common(10);
      common.AddTail(list);
      CombineLists(&common, other, kCombineIntersect);
      for (POSITION pos = list->GetHeadPosition(); pos;) {
        POSITION at = pos;
        auto* plugin = static_cast<CPluginEffects*>(list->GetNext(pos));
        if (FindPlugIn(plugin, &common)) list->RemoveAt(at);
      }
      break;
    }
    case kCombineReplace:
      // If both arguments were the same list, RemoveAll would empty the source before it could be
      // copied.
      if (list != other) {
        list->RemoveAll();
        list->AddTail(other);
      }
      break;
    default: return FALSE;
  }
  return !list->IsEmpty();
}

// The popup is built at the first request for a type and then reused. An effect added afterwards
// does not show up in it, so effects should be registered before their type's menu is first asked
// for.
CMenu* CPluginEffects::GetMenu(int eventType) {
  CMenu* menu = nullptr;
  if (s_fxMenuMap.Lookup((WORD)eventType, menu)) return menu;
  MCPluginList* list = FindPlugins((WORD)eventType, FALSE);
  if (!list) return nullptr;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    auto* plugin = static_cast<CPluginEffects*>(list->GetNext(pos));
    if (!plugin->m_nCommandID) continue;  // no id, no item
    if (!menu) {
      menu = new CMenu;
      menu->CreatePopupMenu();
    }
    menu->AppendMenu(MF_STRING, plugin->m_nCommandID, plugin->GetName());
  }
  // Nothing is stored when no effect has an item to show, so a later call builds afresh.
  if (!menu) return nullptr;
  s_fxMenuMap.SetAt((WORD)eventType, menu);
  return menu;
}

void CPluginEffects::UpdateMenu() {
  CWnd* main = AfxGetMainWnd();
  CMenu* bar = MainMenu();
  if (!bar) return;
  BOOL changed = FALSE;
  // RemoveMenu only detaches the popup. DeleteMenu would destroy it, and the map would then hand
  // out a dead menu the next time this type is selected.
  const int shown = MCGetMenuIndex(bar, IDS_MENU_ACTIONS);
  if (shown >= 0) {
    bar->RemoveMenu((UINT)shown, MF_BYPOSITION);  // the menu stays in the map
    changed = TRUE;
  }
  if (MCOpusDoc* doc = MCOpusDoc::GetActiveDoc()) {
    auto& selection = doc->GetSelection();
    const int type = selection.IsEmpty() ? 44 : selection.GetEventType();
    CMenu* menu = GetMenu(type);
    // The position is looked up after the removal above, so it is right for the bar as it now
    // stands. With Music at index 3, Actions goes in at 4.
    const int music = MCGetMenuIndex(bar, IDS_MENU_MUSIC);
    if (menu && music >= 0) {
      bar->InsertMenu((UINT)(music + 1), MF_BYPOSITION | MF_POPUP, (UINT_PTR)menu->GetSafeHmenu(),
                      LoadPluginText(IDS_MENU_ACTIONS));
      changed = TRUE;
    }
  }
  // Windows does not repaint a changed menu bar by itself. A non-null bar implies that main is not
  // null, since MainMenu checks the same window.
  if (changed) main->DrawMenuBar();
}

// ---------------------------------------------------------------------------
// Inspector pages.

CPluginInspector::CPluginInspector(WORD eventID, CRuntimeClass* pageClass, int order)
    : m_nEventID(eventID), m_pPageClass(pageClass), m_nOrder(order) {}

CPluginInspector::~CPluginInspector() {
  if (!g_mapsAlive) return;
  MCPluginList* list = nullptr;
  if (s_inspectorMap.Lookup(m_nEventID, list)) {
    // Find may return null, as a record can exist without having been added. The last record to
    // leave takes the list and its map entry along.
    if (POSITION at = list->Find(this)) list->RemoveAt(at);
    if (list->IsEmpty()) {
      s_inspectorMap.RemoveKey(m_nEventID);
      delete list;
    }
  }
  CPropertyPage* page = nullptr;
  if (s_inspectorClassMap.Lookup(m_pPageClass, page)) {
    // The entry goes before the page is deleted, so another record of the same class finds nothing
    // and does not delete the page again. The window is destroyed while the page is still a
    // complete object, so its own handlers can run.
    s_inspectorClassMap.RemoveKey(m_pPageClass);
    if (page && page->GetSafeHwnd()) page->DestroyWindow();
    delete page;
  }
}

MCPluginList* CPluginInspector::GetPlugins(WORD eventID, BOOL create) {
  MCPluginList* list = nullptr;
  if (s_inspectorMap.Lookup(eventID, list)) return list;
  if (!create) return nullptr;
  list = new MCPluginList(10);
  s_inspectorMap.SetAt(eventID, list);
  return list;
}

void CPluginInspector::AddPlugin(CPluginInspector* plugin) {
  if (!plugin) return;
  InsertOrdered(*GetPlugins(plugin->m_nEventID, TRUE), plugin, [plugin](CPlugin* other) {
    return static_cast<CPluginInspector*>(other)->m_nOrder > plugin->m_nOrder;
  });
}

void CPluginInspector::RemovePlugin(CPluginInspector*) {}

// The record does not hold the page itself. As the class map returns the same object for the same
// class, pages from different event types can be compared by pointer, which the list methods below
// depend on.
CPropertyPage* CPluginInspector::GetInspectorPage() {
  CPropertyPage* page = nullptr;
  if (s_inspectorClassMap.Lookup(m_pPageClass, page)) return page;
  page = NewPage(m_pPageClass);
  if (page) s_inspectorClassMap.SetAt(m_pPageClass, page);
  return page;
}

BOOL CPluginInspector::GetInspectors(int eventID, MCPageList& pages) {
  pages.RemoveAll();
  // The range is checked before the cast: 0x10005 cut to a WORD would become 5 and bring up the
  // pages of another event type.
  MCPluginList* list = (eventID >= 0 && eventID <= 0xFFFF) ? GetPlugins((WORD)eventID, FALSE) : nullptr;
  if (!list || list->IsEmpty()) return FALSE;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    CPropertyPage* page = static_cast<CPluginInspector*>(list->GetNext(pos))->GetInspectorPage();
    if (page) pages.AddTail(page);
  }
  // TRUE tells that records exist for the type; a record whose page could not be made is left out
  // of the list.
  return TRUE;
}

// Finds the pages that a mixed selection has in common. Event types are gathered without repeats,
// so many elements of one type cost one lookup. If the first type has pages P, Q and the second Q,
// R, the list is filled with P, Q and then cut down to Q.
BOOL CPluginInspector::GetInspectors(MCEventList& events, MCPageList& pages) {
  CArray<int, int> ids;
  for (POSITION pos = events.GetHeadPosition(); pos;) {
    auto* element = static_cast<ECBase*>(events.GetNext(pos));
    if (!element) continue;
    const int id = element->GetEventId();
    if (!FindEventType(id, ids)) ids.Add(id);
  }
  pages.RemoveAll();
  for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
    MCPageList kind(10);
    if (!GetInspectors(ids[i], kind)) continue;
    if (i == 0) UnionLists(pages, kind);
    IntersectLists(pages, kind);
  }
  return !pages.IsEmpty();
}

// Compares as sets, once in each direction: P, Q equals Q, P, but P alone does not equal P, Q,
// which the second loop finds out.
BOOL CPluginInspector::ListsEqual(MCPageList& a, MCPageList& b) {
  for (POSITION pos = a.GetHeadPosition(); pos;)
    if (!FindPage(a.GetNext(pos), b)) return FALSE;
  for (POSITION pos = b.GetHeadPosition(); pos;)
    if (!FindPage(b.GetNext(pos), a)) return FALSE;
  return TRUE;
}

BOOL CPluginInspector::FindEventType(int id, CArray<int, int>& ids) {
  for (INT_PTR i = 0; i < ids.GetSize(); ++i)
    if (ids[i] == id) return TRUE;
  return FALSE;
}

BOOL CPluginInspector::FindPage(CPropertyPage* page, MCPageList& pages) { return pages.Find(page) != nullptr; }

BOOL CPluginInspector::UnionLists(MCPageList& list, MCPageList& other) {
  for (POSITION pos = other.GetHeadPosition(); pos;) {
    CPropertyPage* page = other.GetNext(pos);
    if (!FindPage(page, list)) list.AddTail(page);
  }
  return !list.IsEmpty();
}

BOOL CPluginInspector::IntersectLists(MCPageList& list, MCPageList& other) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    // GetNext below advances pos before RemoveAt frees this node. The pages themselves are not
    // deleted, as the class map still holds them.
    POSITION at = pos;
    if (!FindPage(list.GetNext(pos), other)) list.RemoveAt(at);
  }
  return !list.IsEmpty();
}

// ---------------------------------------------------------------------------
// Palette pages.

CPluginMusic::CPluginMusic(CRuntimeClass* pageClass, int order)
    : m_nOrder(order), m_pPageClass(pageClass), m_pPage(nullptr) {}

CPluginMusic::~CPluginMusic() {
  // The window has to go while the page object is whole; in the base destructor the overrides of
  // the derived page would no longer be reached.
  if (m_pPage && m_pPage->GetSafeHwnd()) m_pPage->DestroyWindow();
  delete m_pPage;
}

// The page is not shared with the copy, because each record deletes its own. The copy makes one
// when GetMusicPage is first called.
CPluginMusic::CPluginMusic(const CPluginMusic& other)
    : CPlugin(other), m_nOrder(other.m_nOrder), m_pPageClass(other.m_pPageClass), m_pPage(nullptr) {}

CPluginMusic& CPluginMusic::operator=(const CPluginMusic& other) {
  if (this != &other) {
    m_nOrder = other.m_nOrder;
    m_pPageClass = other.m_pPageClass;
  }
  return *this;
}

void CPluginMusic::AddPlugin(CPluginMusic* plugin) {
  if (!plugin) return;
  InsertOrdered(s_plugins, plugin,
                [plugin](CPlugin* other) { return static_cast<CPluginMusic*>(other)->m_nOrder > plugin->m_nOrder; });
}

void CPluginMusic::RemovePlugin(CPluginMusic*) {}

CPropertyPage* CPluginMusic::GetMusicPage() {
  if (!m_pPage) m_pPage = NewPage(m_pPageClass);
  return m_pPage;
}

CString CPluginMusic::GetPageTitle(CPropertyPage* page) {
  CString title;
  const ULONG_PTR id = page ? (ULONG_PTR)page->m_lpszTemplateName : 0;
  // The template name is either a small integer id or a pointer to a name. Only a value with
  // nothing above the low 16 bits is an id, and it also serves as the id of the title string:
  // 0x0081 passes, an ordinary pointer does not.
  if (id == 0 || (id >> 16) != 0 || !title.LoadString((UINT)id)) title = "Music";
  return title;
}

HMENU CPluginMusic::UpdateMenu() {
  CMenu* palette = SubMenu(SubMenu(MainMenu(), IDS_MENU_MUSIC), IDS_MENU_PALETTE);
  if (!palette) return nullptr;
  DeleteLastItem(palette);
  UINT position = 0;
  for (POSITION pos = s_plugins.GetHeadPosition(); pos; ++position) {
    auto* plugin = static_cast<CPluginMusic*>(s_plugins.GetNext(pos));
    // The pages past the range would take the ids of other commands.
    if (position > ID_MUSIC_PLUGIN_LAST - ID_MUSIC_PLUGIN_FIRST) {
      TRACE("CPluginMusic::UpdateMenu -- page %u and later have no command id\n", position);
      break;
    }
    // Command ids follow the list position, so the third page gets ID_MUSIC_PLUGIN_FIRST + 2, and
    // a page registered with a lower order shifts those after it. Asking for the title creates the
    // page object, though not its window; a page that cannot be made shows as "Music".
    palette->AppendMenu(MF_STRING, ID_MUSIC_PLUGIN_FIRST + position, GetPageTitle(plugin->GetMusicPage()));
  }
  return palette->GetSafeHmenu();
}

// ---------------------------------------------------------------------------
// Preference pages.

CPluginPrefs::CPluginPrefs(CRuntimeClass* pageClass, int category, int order)
    : m_nCategory(category), m_nOrder(order), m_pPageClass(pageClass) {}

CPluginPrefs::~CPluginPrefs() = default;

void CPluginPrefs::AddPlugin(CPluginPrefs* plugin) {
  if (!plugin) return;
  InsertOrdered(s_plugins, plugin,
                [plugin](CPlugin* other) { return static_cast<CPluginPrefs*>(other)->m_nOrder > plugin->m_nOrder; });
}

void CPluginPrefs::RemovePlugin(CPluginPrefs*) {}

// Unlike the palette and inspector pages, this one is not kept: two calls give two separate pages,
// and the record has no pointer to either.
CPropertyPage* CPluginPrefs::GetPrefsPage() { return NewPage(m_pPageClass); }

HMENU CPluginPrefs::UpdateMenu() {
  CMenu* prefs = SubMenu(SubMenu(MainMenu(), IDS_MENU_TOOLS), IDS_MENU_PREFERENCES);
  if (!prefs) return nullptr;
  DeleteLastItem(prefs);
  for (POSITION pos = s_plugins.GetHeadPosition(); pos;) {
    auto* plugin = static_cast<CPluginPrefs*>(s_plugins.GetNext(pos));
    // A category outside 0 to 9 would reach past the ten text ids and command ids counted from
    // their first ones.
    if (plugin->m_nCategory < 0 || plugin->m_nCategory > 9) continue;
    const CString text = LoadPluginText(IDS_PREFS_CATEGORY_FIRST + (UINT)plugin->m_nCategory);
    // Several pages may share a category but get one item for it, placed where the first of them
    // stands in the list: categories 2, 0, 2 give the items 2, 0. A category without a text is
    // left out.
    if (text.IsEmpty() || MCGetMenuIndex(prefs, text) >= 0) continue;
    prefs->AppendMenu(MF_STRING, ID_PREFS_PLUGIN_FIRST + (UINT)plugin->m_nCategory, text);
  }
  return prefs->GetSafeHmenu();
}
