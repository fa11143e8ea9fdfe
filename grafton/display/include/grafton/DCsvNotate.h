// Display data of durational items: notes, chords, grace notes and rests.
//
// DCsvNotate keeps what every durational symbol shares: the written value,
// start and duration in display ticks (256 to the quarter), the base pair
// that scales durations inside tuplets, the stem word (direction, side,
// length in half staff spaces, fraction, each with a user override), ledger
// lines and the spelled pitch. It draws nothing; its kinds draw.
//
// Value codes: 0 breve (2048 ticks), 1 whole ... 8 a 128th (8), 9 no value.
// Own flags: 20 has a stem, 21 stem hidden, 22 the outermost ledger step is a
// half step, 23 ledger lines below the staff (clear: above).
#pragma once

#include "grafton/DCsvBase.h"
#include "grafton/FCFields.h"
#include "grafton/MCPitch.h"
#include "grafton/MCSkyline.h"

class DCsvClef;

class DCsvNotate : public DCsvBase {
  DECLARE_SERIAL(DCsvNotate)
  DCSV_KIND_TAG(DCsvNotate, kNotate, kRest)
 public:
  // The stem and widths the beams and chords place on a device.
  enum { kNotateSizes = 7 };
  int GetMeasuredSizes(int* sizes) override {
    const int values[kNotateSizes] = {(int)m_stem.GetWord(), m_stemX,     m_stemY,      m_widthLeft,
                                      m_widthRight,          m_widthsSet, m_ledgerCount};
    for (int i = 0; i < kNotateSizes; ++i) sizes[i] = values[i];
    return kNotateSizes;
  }
  int SetMeasuredSizes(const int* sizes, int) override {
    m_stem.SetWord((DWORD)sizes[0]);
    m_stemX = (short)sizes[1];
    m_stemY = (short)sizes[2];
    m_widthLeft = (short)sizes[3];
    m_widthRight = (short)sizes[4];
    m_widthsSet = (BYTE)sizes[5];
    m_ledgerCount = (BYTE)sizes[6];
    return 1;
  }
  // One byte: value code in the low nibble, count in the high nibble; the
  // form of the base pair in documents of versions 0 to 2.
  typedef BYTE VALUE_BASE;

  // Quarter, stem up on the right of length 7, base pair 256, no ledger
  // lines, a plain position record.
  DCsvNotate();
  DCsvNotate(const DCsvNotate& other);
  ~DCsvNotate() override;
  // The base part, value, base pair, stem offsets, ledger count, flags 22
  // and 23, ticks and spelling; the stem word and flags 20, 21 stay.
  DCsvNotate& operator=(const DCsvNotate& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // Loading: the tick duration from the value and the dots.
  void PostSerialize(CArchive& ar) override;
  void Assemble() override {}

  virtual MCPitch& GetSpelling() { return m_spelling; }
  // Stores the code of the ticks (a count that is no listed value stores a
  // breve); half to 128th show the stem, breve, whole and none hide it.
  virtual void SetValue(unsigned short ticks, int);
  // Ticks of the value code; 0 for no value.
  virtual unsigned short GetValue() const { return ValueToTicks(m_value); }
  BYTE GetValueCode() const { return m_value; }
  virtual void SetTickStart(unsigned short t) { m_tickStart = t; }
  // which 1, or not borrowed: the stored start; else the start the tuplet
  // ancestor normalises (0 when it has no display data). Answered inline:
  // the passes ask it of every element in turn.
  unsigned short GetTickStart(int which) { return which == 1 || !IsBorrowed() ? m_tickStart : BorrowedTickStart(); }
  virtual void SetTickDuration(unsigned short t) { m_tickDuration = t; }
  // which 1, or not borrowed: the stored duration; else duration x base /
  // borrowed base (0 when the borrowed base is 0).
  unsigned short GetTickDuration(int which) {
    return which == 1 || !IsBorrowed() ? m_tickDuration : BorrowedTickDuration();
  }

  // Odd voices down on the left, even voices up on the right, as automatic
  // settings (the side only when the direction was accepted).
  virtual void UpdateStemDirectionByVoice();
  // On or above the clef's middle line down and left, below it up and right.
  virtual void UpdateStemDirectionByPitch(DCsvClef* clef);
  virtual int HideStem(int hide, int, int);
  virtual int IsStemHidden() { return Bit(21); }
  // Each refused (0) under its override unless user is 1; else stored with
  // the override set to user, the assemble mark set, 1.
  virtual int SetStemSide(int side, int user);
  virtual int GetStemSide() { return m_stem.GetSide(); }
  virtual void SetStemSideOverride(int on) { m_stem.SetSideOverride(on ? 1 : 0); }
  virtual int IsStemSideOverride() { return m_stem.IsSideOverride(); }
  // Length in half staff spaces; withFlag adds the flag's extension (2 a
  // 32nd, 4 a 64th, 6 a 128th or no value), the sum held at 255. Clears the
  // fraction.
  virtual int SetStemLength(unsigned char length, int withFlag, int user);
  // withoutFlag 1: less the flag's extension, not below 0.
  virtual int GetStemLength(int withoutFlag);
  virtual void SetStemLengthOverride(int on) { m_stem.SetLengthOverride(on ? 1 : 0); }
  virtual int IsStemLengthOverride() { return m_stem.IsLengthOverride(); }
  virtual int SetStemDirection(int direction, int user);
  virtual int GetStemDirection() { return m_stem.GetDirection(); }
  virtual void SetStemDirectionOverride(int on) { m_stem.SetDirectionOverride(on ? 1 : 0); }
  virtual int IsStemDirectionOverride() { return m_stem.IsDirectionOverride(); }
  // s/2 x length + fraction, negative when the stem points down; s the
  // notehead height at the item's size.
  virtual int GetStemHeight();
  // The stem reaching y: length and fraction from the distance. Nothing
  // under the length override, nor without font metrics (s below 2).
  virtual void SetStemEnd(int y);
  // The tip: the stem frame's right edge when up, left when down; assembles
  // first when the assemble mark is set.
  virtual CPoint GetStemPosition(unsigned char layout);
  // From the attached end (y + stem y offset) to the tip (y + height).
  virtual void GetStemFrame(unsigned char layout, CRect* rect);
  virtual void UpdateTieDirectionByPitch(DCsvClef*) {}
  // Ledger count and flags 22, 23 from the spelling against the clef.
  virtual void UpdateLedgerLines(DCsvClef* clef);
  virtual void SetLedgerLineDirection(int below) { SetBit(23, below); }
  virtual int GetLedgerLineDirection() { return Bit(23); }
  virtual void SetFlag(int) {}
  virtual int GetFlag() { return 0; }

  // Reach left and right of the anchor, for spacing: what SetTotalWidths
  // gave (0 until then); notes and rests measure their own unless set.
  virtual short GetTotalWidthLeft(BYTE) { return m_widthLeft; }
  virtual short GetTotalWidthRight(BYTE) { return m_widthRight; }
  virtual short GetTotalWidth(BYTE layout) { return (short)(GetTotalWidthLeft(layout) + GetTotalWidthRight(layout)); }
  // Fixes both reaches in place of the measured ones (kept by copies).
  void SetTotalWidths(short left, short right) {
    m_widthLeft = left;
    m_widthRight = right;
    m_widthsSet = 1;
  }
  int AreTotalWidthsSet() const { return m_widthsSet; }

  FCStem* GetStem() { return &m_stem; }
  void SetStem(FCStem* stem) {
    if (stem) m_stem = *stem;
  }
  // which 1: the borrowed base; 2: the borrowed base when borrowed, else the
  // base; any other: the base. Inline: the rulers ask it of every note.
  unsigned short GetBase(unsigned short which) const {
    if (which == 1) return m_borrowedBase;
    if (which == 2) return IsBorrowed() ? m_borrowedBase : m_base;
    return m_base;
  }
  void SetBase(unsigned short borrowed, unsigned short base) {
    m_borrowedBase = borrowed;
    m_base = base;
  }
  int IsBorrowed() const { return m_base != m_borrowedBase; }
  BYTE GetLedgerLineCount() const { return m_ledgerCount; }
  int IsLedgerHalfStep() const { return Bit(22); }
  int HasStem() const { return Bit(20); }
  short GetStemXOffset() const { return m_stemX; }
  short GetStemYOffset() const { return m_stemY; }

  // Value codes and ticks: exact powers 8 to 1024 give codes 8 to 1, 0
  // gives 9, anything else the breve (0).
  static BYTE TicksToValue(unsigned short ticks);
  static unsigned short ValueToTicks(unsigned char code);
  static unsigned short BaseToTicks(VALUE_BASE base);
  // The largest power of two dividing the ticks as the code, the quotient
  // (4 bits) as the count; 0 ticks give no value, count 0.
  static VALUE_BASE TicksToBase(unsigned short ticks);

 protected:
  virtual void AttachStem() {}
  void SetStem(int on) { SetBit(20, on); }
  // GetTickStart(0) and GetTickDuration(0) of a borrowed element.
  unsigned short BorrowedTickStart();
  unsigned short BorrowedTickDuration() const;
  // SetValue without hiding the stem: stores the code and whether a stem
  // belongs to it; returns the hide flag SetValue passes to HideStem.
  int StoreValue(unsigned short ticks);
  // Half staff spaces the flag of the value needs.
  unsigned char AddToStemLength() const;
  // The notehead height at the item's size: one staff space.
  int StaffSpace() const;

  FCStem m_stem;
  BYTE m_value = 3;
  BYTE m_ledgerCount = 0;
  MCPitch m_spelling;
  unsigned short m_tickStart = 0;
  unsigned short m_tickDuration = 0;
  unsigned short m_base = 256;
  unsigned short m_borrowedBase = 256;
  short m_stemX = 0;
  short m_stemY = 0;
  short m_widthLeft = 0;
  short m_widthRight = 0;
  BYTE m_widthsSet = 0;

 private:
  void CopyValues(const DCsvNotate& other);
};

// A note's display data: the notehead placed from the spelling and the tick
// start, its glyph from the style and the value, the stem and flags, ledger
// lines, hit tests.
//
// Own flags: 24 has flags, 25 cleared (the rests' user bit), 26 the tie
// curves below, 27 courtesy accidental, 28 user spelled.
// Notehead kind: 0 black (quarter and shorter), 1 half, 2 whole, 3 breve,
// 4 no value. Notehead position: 0 normal, 1 one width left, 2 one right.
class DCsvNote : public DCsvNotate {
  DECLARE_SERIAL(DCsvNote)
  DCSV_KIND_TAG(DCsvNote, kNote, kGraceNote)
 public:
  // Position 0, style 0, kind 0 with their dirty marks, no flags, flag type 6.
  DCsvNote();
  DCsvNote(const DCsvNote& other);
  ~DCsvNote() override;
  // The notate part and the notehead's position, kind, style and grace bit;
  // the measured sizes stay.
  DCsvNote& operator=(const DCsvNote& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // 128 hidden or unpitched, else 1.
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 1 when placed on the measure's ruler and staff; 0 without a conductor,
  // a pitch, a measure or its display data.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  // Measures notehead and flag when the frame is dirty (nothing without a
  // device), then assembles.
  void UpdateFrame(CDC* dc, BYTE layout) override;
  int GetMeasuredSizes(int* sizes) override {
    const int n = DCsvNotate::GetMeasuredSizes(sizes);
    sizes[n] = m_noteheadWidth;
    sizes[n + 1] = m_noteheadHeight;
    sizes[n + 2] = m_flagWidth;
    sizes[n + 3] = m_flagHeight;
    return n + 4;
  }
  int SetMeasuredSizes(const int* sizes, int count) override {
    const int n = kNotateSizes;
    m_noteheadWidth = (short)sizes[n];
    m_noteheadHeight = (short)sizes[n + 1];
    m_flagWidth = (short)sizes[n + 2];
    m_flagHeight = (short)sizes[n + 3];
    return DCsvNotate::SetMeasuredSizes(sizes, count);
  }
  void Assemble() final;
  // A measured frame follows the stem at once: a note a beam or an edit
  // reaches may not be drawn before its frame is read (hit tests, the ink
  // that spaces systems). A note never measured is assembled when it is.
  void SetStemEnd(int y) override {
    DCsvNotate::SetStemEnd(y);
    FollowStem();
  }
  int SetStemLength(unsigned char length, int withFlag, int user) override {
    const int set = DCsvNotate::SetStemLength(length, withFlag, user);
    FollowStem();
    return set;
  }
  int SetStemDirection(int direction, int user) override {
    const int set = DCsvNotate::SetStemDirection(direction, user);
    FollowStem();
    return set;
  }
  int SetStemSide(int side, int user) override {
    const int set = DCsvNotate::SetStemSide(side, user);
    FollowStem();
    return set;
  }
  // A chord hides the stems of all its notes but the one the stem starts at.
  int HideStem(int hide, int b, int c) override {
    const int was = IsStemHidden();
    const int set = DCsvNotate::HideStem(hide, b, c);
    if (IsStemHidden() != was) {
      SetAssembleDirty(1);
      FollowStem();
    }
    return set;
  }
  // The notehead only, or with option non-zero the whole frame.
  int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int option) override;
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option) override;
  UINT GetFontFromType() final;
  // Kind and flags from the value code, then the stem to 7 half spaces
  // plus the flags' addition.
  void SetValue(unsigned short ticks, int) override;
  void UpdateTieDirectionByPitch(DCsvClef* clef) override;
  void SetFlag(int on) override;
  int GetFlag() final { return Bit(24); }
  // A note's stem and value are its own: its frame reads them with no call.
  int GetStemDirection() final { return m_stem.GetDirection(); }
  int GetStemSide() final { return m_stem.GetSide(); }
  int IsStemHidden() final { return Bit(21); }
  unsigned short GetValue() const final { return ValueToTicks(m_value); }
  // Unless fixed by SetTotalWidths: left, the farthest reach of the shown
  // accidentals (each positioned first) and grace notes (0 at once for a
  // grace note without display data); right, the frame's width, or with a
  // dot past the notehead (a flag on an up stem: past the flag) a space
  // (half a space) and the dot.
  short GetTotalWidthLeft(BYTE layout) override;
  short GetTotalWidthRight(BYTE layout) override;
  // The drawing a palette button shows: in a measure as drawn there, else a
  // middle C centred in the rectangle.
  int DrawInRect(CDC* dc, CRect* rect) override;

  void GetNoteheadFrame(BYTE layout, CRect* rect);
  void GetFlagFrame(BYTE layout, CRect* rect);
  void SetPitch(MCPitch& pitch) { m_spelling = pitch; }
  void SetCourtesyAccidental(int on, int) { SetBit(27, on); }
  int GetCourtesyAccidental() { return Bit(27); }
  void SetNoteheadPosition(unsigned char p);
  unsigned char GetNoteheadPosition() const { return m_notehead.GetPosition(); }
  // How far a note alone with its stem down stands right of its time: a
  // notehead's width where another voice of its hand sounds a second above
  // it at the same time, as the two heads would merge; else 0.
  int GetVoiceSecondShift();
  // Refused under the style override unless override is 1.
  void SetNoteheadStyle(unsigned char style, int override);
  unsigned char GetNoteheadStyle() const { return m_notehead.GetStyle(); }
  unsigned char GetNoteheadKind() const { return m_notehead.GetNotehead(); }
  // 0 the tie curves above, 1 below.
  void SetTieDirection(int below) { SetBit(26, below); }
  int GetTieDirection() const { return Bit(26); }
  void SetUserSpelled(int on) { SetBit(28, on); }
  int IsUserSpelled() const { return Bit(28); }
  BYTE GetFlagType() const { return m_flagType; }
  // Lays out the grace notes hanging on the note from right to left, left
  // of its accidental; all but the last found lose their slash. Nothing
  // without grace notes.
  void Group();
  // The room between grace notes and their note, and before them.
  static int GraceNoteGap();
  short GetNoteheadWidth() const { return m_noteheadWidth; }
  short GetNoteheadHeight() const { return m_noteheadHeight; }

  // Glyph of flag count 1 to 5 (0 none) for a down or up stem.
  static UINT FlagGlyph(int count, int up);
  // Glyph of a notehead style and kind; style 8 differs by stem direction.
  static UINT NoteheadGlyph(int style, int kind, int down);

 protected:
  UINT GetFontFromFlagType();
  // 0 above a quarter or without a value; else the halvings from 256.
  int GetFlagFromValue();
  // The flag height, negative for an up stem.
  int GetFlagLength();
  void SetNotehead(unsigned char kind) { m_notehead.SetNotehead(kind); }
  void SetFlagType(unsigned char type) { m_flagType = type; }
  void AttachStem() final;
  // Where the stem meets a notehead of that width and height, from the
  // note's own place.
  CPoint StemAttachment(int headWidth, int headHeight);
  void AttachFlag() {}
  void FollowStem() {
    if (m_noteheadWidth != 0) Assemble();
  }
  // Assemble's work, whether or not the assemble mark is set: the stem's
  // attachment and the frame from the measured sizes, at the font's size.
  void AssembleWith(const MCMusicFont& font, BYTE size);

  FCNotehead m_notehead;
  BYTE m_flagType = 6;
  short m_noteheadWidth = 0;
  short m_noteheadHeight = 0;
  short m_flagWidth = 0;
  short m_flagHeight = 0;
};

// A rest's display data: the glyph by value, placed at its tick or centred
// in the measure as a whole-measure rest, at the height of its voice, with one
// ledger line for half, whole and breve rests outside the staff.
//
// Own flags: 24 consolidated (stands for several voices), 25 user override,
// 26 collapsed (placed, not drawn), 27 whole rest.
class DCsvRest : public DCsvNotate {
  DECLARE_SERIAL(DCsvRest)
  DCSV_KIND_TAG(DCsvRest, kRest, kRest)
 public:
  // A whole rest, flags 24 to 27 clear, no ledger line.
  DCsvRest();
  DCsvRest(const DCsvRest& other);
  ~DCsvRest() override;
  // The notate part and flags 25 and 26; 24 and the ledger count cleared,
  // 27 kept.
  DCsvRest& operator=(const DCsvRest& other);

  DCBase* Copy(CObject* other) override;
  // 128 hidden or collapsed, else 1.
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 1 when placed; 0 without a conductor, a measure or its display data.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  // Glyph by value code; 0 for no value.
  UINT GetFontFromType() override;
  // Positioning decides a rest's ledger line.
  void UpdateLedgerLines(DCsvClef*) override {}
  // Unless fixed by SetTotalWidths: nothing to the left; to the right the
  // frame's width, with a dot that and half a space and the dot.
  short GetTotalWidthLeft(BYTE layout) override;
  short GetTotalWidthRight(BYTE layout) override;
  short GetTotalWidth(BYTE layout) override {
    return m_widthsSet ? DCsvNotate::GetTotalWidth(layout) : GetTotalWidthRight(layout);
  }

  void SetConsolidated(int on) { SetBit(24, on); }
  int GetConsolidated() const { return Bit(24); }
  void SetUserOverride(int on) { SetBit(25, on); }
  int GetUserOverride() const { return Bit(25); }
  void SetCollapsed(int on) { SetBit(26, on); }
  int GetCollapsed() const { return Bit(26); }
  int IsCollapsed() const { return Bit(26); }
  void SetWholeRest(int on) { SetBit(27, on); }
  int IsWholeRest() const { return Bit(27); }

  // Not drawn nor hit while a repeat sign of its measure stands for it;
  // recomputed at every positioning and never stored, so the user's hidden
  // flag stays the user's.
  void SetSuppressed(int on) { m_suppressed = on ? 1 : 0; }
  int IsSuppressed() const { return m_suppressed; }
  int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int option) override;
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option) override;

  static UINT RestGlyph(int valueCode);
  // Its last move off another voice's notes and beams (never stored).
  MCClearShift& GetClearShift() { return m_clear; }

 protected:
  // Where a beam reaches over the rest: the right edge less a barline.
  void AttachStem() override;

 private:
  int IsSuppressedNow() const { return m_suppressed && !IsShowHidden(); }
  BYTE m_suppressed = 0;
  MCClearShift m_clear;
};
