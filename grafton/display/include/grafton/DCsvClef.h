// Display data of a clef (event id 14): places and draws the clef glyph, at
// three quarters of full size for clef changes inside the score, and is the
// pitch reference of its staff (the pitches of the top, middle and bottom
// lines, a pitch's distance from the middle line, the pitch of a staff step
// in a key).
//
// Flags: 20 full size (set at construction), 21 hide courtesy (clear).
#pragma once

#include "grafton/DCsvBase.h"
#include "grafton/MCPitch.h"

class DCsvKey;

class DCsvClef : public DCsvBase {
  DECLARE_SERIAL(DCsvClef)
  DCSV_KIND_TAG(DCsvClef, kClef, kClef)
 public:
  DCsvClef();
  DCsvClef(const DCsvClef& other);
  ~DCsvClef() override;
  DCsvClef& operator=(const DCsvClef& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // At time 0 the first prolog slot of the measure's ruler; later the
  // ruler's mid-measure clef place. y drops by the staff line (from the
  // lower staff's offset for hand 1). 0 without measure, ruler or measure
  // data.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  void UpdateFrame(CDC* dc, BYTE layout) override;
  UINT GetFontFromType() override;

  BYTE GetTopLineMidiPitch();
  BYTE GetMiddleLineMidiPitch();
  BYTE GetBottomLineMidiPitch();
  BYTE GetStaffLine();
  // A line's pitch as a clef names it (spelled natural first) for a MIDI
  // pitch: read for every note placed, so spelled once for all.
  static const MCPitch& LinePitch(BYTE midi);
  // The widest room the notes and chords of a staff measure that start at
  // a time may take left of their x (accidentals, heads moved across the
  // stem either way): a clef changed there stands left of it.
  static int GetNotesLeftAt(ECBase* measure, const MCTime& at);
  // What the chords that start last before the time may yet reach right
  // when their stems turn (the clef turns the beams it changes).
  static int GetTurnReachBefore(ECBase* measure, const MCTime& at);
  // The room a clef changed inside a measure takes: its glyph with a gap on
  // each side (from the font's metrics while its frame is not measured).
  int GetMidMeasureRoom();
  // Diatonic steps between the middle line and the pitch.
  int GetDistanceFromMiddleLine(MCPitch& pitch);
  // 1 when the pitch sits in a space; always 1 under the drum clef.
  int InSpace(MCPitch& pitch);
  // The MIDI pitch step diatonic steps above the top line (below when
  // negative) in the key (C major without one), clamped to 0..127; the drum
  // clef looks the step up in the percussion map (255 when nothing maps).
  BYTE StaffLineToMidiPitch(short step, DCsvKey* key, int notehead);

  int IsFullSize() const { return Bit(20); }
  void SetFullSize(int on) { SetBit(20, on); }
  int IsHideCourtesy() const { return Bit(21); }
  void SetHideCourtesy(int on) { SetBit(21, on); }
  int GetWidthOffset() const { return m_frame.GetWidthOffset(); }
  int GetHeightOffset() const { return m_frame.GetHeightOffset(); }

 protected:
  // Row of the type table; types 9 and up read the empty row.
  struct Row {
    BYTE top, middle, bottom, staffLine, glyph, topLetter;
  };
  const Row& GetRow();
  BYTE GetType();
  BYTE GetHand();
  // Selects the music font at normal size, or a temporary font at three
  // quarters of its point size into temporary; returns the font selected
  // before.
  CFont* SelectClefFont(CDC* dc, CFont& temporary);
  void DeselectClefFont(CDC* dc, CFont* previous);
};
