// Display data of durational items: notes, chords, grace notes and rests.
//
// Stand-in until the full display kind is written: stored values with their setters
// and getters for what the layout engine reads (value, tick start and
// duration, ruler-group pair, spelling, stem word, reach left and right).
// The full kinds replace these keeping the signatures.
#pragma once

#include "grafton/DCsvBase.h"
#include "grafton/MCPitch.h"

class DCsvNotate : public DCsvBase {
  DECLARE_SERIAL(DCsvNotate)
 public:
  // With a plain position record.
  DCsvNotate() { SetPositionRecord(new MCPosition); }

  // Written value in base ticks (2048 breve ... 8 a 128th, 0 none); a count
  // that is none of those stores a breve. Stems show for half to 128th.
  unsigned short GetValue() const { return m_value; }
  void SetValue(unsigned short ticks, int);
  // Raw 1, or an equal base pair: the stored values. Otherwise scaled by the
  // pair (base0 / base1; 0 when base1 is 0); a start also needs a tuplet
  // ancestor with display data (0 without).
  unsigned short GetTickStart(int raw);
  unsigned short GetTickDuration(int raw);
  void SetTickStart(unsigned short t) { m_tickStart = t; }
  void SetTickDuration(unsigned short t) { m_tickDuration = t; }
  // which 1 or 2: base1; else base0.
  unsigned short GetBase(unsigned short which) const { return which == 1 || which == 2 ? m_base1 : m_base0; }
  void SetBase(unsigned short base1, unsigned short base0) {
    m_base1 = base1;
    m_base0 = base0;
  }
  MCPitch& GetSpelling() { return m_spelling; }

  // Stem: direction 0 up, 1 down; side 1 right, 0 left; each with a user
  // override that refuses automatic settings.
  int SetStemDirection(int direction, int user);
  int GetStemDirection() const { return m_stemDirection; }
  void SetStemDirectionOverride(int on) { m_directionOverride = on ? 1 : 0; }
  int IsStemDirectionOverride() const { return m_directionOverride; }
  int SetStemSide(int side, int user);
  int GetStemSide() const { return m_stemSide; }
  void SetStemSideOverride(int on) { m_sideOverride = on ? 1 : 0; }
  int IsStemSideOverride() const { return m_sideOverride; }
  // Length in half notehead heights; withFlag adds the flag's extension (2
  // a 32nd, 4 a 64th, 6 a 128th or no value). Refused under the length
  // override unless user is 1.
  int SetStemLength(unsigned char length, int withFlag, int user);
  int GetStemLength(int withoutFlag) const;
  void SetStemLengthOverride(int on) { m_lengthOverride = on ? 1 : 0; }
  int IsStemLengthOverride() const { return m_lengthOverride; }
  // The stem reaching y: length in half notehead heights and a remainder.
  void SetStemEnd(int y);
  // (h / 2) * length + remainder; negative when the stem points down.
  int GetStemHeight();
  // The stem's end: its right edge when up, left when down.
  CPoint GetStemPosition(unsigned char layout);
  // Odd voices down on the left, even voices up on the right, as automatic
  // settings.
  void UpdateStemDirectionByVoice();
  int HideStem(int hide, int, int);
  int IsStemHidden() const { return m_stemHidden; }

  // Reach left and right of the anchor, for spacing.
  virtual short GetTotalWidthLeft(BYTE) { return m_widthLeft; }
  virtual short GetTotalWidthRight(BYTE) { return m_widthRight; }
  virtual short GetTotalWidth(BYTE layout) { return (short)(GetTotalWidthLeft(layout) + GetTotalWidthRight(layout)); }
  void SetTotalWidths(short left, short right) {
    m_widthLeft = left;
    m_widthRight = right;
  }

 protected:
  unsigned short m_value = 256;
  unsigned short m_tickStart = 0;
  unsigned short m_tickDuration = 0;
  unsigned short m_base1 = 256;
  unsigned short m_base0 = 256;
  MCPitch m_spelling;
  int m_stemDirection = 0;
  int m_directionOverride = 0;
  int m_stemSide = 1;
  int m_sideOverride = 0;
  int m_stemHidden = 0;
  unsigned char m_stemLength = 7;
  int m_lengthOverride = 0;
  int m_stemRemainder = 0;
  short m_widthLeft = 0;
  short m_widthRight = 0;
};

// Stand-in: a note's display data.
class DCsvNote : public DCsvNotate {
  DECLARE_SERIAL(DCsvNote)
 public:
  // 0 normal, 1 left of the stem, 2 right.
  void SetNoteheadPosition(unsigned char p) { m_noteheadPosition = p; }
  unsigned char GetNoteheadPosition() const { return m_noteheadPosition; }
  // 0 the tie curves above, 1 below.
  void SetTieDirection(int below) { m_tieBelow = below ? 1 : 0; }
  int GetTieDirection() const { return m_tieBelow; }
  void SetFlag(int on) { m_flag = on ? 1 : 0; }
  int GetFlag() const { return m_flag; }
  void SetUserSpelled(int on) { m_userSpelled = on ? 1 : 0; }
  int IsUserSpelled() const { return m_userSpelled; }

 private:
  unsigned char m_noteheadPosition = 0;
  int m_tieBelow = 0;
  int m_flag = 1;
  int m_userSpelled = 0;
};

// Stand-in: a rest's display data.
class DCsvRest : public DCsvNotate {
  DECLARE_SERIAL(DCsvRest)
 public:
  void SetCollapsed(int on) { m_collapsed = on ? 1 : 0; }
  int IsCollapsed() const { return m_collapsed; }

 private:
  int m_collapsed = 0;
};
