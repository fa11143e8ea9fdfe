/*
 * Implements text events, lyrics, lyric blocks and frames that can hold an embedded OLE item. A
 * text keeps its string, a type byte and a style word; a lyric adds a number and a duration and
 * saves them after the text's record. A frame owns its item but handles it only through the shared
 * item class installed with SetItemClass, which destruction, saving and loading all consult. That
 * class therefore has to be in place before frames with items are loaded and stay until the last
 * of them is gone.
 */
#include "kernwood/kinds/ECText.h"

#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kinds/KindLinks.h"
#include "platform/archive.h"
#include "platform/debug.h"

IMPLEMENT_SERIAL(ECText, ECWithTime, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECLyric, ECText, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECLyricBlock, ECLyric, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECFrame, ECWithTime, VERSIONABLE_SCHEMA | 2)

namespace {

// The size new texts get, by text type.
WORD s_defaultPointSizes[ECText::kTextTypeCount] = {10, 9,  10, 10, 10, 10, 10, 12, 24, 14, 10,
                                                    10, 10, 24, 12, 12, 12, 10, 10, 10, 10};

// Shared by all frames and null until SetItemClass is called.
const ECFrameItemClass* s_pItemClass = nullptr;

// Bits of the style word that the copies and comparisons look at.
const DWORD kStyleFields = 0xFF07;

}  // namespace

// Gives 0 for an event that is not a text, so 0 alone does not prove that the event is a text of
// type 0.
BYTE ReadTextType(ECBase* event) {
  ECText* text = dynamic_cast<ECText*>(event);
  return text ? text->GetTextType() : 0;
}

// ---------------------------------------------------------------------------
// ECText

ECText::ECText() : m_dwStyle(0) {
  SetTextType(0);
  SetPointSize(GetDefaultPointSize(0));
}

ECText::ECText(BYTE type, const CString& text) : m_strText(text), m_dwStyle(0) {
  SetTextType(type);
  // The default size is taken once, at construction; a later SetDefaultPointSize does not touch
  // existing texts.
  SetPointSize(GetDefaultPointSize(type));
}

ECText::ECText(const ECText& other) : ECWithTime(other), m_strText(other.m_strText), m_dwStyle(other.m_dwStyle) {
  SetTextType(other.GetTextType());
}

ECText::~ECText() = default;

ECText& ECText::operator=(const ECText& other) {
  ECWithTime::operator=(other);
  m_strText = other.m_strText;
  SetTextType(other.GetTextType());
  // Bits outside the mask stay this text's own: 0x0008 assigned from 0x0C03 becomes 0x0C0B. The
  // copy constructor takes the whole word instead.
  m_dwStyle = (m_dwStyle & ~kStyleFields) | (other.m_dwStyle & kStyleFields);
  return *this;
}

void ECText::Serialize(CArchive& ar) {
  ECWithTime::Serialize(ar);
  if (ar.IsStoring()) {
    // The whole style word is saved, including the bits that assignment and comparison pass over.
    ar << GetTextType() << m_strText << (UINT)m_dwStyle;
    return;
  }
  BYTE type;
  UINT style;
  ar >> type >> m_strText >> style;
  SetTextType(type);
  m_dwStyle = style;
}

ECBase* ECText::Copy(CObject* source) {
  if (ECText* other = dynamic_cast<ECText*>(source)) *this = *other;
  return this;
}

int ECText::GetEventId() const { return 59; }

int ECText::GetParentTypes(CArray<int, int>& types) {
  // The allowed parent depends on the text type, unlike the fixed id lookup of the other kinds
  // here. The id is appended without clearing the array, and the result is the number added; type
  // 2 and types above 20 add none.
  const BYTE type = GetTextType();
  if (type == 0 || type == 3 || type == 4) {
    types.Add(55);
    return 1;
  }
  if (type == 1 || (type >= 5 && type <= 20)) {
    types.Add(17);
    return 1;
  }
  return 0;
}

// Splits at runs of line-break characters, so a CR LF pair counts as one break and blank lines
// vanish: "a\r\n\r\nb\n" gives the two lines "a" and "b".
int ECText::GetTextLines(CStringArray& lines) {
  lines.RemoveAll();
  const CString text = m_strText;
  const int length = text.GetLength();
  for (int i = 0; i < length;) {
    while (i < length && (text[i] == '\n' || text[i] == '\r')) ++i;
    const int start = i;
    while (i < length && text[i] != '\n' && text[i] != '\r') ++i;
    // Trailing breaks leave an empty stretch at the end, which must not become a line.
    if (i > start) lines.Add(text.Mid(start, i - start));
  }
  return (int)lines.GetSize();
}

int ECText::IsTitlePageText(BYTE type) {
  return type == 1 || type == 3 || type == 4 || (type >= 7 && type <= 13) || (type >= 16 && type <= 20);
}

// An unknown type reads the entry of type 0, while SetDefaultPointSize ignores such a type.
int ECText::GetDefaultPointSize(BYTE type) { return s_defaultPointSizes[type < kTextTypeCount ? type : 0]; }

void ECText::SetDefaultPointSize(BYTE type, WORD size) {
  if (type < kTextTypeCount) s_defaultPointSizes[type] = size;
}

int ECText::operator==(const ECText& other) const {
  return GetTextType() == other.GetTextType() && m_strText == other.m_strText &&
         (m_dwStyle & kStyleFields) == (other.m_dwStyle & kStyleFields);
}

// ---------------------------------------------------------------------------
// ECLyric

ECLyric::ECLyric() : m_nLyric(0), m_duration(0.0f) {}

ECLyric::ECLyric(const CString& text) : ECText(0, text), m_nLyric(0), m_duration(MCTime::TimeZero()) {}

ECLyric::ECLyric(const ECLyric& other) : ECText(other), m_nLyric(other.m_nLyric), m_duration(other.m_duration) {}

ECLyric::~ECLyric() = default;

ECLyric& ECLyric::operator=(const ECLyric& other) {
  ECText::operator=(other);
  // The duration stays this lyric's own under assignment; the copy constructor takes it along.
  m_nLyric = other.m_nLyric;
  return *this;
}

void ECLyric::Serialize(CArchive& ar) {
  ECText::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_nLyric;
    m_duration.Serialize(ar, -1);
    return;
  }
  const int version = ECPerformance::GetActiveVersion();
  // Records before version 3 hold neither number nor duration. Reading on would eat the bytes of
  // whatever follows, so the load stops here with verse 1.
  if (version < 3) {
    SetVerse(1);
    return;
  }
  ar >> m_nLyric;
  m_duration.Serialize(ar, version);
}

ECBase* ECLyric::Copy(CObject* source) {
  if (ECLyric* other = dynamic_cast<ECLyric*>(source)) *this = *other;
  return this;
}

int ECLyric::GetEventId() const { return 30; }

int ECLyric::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(30, types); }

void ECLyric::SetDuration(MCTime* duration) {
  // A null pointer leaves the duration as it was.
  if (duration) m_duration = *duration;
}

int ECLyric::operator==(const ECLyric& other) const {
  return ECText::operator==(other) && m_nLyric == other.m_nLyric && m_duration == other.m_duration;
}

// ---------------------------------------------------------------------------
// ECLyricBlock

ECLyricBlock::~ECLyricBlock() = default;

ECBase* ECLyricBlock::Copy(CObject* source) {
  if (ECLyricBlock* other = dynamic_cast<ECLyricBlock*>(source)) *this = *other;
  return this;
}

int ECLyricBlock::GetEventId() const { return 31; }

int ECLyricBlock::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(31, types); }

// ---------------------------------------------------------------------------
// ECFrame

ECFrame::ECFrame() : m_pClientItem(nullptr) { SetFrameType(0); }

ECFrame::ECFrame(BYTE type) : m_pClientItem(nullptr) { SetFrameType(type); }

// The item is not copied: a frame deletes its item, so two frames with the same pointer would
// delete it twice.
ECFrame::ECFrame(const ECFrame& other) : ECWithTime(other), m_pClientItem(nullptr) {
  SetFrameType(other.GetFrameType());
}

ECFrame::~ECFrame() {
  if (!m_pClientItem) return;
  // The item can only be released through the item class; without one the frame just traces.
  if (s_pItemClass)
    s_pItemClass->Delete(m_pClientItem);
  else
    TRACE("ECFrame::~ECFrame -- no item class to release the embedded item\n");
  m_pClientItem = nullptr;
}

ECFrame& ECFrame::operator=(const ECFrame& other) {
  ECWithTime::operator=(other);
  // The frame keeps its own item and takes over only the type.
  SetFrameType(other.GetFrameType());
  return *this;
}

void ECFrame::Serialize(CArchive& ar) {
  ECWithTime::Serialize(ar);
  if (ar.IsStoring()) {
    ar << (BYTE)(m_dwFlags >> 8);
    if (!m_pClientItem) {
      // A null object is still written, because the loader expects an object tag after the kind
      // byte.
      ar.WriteObject(nullptr);
      return;
    }
    // Saving fails outright here, as writing null would drop the item from the file unnoticed.
    if (!s_pItemClass) {
      TRACE("ECFrame::Serialize -- no item class to write the embedded item\n");
      AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    }
    ar.WriteObject(s_pItemClass->ToObject(m_pClientItem));
    return;
  }
  BYTE kind;
  ar >> kind;
  m_dwFlags = WithKindByte(m_dwFlags, kind);
  COleClientItem* item = nullptr;
  if (s_pItemClass) {
    if (CObject* object = ar.ReadObject(s_pItemClass->pClass)) {
      item = s_pItemClass->FromObject(object);
      if (!item) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
      // One item belongs to one frame.
      if (!ar.ClaimObject(object)) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    }
  } else {
    // Without an item class only the null tag can be read; anything else is
    // refused before an object is made.
    DWORD tag = 0;
    if (ar.ReadClass(nullptr, nullptr, &tag) || tag != 0)
      AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  }
  // The old item goes only once the new one has been read and claimed, so a load that throws
  // earlier leaves the frame with the item it had.
  if (m_pClientItem && m_pClientItem != item && s_pItemClass) s_pItemClass->Delete(m_pClientItem);
  m_pClientItem = item;
}

ECBase* ECFrame::Copy(CObject* source) {
  if (ECFrame* other = dynamic_cast<ECFrame*>(source)) *this = *other;
  return this;
}

int ECFrame::GetEventId() const { return 25; }

int ECFrame::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(25, types); }

const ECFrameItemClass* ECFrame::SetItemClass(const ECFrameItemClass* itemClass) {
  // The previous class is returned so that a caller can put it back.
  const ECFrameItemClass* previous = s_pItemClass;
  s_pItemClass = itemClass;
  return previous;
}

const ECFrameItemClass* ECFrame::GetItemClass() { return s_pItemClass; }

int ECFrame::operator==(const ECFrame& other) const {
  // Items compare by identity, so a copy of a frame that holds an item is not equal to it.
  return GetFrameType() == other.GetFrameType() && m_pClientItem == other.m_pClientItem;
}

CArchive& operator>>(CArchive& ar, ECFrame*& frame) {
  frame = static_cast<ECFrame*>(ar.ReadObject(RUNTIME_CLASS(ECFrame)));
  return ar;
}
