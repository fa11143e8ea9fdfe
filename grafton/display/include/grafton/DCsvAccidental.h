// Display data of the signs beside a note: accidentals (ECAccidental, event
// id 1) in front of the note or small above it, and duration dots (ECDot,
// event id 20) right of the notehead. Both stand relative to their parent;
// a chord drives their columns through SetAlignPosition.
#pragma once

#include "grafton/DCsvBase.h"

class DCsvNote;

// Types 0-4 sharp, flat, double sharp, double flat, natural; 5-9 the same
// in parentheses; 10-12 further signs (12 parenthesised). Own flags: 21
// small above the note, 22 courtesy, 23 parentheses.
class DCsvAccidental : public DCsvBase {
  DECLARE_SERIAL(DCsvAccidental)
  DCSV_KIND_TAG(DCsvAccidental, kAccidental, kAccidental)
 public:
  DCsvAccidental();
  DCsvAccidental(const DCsvAccidental& other);
  ~DCsvAccidental() override;
  DCsvAccidental& operator=(const DCsvAccidental& other);

  // Nothing of its own is stored; documents before version 3 carry one
  // byte more, and their offset is dropped.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // After an old load: the parentheses flag from the type.
  void PostSerialize(CArchive& ar) override;
  // In front: x = -(h x placement) / 4 (a double flat half its width
  // further left, parenthesised signs a quarter of that less their width)
  // plus the column; above: centred over the notehead, clear of an up-stem.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  UINT GetFontFromType() override;
  int AdjustForFont(int height) override { return AdjustForSmallFont(height); }

  // Ignored while the sign stands above the note.
  void SetAlignPosition(int x);
  int GetAlignPosition() const { return (short)(m_alignPosition & 0xFFFF); }
  int GetMeasuredSizes(int* sizes) override {
    sizes[0] = m_alignPosition;
    return 1;
  }
  int SetMeasuredSizes(const int* sizes, int) override {
    m_alignPosition = sizes[0];
    return 1;
  }
  void SetLocation(int above, int) { SetBit(21, above); }
  int GetLocation() const { return Bit(21); }
  void SetCourtesy(int on, int) { SetBit(22, on); }
  int GetCourtesy() const { return Bit(22); }
  void SetParen(int on, int) { SetBit(23, on); }
  int GetParen() const { return Bit(23); }
  // Forwarded to the parent note's display data; 0 without one.
  void SetUserSpelled(int on);
  int IsUserSpelled();
  BYTE GetType();

 protected:
  DCsvNote* GetNoteData();

  int m_alignPosition = 0;
};

// The dot type is the number of dots. Own flags: 20 raised (half a space
// up; clear: down), 21 placement fixed by the user.
class DCsvDot : public DCsvBase {
  DECLARE_SERIAL(DCsvDot)
  DCSV_KIND_TAG(DCsvDot, kDot, kDot)
 public:
  DCsvDot();
  DCsvDot(const DCsvDot& other);
  ~DCsvDot() override;
  DCsvDot& operator=(const DCsvDot& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // Every dot at normal size, each half a space right of the one before.
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // A note in a space keeps its height; on a line the dot moves up (down
  // for an odd voice among several); x right of the notehead or flag.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  // Option 0 widens the frame by half a space on every side.
  void GetFrame(BYTE layout, CRect* out, int option, int point, int piece) override;
  UINT GetFontFromType() override { return 107; }

  void SetLocation(unsigned char raised, int fixed) {
    SetBit(20, raised != 0);
    SetBit(21, fixed);
  }
  int GetLocation() const { return Bit(20) ? 2 : 0; }
  int IsFixed() const { return Bit(21); }
  // Chord alignment: the column right of the notehead, and 1 at the note's
  // height, 0 down, 2 up (a user-fixed placement kept).
  void SetAlignPosition(int column);
  void SetVerticalAlign(int align);
  BYTE GetType();
};
