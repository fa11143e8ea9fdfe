// CCsvEditLayout (3004): changes of the score's layout as one command: a
// switch of layout mode or layout (kind 0), of the tracks shown (1), and
// edits of a whole layout (2), one page (3) or one system (4). Kinds 2 to 4
// keep a copy of the wanted object and of the object as it was; the second
// is taken when the item is made, so every such item undoes. Kinds 0 and 1
// are read by the command's handlers and are not undone. A layout item may
// stand for a layout the step made: its undo takes the layout out of the
// list again (kind 6) and its redo puts it back.
#pragma once

#include "kernwood/commands/CCBase.h"
#include "kernwood/spine/MCLists.h"
#include "platform/collections.h"

#include <memory>

#include "grafton/MCPage.h"

class MCLayout;
class MCLayoutMgr;
class MCSystem;

class CCsvEditLayoutItem {
 public:
  enum { kModeSwitch = 0, kTracks = 1, kLayout = 2, kPage = 3, kSystem = 4, kEmpty = 5, kRemoveLayout = 6 };
  CCsvEditLayoutItem();
  CCsvEditLayoutItem(unsigned char mode, unsigned char layout);
  explicit CCsvEditLayoutItem(CWordArray& tracks);
  CCsvEditLayoutItem(MCLayoutMgr* mgr, MCLayout* layout);
  // pageIndex -1: looked up from the page's time.
  CCsvEditLayoutItem(MCLayoutMgr* mgr, MCPage* page, int span, int pageIndex);
  // pageIndex and systemIndex -1: looked up from the system's time.
  CCsvEditLayoutItem(MCLayoutMgr* mgr, MCSystem* system, int span, int pageIndex, int systemIndex);
  // Kind 6: the page layout at index leaves the list; selected is the
  // layout to show when it was the one shown.
  CCsvEditLayoutItem(MCLayoutMgr* mgr, int index, int selected);
  virtual ~CCsvEditLayoutItem();
  CCsvEditLayoutItem(const CCsvEditLayoutItem&) = delete;
  CCsvEditLayoutItem& operator=(const CCsvEditLayoutItem&) = delete;

  virtual void Process(int recorded);

  int GetType() const { return m_byKind; }
  unsigned char GetNewLayoutMode() const { return m_byMode; }
  unsigned char GetNewLayout() const { return m_byLayout; }
  int GetTracks(CWordArray& out) const;
  int GetCount() const { return m_nSpan; }
  MCLayoutMgr* GetLayoutMgr() const { return m_pMgr; }
  int GetPageIndex() const { return m_nPageIndex; }
  int GetIndex() const { return m_nIndex; }
  int GetSelected() const { return m_nSelected; }
  // The layout addressed by the selected index and the layout type.
  MCLayout* GetLayout() const;
  void* GetNewEvent() const { return m_pNew; }
  void* GetOldEvent() const { return m_pOld; }
  // Kind 2: the layout's pages as they were (with each system's own count of
  // measures), and the pages to give the layout after its settings (set by
  // an undo: the settings alone would give every system the same count).
  const CArray<MCPage, MCPage&>* GetOldPages() const { return m_pOldPages.get(); }
  void SetOldPages(const CArray<MCPage, MCPage&>& pages);
  void SetNewPages(const CArray<MCPage, MCPage&>& pages);
  // Kind 2: the layout was made in this step, after the list's last one.
  void SetAdded() { m_bAdded = true; }
  bool IsAdded() const { return m_bAdded; }
  // The live layout, page or system addressed; null for other kinds or when
  // it is gone.
  void* GetEvent() const;

 private:
  void DeleteObject(void* object);
  void* CopyOf(void* live) const;

  int m_nIndex = -1;
  void* m_pNew = nullptr;
  void* m_pOld = nullptr;
  std::unique_ptr<CArray<MCPage, MCPage&>> m_pOldPages;
  std::unique_ptr<CArray<MCPage, MCPage&>> m_pNewPages;
  int m_nSelected = -1;
  int m_nPageIndex = -1;
  unsigned char m_byLayoutType = 0;
  MCLayoutMgr* m_pMgr = nullptr;
  unsigned char m_byKind = kEmpty;
  unsigned char m_byMode = 255;
  unsigned char m_byLayout = 255;
  CWordArray m_tracks;
  int m_nSpan = -1;
  bool m_bAdded = false;
};

class CCsvEditLayout : public CCBase {
  DECLARE_SERIAL(CCsvEditLayout)
 public:
  CCsvEditLayout() = default;
  ~CCsvEditLayout() override;
  int GetCommandId() override { return 3004; }
  int Prepare() override { return CCBase::Prepare(); }
  int Process() override;
  // A new edit that gives each layout, page and system its old copy back.
  void Undo() override;

  // Kind 4; an item of the same system (by time) is reused.
  virtual CCsvEditLayoutItem* ChangeLayout(MCLayoutMgr* mgr, MCSystem* system, int span, int pageIndex,
                                           int systemIndex);
  // Kind 3; an item of the same page (by time) is reused.
  virtual CCsvEditLayoutItem* ChangeLayout(MCLayoutMgr* mgr, MCPage* page, int span, int pageIndex);
  virtual CCsvEditLayoutItem* ChangeLayout(MCLayoutMgr* mgr, MCLayout* layout);
  virtual CCsvEditLayoutItem* ChangeLayout(unsigned char mode, unsigned char layout);
  virtual CCsvEditLayoutItem* ChangeVisibleTracks(CWordArray& tracks);
  CCsvEditLayoutItem* RemoveLayout(MCLayoutMgr* mgr, int index, int selected);
  // Whether a layout comes into or leaves the list.
  bool ChangesLayoutList();
  MCPtrList& GetEditList() { return m_items; }

 private:
  MCPtrList m_items;  // CCsvEditLayoutItem*
};
