// The registries of what plug-ins add to the document library: views,
// effects, inspector pages, palette pages and preference pages. Libraries
// keep their records as statics and hand them to AddPlugin in their
// initialiser; the registries hold pointers in a fixed order, never copy or
// free them, and nothing takes a record out while the process runs. The
// menus through which the user reaches views, effects, palette pages and
// preference categories are built from them. User-interface thread only.
#pragma once

#include "kernwood/registry/CPlugin.h"
#include "platform/collections.h"
#include "platform/framework.h"

class ECBase;
class MCEventList;

// Records in registry order.
typedef CTypedPtrList<CPtrList, CPlugin*> MCPluginList;
// Pages in the order they were collected.
typedef CTypedPtrList<CPtrList, CPropertyPage*> MCPageList;

// A view: its classes, its code and the resources of its library. Its
// command id is 38630 + the code; a code past 19 gives 0, and such a record
// is not registered.
class CPluginView : public CPlugin {
 public:
  CPluginView(CRuntimeClass* viewClass, CRuntimeClass* frameClass, HINSTANCE module, UINT viewCode, UINT resID,
              int order);
  ~CPluginView() override;
  CPluginView(const CPluginView& other);
  CPluginView& operator=(const CPluginView& other);

  // Ordered insertion by order; equal orders keep registration order.
  static void AddPlugin(CPluginView* plugin);
  static void RemovePlugin(CPluginView* plugin);
  static CPluginView* FindPlugin(UINT viewID);
  static CPluginView* FindPlugin(CRuntimeClass* viewClass);
  static MCPluginList& GetPlugins() { return s_plugins; }
  // The main menu's "&Tools" popup with one item per view in registry
  // order; null when the main window's menu has no such popup.
  static HMENU UpdateMenu();

  int GetOrder() const { return m_nOrder; }
  CRuntimeClass* GetViewClass() const { return m_pViewClass; }
  CRuntimeClass* GetFrameClass() const { return m_pFrameClass; }
  UINT GetViewCode() const { return m_nViewCode; }
  UINT GetViewID() const { return m_nViewID; }
  UINT GetResID() const { return m_nResID; }
  HINSTANCE GetModule() const { return m_hModule; }

  // A string of the record's library (its module as the resource handle
  // while loading, the previous one put back); FALSE when it is missing.
  BOOL LoadString(CString& text, UINT id) const;
  BOOL LoadMenuString(CString& text) const;
  // The menu string without its first "&"; FALSE when it is missing.
  BOOL LoadTitleString(CString& text) const;
  // The first popup of the view's menu resource, loaded on first use; null
  // when it does not load (the next call tries again).
  CMenu* GetMenu();

  static MCPluginList s_plugins;

 protected:
  int m_nOrder;
  CRuntimeClass* m_pViewClass;
  CRuntimeClass* m_pFrameClass;
  UINT m_nViewCode;
  UINT m_nViewID;
  UINT m_nResID;
  HINSTANCE m_hModule;
  CMenu* m_pMenu;
};

// An effect: the elements it applies to (44 for the whole performance), its
// name and its filter and form classes. Each record takes the next command
// id from 38700 on; past 38955 a record gets 0 and no menu item.
class CPluginEffects : public CPlugin {
 public:
  enum { kCombineIntersect = 1, kCombineUnion = 2, kCombineSymmetric = 3, kCombineDifference = 4, kCombineReplace = 5 };

  CPluginEffects(int eventType, UINT nameID, CRuntimeClass* filterClass, CRuntimeClass* formClass);
  // The lists and built menus of every type go with any record (records
  // end with the process).
  ~CPluginEffects() override;
  CPluginEffects(const CPluginEffects& other) = default;
  CPluginEffects& operator=(const CPluginEffects& other) = default;

  // Ordered insertion by name into the list of the record's type.
  static void AddPlugin(CPluginEffects* plugin);
  static void RemovePlugin(CPluginEffects* plugin);
  static CPluginEffects* FindPlugin(UINT commandID);
  // The list of a type; with create an empty one is made when missing.
  static MCPluginList* FindPlugins(WORD eventType, BOOL create);
  // The position in the list of the first record with the same form class.
  static POSITION FindPlugIn(CPluginEffects* plugin, MCPluginList* list);
  // The record's own type when it has a list; whether the array is not empty.
  static BOOL GetEventTypes(CPluginEffects* plugin, CArray<int, int>& types);
  // List algebra by form class (mode 3 compares records); whether the first
  // list is not empty after; 0 and no change for an unknown mode.
  static BOOL CombineLists(MCPluginList* list, MCPluginList* other, int mode);
  // The built "&Actions" menu of a type (built once); null without records.
  static CMenu* GetMenu(int eventType);
  // Puts the active document's "&Actions" menu after "&Music" in the main
  // window's menu bar (taking out the one shown before).
  static void UpdateMenu();

  int GetEventType() const { return m_nEventType; }
  CString GetName() const;
  UINT GetNameID() const { return m_nNameID; }
  CRuntimeClass* GetFilterClass() const { return m_pFilterClass; }
  CRuntimeClass* GetFormClass() const { return m_pFormClass; }
  UINT GetCommandID() const { return m_nCommandID; }

  static CTypedPtrMap<CMapWordToPtr, WORD, MCPluginList*> s_fxMap;
  static CTypedPtrMap<CMapWordToPtr, WORD, CMenu*> s_fxMenuMap;
  static UINT s_uCommandID;

 protected:
  int m_nEventType;
  UINT m_nNameID;
  UINT m_nCommandID;
  CRuntimeClass* m_pFilterClass;
  CRuntimeClass* m_pFormClass;

 private:
  static UINT NextEffectID();
};

// An inspector page for one kind of element. Records of one page class
// share one page object.
class CPluginInspector : public CPlugin {
 public:
  CPluginInspector(WORD eventID, CRuntimeClass* pageClass, int order);
  // Takes the record out of its kind's list (dropping an emptied list) and
  // deletes the page of its class.
  ~CPluginInspector() override;
  CPluginInspector(const CPluginInspector& other) = default;
  CPluginInspector& operator=(const CPluginInspector& other) = default;

  static void AddPlugin(CPluginInspector* plugin);
  static void RemovePlugin(CPluginInspector* plugin);
  static MCPluginList* GetPlugins(WORD eventID, BOOL create);
  // The pages of a kind in record order; FALSE (and an empty list) when the
  // kind has none.
  static BOOL GetInspectors(int eventID, MCPageList& pages);
  // The pages common to every kind of the elements that has pages, seeded
  // by the first element's kind; whether the list is not empty.
  static BOOL GetInspectors(MCEventList& events, MCPageList& pages);
  // Whether each list holds every page of the other (order ignored).
  static BOOL ListsEqual(MCPageList& a, MCPageList& b);

  // The page of the record's class, created on first use; null when the
  // class does not make a property page.
  CPropertyPage* GetInspectorPage();
  WORD GetEventID() const { return m_nEventID; }
  CRuntimeClass* GetPageClass() const { return m_pPageClass; }
  int GetOrder() const { return m_nOrder; }

  static CTypedPtrMap<CMapWordToPtr, WORD, MCPluginList*> s_inspectorMap;
  static CTypedPtrMap<CMapPtrToPtr, CRuntimeClass*, CPropertyPage*> s_inspectorClassMap;

 protected:
  static BOOL FindEventType(int id, CArray<int, int>& ids);
  static BOOL FindPage(CPropertyPage* page, MCPageList& pages);
  static BOOL UnionLists(MCPageList& list, MCPageList& other);
  static BOOL IntersectLists(MCPageList& list, MCPageList& other);

  WORD m_nEventID;
  CRuntimeClass* m_pPageClass;
  int m_nOrder;
};

// A palette page; its page object is made on first use and owned by the record.
class CPluginMusic : public CPlugin {
 public:
  CPluginMusic(CRuntimeClass* pageClass, int order);
  ~CPluginMusic() override;
  CPluginMusic(const CPluginMusic& other);
  CPluginMusic& operator=(const CPluginMusic& other);

  static void AddPlugin(CPluginMusic* plugin);
  static void RemovePlugin(CPluginMusic* plugin);
  static MCPluginList& GetPlugins() { return s_plugins; }
  // The "&Palette" popup of "&Music" with one item per page; null when the
  // main window's menu lacks either popup.
  static HMENU UpdateMenu();

  // Null when the class does not make a property page.
  CPropertyPage* GetMusicPage();
  // The page's title: the string of its dialog template's id, else "Music".
  static CString GetPageTitle(CPropertyPage* page);
  int GetOrder() const { return m_nOrder; }
  CRuntimeClass* GetPageClass() const { return m_pPageClass; }

  static MCPluginList s_plugins;

 protected:
  int m_nOrder;
  CRuntimeClass* m_pPageClass;
  CPropertyPage* m_pPage;
};

// A preference page of a category (0 to 9; 0 to 3 have a menu text).
class CPluginPrefs : public CPlugin {
 public:
  CPluginPrefs(CRuntimeClass* pageClass, int category, int order);
  ~CPluginPrefs() override;
  CPluginPrefs(const CPluginPrefs& other) = default;
  CPluginPrefs& operator=(const CPluginPrefs& other) = default;

  static void AddPlugin(CPluginPrefs* plugin);
  static void RemovePlugin(CPluginPrefs* plugin);
  static MCPluginList& GetPlugins() { return s_plugins; }
  // The "&Preferences" popup of "&Tools" with one item per category that
  // has a text, at the place of its first record; null when missing.
  static HMENU UpdateMenu();

  // A new page at every call; the caller owns it. Null when the class does
  // not make a property page.
  CPropertyPage* GetPrefsPage();
  int GetCategory() const { return m_nCategory; }
  int GetOrder() const { return m_nOrder; }
  void SetOrder(int order) { m_nOrder = order; }
  CRuntimeClass* GetPageClass() const { return m_pPageClass; }

  static MCPluginList s_plugins;

 protected:
  int m_nCategory;
  int m_nOrder;
  CRuntimeClass* m_pPageClass;
};
