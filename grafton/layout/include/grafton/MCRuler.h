// The staff ruler: the horizontal grid of one staff measure, owned by the
// measure's display data (DCsvMeasure). The measure's time is cut into equal
// divisions at a resolution derived from the meter; each division records its
// x, the widths of the symbols starting there and the shortest duration
// starting there. A prolog before the divisions reserves room for a clef, key,
// meter and flow-control mark; a postlog after the barline for a courtesy key
// and meter. Group 0 is the main group; tuplet groups follow.
//
// Units: x and widths in twips from the prolog's end, ticks 256 per quarter.
// Rulers are never saved; a loaded score rebuilds them.
#pragma once

#include <cstddef>

#include "grafton/DataPool.h"
#include "grafton/MCByteSizedArray.h"
#include "platform/collections.h"
#include "platform/types.h"

class CArchive;
class DCsvNotate;
class ECBase;
class ECMeter;
class ECTuplet;

class MCRuler {
 public:
  // A group key (or index) of 0x4000 stands for the active group.
  enum { kActive = 0x4000 };

  struct RulerDiv {
    WORD m_x = 0;
    WORD m_tick = 0;   // bits 0-14 tick, bit 15 borrowed
    DWORD m_bits = 2;  // 0-1 type, 2-3 occupied, 4-15 right, 16-27 left, 28-31 duration

    int GetTick() const { return m_tick & 0x7FFF; }
    // Saturates at 32767.
    void SetTick(int t) { m_tick = (WORD)((m_tick & 0x8000) | (t < 0 ? 0 : t > 0x7FFF ? 0x7FFF : t)); }
    int IsBorrowed() const { return (m_tick >> 15) & 1; }
    void SetBorrowed(int on) { m_tick = (WORD)(on ? (m_tick | 0x8000) : (m_tick & 0x7FFF)); }
    // 0 first of a stress, 1 first of a pulse, 2 subdivision.
    int GetType() const { return (int)(m_bits & 3); }
    void SetType(int t) { m_bits = (m_bits & ~3u) | (DWORD)(t & 3); }
    int GetOccupied() const { return (int)((m_bits >> 2) & 3); }
    void SetOccupied(int n) { m_bits = (m_bits & ~(3u << 2)) | ((DWORD)(n & 3) << 2); }
    int GetRightWidth() const { return (int)((m_bits >> 4) & 0xFFF); }
    int GetLeftWidth() const { return (int)((m_bits >> 16) & 0xFFF); }
    // Widths saturate at 4095.
    void SetRightWidth(int w) { m_bits = (m_bits & ~(0xFFFu << 4)) | ((DWORD)Clamp12(w) << 4); }
    void SetLeftWidth(int w) { m_bits = (m_bits & ~(0xFFFu << 16)) | ((DWORD)Clamp12(w) << 16); }
    int GetDuration() const { return (int)((m_bits >> 28) & 0xF); }
    void SetDuration(int code) { m_bits = (m_bits & 0x0FFFFFFFu) | ((DWORD)(code & 0xF) << 28); }
    // Keeps x, tick, borrowed flag and type.
    void Empty() { m_bits &= 3u; }
    // Kind 1 claims the division for a symbol (the widest reaches and the
    // shortest duration so far stay), 0; kind 0 frees it, 1 when several
    // had claimed it; any other kind does nothing, 0.
    int Occupy(int kind, int leftWidth, int rightWidth, int durationTicks) {
      if (kind == 1) {
        SetOccupied(GetOccupied() == 0 ? 1 : 2);
        SetLeftWidth(GetLeftWidth() > leftWidth ? GetLeftWidth() : leftWidth);
        SetRightWidth(GetRightWidth() > rightWidth ? GetRightWidth() : rightWidth);
        const int code = ConvertDuration(durationTicks);
        if (code != 0 && (GetDuration() == 0 || GetDuration() > code)) SetDuration(code);
        return 0;
      }
      if (kind == 0) {
        const int several = GetOccupied() == 2;
        SetOccupied(0);
        SetLeftWidth(0);
        SetRightWidth(0);
        SetDuration(0);
        return several ? 1 : 0;
      }
      return 0;
    }

   private:
    static int Clamp12(int w) { return w < 0 ? 0 : w > 0xFFF ? 0xFFF : w; }
  };

  // Bits 0-14 x (saturating), bit 15 present.
  struct PrologDiv {
    WORD m_word = 0;

    int GetX() const { return m_word & 0x7FFF; }
    void SetX(int x) { m_word = (WORD)((m_word & 0x8000) | (x < 0 ? 0 : x > 0x7FFF ? 0x7FFF : x)); }
    int IsPresent() const { return (m_word >> 15) & 1; }
    void SetPresent(int on) { m_word = (WORD)(on ? (m_word | 0x8000) : (m_word & 0x7FFF)); }
  };

  struct RulerGroup {
    WORD m_pulse = 0;     // main group: the meter's pulse; tuplet group: the borrowed pulse
    WORD m_borrowed = 0;  // main group: the pulse; tuplet group: unit * normal count
    WORD m_codes = 3;     // 0-3 resolution code, 4-9 normal count, 10-15 irregular count
    CArray<RulerDiv, RulerDiv> m_divs;
    WORD m_endX = 0;

    RulerGroup() = default;
    RulerGroup(const RulerGroup& other) { *this = other; }
    RulerGroup& operator=(const RulerGroup& other);

    // Codes 0-5: 8, 16, 32, 64, 128, 256; any other code reads 64.
    int GetResolution() const;
    // A resolution outside the table is stored as 64.
    void SetResolution(int resolution);
    int GetNormal() const { return (m_codes >> 4) & 0x3F; }
    int GetIrregular() const { return (m_codes >> 10) & 0x3F; }
    void SetCounts(int normal, int irregular) {
      m_codes = (WORD)((m_codes & 0xF) | ((normal & 0x3F) << 4) | ((irregular & 0x3F) << 10));
    }
    int GetCount() const { return (int)m_divs.GetSize(); }
    // The division a tick falls in: the one starting at it, else the one
    // before (the first for a tick before them all); the count past the last.
    int DivAt(int tick) const {
      const RulerDiv* divs = m_divs.GetData();
      const int count = GetCount();
      for (int i = 0; i < count; ++i) {
        const int t = divs[i].GetTick();
        if (t == tick) return i;
        if (t > tick) return i > 0 ? i - 1 : 0;
      }
      return count;
    }
  };

  // A cached division layout, keyed on numerator, denominator, resolution and
  // the lengths of the meter's stresses (3+2+2 and 2+2+3 differ).
  struct RulerTemplate {
    CArray<RulerDiv, RulerDiv> m_divs;
    Buffer<PrologDiv, 5> m_prolog;
    WORD m_divWidth = 0;
    DWORD m_scale = 1;
    WORD m_width = 0;
    WORD m_minWidthLeft = 0;
    BYTE m_numerator = 0;
    BYTE m_denominator = 0;
    WORD m_resolution = 0;
    CArray<WORD, WORD> m_stresses;

    RulerTemplate() = default;
    RulerTemplate(const RulerTemplate& other) { *this = other; }
    RulerTemplate& operator=(const RulerTemplate& other);
  };

  MCRuler();
  MCRuler(const MCRuler& other);
  // Groups, prolog, division width, scale, width and room before the
  // barline; not the postlog, the active group or the flags.
  MCRuler& operator=(const MCRuler& other);
  virtual ~MCRuler();
  // Every measure's display data has one: from the display data pool
  // (DataPool.h); the destructor being virtual, delete hands over the size
  // of the ruler's own class.
  static void* operator new(std::size_t size) { return dataPool::Allocate(size); }
  static void operator delete(void* memory, std::size_t size) { dataPool::Release(memory, size); }
  // Reads and writes nothing.
  virtual void Serialize(CArchive& ar);
  virtual void ResetProlog();
  // Adds (remove 0) or removes (1) one element's claim by its kind. On
  // removal 1 when the division had several occupants: the caller feeds the
  // measure again. An edit flag of 1 lets a removal set event-removed.
  // The claim itself is read from the element's display data by s_pfnFeed;
  // without one nothing is fed and the result is 0.
  virtual int UpdateRuler(ECBase* element, int remove, int edit);
  // Feeds one element by its kind, from its display data: defined and
  // installed as s_pfnFeed by the display library when it is loaded.
  static int Feed(MCRuler& ruler, ECBase* element, int remove, int edit);
  typedef int (*FeedFn)(MCRuler& ruler, ECBase* element, int remove, int edit);
  static FeedFn s_pfnFeed;

  // A tuplet's written unit in ticks (256 per quarter) by its unit code:
  // 0: 1024, 1: 512, 2: 256, 3: 128, 4: 64, 5: 32, 6: 16, 7: 8, any other
  // (and no tuplet) 128; and the code of a unit: any other 3.
  static unsigned short TupletUnitTicks(ECTuplet* tuplet);
  static BYTE TupletUnitCode(unsigned short ticks);

  // Building.
  // 0 and nothing changed when the main group has divisions already.
  int CreateDivMarks(ECMeter* meter, int resolution);
  // Empties the groups and rebuilds from the meter (tuplet groups are lost);
  // mode 1 with a main-group second key of 0 only empties.
  void ChangeMeter(ECMeter* meter, int mode);
  int IsMeterSame(ECMeter* meter);
  // Empties every division, keeping the grid; drops the postlog.
  void ResetRuler(ECMeter* meter);
  void SetResolution2(int resolution, int pulse, int borrowed);
  int GetResolution2(int pulse, int borrowed);
  // The meter's pulse in ruler ticks, by meter type.
  static int GetPulse(ECMeter* meter);
  // Makes sure a tuplet group exists for the tuplet, placed on the main
  // group; 0 when the main resolution is 0 or the tuplet borrows no meter.
  int AddBorrowedDivMarks2(ECMeter* meter, ECTuplet* tuplet);
  int AddBorrowedDivMarks2(ECMeter*, int, int, unsigned short) { return 0; }
  void OffsetBorrowedDivMarks(unsigned char, unsigned short) {}
  void RemoveBorrowedDivMarks2(unsigned short, unsigned short) {}
  // The borrowed pulse of a tuplet in a meter (the meter's pulse when it
  // borrows none).
  static int GetBorrowedPulse2(ECMeter* meter, ECTuplet* tuplet);
  static int GetBorrowedPulse2(ECMeter* meter, int irregular, int normal, int unitTicks);
  // Aligns each tuplet group with the main group at their common time
  // points, spreading tuplet stresses over the main divisions they span.
  void MergeRulers2();

  // Kind 1 occupies, 0 clears (1 when it had several occupants), any other
  // only marks the ruler dirty. 0 without effect for a missing group or a
  // division past the end.
  int SetDivOccupied2(int div, int kind, int leftWidth, int rightWidth, int durationTicks, int group);
  // Duration code of a length in ticks (0 none, 1 128th ... 15 dotted whole).
  static int ConvertDuration(int ticks);

  // Prolog: entries 0 clef, 1 key, 2 meter, 3 flow control, 4 end.
  void SetPrologX(int entry, int x);
  void SetPrologWidth(int entry, int width);
  void RemoveProlog(int entry);
  int IsClefInProlog() const { return m_prolog[0].IsPresent(); }
  int IsKeyInProlog() const { return m_prolog[1].IsPresent(); }
  int IsMeterInProlog() const { return m_prolog[2].IsPresent(); }
  int GetPrologX(int entry) const { return entry >= 0 && entry < 5 ? m_prolog[entry].GetX() : 0; }
  int IsPrologPresent(int entry) const { return entry >= 0 && entry < 5 ? m_prolog[entry].IsPresent() : 0; }

  // Postlog: entries 0 courtesy key, 1 courtesy meter, 2 end, from the
  // barline.
  void AddPostlog();
  void SetPostlog(int entry, int width);
  void SetPostlogX(int entry, int x);
  int GetPostlogX(int entry, int absolute) const;
  void RemovePostlog(int entry);
  void DeletePostlog();
  MCByteSizedArray<PrologDiv>* GetPostlog() { return m_pPostlog; }
  int IsKeyInPostlog() const { return m_pPostlog && (*m_pPostlog)[0].IsPresent(); }
  int IsMeterInPostlog() const { return m_pPostlog && (*m_pPostlog)[1].IsPresent(); }

  // Queries.
  int GetWidth() const { return m_width; }
  int GetBarlineX() const;
  int GetMinWidthLeft() const { return m_minWidthLeft; }
  int GetDivWidth() const { return m_divWidth; }
  DWORD GetScale() const { return m_scale; }
  int GetNumberOfRulerGroups() const { return m_groups.GetSize(); }
  MCByteSizedArray<RulerGroup>& GetRulerGroup() { return m_groups; }
  RulerGroup* GetPulseGroup(int index);
  RulerGroup* FindPulseGroup2(int pulse, int borrowed);
  int GetGroupIndex(int pulse, int borrowed);
  int GetGroupPulse2(int index, int& pulse, int& borrowed);
  void SetActiveRuler2(int pulse, int borrowed);
  // The division's tick; for the count, one step past the last division (the
  // resolution for a group without divisions). Translated: real time for a
  // tuplet group's borrowed divisions.
  int GetTickForDivMark2(int div, int pulse, int borrowed, int translate);
  // The division at the tick, else the one before the first later tick, else
  // the count.
  int GetDivMarkForTick2(int tick, int pulse, int borrowed);
  // The division nearest a real-time tick (the first at the smallest
  // distance); with end, the measure end counts as division number count.
  // 0 for a group whose pulse is 0.
  int GetDivMarkForTranslatedTick(int tick, int pulse, int borrowed, int end);
  // The same over every group, a later group winning only when strictly
  // closer; division 0 of the main group without a hit.
  int GetDivMarkForTick2(int tick, int& div, int& pulse, int& borrowed, int end);
  int IsLastDiv2(int div, int group);
  int IsDivOccupied2(int div, int lookBack, int group);
  // Real-time tick of a group's division (the stored tick for the main
  // group).
  int ScaleTick(int div, int group);
  int GetCurrentX2(int div, int group);
  int GetPrevX2(int div, int group);
  int GetNextX2(int div, int group);

  // Flags.
  void SetEmpty(int on) { m_empty = on ? 1 : 0; }
  int IsEmpty() const { return m_empty; }
  void SetCollapse(int on) { m_collapse = on == 1 ? 2 : 1; }
  int IsCollapsed() const { return (m_collapse & 3) != 1; }
  void SetCollapsedHead(int v) { m_collapse = (BYTE)((m_collapse | v) & 7); }
  int IsCollapsedHead() const { return (m_collapse & 4) ? 1 : 0; }
  void SetDirty(int on) { m_dirty = on ? 1 : 0; }
  int IsDirty() const { return m_dirty; }
  void SetEventAdded(int on) { m_eventAdded = on ? 1 : 0; }
  void SetEventRemoved(int on) { m_eventRemoved = on ? 1 : 0; }
  int IsEventAdded() const { return m_eventAdded; }
  int IsEventRemoved() const { return m_eventRemoved; }
  void ResetEdit() { m_eventAdded = m_eventRemoved = 0; }

  // Moving divisions.
  void DeltaDivArray(RulerGroup& group, int from, int delta);
  void AdjustDiv2(int div, int delta, int group);
  // AdjustDiv2 for the next division; for the group's last, its end alone.
  void AdjustNextDiv2(int div, int delta, int group);

  static int GreatestCommonDivisor(int a, int b);
  static int LeastCommonMultiple(int a, int b);
  // a * c / b in 64 bits; -1 for b 0.
  static long long Scale(long long a, long long b, long long c);

  // The process-wide cache; never shrinks, stops growing at 1023 entries.
  static MCByteSizedArray<RulerTemplate> s_template;

 protected:
  int DoNote(ECBase* element, int remove, int edit);
  int DoRest(ECBase* element, int remove);
  int DoChord(ECBase* element, int remove);
  int DoTuplet(ECBase* element, int remove);
  int DoLyric(ECBase* element, int remove, int edit);
  int DoClef(ECBase* element, int remove, int mirrored);
  int DoKey(ECBase* element, int remove);
  int DoMeter(ECBase* element, int remove);
  int DoFlowControl(ECBase* element, int remove, int edit);
  int DoMirror(ECBase* element, int remove);
  // Places a new tuplet group's divisions on the main group, stress by
  // stress.
  void PlaceBorrowedGroup(RulerGroup& group, ECMeter* borrowed, int irregular, int borrowedPulse);
  // Occupies or clears the division of a durational item's data (looked
  // up once by the caller).
  int OccupyNotate(DCsvNotate* data, int remove, int left, int right, int ticks);

  int TemplateExists(ECMeter* meter, int resolution);
  void CopyTemplate(int index);
  void AddToTemplate(ECMeter* meter, int resolution);
  // Lays divisions out from the meter's stresses at the resolution.
  static void _CreateDivMarks(ECMeter* meter, int resolution, CArray<RulerDiv, RulerDiv>& divs);
  void InitDivPositions(RulerGroup& group);
  // Group index of a key pair or index (0x4000 the active one); -1 none.
  int ResolveKeys(int pulse, int borrowed);
  int ResolveIndex(int group);
  static int NoteheadHeight();
  static int BarlineGap();
  // The room between a clef written at the measure's end and the barline.
  static int EndClefGap();
  // Sets entry e and moves the later entries by the same difference.
  static void MoveEntries(MCByteSizedArray<PrologDiv>& entries, int e, int x);

  MCByteSizedArray<RulerGroup> m_groups;
  MCByteSizedArray<PrologDiv> m_prolog;
  MCByteSizedArray<PrologDiv>* m_pPostlog = nullptr;  // owned
  WORD m_divWidth = 0;
  DWORD m_scale = 1;
  WORD m_width = 0;
  WORD m_minWidthLeft = 0;
  BYTE m_activeGroup = 0;
  BYTE m_collapse = 1;
  BYTE m_empty = 1;
  BYTE m_dirty = 1;
  BYTE m_eventAdded = 0;
  BYTE m_eventRemoved = 0;
};
