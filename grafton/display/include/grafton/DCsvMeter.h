// Display data of a time signature (event id 33): common and cut time as one
// music-font glyph centred on the middle line, a numeric meter as numerator
// over denominator, a composite meter as one joined numerator or as several
// fractions with separators; placed in the meter column of the measure
// prolog. The user may override the numbers shown.
//
// Flags: 20 display override (the stored pair is shown and not refreshed from
// the element), 21 show divisions (for the inspector pages).
#pragma once

#include <vector>

#include "grafton/DCsvBase.h"
#include "platform/cstring.h"

class CByteArray;

class DCsvMeter : public DCsvBase {
  DECLARE_SERIAL(DCsvMeter)
 public:
  enum tag_timesignaturetype { kCommon = 0, kCut = 1 };
  // One fraction, or (every second element of a composite) one separator.
  struct tag_displayMeter {
    int numerator = 0, denominator = 0;
    int numX = 0, numY = 0, denX = 0, denY = 0;
    CString numText, denText, sepText;
  };

  // 0 over 0, flags clear, a plain position record.
  DCsvMeter();
  DCsvMeter(const DCsvMeter& other);
  ~DCsvMeter() override;
  // The base part, the pair and flags 20, 21 (the array follows at the next
  // frame update).
  DCsvMeter& operator=(const DCsvMeter& other);

  // The display numerator and denominator, one byte each; a document before
  // version 3 has four bytes before them.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // With an owner, the pair comes from the element.
  void SetOwner(ECBase* owner) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // x the ruler's meter column at the meter's time, y 0; 0 without root or
  // ruler.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  void UpdateFrame(CDC* dc, BYTE layout) override;
  // Its digits' places are measured again when it is next drawn.
  int GetMeasuredSizes(int*) override { return -1; }
  void Assemble() override {}
  void GetFrame(BYTE layout, CRect* out, int option, int point, int piece) override;

  void SetMeter(int numerator, int denominator);
  // 4 over 4 for common time, 2 over 2 for the others.
  void SetMeter(tag_timesignaturetype type);
  // Composite: the groups are read from the element at the next update.
  void SetMeter(CByteArray& numerators, CByteArray& denominators);
  int GetDisplayNumerator() const { return m_numerator; }
  int GetDisplayDenominator() const { return m_denominator; }
  int IsDisplayOverride() const { return Bit(20); }
  void SetDisplayOverride(int on) { SetBit(20, on); }
  int IsShowDivisions() const { return Bit(21); }
  void SetShowDivisions(int on) { SetBit(21, on); }
  // 0 for common and cut time; else the frame width less the digit 5's,
  // not below 0.
  int GetXOfLastNumerator();
  // For setups without a score: a fixed answer of GetXOfLastNumerator until
  // the meter is set again.
  void SetXOfLastNumerator(int x) {
    m_pinnedX = x;
    m_pinned = 1;
  }
  int GetWidthOffset() const { return m_frame.GetWidthOffset(); }
  int GetHeightOffset() const { return m_frame.GetHeightOffset(); }
  const std::vector<tag_displayMeter>& GetDisplayArray() const { return m_display; }

 protected:
  UINT GetFontFromType() override;
  void CenterAndSizeNumeratorAndDenominator(MCMusicFont* font, CDC* dc, tag_displayMeter& element, int x);
  void DestroyDisplayArray() { m_display.clear(); }
  // 0 common, 1 cut, other numeric (also without an element).
  int MeterType();

 private:
  BYTE m_numerator = 0;
  BYTE m_denominator = 0;
  std::vector<tag_displayMeter> m_display;
  int m_pinned = 0;
  int m_pinnedX = 0;
};
