// Display data of a staff measure (event id 32): draws the staff lines of one
// staff or of the two staves of a grand staff, keeps the frame, the room for
// ledger lines and the left-hand offset (top line of the upper staff to top
// line of the lower), owns the staff ruler, records the voices present, and
// converts between heights and pitches: pitch to y, y to staff step and MIDI
// pitch, rest heights per voice, ledger lines, stems reaching the middle line.
// A collapsed measure also draws its count and bar.
//
// Units: twips, y upward; a measure's position is the left end of its top
// line; h, one staff space, is the notehead height at size 3. Staff types: 0
// normal, 1 grand, 2 drawn as 0, 3 drum, 6 vocal. Flag 20: collapsed.
#pragma once

#include "grafton/DCsvBase.h"
#include "grafton/MCPitch.h"
#include "grafton/MCRuler.h"
#include "interface/controls/MCGdiObj.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/collections.h"

class CDC;
class DCsvNotate;
class DCsvStaff;
class ECClef;

class DCsvMeasure : public DCsvBase {
  DECLARE_SERIAL(DCsvMeasure)
  DCSV_KIND_TAG(DCsvMeasure, kMeasure, kMeasure)
 public:
  // Empty voice table, no ledger room, a plain position record, a ruler.
  DCsvMeasure();
  DCsvMeasure(const DCsvMeasure& other);
  ~DCsvMeasure() override;
  // The base part, voice table, ledger counts and collapsed flag; the ruler
  // and the computed left-hand offset stay.
  DCsvMeasure& operator=(const DCsvMeasure& other);

  // Voice table (at most 16 voices of 0-15), then between, above and below
  // (read from documents of version 3 on; older ones give 5, 4, 4).
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  // 128 hidden; 256 a collapsed measure without column or ruler.
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  // Frame height and left-hand offset while the frame is dirty; without a
  // dc the frame stays dirty.
  void UpdateFrame(CDC* dc, BYTE layout) override;
  int GetMeasuredSizes(int* sizes) override {
    sizes[0] = m_leftHandOffset;
    return 1;
  }
  int SetMeasuredSizes(const int* sizes, int) override {
    m_leftHandOffset = (short)sizes[0];
    return 1;
  }
  // option 1 takes in the ledger room above and below.
  void GetFrame(BYTE layout, CRect* out, int option, int point, int piece) override;
  void GetVirtualFrame(BYTE layout, CRect* out, int option, int point, int piece) override;
  int GetWidth() override { return m_frame.GetWidth(); }
  // The drawn end of a measure's prolog from the measure's start: the
  // farthest frame of its clef, key and meter (its own or a system start's
  // mirrors of them) whose entry the ruler holds; 0 with none.
  static int GetPrologSignsEnd(ECMeasure* measure, ECMeter* meter, MCRuler* ruler);
  // The frame height (brought up to date without a dc first).
  int GetHeight() override;
  // A grand staff's gap is no hit unless option is set.
  int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int option) override;
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option) override;
  void SetColor(COLORREF color) override { DCsvBase::SetColor(color); }
  // Printing: window text; ghosted: grey; selected: the selection colour;
  // own colour when overridden; else the staff colour.
  COLORREF GetColor(CDC* dc) override;

  void SetWidth(int width) { m_frame.SetWidth(width); }
  void DrawStaff(CDC* dc, CPoint topLeft, int width);

  // Owned, created with the data; never null.
  MCRuler* GetRuler() { return m_pRuler; }

  // Room for ledger lines, in staff spaces.
  void SetLedgersAboveStaff(BYTE n) { m_ledgersAbove = n; }
  void SetLedgersBelowStaff(BYTE n) { m_ledgersBelow = n; }
  void SetLedgersBetweenStaff(BYTE n) { m_ledgersBetween = n; }
  BYTE GetLedgersAboveStaff() const { return m_ledgersAbove; }
  BYTE GetLedgersBelowStaff() const { return m_ledgersBelow; }
  BYTE GetLedgersBetweenStaff() const { return m_ledgersBetween; }

  // Minus the left-hand offset: the lower staff's top line from the upper's.
  short GetLeftHandOffset();
  short LEFT_HAND_OFFSET(int, int);
  // h x (lines - 1), h x 4 below two lines; 0 when the staff has no data.
  int GetHeightUpperStaff();
  int GetHeightLowerStaff() { return m_fixedHeights ? m_heightLower : GetHeightUpperStaff(); }
  // For setups without a staff: fixed heights and offset, used in place of
  // the computed ones (and copied with the data).
  void SetHeights(int upper, int lower, int whole);
  void SetLeftHandOffset(short offset);

  int GetType();
  ECStaff* FindStaffParent();
  void SetCollapsedMeasure(int on) { SetBit(20, on); }
  int IsCollapsedMeasure() const { return Bit(20); }

  // y of a pitch from the top line (clef type 0-9), lower staff for voices
  // above 3 on a grand staff.
  int GetYPositionForPitch(MCPitch& pitch, int voice, BYTE clefType);
  int GetYPositionForRest(int voice, int single);
  // Half spaces above the top line of the staff y falls on; voice 14 asks
  // which staff of a grand staff.
  int GetStaffLineForYPosition(int y, unsigned int& voice, BYTE& lowerStaff);
  // 0 without context, 255 when no clef, key or drum gives a pitch.
  BYTE GetMidiPitchForYPosition(CPoint point, unsigned int& voice, int notehead, BYTE accidental);
  // The same, and in *other the pitch the point gives with a second
  // accidental (what a second call with the voice this one leaves would
  // give), found in one walk.
  BYTE GetMidiPitchForYPosition(CPoint point, unsigned int& voice, int notehead, BYTE accidental, BYTE second,
                                BYTE* other);
  void GetLedgerLines(CArray<MCLine, MCLine&>& lines, BYTE midiPitch, int voice, MCTime& time);
  void SetStemLength(DCsvNotate* item, BYTE length, ECClef* clef);
  void SetStemDirectionByPitch(DCsvNotate* item, ECClef* clef);
  void SetTieDirectionByPitch(DCsvNotate* item, ECClef* clef);
  void SetLedgerLines(DCsvNotate* item, ECClef* clef);
  ECClef* GetClef(int voice, CTypedPtrList<MCEventList, ECBase*>& clefs);

  void CreateVoiceTable(CTypedPtrList<MCEventList, ECBase*>& events, int staffType);
  void AddToVoiceTable(CTypedPtrList<MCEventList, ECBase*>& events, int staffType);
  CArray<BYTE, BYTE>& GetVoiceTable() { return m_voices; }
  int GetNumberOfVoices() const { return m_voices.GetSize() ? (int)m_voices.GetSize() : 1; }
  int IsSingleVoice(int lower);
  int IsVoiceInMeasure(unsigned int voice) const;
  // For setups without a staff: the voices of a bit mask, and whether they
  // count as a grand staff's.
  void SetVoices(BYTE mask, int twoStaff);

  // A courtesy copy of a clef, key or meter: a mirror child made under the
  // lock of the score's own performance.
  void AddMirror(ECBase* source, int location, int prolog, CDC* dc);

 private:
  void CopyValues(const DCsvMeasure& other);
  int StaffSpace() const;
  int IsGrandStaff();
  DCsvStaff* GetStaffData();
  int NumberOfLines();
  int FrameHeight();
  // Of the frame's height (FrameHeight's).
  int LeftHandOffsetValue(int frameHeight);

  MCRuler* m_pRuler;  // owned
  CArray<BYTE, BYTE> m_voices;
  BYTE m_ledgersAbove = 0;
  BYTE m_ledgersBelow = 0;
  BYTE m_ledgersBetween = 0;
  short m_leftHandOffset = 0;
  // Fixed values of setups without a staff; -1 (and 0 for the flags) when
  // not set.
  int m_fixedHeights = 0;
  int m_heightUpper = 0;
  int m_heightLower = 0;
  int m_height = 0;
  int m_fixedOffset = 0;
  int m_twoStaff = -1;
};
