// Texts, lyrics and frames.
//
// ECText: a typed piece of text. Its type (the kind byte) decides where it
// may live and its default point size: title-page texts and MIDI meta texts
// (sequence and track names, markers, cue points and the like) belong to the
// conductor staff or a staff. Its style word holds bold (bit 0), italic (bit
// 1), underline (bit 2) and the point size (bits 8-15); the other bits are
// kept as they stand.
// ECLyric: a syllable or word sung under a note, with its verse and length.
// ECLyricBlock: a whole lyric text kept with the performance.
// ECFrame: an embedded object placed on a page of the score.
#pragma once

#include "kernwood/spine/ECBase.h"
#include "platform/collections.h"
#include "platform/cstring.h"

class ECText : public ECWithTime {
  DECLARE_SERIAL(ECText)
 public:
  enum { kTextTypeCount = 21 };

  // Type 0, no text, plain style at the type's default size.
  ECText();
  ECText(BYTE type, const CString& text);
  ECText(const ECText& other);
  ~ECText() override;
  // The word, the text, the type and the style; not the time.
  ECText& operator=(const ECText& other);

  // The type byte, the text and the style word.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  // Types 0, 3 and 4 live in a staff (55), types 1 and 5 to 20 in the
  // conductor staff (17); type 2 and types above 20 nowhere (0).
  int GetParentTypes(CArray<int, int>& types) override;

  CString& GetText() { return m_strText; }
  void SetText(const CString& text) { m_strText = text; }
  BYTE GetTextType() const { return KindByteOf(m_dwFlags); }
  void SetTextType(BYTE type) { m_dwFlags = WithKindByte(m_dwFlags, type); }
  // Each setter keeps the low bit of its argument.
  int IsBold() const { return (int)(m_dwStyle & 0x1); }
  void SetBold(int bold) { SetStyleBit(0, bold); }
  int IsItalic() const { return (int)((m_dwStyle >> 1) & 0x1); }
  void SetItalic(int italic) { SetStyleBit(1, italic); }
  int IsUnderline() const { return (int)((m_dwStyle >> 2) & 0x1); }
  void SetUnderline(int underline) { SetStyleBit(2, underline); }
  int GetPointSize() const { return (int)((m_dwStyle >> 8) & 0xFF); }
  // Keeps the low 8 bits.
  void SetPointSize(int size) { m_dwStyle = (m_dwStyle & ~(DWORD)0xFF00) | ((DWORD)(size & 0xFF) << 8); }
  DWORD GetStyle() const { return m_dwStyle; }

  // Replaces lines with the text's lines: split at every run of line feeds
  // and carriage returns, so empty lines are dropped. Returns their number.
  int GetTextLines(CStringArray& lines);

  // 1 for the texts of a title page: types 1, 3, 4, 7 to 13 and 16 to 20.
  static int IsTitlePageText(BYTE type);
  // The size new texts of a type get. Types above 20 share the size of plain
  // text (type 0); setting one is ignored.
  static int GetDefaultPointSize(BYTE type);
  static void SetDefaultPointSize(BYTE type, WORD size);

  // Type, text (exactly), the three style bits and the point size.
  int operator==(const ECText& other) const;
  int operator!=(const ECText& other) const { return !(*this == other); }

 protected:
  void SetStyleBit(int bit, int on) { m_dwStyle = (m_dwStyle & ~((DWORD)1 << bit)) | ((DWORD)(on & 1) << bit); }

  CString m_strText;
  DWORD m_dwStyle;
};

class ECLyric : public ECText {
  DECLARE_SERIAL(ECLyric)
 public:
  // Verse 0, auxiliary type 0, duration 0.
  ECLyric();
  explicit ECLyric(const CString& text);
  ECLyric(const ECLyric& other);
  ~ECLyric() override;
  // As the text's, and the lyric byte; not the duration.
  ECLyric& operator=(const ECLyric& other);

  // The text's record, the lyric byte and the duration. Documents before
  // version 3 hold neither: such a lyric gets verse 1.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  MCTime* GetDuration() override { return &m_duration; }
  void SetDuration(MCTime* duration) override;

  // Bits 0-1 of the lyric byte.
  short GetAuxType() const { return (short)(m_nLyric & 0x3); }
  void SetAuxType(int type) { m_nLyric = (BYTE)((m_nLyric & ~0x3) | (type & 0x3)); }
  // Bits 2-7: verses 0 to 63, larger ones keep their low 6 bits.
  short GetVerse() const { return (short)(m_nLyric >> 2); }
  void SetVerse(int verse) { m_nLyric = (BYTE)((m_nLyric & 0x3) | ((verse & 0x3F) << 2)); }

  // As the text's, and the auxiliary type, the verse and the duration.
  int operator==(const ECLyric& other) const;
  int operator!=(const ECLyric& other) const { return !(*this == other); }

 protected:
  BYTE m_nLyric;
  MCTime m_duration;
};

class ECLyricBlock : public ECLyric {
  DECLARE_SERIAL(ECLyricBlock)
 public:
  ECLyricBlock() = default;
  explicit ECLyricBlock(const CString& text) : ECLyric(text) {}
  ECLyricBlock(const ECLyricBlock& other) : ECLyric(other) {}
  ~ECLyricBlock() override;
  ECLyricBlock& operator=(const ECLyricBlock& other) {
    ECLyric::operator=(other);
    return *this;
  }

  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
};

// The embedded-object item of a frame. Its class belongs to the user
// interface's object container, which is not part of this library.
class COleClientItem;

// What a frame needs of its item's class, installed by the container when it
// loads (ECFrame::SetItemClass). Without it, frames have no items: one found
// in a document is refused as an unknown class.
struct ECFrameItemClass {
  // The class every item derives from; an object of any other class in a
  // document is refused before it is made.
  const CRuntimeClass* pClass;
  // The item as an archived object.
  CObject* (*ToObject)(COleClientItem* item);
  // The object read as an item, or null when it is none.
  COleClientItem* (*FromObject)(CObject* object);
  // Releases the item and its object (the container's Delete(TRUE)).
  void (*Delete)(COleClientItem* item);
};

class ECFrame : public ECWithTime {
  DECLARE_SERIAL(ECFrame)
 public:
  // Type 0, no item.
  ECFrame();
  // The low 7 bits of type, no item.
  explicit ECFrame(BYTE type);
  // The word, the time and the type; a copy has no item.
  ECFrame(const ECFrame& other);
  // Deletes the item, if any.
  ~ECFrame() override;
  // The word and the type. An item is never shared: the target keeps its own.
  ECFrame& operator=(const ECFrame& other);

  // The kind byte (the type in bits 0-6), then the item as an object (null
  // when there is none).
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  BYTE GetFrameType() const { return (BYTE)((m_dwFlags >> 8) & 0x7F); }
  // Keeps the low 7 bits.
  void SetFrameType(BYTE type) { m_dwFlags = (m_dwFlags & ~(DWORD)0x7F00) | ((DWORD)(type & 0x7F) << 8); }
  COleClientItem* GetClientItem() const { return m_pClientItem; }
  // Stores the item, which the frame owns from then on; a previous item is
  // the caller's to release.
  void SetClientItem(COleClientItem* item) { m_pClientItem = item; }

  // Returns the class replaced.
  static const ECFrameItemClass* SetItemClass(const ECFrameItemClass* itemClass);
  static const ECFrameItemClass* GetItemClass();

  // The types and the very same item.
  int operator==(const ECFrame& other) const;
  int operator!=(const ECFrame& other) const { return !(*this == other); }

 protected:
  COleClientItem* m_pClientItem;
};

// Reads an object reference of class ECFrame.
CArchive& operator>>(CArchive& ar, ECFrame*& frame);
