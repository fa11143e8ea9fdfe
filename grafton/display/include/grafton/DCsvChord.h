// Display data of a chord (ECChord, event id 12): it orders its notes,
// moves noteheads across the stem for seconds, stacks the accidentals in
// columns, aligns the dots, chooses stem and tie directions and answers for
// its notes what beams, ties and marks ask. It draws nothing of its own:
// the notes draw themselves, and one of them, the anchor note, draws the
// shared stem.
//
// The chord's stem word holds the total length from the anchor note;
// GetStemLength reports the part beyond the other outermost note (total -
// span, the span being the diatonic distance bottom to top). Both sums are
// held to 0..255.
#pragma once

#include <optional>

#include "grafton/DCsvNotate.h"
#include "grafton/MCPitchUtils.h"
#include "grafton/ThreadKept.h"

class DCsvClef;

class DCsvChord : public DCsvNotate {
  DECLARE_SERIAL(DCsvChord)
  DCSV_KIND_TAG(DCsvChord, kChord, kChord)
 public:
  DCsvChord();
  DCsvChord(const DCsvChord& other);
  ~DCsvChord() override;
  DCsvChord& operator=(const DCsvChord& other);

  // Documents of version 3 on (and reading with no performance active) hold
  // the durational part; older ones the base part only, repaired by
  // PostSerialize.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  void PostSerialize(CArchive& ar) override;

  // 128 hidden, else 64 after the frame: the notes draw themselves.
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // Assembles and aligns the dots with the clef in force; 0 without the
  // measure's or the clef's display data.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  BYTE PositioningType() override { return 1; }
  void UpdateFrame(CDC* dc, BYTE layout) override;
  int GetWidth() override { return DCsvBase::GetWidth(); }
  // Those of the stem-end note: the bottom note when the stem points down,
  // the top note when up; (0, 0) or 0 without one.
  CPoint GetPosition(BYTE layout, int withOffset, int point, int piece) override;
  CPoint GetVirtualPosition(BYTE layout, int withOffset, int point, int piece) override;
  int GetY(BYTE layout, int withOffset, int point, int piece) override;
  // A chord keeps no user offset.
  void SetOffset(int, int, BYTE, int, int) override {}
  void SetOffset(CPoint, BYTE, int, int) override {}
  MCPitch& GetSpelling() override;

  void SetValue(unsigned short ticks, int user) override;
  void SetTickStart(unsigned short t) override;
  void SetTickDuration(unsigned short t) override;
  void UpdateStemDirectionByVoice() override;
  // By the outer notes' distances to the middle line; on equal distances by
  // how many notes lie below it (down on a tie).
  void UpdateStemDirectionByPitch(DCsvClef* clef) override;
  int HideStem(int hide, int b, int c) override;
  void SetStemSideOverride(int on) override;
  // Every note and the chord get length + span; 0 without outer notes or
  // when a note has no display data.
  int SetStemLength(unsigned char length, int withFlag, int user) override;
  int GetStemLength(int withoutFlag) override;
  void SetStemLengthOverride(int on) override;
  // Passed on to every note (with the matching side); 0 when a note has no
  // display data.
  int SetStemDirection(int direction, int user) override;
  void SetStemDirectionOverride(int on) override;
  int GetStemHeight() override;
  void SetStemEnd(int y) override;
  CPoint GetStemPosition(unsigned char layout) override;
  void UpdateTieDirectionByPitch(DCsvClef* clef) override;
  void UpdateLedgerLines(DCsvClef* clef) override;
  void SetFlag(int on) override;
  int GetFlag() override;
  short GetTotalWidthLeft(BYTE layout) override;
  // What a second in the chord may add to its reach on a side (0 left, 1
  // right) when its stem turns: a head's width unless one stands there.
  int GetTurnReach(int side);
  short GetTotalWidthRight(BYTE layout) override;

  void Assemble() override { Assemble(0); }
  // Runs while the element-data mark is set, and clears it.
  virtual void Assemble(unsigned char layout);
  virtual int SetTotalStemLength(unsigned char length, int withFlag, int user);
  int GetTotalStemLength(int withoutFlag) { return DCsvNotate::GetStemLength(withoutFlag); }

  // The x of the first note's display data; 0 without one.
  int GetNoteX(unsigned char layout);
  // bySpelling 1: by spelled pitch; 0: by the MIDI key of the notes' engine
  // data (a tied note without it by its chain's head). Null without notes.
  DCsvNote* GetTopNote(int bySpelling);
  DCsvNote* GetBottomNote(int bySpelling);
  // The top note when the first note's stem points down, else the bottom.
  DCsvNote* GetAnchorNote(int bySpelling);
  // Neighbouring pairs a second (or unison) apart; 0 also when a note has
  // no display data.
  int IsIntervalOfSecond(MCPitchList& sorted);
  int FindNoteChildren(MCPitchList& notes);
  ECBase* FindFirstNoteChild();

  void AlignAccidentals(MCPitchList& accidentals, MCPitchList& sorted, int x, int down, unsigned char layout);
  void SetAlignPosition(ECBase* note, ECBase* accidental, int x, unsigned char layout);
  void AlignDots(MCPitchList& dots, MCPitchList& sorted, int wide, DCsvClef* clef);
  void _Position(DCsvClef* clef, unsigned char layout);

  // While one stands on this thread, the top and bottom notes by spelling
  // are worked out once per chord: for a span in which no chord gains,
  // loses or respells a note (a beam's placing asks them for its chords
  // dozens of times).
  struct SpellingExtreme {
    const DCsvChord* chord;
    int higher;
    DCsvNote* note;
  };
  using SpellingExtremesKept = ThreadKept<SpellingExtreme>;
  // Opens a record unless one stands already, whose answers then serve the
  // span too (a beam placed inside a measure's placing).
  class KeepSpellingExtremes {
   public:
    KeepSpellingExtremes() {
      if (!SpellingExtremesKept::Current()) m_record.emplace();
    }

   private:
    std::optional<SpellingExtremesKept> m_record;
  };

 protected:
  // Diatonic steps from the bottom to the top note by spelling; 0 without.
  int GetSpan();
  DCsvNote* GetExtremeNote(int bySpelling, int higher);
  // The same, never kept.
  DCsvNote* FindExtremeNote(int bySpelling, int higher);
  DCsvNote* GetStemEndNote();
  // Both outer notes by spelling in one reading of the notes (kept as
  // GetTopNote(1) and GetBottomNote(1) are); both null when a note has no
  // display data.
  void GetSpellingExtremes(DCsvNote*& top, DCsvNote*& bottom);

 private:
  // Whether every note and rest child has display data and no note's stem
  // length is fixed (SetValue then leaves the stem pass over the notes out).
  bool NotesTakeValue();

  DWORD m_unused[2] = {0, 0};
};
