// ANNote: the note-value pass. For every note and chord of a measure (and
// every rest the user placed) whose value is dirty it chooses the written
// value: a plain value, one or two dots, or a cut at a metric boundary into
// two pieces joined by a tie. It walks the meter from the whole measure
// through its stresses, pulses and halvings of the pulse and, at each level,
// tries the rules in a fixed order (power of two, dots, syncopation,
// straddling). It also values grace notes.
//
// Ticks are notation ticks at 256 to the quarter from the measure's start
// (inside a tuplet, the tuplet's own ticks); sums and products of ticks are
// worked in 32 bits and narrowed only where stored. A piece made by a cut is
// a written continuation: its note sounds for zero time, the performance is
// never changed. Every change of the tree (dots, pieces, ties, tuplets) is
// made under the performance's lock.
//
// Division outcomes (DoNoteValue and the Do...Divisions): 0 settled (or
// starts before the division), 1 starts before it, 2 lies wholly inside
// (look finer), 3 cut at the division's end (the piece returned), 4 starts
// at or after the end, 6 a needed cut was refused or no staff found: stop.
// Dot selector: 0 the position dot rule for notes and rests, 1 for notes
// only, 2 the stress dot rule for notes only.
#pragma once

#include <functional>
#include <vector>

#include "grafton/ANBase.h"

class DCsvNotate;
class ECBase;
class ECTuplet;

class ANNote : public ANBase {
 public:
  ANNote();
  ANNote(const ANNote& other);
  ANNote& operator=(const ANNote& other);
  ~ANNote() override;

  void DoMeasure(ECStaff* staff, ECMeasure* measure, ECMeter* meter) override;
  // Writes the length as the element's duration and value with the dots it
  // shows (no dot elements are made); clears time and value dirty.
  void SetValue(DCsvNotate* data, unsigned short ticks, int);

  // Dots a length shows: p the largest power of two not above it; p above
  // 1024 gives 0; p + p/2 one, p + p/2 + p/4 two; else 0.
  static unsigned char Dotted(int ticks);
  // Whether a plain note (not a rest, outside a tuplet) of the length at the
  // start would be written by this pass's walk of the meter without a cut,
  // with the resolution as the grid. Nothing is changed.
  static bool WrittenWhole(int start, int length, ECMeter* meter, int resolution);

 protected:
  int DoMeasureDivisions(DCsvNotate*& data, ECMeter* meter, ECBase* measure, MCTime& measureTime, int markTime,
                         unsigned short* tupletStart, unsigned short* tupletEnd);
  int DoStressDivisions(DCsvNotate*& data, ECMeter* meter, ECBase* measure, MCTime& measureTime,
                        unsigned short* tupletStart, unsigned short* tupletEnd);
  int DoPulseDivisions(DCsvNotate*& data, ECMeter* meter, int stress, int stressStart, ECBase* measure,
                       MCTime& measureTime);
  int DoSubPulseDivisions(DCsvNotate*& data, ECMeter* meter, int length, int start, ECBase* measure,
                          MCTime& measureTime);
  int DoNoteValue(int from, int to, DCsvNotate* data, DCsvNotate*& piece, MCTime& measureTime, int loose,
                  int syncopation, unsigned char dotSelector);
  // DoNoteValue's rules; DoNoteValue notes a cut for m_valued.
  int NoteValue(int from, int to, DCsvNotate* data, DCsvNotate*& piece, MCTime& measureTime, int loose, int syncopation,
                unsigned char dotSelector);

  int PowerOfTwoRule(DCsvNotate* data, int from, int to, int loose);
  int DotRule(DCsvNotate* data, int from, int to, int loose);
  int DotRuleForStress(DCsvNotate* data, int from, int to, int loose);
  int SyncopationRule(DCsvNotate* data, int from, int to);
  int IsGraceNote(DCsvNotate* data);
  int Straddles(DCsvNotate* data, int from, int to);
  unsigned char DotRuleForMeter(ECMeter* meter);
  void SetNoteValue(DCsvNotate* data, unsigned char dots);
  void SetValueDirty(ECBase* element, int on);
  // The notes, chords and user rests among in (not their children).
  void FlattenList(EventList& in, EventList& out, unsigned);
  void DoGraceNote(ECBase* element, DCsvNotate* data);

  // Cuts the element at tick at and returns the data of a new piece for the
  // rest, in no parent yet; null (the element untouched) when no cut is made.
  DCsvNotate* SplitNote(DCsvNotate* data, int at, MCTime& measureTime);
  // Places the piece and ties it to the head: 1 when the piece was valued
  // here or went into an existing tuplet, 0 when placed otherwise, -1 when
  // it had nowhere to go: the cut is undone and the piece released.
  int DoSplit(DCsvNotate* head, DCsvNotate* piece, ECBase* measure, ECMeter* meter, ECStaff* staff,
              int intoNextMeasure);
  // 0 when the piece would meet a zero base wherever it goes: a covering
  // tuplet with a normal base of 0, or tuplet time left with a borrowed base
  // of 0. Checked before the head is valued again or anything is tied.
  int HasPlace(DCsvNotate* head, DCsvNotate* piece, ECBase* measure);
  // Moves a tuplet member out of its beam and into a fitting tuplet, or out
  // of tuplet time; it leaves its old tuplet.
  void DoMove(DCsvNotate* data, ECBase* measure, ECMeter* meter, int intoNextMeasure);
  void TieNotes(ECBase* first, ECBase* second, ECBase* staff);
  ECTuplet* FindExistingTuplet(ECBase* measure, MCTime time, unsigned voice, ECTuplet* like);
  int IsEventsInNextTupletRange(ECBase* measure, MCTime time, ECTuplet* like);

  // The measure's ruler resolution, 64 without one.
  void SetResolutionFrom(ECMeasure* measure);
  // Reports an element to the update rectangle when the pass has one.
  void Report(ECBase* element);
  int InTimeRange(ECBase* element);
  // Ticks rounded to the nearest multiple of the resolution.
  int ToResolution(int ticks);

 private:
  // The staff and the next measure of a measure's track; a meter made for
  // the call is handed back in made.
  // A piece of a note longer than the display data holds: its length from
  // the played end of the note.
  void RestoreLongRemainder(DCsvNotate* data, DCsvNotate* piece);
  ECStaff* StaffOf(ECBase* measure);
  ECBase* NextMeasure(ECBase* measure, ECMeter* meter, MCTime& measureTime, ECMeter*& nextMeter, ECMeter*& made);
  // Takes the element out of tuplet time into the measure: start in normal
  // ticks, duration by the base pair to the resolution, both bases the beat
  // of the meter in force. 0 (nothing changed) for a borrowed base of 0.
  int LeaveTuplet(DCsvNotate* data, ECBase* measure, int start);
  // Drops a piece that no parent took.
  void ReleasePiece(DCsvNotate* piece);
  // Gives the head its piece's length back and drops the piece.
  void UndoSplit(DCsvNotate* head, DCsvNotate* piece);
  // A cut at a division of the meter: 6 (the cut undone) when the piece has
  // nowhere to go; else the shortened head is valued again by revalue, whose
  // answer goes to result, and the piece is placed: DoSplit's answer, 1 when
  // the piece went to the next measure.
  int PlaceCut(DCsvNotate*& data, DCsvNotate* piece, ECBase* measure, ECMeter* meter, int& result,
               const std::function<int(DCsvNotate*&)>& revalue);

  // The valuing of a plain note in the measure, by its start and length: it
  // ended in the dots given (none set when set is false), without a cut or
  // a move. Notes played together share it.
  struct Valued {
    unsigned short start, length;
    unsigned char dots;
    bool set;
  };
  std::vector<Valued> m_valued;
  // While a note is valued for m_valued: what SetNoteValue was asked, and
  // whether the walk cut or moved anything (then nothing is kept): a cut,
  // a move to the next measure, or a tuplet member's move (DoMove).
  bool m_tracing = false;
  bool m_traceCut = false;
  int m_traceSets = 0;
  unsigned char m_traceDots = 0;
};
