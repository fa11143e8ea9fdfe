// Display data of a tempo mark (event id 57) of the conductor staff: a tempo
// word in the expression font, a metronome mark (note, equals sign and
// number in the music font), a fermata or pause glyph, or a gradual change
// ("accel.", "rall.", "rit.") whose text is followed by a dotted line to the
// change's end, one piece per system it crosses.
//
// Flags: 20 split (the base's), 21 the metronome mark follows the word in
// parentheses, 22 below the system's last visible staff (clear: above its
// first; a fermata below is 'u', above 'U'), 23 draw the dotted line of a
// gradual change (set at construction).
#pragma once

#include "grafton/DCsvSplit.h"
#include "grafton/MCSkyline.h"
#include "platform/cstring.h"

class DCsvConductorStaff;
class DCsvMeasure;
class ECConductor;
class ECTempo;
class MCSystem;

class DCsvTempo : public DCsvSplit {
  DECLARE_SERIAL(DCsvTempo)
  DCSV_KIND_TAG(DCsvTempo, kTempo, kTempo)
 public:
  DCsvTempo();
  DCsvTempo(const DCsvTempo& other);
  ~DCsvTempo() override;
  // The split part and flags 21 to 23.
  DCsvTempo& operator=(const DCsvTempo& other);

  // Documents before version 3 hold the base part: flags 21 and 22 from
  // the stored flag 20, and the dotted line.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // Documents before version 3: gradual changes get a fresh split record
  // and the dotted line, marks that are no pause the place above.
  void PostSerialize(CArchive& ar) override;
  // A split record for gradual changes, a plain one for the others.
  void SetOwner(ECBase* owner) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 0 without a conductor root, the conductor staff or its display data.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  void UpdateFrame(CDC* dc, BYTE layout) override;
  int GetMeasuredSizes(int* sizes) override { return m_clear.Save(sizes); }
  int SetMeasuredSizes(const int* sizes, int) override { return m_clear.Load(sizes); }
  void GetFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) override;
  void GetVirtualFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) override;
  UINT GetFontFromType() override;

  int GetExpressionWithBeatEquals() const { return Bit(21); }
  void SetExpressionWithBeatEquals(int on, int) { SetBit(21, on); }
  int GetLocation() const { return Bit(22); }
  void SetLocation(int below, int) { SetBit(22, below); }
  int GetDisplayDashedLine() const { return Bit(23); }
  void SetDisplayDashedLine(int on) { SetBit(23, on); }

  // The metronome mark in music-font codes: the beat's note (and dot), the
  // equals sign (200) and the number in metronome digits, in parentheses
  // with flag 21. A tempo outside 0 to 999 (or not a number) gives no
  // digits; a beat of no note value gives an empty string.
  CString GetBeatEquals();
  // The music font's em (character height) the metronome mark is drawn at:
  // its digits stand as tall as the expression font's capitals.
  static int GetMetronomeEm(CDC* dc);

  static int IsRange(BYTE type) { return type >= 21 && type <= 23; }
  static int IsPause(BYTE type) { return type == 24 || type == 29; }

  // What the last clearing of the marks did to the place.
  MCClearShift& GetClearShift() { return m_clear; }

 protected:
  ECTempo* Tempo() const;
  BYTE GetType() const;
  int IsExpression(BYTE type);
  CString GetExpression(BYTE type);
  ECBase* FindStaffParent();
  MCSystem* GetCurrentSystem(DCsvConductorStaff* staffData, MCTime& time);
  // Where a time lands: the ruler's x in its column, the y of the system's
  // first (or, below, last) visible staff with the adjustment; (0, 0) when
  // a measure or its data is missing.
  CPoint GetTempoPosition(ECConductor* conductor, DCsvConductorStaff* staffData, MCTime& time);
  int GetTempoYAdjust(MCSystem* system, int track, DCsvMeasure* measure);
  void DrawTempo(CDC* dc, CPoint origin, BYTE layout, CRect* clip);
  void DrawRangeTempo(CDC* dc, CPoint origin, BYTE layout, CRect* clip);
  void DrawBeatEquals(CDC* dc, CPoint point, int unused);

 private:
  void InstallRecord();
  MCClearShift m_clear;
};
