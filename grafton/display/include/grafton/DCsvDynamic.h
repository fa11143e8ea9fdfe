// Display data of a dynamic mark (event id 21): single marks (pppp to ffff,
// fp) as one music-font glyph under or above the staff, gradual marks
// ("cresc.", "decresc.", "dim.") as text in the expression font with an
// optional dotted line to the mark's end, and hairpins as two lines. Gradual
// marks and hairpins run from the element's time to its end and are cut per
// system: two points a piece for gradual marks, four for hairpins (0 the
// left centre, 3 the right centre, 1 the upper point of the narrow end, 2
// that of the wide end; the lower points mirror them through the centre).
// The y of point 2's per-layout offset keeps half the hairpin's width.
//
// Flags: 20 split (the base's), 21 show the dotted line (set at
// construction), 22 the location was chosen by the user.
#pragma once

#include "grafton/DCsvSplit.h"
#include "grafton/MCSkyline.h"
#include "platform/cstring.h"

class ECConductor;

class DCsvDynamic : public DCsvSplit {
  DECLARE_SERIAL(DCsvDynamic)
  DCSV_KIND_TAG(DCsvDynamic, kDynamic, kDynamic)
 public:
  enum Location { kAbove = 0, kBelow = 1, kBetween = 2 };

  DCsvDynamic();
  DCsvDynamic(const DCsvDynamic& other);
  ~DCsvDynamic() override;
  // The split part, the location and flags 21 and 22.
  DCsvDynamic& operator=(const DCsvDynamic& other);

  // The base's form, then the location byte.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // Documents before version 3: ranged marks start from an empty record of
  // their kind, gradual marks with the dotted line.
  void PostSerialize(CArchive& ar) override;
  // A record of the kind the type needs, new and empty.
  void SetOwner(ECBase* owner) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 0 without a conductor root, staff, measure or (single marks) the staff
  // measure's display data.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  void UpdateFrame(CDC* dc, BYTE layout) override;
  int GetMeasuredSizes(int* sizes) override { return m_clear.Save(sizes); }
  int SetMeasuredSizes(const int* sizes, int) override { return m_clear.Load(sizes); }
  void GetFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) override;
  void GetVirtualFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) override;
  // Hairpins: a hit of the split test counts only on one of the two lines
  // (1), else 2.
  int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int allPieces) override;
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int allPieces) override;
  UINT GetFontFromType() override;
  int AdjustForFont(int height) override { return 2 * height; }

  // Ignored while the user's choice stands, unless user is 1.
  void SetLocation(BYTE location, int user);
  BYTE GetLocation() const { return m_location; }
  int GetHairpinWidth(BYTE layout, int piece, BYTE unused = 0);
  // Keeps half the width: an odd width comes back one less.
  void SetHairpinWidth(BYTE layout, int width, int piece, BYTE unused = 0);
  int GetHairpinEndYOffset(BYTE layout, int piece, BYTE point);
  void SetHairpinEndYOffset(BYTE layout, int y, int piece, BYTE point);
  int GetDisplayDashedLine() const { return Bit(21); }
  void SetDisplayDashedLine(int on) { SetBit(21, on); }
  int IsLocationUser() const { return Bit(22); }

  BYTE GetType();
  static int IsGradual(int type) { return type >= 11 && type <= 13; }
  static int IsHairpin(int type) { return type == 14 || type == 15; }
  int IsRange() { return IsGradual(GetType()) || IsHairpin(GetType()); }
  // A single mark's last move off what stands beside the staff (never stored).
  MCClearShift& GetClearShift() { return m_clear; }

 protected:
  CString GetExpression(int type = 0);
  // Where a time of the staff lands: the column's x plus the ruler's x of
  // the time; the staff measure's y plus the vertical adjustment. A time at
  // or after the score's end lands at the end of the last measure.
  CPoint GetDynamicPosition(ECConductor* conductor, ECStaff* staff, int track, MCTime time);
  int GetDynamicYAdjust(ECConductor* conductor, ECStaff* staff, ECMeasure* staffMeasure);
  void DrawHairpin(CDC* dc, CPoint origin, BYTE layout);
  void DrawExpression(CDC* dc, CPoint origin, BYTE layout);
  // The upper and lower lines of a hairpin piece. Points 1 and 2 are
  // derived and used as stored: point 2's offset keeps the width, not a
  // move, so drawing and hit testing both leave it out.
  void HairpinLines(BYTE layout, int piece, CPoint upper[2], CPoint lower[2]);
  // Replaces the record when its kind does not suit the type; with always
  // set, in every case. The old record is deleted.
  void ReplaceRecord(int always);

 private:
  BYTE m_location = kBelow;
  MCClearShift m_clear;
};
