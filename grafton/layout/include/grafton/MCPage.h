// One page of a layout: the systems the paginator placed on it, the measured
// sizes and computed positions of the title-page texts (kept on page 0), the
// page's place in the view and how its systems are spread vertically.
// Plain class held by value in its layout's page array; keeps a pointer to
// that layout (not stored; re-attached after loading or moving).
#pragma once

#include <atomic>

#include "grafton/MCByteSizedArray.h"
#include "grafton/MCSystem.h"
#include "kernwood/spine/MCTime.h"

class CArchive;
class CDC;
class ECConductorStaff;

class MCPage {
 public:
  // One title-page text: its slot, computed top-left in page coordinates and
  // measured size. 20 bytes in the archive; the three bytes after the slot
  // are kept as read.
  struct TITLE_INFO {
    BYTE slot = 0;
    BYTE pad[3] = {0, 0, 0};
    CPoint pt = CPoint(0, 0);
    CSize size = CSize(0, 0);
  };
  enum { NO_SLOT = 17, MAX_RELATION_STEPS = 20 };

  // Changes to the time of any page so far: setting, copying, moving, making
  // or dropping one. A layout keeps what it found about its pages' times
  // until this changes.
  static unsigned TimeEdits() { return s_timeEdits.load(std::memory_order_acquire); }

  MCPage();
  MCPage(const MCPage& other);
  // As the copy, but the target keeps its title-dirty flag; marked unused.
  MCPage& operator=(const MCPage& other);
  // Moving (arrays growing or closing up) keeps every field.
  MCPage(MCPage&& other) = default;
  MCPage& operator=(MCPage&& other) = default;
  ~MCPage();
  void Serialize(CArchive& ar);

  void AttachLayout(MCLayout* layout) { m_pLayout = layout; }
  MCLayout* GetLayout() const { return m_pLayout; }
  BOOL IsInit() const { return m_pLayout != nullptr; }
  void SetBackgroundPosition(CPoint pt) { m_ptBackground = pt; }
  CPoint& GetBackgroundPosition() { return m_ptBackground; }
  void SetPageType(BYTE type) { m_byFlags = (BYTE)((m_byFlags & ~7) | (type & 7)); }
  BYTE GetPageType() const { return m_byFlags & 7; }
  void SetTime(MCTime* time) { m_time = *time; }
  // Read only: a change through the pointer would not count as an edit.
  MCTime* GetTime() { return &m_time; }
  void SetJustify(BYTE code) { m_byFlags = (BYTE)((m_byFlags & 0x3F) | ((code & 3) << 6)); }
  BYTE GetJustify() const { return m_byFlags >> 6; }
  BYTE GetFlags() const { return m_byFlags; }

  void SetSystemsPerPage(int count, int override);
  int GetSystemsPerPage(int which) const { return which == 1 ? m_aSystems.GetSize() : m_byDefaultSystems; }
  void SetDefaultSystemsPerPage(int n) { m_byDefaultSystems = (BYTE)n; }
  int IsSystemsPerPageOverride() const { return Flag(5); }
  void SetSystemsPerPageOverride(int on) { SetFlag(5, on); }
  int AddSystem(int count, int measures, CArray<int, int&>& visible, BYTE type);
  int InsertSystem(int index, int count, int measures, CArray<int, int&>& visible, BYTE type);
  int RemoveSystem(int index, int count);
  MCSystem* GetSystem(int index, int create);
  // The system that holds the time; a time before the first system's is
  // held by the first. Null and -1 without systems.
  MCSystem* GetSystem(MCTime& time, int* index);
  // The system whose rectangle (position and size, relative to the margin
  // rectangle, y negative downwards) holds the point; null when none does.
  MCSystem* GetSystem(CPoint& point, int* index);
  MCByteSizedArray<MCSystem, MCSystem&>& GetSystems() { return m_aSystems; }
  int FindSystem(MCSystem* system);
  void SetVisibleTracks(CArray<int, int&>& visible);
  void AddStaff(int index, int count, int visible);
  void RemoveStaff(int index);

  // Range edits: count -1 reaches the last system; longer ranges are clipped.
  int EditMeasuresPerSystem(int first, int measures, int count);
  int EditVisibleTracks(int first, CArray<int, int&>& visible, int count);
  int EditLedgersAboveStaff(int first, int track, BYTE value, int count);
  int EditLedgersBelowStaff(int first, int track, BYTE value, int count);
  int EditLedgersBetweenStaff(int first, int track, BYTE value, int count);
  int EditLyricDeltaAbove(int first, int track, BYTE value, int count);
  int EditLyricDeltaBelow(int first, int track, BYTE value, int count);
  int EditAboveStaffDelta(int first, int track, BYTE value, int count);
  int EditBelowStaffDelta(int first, int track, BYTE value, int count);

  int UpdateSystems(ECConductorStaff* staff, MCLayout::TRACK_INFO& info, int first, int count);
  int InitTracks(ECConductorStaff* staff, MCLayout::TRACK_INFO& info, int first, int count);
  void AlignSystems(int page, int flag);

  void SetUnused(int unused, int systems, int = 0);
  int IsUnused() const { return Flag(4); }
  int RemoveUnusedSystems();
  int UpdateLyricBlocks();

  // The slot of a text type, NO_SLOT for a type that has none.
  static BYTE SlotOfType(int type);
  void AddTitlePageText(CSize size, BYTE slot);
  void SetTitlePageTextPosition(CPoint pt, BYTE slot);
  // The position of the slot's record; (0, 0) when the page has none for it.
  CPoint& GetTitlePageTextPosition(BYTE slot);
  void RemoveTitlePageText(int type);
  void DirtyTitlePageText(int on) { SetFlag(3, on); }
  int IsTitlePageDirty() const { return Flag(3); }
  MCByteSizedArray<TITLE_INFO, TITLE_INFO&>& GetTitles() { return m_aTitles; }

  int OnDraw(CDC* dc, CRect* clip, CPoint origin);

 protected:
  void TopAlignSystems(int page, CSize size, CRect margins);
  void BottomAlignSystems(int page, CSize size, CRect margins);
  void MiddleAlignSystems(int page, CSize size, CRect margins);
  void CenterSystems(int page, CSize size, CRect margins, int flag);
  void UpdateTitleText();
  void UpdateText(int type);
  CPoint GetTextPosition(int type, int location);
  int GetVertTextOffset(BYTE relation, BYTE related, int offset, int depth = 0);
  int GetHorzTextOffset(BYTE relation, BYTE related, int offset, int depth = 0);
  int FindTitleIndex(BYTE slot) const;

 private:
  int Flag(int bit) const { return (m_byFlags >> bit) & 1; }
  void SetFlag(int bit, int on) { m_byFlags = (BYTE)(on ? m_byFlags | (1 << bit) : m_byFlags & ~(1 << bit)); }
  int RangeEnd(int first, int count) const;
  int Height(int i) const;
  template <class Fn>
  int EditRange(int first, int count, Fn fn);

  // A page's time, counting every change in s_timeEdits.
  class PageTime : public MCTime {
   public:
    explicit PageTime(const MCTime& t) : MCTime(t) { Edited(); }
    PageTime(const PageTime& o) : MCTime(o) { Edited(); }
    ~PageTime() { Edited(); }
    PageTime& operator=(const MCTime& t) {
      MCTime::operator=(t);
      Edited();
      return *this;
    }
    PageTime& operator=(const PageTime& o) { return *this = static_cast<const MCTime&>(o); }

   private:
    static void Edited() { s_timeEdits.fetch_add(1, std::memory_order_acq_rel); }
  };
  static std::atomic<unsigned> s_timeEdits;

  MCLayout* m_pLayout;
  MCByteSizedArray<MCSystem, MCSystem&> m_aSystems;
  BYTE m_byDefaultSystems;
  MCByteSizedArray<TITLE_INFO, TITLE_INFO&> m_aTitles;
  CPoint m_ptBackground;
  PageTime m_time;
  BYTE m_byFlags;
  CPoint m_ptNone;  // answered for a slot without record
};
