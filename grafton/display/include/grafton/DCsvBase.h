// The notation view's display data (view code 2) of a notated element: its
// dirty and state flags, its position record with the user's offsets per
// layout, the frame of its music-font glyph and its colour; it draws,
// hit-tests and frames the element and is archived with it. Every display
// kind derives from DCsvBase.
//
// Flags word (value of DCBase's field): bit 0 element data changed; 1-12 the
// dirty kinds Time, Stem, Chord, Multivoice, Value, Spelling, Beam, Rest,
// Frame, Position, Collision, Assemble; 13-19 ShowHidden, Ghosted, Selected,
// Hidden, Cue, Grace, ColorOverride; 20-31 the kinds' own flags.
//
// Result codes of Draw and HitTest: 128 hidden, 64 no usable place, 1 a hit;
// otherwise 2 or-ed with the sides on which the frame lies wholly outside the
// target: 16 left, 32 right, 4 above, 8 below (y grows upward).
#pragma once

#include <array>
#include <cstdint>

#include "grafton/DataPool.h"
#include "grafton/KindTags.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPosition.h"
#include "grafton/ThreadKept.h"
#include "kernwood/spine/DCBase.h"
#include "kernwood/spine/MCTime.h"
#include "platform/cdc.h"

class ECBase;
class ECClef;
class ECStaff;
class ECMeasure;
class ECMeter;
class MCRulerRuler;

class DCsvBase : public DCBase {
  DECLARE_SERIAL(DCsvBase)
  DCSV_KIND_TAG(DCsvBase, kBase, kConductorStaff)
 public:
  enum Bits {
    kTime = 1,
    kStem,
    kChord,
    kMultivoice,
    kValue,
    kSpelling,
    kBeam,
    kRest,
    kFrame,
    kPosition,
    kCollision,
    kAssemble,
    kShowHidden,
    kGhosted,
    kSelected,
    kHidden,
    kCue,
    kGrace,
    kColorOverride,
  };

  // Every dirty kind set, every state clear, no position record, the
  // window-text colour.
  DCsvBase();
  // The assigned data with every dirty kind but Stem set and the states but
  // ColorOverride clear.
  DCsvBase(const DCsvBase& other);
  ~DCsvBase() override;
  // Every kind's data comes from the display data pool (DataPool.h); the
  // destructor being virtual, delete hands over the size of the object's
  // own class.
  static void* operator new(std::size_t size) { return dataPool::Allocate(size); }
  static void operator delete(void* memory, std::size_t size) { dataPool::Release(memory, size); }
  // Copies Hidden, ColorOverride, Cue, the colour and the position record
  // (not a beam's); the other flags and the frame keep the destination's.
  DCsvBase& operator=(const DCsvBase& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;

  virtual int DrawInRect(CDC* dc, CRect* rect);
  virtual int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip);
  virtual int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout);
  // 0 a relative origin for its children, 1 children share its origin, 2 not
  // descended by hit testing and not snapped.
  virtual BYTE PositioningType() { return 0; }
  virtual void UpdateFrame(CDC* dc, BYTE layout);
  // The context frames are measured on: the layout's where there is one, so
  // that a frame left to be measured while drawing is the layout's too.
  static CDC* FrameDC(CDC* dc);
  // What the kind measures or places on a device besides its frame, flags
  // and record points (sizes, rows, a mark's clear shift), as up to
  // kMeasuredSizes words: how many it wrote; -1 when they do not fit (it is
  // then assembled and framed again where it is needed). A kind that keeps
  // such values must override both, or a print leaves them on the screen.
  // Set takes back the count words Get wrote: 0 when they no longer fit.
  enum { kMeasuredSizes = 40 };
  virtual int GetMeasuredSizes(int* /*sizes*/) { return 0; }
  virtual int SetMeasuredSizes(const int* /*sizes*/, int /*count*/) { return 1; }
  virtual void Assemble() {}
  // Not normalised: top is the larger y. Empty when the glyph has no box.
  virtual void GetFrame(BYTE layout, CRect* out, int option, int point, int piece);
  virtual void GetVirtualFrame(BYTE layout, CRect* out, int option, int point, int piece);
  virtual int GetWidth() { return m_frame.GetWidth(); }
  virtual int GetHeight() { return m_frame.GetHeight(); }
  virtual int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int option);
  virtual int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option);
  virtual int GetSelectedSplit() { return 0; }
  virtual int CollideTest(BYTE layout, DCsvBase* other);
  virtual void UpdateData() {}
  virtual void SetPosition(int x, int y, int point, int piece);
  virtual void SetPosition(CPoint p, int point, int piece);
  virtual CPoint GetPosition(BYTE layout, int withOffset, int point, int piece);
  // The position summed over the ancestors that are relative origins.
  virtual CPoint GetVirtualPosition(BYTE layout, int withOffset, int point, int piece);
  // A non-zero offset turns a plain record into one with offsets.
  virtual void SetOffset(int x, int y, BYTE layout, int point, int piece);
  virtual void SetOffset(CPoint p, BYTE layout, int point, int piece);
  virtual CPoint GetOffset(BYTE layout, int point, int piece);
  virtual void RemoveOffset(BYTE layout);
  virtual void SetX(int value, int point, int piece);
  virtual void SetY(int value, int point, int piece);
  virtual int GetX(BYTE layout, int withOffset, int point, int piece);
  virtual int GetY(BYTE layout, int withOffset, int point, int piece);
  // ColorOverride: the colour differs from the window-text colour now.
  virtual void SetColor(COLORREF color);
  virtual void SetSelected(int on) { SetBit(kSelected, on); }
  virtual void SetShowHidden(int on) { SetBit(kShowHidden, on); }
  virtual void SetGhosted(int on) { SetBit(kGhosted, on); }
  virtual void SetHidden(int on) { SetBit(kHidden, on); }
  virtual void SetCue(int on) { SetBit(kCue, on); }
  virtual int IsCue() { return Bit(kCue); }
  virtual void SetGrace(int on) { SetBit(kGrace, on); }
  virtual int IsGrace() { return Bit(kGrace); }
  // The colour to draw with on dc (selection, grey, printing).
  virtual COLORREF GetColor(CDC* dc);
  // The music-font character of the kind's glyph; 0 none.
  virtual UINT GetFontFromType() { return 0; }
  virtual int AdjustForFont(int height) { return AdjustForLargeFont(height); }

  int TimeDirty() const { return Bit(kTime); }
  void SetTimeDirty(int on) { SetBit(kTime, on); }
  int StemDirty() const { return Bit(kStem); }
  void SetStemDirty(int on) { SetBit(kStem, on); }
  int ChordDirty() const { return Bit(kChord); }
  void SetChordDirty(int on) { SetBit(kChord, on); }
  int MultivoiceDirty() const { return Bit(kMultivoice); }
  void SetMultivoiceDirty(int on) { SetBit(kMultivoice, on); }
  int ValueDirty() const { return Bit(kValue); }
  void SetValueDirty(int on) { SetBit(kValue, on); }
  int SpellingDirty() const { return Bit(kSpelling); }
  void SetSpellingDirty(int on) { SetBit(kSpelling, on); }
  int BeamDirty() const { return Bit(kBeam); }
  void SetBeamDirty(int on) { SetBit(kBeam, on); }
  int RestDirty() const { return Bit(kRest); }
  void SetRestDirty(int on) { SetBit(kRest, on); }
  int FrameDirty() const { return Bit(kFrame); }
  void SetFrameDirty(int on) { SetBit(kFrame, on); }
  int PositionDirty() const { return Bit(kPosition); }
  void SetPositionDirty(int on) { SetBit(kPosition, on); }
  int CollisionDirty() const { return Bit(kCollision); }
  void SetCollisionDirty(int on) { SetBit(kCollision, on); }
  int AssembleDirty() const { return Bit(kAssemble); }
  void SetAssembleDirty(int on) { SetBit(kAssemble, on); }
  int IsShowHidden() const { return Bit(kShowHidden); }
  int IsGhosted() const { return Bit(kGhosted); }
  int IsSelected() const { return Bit(kSelected); }
  int IsHidden() const { return Bit(kHidden); }
  int IsColorOverride() const { return Bit(kColorOverride); }
  void SetColorOverride(int on) { SetBit(kColorOverride, on); }
  COLORREF GetPermanentColor() const { return m_color; }
  int GetFlagsValue() const { return m_flags.GetValue(); }
  MCPosition* GetPositionRecord() const { return m_pPosition; }
  const MCMusicFont::MusicFontMetrics& GetFrameMetrics() const { return m_frame; }
  // A layout kept aside and put back (a print leaves the screen's as it was).
  void SetFlagsValue(int value) { m_flags.SetValue(value); }
  void SetFrameMetrics(const MCMusicFont::MusicFontMetrics& frame) { m_frame = frame; }

  static void SetPrintColor(int on) { s_bPrintColor = on ? 1 : 0; }
  static int s_bPrintColor;

 protected:
  int Bit(int n) const { return m_flags.GetBitValue(n); }
  // Inline: the walks clear a dirty bit of every element they pass.
  void SetBit(int n, int on) {
    if (n < 0 || n >= 32) return;
    const UINT mask = 1u << n, value = (UINT)m_flags.GetValue();
    m_flags.SetValue((int)(on ? value | mask : value & ~mask));
  }
  // Hidden while hidden data is not shown.
  int IsHiddenNow() const { return IsHidden() && !IsShowHidden(); }

  // 2 cue, 1 grace, else 0.
  BYTE GetFontSize() const { return Bit(kCue) ? 2 : Bit(kGrace) ? 1 : 0; }
  static int AdjustForSmallFont(int h) { return h * 5 / 3; }
  static int AdjustForLargeFont(int h) { return h * 5 / 4; }
  static int AdjustForTextFont(int h) { return h / 2; }
  void CenterPosition(CDC* dc, CRect* rect);
  int IsIn(BYTE layout, CPoint point, CPoint origin, int flag, int option, int pointIndex, int piece);
  int IsIn(BYTE layout, CRect* target, CPoint origin, int directions, int option, int pointIndex, int piece);

  ECBase* GetConductor();
  ECBase* GetBaseEvent();
  ECBase* GetStaffParent();
  // The staff of track n under a root; inside the positioning walk's
  // measure the one found last for the same root and track.
  ECStaff* GetStaff(ECBase* root, int n);
  ECMeasure* GetMeasure(ECBase* root, int n, MCTime& t);
  // The measure ruler of a group root (event id 28) from its display data;
  // for a conductor or conductor staff the ruler of the column at the time.
  MCRulerRuler* GetRulerMgr(ECBase* root, MCTime* t);
  // GetRulerMgr at the measure's time; inside the positioning walk's
  // measure the ruler it found for the measure's first element that asked.
  MCRulerRuler* GetMeasureRuler(ECBase* root, ECMeasure* measure);
  // staff->GetClefAtTime; inside the positioning walk's measure the clef
  // the walk found last for the staff and hand while the time lies in its span.
  static ECClef* GetClefAt(ECStaff* staff, MCTime& t, unsigned char hand);
  ECMeter* GetMeterAtTime(ECBase* root, MCTime& t);

 public:
  // The clef of a staff's hand over the span of time it holds (from
  // inclusive, to exclusive), as the positioning walk last found it.
  struct WalkClef {
    ECStaff* staff = nullptr;
    ECClef* clef = nullptr;
    MCTime from;
    MCTime to;
  };
  // What the positioning walk knows of the staff measure it walks, so that
  // its elements need not search by time: the column's ruler (found at the
  // first element that asks) and the walk's clefs of each hand. The walk
  // makes one per measure and names it for its thread while inside it.
  struct WalkColumn {
    ECBase* root = nullptr;
    ECBase* measure = nullptr;
    MCRulerRuler* ruler = nullptr;
    bool rulerFound = false;
    WalkClef* clefs = nullptr;  // two, hand 0 and 1; null for none
    // The staff GetStaff found last, for its root and track.
    ECBase* staffRoot = nullptr;
    int staffTrack = 0;
    ECStaff* staff = nullptr;
  };
  // Names the thread's current column (null for none); returns the one before.
  static WalkColumn* SetWalkColumn(WalkColumn* column);
  // What the elements above e add to the place of what stands below it.
  static CPoint AncestorsPlace(ECBase* e, BYTE layout, int withOffset, int point, int piece);

  // While one stands on this thread, what an element's ancestors add to the
  // places of what stands below it is worked out once per element: for a
  // span in which no ancestor moves and the tree keeps its shape (a reading
  // of the frames a measure holds).
  struct AncestorPlace {
    ECBase* element;
    BYTE layout;
    int withOffset, point, piece;
    CPoint sum;
    int next = -1;  // the entry before it of its element's bucket; -1 for none
  };
  // The entries are found by their element's bucket: a measure's reading
  // asks about each element once, and a search of them all would cost as
  // much as working the place out. Every record of the kind is one of these.
  struct AncestorPlacesKept : ThreadKept<AncestorPlace> {
    AncestorPlacesKept() { heads.fill(-1); }
    static AncestorPlacesKept* Current() {
      return static_cast<AncestorPlacesKept*>(ThreadKept<AncestorPlace>::Current());
    }
    static size_t Bucket(const ECBase* e) {
      return (size_t)(((unsigned long long)(uintptr_t)e >> 4) * 0x9E3779B97F4A7C15ull >> 56);
    }
    // Takes in the entries added since (all again after entries were taken away).
    void Index() {
      if (indexed > entries.size()) {
        heads.fill(-1);
        indexed = 0;
      }
      for (; indexed < entries.size(); ++indexed) {
        int& head = heads[Bucket(entries[indexed].element)];
        entries[indexed].next = head;
        head = (int)indexed;
      }
    }
    std::array<int, 256> heads;  // the newest entry of each bucket
    size_t indexed = 0;
  };

 protected:
  // Replaces the record, ending the one held.
  void SetPositionRecord(MCPosition* record);
  // Gives the data a plain record made in its own storage, which saves an
  // allocation per element for the kinds made for every note; it is ended
  // in place when replaced or when the data goes. Inline: every note's
  // record is made with it.
  void MakeOwnPosition() {
    if (m_pPosition) ReleasePosition();
    m_pPosition = new (m_ownPosition) MCPosition;
  }

  MCPosition* m_pPosition;  // owned
  MCMusicFont::MusicFontMetrics m_frame;
  COLORREF m_color;

 private:
  void ReleasePosition();
  alignas(MCPosition) unsigned char m_ownPosition[sizeof(MCPosition)];
};

// The conductor's display data: no position, draws nothing and answers 64 (or
// 128 when hidden) so that the drawing walk visits its children.
class DCsvConductor : public DCsvBase {
  DECLARE_SERIAL(DCsvConductor)
 public:
  DCsvConductor() = default;
  DCsvConductor(const DCsvConductor& other) : DCsvBase() { DCsvBase::operator=(other); }
  ~DCsvConductor() override;
  DCsvConductor& operator=(const DCsvConductor& other) {
    DCsvBase::operator=(other);
    return *this;
  }

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
};

// Registers the display data class of every display kind for view code 2
// under its element's event id; the notation plug-in calls it at start.
// Returns how many kinds it registered.
int RegisterDisplayData();
