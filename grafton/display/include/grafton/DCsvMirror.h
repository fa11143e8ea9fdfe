// Display data of a mirror (ECMirror, event id 35): a clef, key or meter
// shown again elsewhere, in a measure's prolog at the start of a system or
// as a courtesy item at a measure's end. It places itself in its column's
// ruler and draws by lending its place to the mirrored element's display
// data for the length of one call; it keeps no pointer to that data.
//
// Flags: 20 location (clear: on the measure's lower staff, at its left-hand
// offset; set: on the top staff), 21 prolog (set: in the prolog; clear: in
// the postlog). Both are set by construction and by assignment. Stored
// fields: the DCsvBase form only. Units: twips, y upward; s is
// MCMusicFont::GetNoteheadHeight(3).
#pragma once

#include "grafton/DCsvBase.h"

class DCsvKey;
class ECConductor;
class MCRuler;

class DCsvMirror : public DCsvBase {
  DECLARE_SERIAL(DCsvMirror)
  DCSV_KIND_TAG(DCsvMirror, kMirror, kMirror)
 public:
  // With a plain position record.
  DCsvMirror();
  DCsvMirror(const DCsvMirror& other);
  ~DCsvMirror() override;
  DCsvMirror& operator=(const DCsvMirror& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // 128 hidden; 256 without an owner, a mirrored element or for a kind not
  // mirrored (or its data missing); else 0.
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 1 once placed; 0 for a root that is not a conductor or a missing link.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  // The frame of the mirrored data as the mirror shows it (a clef at full
  // size, a key under the mirror's clef).
  void UpdateFrame(CDC* dc, BYTE layout) override;
  void Assemble() override;
  int CollideTest(BYTE layout, DCsvBase* other) override;

  int GetLocation() const { return Bit(20); }
  void SetLocation(int location) { SetBit(20, location ? 1 : 0); }
  int IsProlog() const { return Bit(21); }
  void SetProlog(int on) { SetBit(21, on ? 1 : 0); }

 protected:
  // Owner, its mirrored element, that element's display data; null at a
  // missing link. Never creates the data.
  DCsvBase* GetMirrorData();
  ECBase* GetMirrorEvent();
  int PositionClef(ECConductor* conductor, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout);
  int PositionKey(ECConductor* conductor, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout);
  int PositionMeter(ECConductor* conductor, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout);
  int DrawClef(CDC* dc, CPoint origin, BYTE layout, CRect* clip);
  int DrawKey(CDC* dc, CPoint origin, BYTE layout, CRect* clip);
  int DrawMeter(CDC* dc, CPoint origin, BYTE layout, CRect* clip);

 private:
  // The measure ruler of the mirror's column and its vertical offset; 0 at
  // a missing link.
  int Place(ECConductor* conductor, MCRuler** ruler, int* offset);
  // The type of the clef in force at the mirror on the key's staff when it
  // is another than at the key; -1 when it is the same, -2 without a staff.
  int ClefAtMirror(ECBase* key);
  // The key assembled and framed under a clef type (9: the staff's).
  void SetKeyClef(DCsvKey* key, int clef, CDC* dc, BYTE layout);
  // Draws the mirrored data at the mirror's place and offset, then puts
  // its own back.
  void DrawBorrowed(DCsvBase* data, CDC* dc, CPoint origin, BYTE layout, CRect* clip);
};
