// Note modifiers: the small kinds that hang on notes, chords, grace notes and
// rests and mark how they are played. Each holds one type code in its kind
// byte (bits 8 to 15 of the flags word) and nothing else of its own; the codes
// mean what the notation view and the symbol palette define for drawing.
//
// Copies and assignments take the type code (tremolos and trills also their
// voice/track word), never parents, children, per-view data, time or
// selection. Two modifiers of a kind compare equal when their type codes do.
// The archive record is the base's record followed by the type byte.
#pragma once

#include "kernwood/spine/ECBase.h"

// Accents and articulations, on notes, chords and grace notes.
class ECAccent : public ECBase {
  DECLARE_SERIAL(ECAccent)
 public:
  ECAccent() = default;
  explicit ECAccent(BYTE type);
  ECAccent(const ECAccent& other);
  ~ECAccent() override;
  ECAccent& operator=(const ECAccent& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  BYTE GetAccentType() const;
  void SetAccentType(BYTE type);

  int operator==(const ECAccent& other) const;
  int operator!=(const ECAccent& other) const { return !(*this == other); }
};

// Accidentals, on notes and grace notes.
class ECAccidental : public ECBase {
  DECLARE_SERIAL(ECAccidental)
 public:
  ECAccidental() = default;
  explicit ECAccidental(BYTE type);
  ECAccidental(const ECAccidental& other);
  ~ECAccidental() override;
  ECAccidental& operator=(const ECAccidental& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  BYTE GetAccidentalType() const;
  void SetAccidentalType(BYTE type);

  int operator==(const ECAccidental& other) const;
  int operator!=(const ECAccidental& other) const { return !(*this == other); }
};

// Augmentation dots, on notes, chords and rests.
class ECDot : public ECBase {
  DECLARE_SERIAL(ECDot)
 public:
  ECDot() = default;
  explicit ECDot(BYTE type);
  ECDot(const ECDot& other);
  ~ECDot() override;
  ECDot& operator=(const ECDot& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  virtual BYTE GetDotType() const;
  virtual void SetDotType(BYTE type);

  int operator==(const ECDot& other) const;
  int operator!=(const ECDot& other) const { return !(*this == other); }
};

// Arpeggio signs, on chords.
class ECArpeggio : public ECWithChild {
  DECLARE_SERIAL(ECArpeggio)
 public:
  ECArpeggio() = default;
  explicit ECArpeggio(BYTE type);
  ECArpeggio(const ECArpeggio& other);
  ~ECArpeggio() override;
  ECArpeggio& operator=(const ECArpeggio& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  BYTE GetArpeggioType() const;
  void SetArpeggioType(BYTE type);

  int operator==(const ECArpeggio& other) const;
  int operator!=(const ECArpeggio& other) const { return !(*this == other); }
};

// Mordents, on notes and chords.
class ECMordent : public ECWithChild {
  DECLARE_SERIAL(ECMordent)
 public:
  ECMordent() = default;
  explicit ECMordent(BYTE type);
  ECMordent(const ECMordent& other);
  ~ECMordent() override;
  ECMordent& operator=(const ECMordent& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  BYTE GetMordentType() const;
  void SetMordentType(BYTE type);

  int operator==(const ECMordent& other) const;
  int operator!=(const ECMordent& other) const { return !(*this == other); }
};

// Other ornaments, on notes.
class ECOrnament : public ECWithChild {
  DECLARE_SERIAL(ECOrnament)
 public:
  ECOrnament() = default;
  explicit ECOrnament(BYTE type);
  ECOrnament(const ECOrnament& other);
  ~ECOrnament() override;
  ECOrnament& operator=(const ECOrnament& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  BYTE GetOrnamentType() const;
  void SetOrnamentType(BYTE type);

  int operator==(const ECOrnament& other) const;
  int operator!=(const ECOrnament& other) const { return !(*this == other); }
};

// Turns, on notes and chords.
class ECTurn : public ECWithChild {
  DECLARE_SERIAL(ECTurn)
 public:
  ECTurn() = default;
  explicit ECTurn(BYTE type);
  ECTurn(const ECTurn& other);
  ~ECTurn() override;
  ECTurn& operator=(const ECTurn& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  BYTE GetTurnType() const;
  void SetTurnType(BYTE type);

  int operator==(const ECTurn& other) const;
  int operator!=(const ECTurn& other) const { return !(*this == other); }
};

// Tremolos, on notes and chords; with a time and a voice/track word.
class ECTremolo : public ECWithTimeChild {
  DECLARE_SERIAL(ECTremolo)
 public:
  ECTremolo() = default;
  explicit ECTremolo(BYTE type);
  ECTremolo(const ECTremolo& other);
  ~ECTremolo() override;
  ECTremolo& operator=(const ECTremolo& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  BYTE GetTremoloType() const;
  void SetTremoloType(BYTE type);

  int operator==(const ECTremolo& other) const;
  int operator!=(const ECTremolo& other) const { return !(*this == other); }
};

// Trills, on notes and chords; with a time and a voice/track word.
class ECTrill : public ECWithTimeChild {
  DECLARE_SERIAL(ECTrill)
 public:
  ECTrill() = default;
  explicit ECTrill(BYTE type);
  ECTrill(const ECTrill& other);
  ~ECTrill() override;
  ECTrill& operator=(const ECTrill& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  BYTE GetTrillType() const;
  void SetTrillType(BYTE type);

  int operator==(const ECTrill& other) const;
  int operator!=(const ECTrill& other) const { return !(*this == other); }
};
