// The note and rest tool, and the grace-note tool built on it. Over a staff
// the note tool shows, besides the insertion line, a square where the
// notehead would sit and the ledger lines it needs; the pitch comes from the
// mouse height through the staff's clef and key. A press sounds the pitch
// on the staff voice's output (when "PlayNotes" is set), a drag sounds each
// new pitch once, the release adds the note. A press over a note of the
// same voice moves the insertion to that note's end.
//
// The grace-note tool's target is the first note of the voice at or after
// the mouse; a click adds a grace note a sixty-fourth before it (or before
// the grace note right of the mouse), moving the earlier grace notes one
// step earlier in the same undo step.
#pragma once

#include <memory>
#include <vector>

#include "grafton/CInsertCursor.h"

class ACFindTime;
class ECStaff;

class CNoteCursor : public CInsertCursor {
 public:
  enum : unsigned char { kSounding = 0x01, kRestMode = 0x02, kFollow = 0x04 };
  // The preview's length in milliseconds.
  enum { kPreviewMs = 250 };

  CNoteCursor(CGrafton* view, CArray<int, int>* parents);
  ~CNoteCursor() override;

  // 1 for notes (37) and rests (51) while there is a target.
  int CanAccept(int type) override;
  void Hide() override;
  void Reset() override;
  int OnMouseMove(CPoint* point) override;
  void Draw(CDC* dc) override;
  int Apply(ECBase* element, MCCommandList* list) override;
  int OnMouseDown(UINT flags, CPoint* point) override;
  int OnMouseDrag(UINT flags, CPoint* point) override;
  int OnMouseUp(UINT flags, CPoint* point) override;
  void UpdateTime(CDC* dc, CPoint* point) override;
  void UpdatePoint(CDC* dc, CPoint* point) override;
  void UpdateStatus() override;
  // Note-on on the staff voice's channel with the element's velocity (or
  // "DefaultVelocity", 1 to 127) and the tool's pitch; 0 without a staff,
  // its engine data or a voice map for the voice.
  int FillMidi(ECBase* element, FCMidi* midi) override;
  // The palette's element to add; a note's duration scaled to its performed
  // length when scale is 1.
  virtual ECBase* BuildEvent(int scale);
  virtual void DrawNote(CDC* dc);
  // The tool time moved to the end of the voice's note under it: 1 when so.
  virtual int SnapToNote();

  void SetAccidentalType(int type) { m_nAccidental = (unsigned char)type; }
  void EnablePreview(int on) { SetNoteFlag(kSounding, on); }
  void SetRestMode(int on) { SetNoteFlag(kRestMode, on); }
  void SetFollow(int on) { SetNoteFlag(kFollow, on); }
  // Sounds the pitch (plus the staff's transposition) for 250 ms unless it
  // was the last one sounded; nothing outside 0..127.
  void Preview();

  unsigned char GetNoteFlags() const { return m_noteFlags; }
  int GetLastSounded() const { return m_nLastSounded; }
  CRect GetSquare() const { return m_square; }
  CRect GetLedgerRect() const { return m_ledgerRect; }
  int GetLedgerCount() const { return (int)m_ledgerLines.GetSize(); }
  int GetNoteheadSize() const { return m_nNoteheadSize; }
  ECStaff* GetStaff() const { return m_pStaff; }

 protected:
  void SetNoteFlag(unsigned char bit, int on) {
    m_noteFlags = (unsigned char)(on ? (m_noteFlags | bit) : (m_noteFlags & ~bit));
  }
  // The insertion pipeline shared with the grace-note tool's tracking.
  void Track(CDC* dc, CPoint* point);
  // A view rectangle as a normalised logical one.
  CRect ToLogical(CDC* dc, CRect r);
  void RefreshLogical(CDC* dc, CRect r);
  // The device pixels a fill or copy of a logical rectangle covers.
  CRect DevicePixels(CDC* dc, CRect logical);

  unsigned char m_noteFlags;
  int m_nLastSounded;
  int m_nDevice;
  int m_nChannel;
  CRect m_ledgerRect;
  CRect m_drawnLedgerRect;
  std::vector<int> m_drawnLedgerYs;  // the drawn lines' places (view y)
  CArray<MCLine, MCLine&> m_ledgerLines;
  int m_nNoteheadSize;
  CRect m_square;
  CRect m_drawnSquare;
  unsigned char m_nAccidental;
  ECStaff* m_pStaff;
  // The user's note-name format, read when the tool starts, resets (the
  // mouse left every staff) or is pressed, not on every move.
  int m_nNoteFormat;
  // The status's note names in that format, by pitch, made as first shown.
  int m_noteNamesFormat = -1;
  std::vector<CString> m_noteNames;
  std::unique_ptr<ACFindTime> m_pSnapFind;  // SnapToNote's search, kept between moves
};

class CGraceNoteCursor : public CNoteCursor {
 public:
  CGraceNoteCursor(CGrafton* view, CArray<int, int>* parents);
  ~CGraceNoteCursor() override;

  // 1 for grace notes (27) while there is a target.
  int CanAccept(int type) override;
  int OnMouseMove(CPoint* point) override;
  void Draw(CDC* dc) override;
  // The existing grace notes' moves and the add, one undo step "Add %s"
  // (or into the caller's list).
  int Apply(ECBase* element, MCCommandList* list) override;
  int OnMouseUp(UINT flags, CPoint* point) override;
  void HitTest(CDC* dc, CPoint* point) override;

  // The note a grace note at the point would precede.
  ECBase* FindGraceTarget(CPoint* point);
  // The new grace note's time; the moves of the others go into list.
  void PlaceGraceNote(MCCommandList* list);
  static MCTime Step();

  ECBase* GetHighlightedNote() const { return m_pHighlightedNote; }

 protected:
  // Held by a reference: a note deleted while highlighted would otherwise
  // be drawn plain again after it is gone.
  ECBase* m_pHighlightedNote;
};
