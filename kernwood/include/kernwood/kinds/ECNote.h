// The rhythm of a staff: notes (ECNote), grace notes hung on a main note
// (ECGraceNote), chords of notes struck together (ECChord) and rests (ECRest).
//
// A note holds no pitch, velocity or channel: those live in the engine's
// per-view data of the note. A note holds its start time, its duration, its
// voice/track word and its children (accidental, dots, articulations,
// ornaments, grace notes).
#pragma once

#include "kernwood/spine/ECBase.h"

class ECNote : public ECWithTimeChild {
  DECLARE_SERIAL(ECNote)
 public:
  // Maps a notated duration to a played one (or back); data is the value
  // given to SetDurationFuncs.
  typedef MCTime (*PFNDURATION)(MCTime* duration, void* data);

  // Time 0.0, a quarter note long.
  ECNote();
  // Copies the time, the voice/track word and the duration.
  ECNote(const ECNote& other);
  ECNote(const MCTime& time, const MCTime& duration);
  ~ECNote() override;
  // Copies the voice/track word only: never the time or the duration.
  ECNote& operator=(const ECNote& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  MCTime* GetDuration() override;
  void SetDuration(MCTime* duration) override;

  // Equal when time and duration are equal.
  int operator==(const ECNote& other) const;
  int operator!=(const ECNote& other) const { return !(*this == other); }

  // The played-length mapping and its inverse, process-wide; the notation
  // view installs them once. Null functions leave durations as they are.
  static void SetDurationFuncs(PFNDURATION f, PFNDURATION inverse, void* data);
  // A notated duration as played (inverse 0) or a played one as notated
  // (inverse non-zero); a copy of the argument when no function is installed,
  // MCTime::TimeNull() for a null argument.
  static MCTime ScaleDuration(MCTime* duration, int inverse);

 protected:
  MCTime m_duration;

  static PFNDURATION s_pDurFunc;
  static PFNDURATION s_pDurFuncInverse;
  static void* s_pDurFuncData;
};

class ECGraceNote : public ECNote {
  DECLARE_SERIAL(ECGraceNote)
 public:
  ECGraceNote() = default;
  ECGraceNote(const ECGraceNote& other) : ECNote(other) {}
  ECGraceNote(const MCTime& time, const MCTime& duration) : ECNote(time, duration) {}
  ~ECGraceNote() override;
  ECGraceNote& operator=(const ECGraceNote& other);

  // Documents before version 3 carry a second duration, which wins.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
};

// A chord never stays in the tree empty, and leaving the tree hands its notes
// to the measure it is in, while its own signs go with it.
class ECChord : public ECWithTimeChild {
  DECLARE_SERIAL(ECChord)
 public:
  ECChord() = default;
  ECChord(const ECChord& other) : ECWithTimeChild(other) {}
  ~ECChord() override;
  // Copies the voice/track word only.
  ECChord& operator=(const ECChord& other);

  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  // Every note not yet in the nearest measure above is added to it (by
  // time); then all children are let go and the chord leaves its parents.
  int RemoveFromParents() override;
  // Without a note left the other children are let go; an emptied chord
  // leaves its parents.
  int RemoveChild(ECBase* child, int recurse) override;
  int RemoveChildren(int recurse) override;
};

// The rest type is kept in the kind byte; in the archive it travels in the
// spare bits 3 to 7 of the element's flags byte, so that the record keeps its
// layout and documents without it read as type 0.
class ECRest : public ECWithTimeChild {
  DECLARE_SERIAL(ECRest)
 public:
  // The largest rest type that a document can keep.
  enum { kMaxArchivedType = 31 };

  ECRest() = default;
  explicit ECRest(BYTE type);
  // Copies the time, the voice/track word and the rest type.
  ECRest(const ECRest& other);
  ~ECRest() override;
  // Copies the voice/track word and the rest type.
  ECRest& operator=(const ECRest& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  virtual BYTE GetRestType();
  virtual void SetRestType(BYTE type);

  // Compare the rest types alone.
  int operator==(const ECRest& other) const;
  int operator!=(const ECRest& other) const { return !(*this == other); }

  // The code of an undotted rest type with dots (one, or two and more); a
  // breve or a 128th takes no dot and a 64th takes one at most.
  static int GetRestType(BYTE type, BYTE dots);
  // The length in quarter notes of a rest type with dots;
  // MCTime::TimeNull() for type 0 and types above 22.
  static MCTime GetRestDuration(BYTE type, BYTE dots);
};
