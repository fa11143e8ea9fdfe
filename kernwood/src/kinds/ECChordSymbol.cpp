/*
 * Stores a chord as one 32-bit word plus a quality string, and splits chord text into tokens for a
 * caller. The word holds root, bass, flavor and style from the lowest byte to the highest, and the
 * accessors read or replace one byte each. The tokenizer is separate from any chord object:
 * BeginParse fills a buffer shared by the whole file, Parse takes tokens off its front and
 * EndParse clears it, so only one text can be parsed at a time.
 */
#include "kernwood/kinds/ECChordSymbol.h"

#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kinds/KindLinks.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(ECChordSymbol, ECWithTime, VERSIONABLE_SCHEMA | 2)

namespace {

// What is left of the text being tokenized.
CString s_parseBuffer;

// Flavors of documents before version 3, by their old code; codes beyond the
// table keep their number.
const BYTE kOldFlavors[] = {0, 1, 8, 2, 19, 5, 20, 21, 4, 22, 23, 24, 25, 26, 10, 11, 27, 3, 28};

DWORD MakeWord(BYTE root, BYTE bass, BYTE flavor, BYTE style) {
  // The default chord, MakeWord(1, 28, 28, 3), comes out as 0x031C1C01.
  return (DWORD)root | ((DWORD)bass << 8) | ((DWORD)flavor << 16) | ((DWORD)style << 24);
}

// The length of the UTF-8 character that starts with lead.
int CharLength(const CString& text, int at) {
  const BYTE lead = (BYTE)text[at];
  // A lead byte of 0xE2 announces three bytes, but if the text ends after the second the result is
  // 2, so the caller never steps past the end.
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // Only continuation bytes belong to it.
  int n = 1;
  while (n < length && at + n < text.GetLength() && ((BYTE)text[at + n] & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

BYTE ReadChordFlavor(ECBase* event) {
  ECChordSymbol* chord = dynamic_cast<ECChordSymbol*>(event);
  return chord ? chord->GetChordFlavor() : 0;
}

ECChordSymbol::ECChordSymbol() : m_dwChord(MakeWord(1, 28, 28, 3)) {}

ECChordSymbol::ECChordSymbol(BYTE root, BYTE bass, BYTE flavor, BYTE style)
    : m_dwChord(MakeWord(root, bass, flavor, style)) {}

ECChordSymbol::ECChordSymbol(const ECChordSymbol& other)
    : ECWithTime(other), m_dwChord(other.m_dwChord), m_strQuality(other.m_strQuality) {}

ECChordSymbol::~ECChordSymbol() = default;

ECChordSymbol& ECChordSymbol::operator=(const ECChordSymbol& other) {
  ECWithTime::operator=(other);
  m_dwChord = other.m_dwChord;
  m_strQuality = other.m_strQuality;
  return *this;
}

void ECChordSymbol::Serialize(CArchive& ar) {
  ECWithTime::Serialize(ar);
  if (ar.IsStoring()) {
    ar << (UINT)m_dwChord << m_strQuality;
    return;
  }
  UINT word;
  ar >> word;
  m_dwChord = word;
  if (ECPerformance::GetActiveVersion() >= 3) {
    ar >> m_strQuality;
    return;
  }
  const BYTE flavor = GetChordFlavor();
  // Old code 2 becomes 8, while 19 and above lie past the table and stay. The remapping comes
  // first because the quality, which old documents do not store, is looked up from the new flavor.
  if (flavor < sizeof(kOldFlavors)) SetChordFlavor(kOldFlavors[flavor]);
  m_strQuality = GetChordSymbolString(GetChordFlavor());
}

ECBase* ECChordSymbol::Copy(CObject* source) {
  if (ECChordSymbol* other = dynamic_cast<ECChordSymbol*>(source)) *this = *other;
  return this;
}

int ECChordSymbol::GetEventId() const { return 13; }

int ECChordSymbol::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(13, types); }

void ECChordSymbol::SetByte(int index, BYTE value) {
  const int shift = index * 8;
  m_dwChord = (m_dwChord & ~((DWORD)0xFF << shift)) | ((DWORD)value << shift);
}

int ECChordSymbol::GetChordType() { return (int)m_dwChord; }
void ECChordSymbol::SetChordType(int word) { m_dwChord = (DWORD)word; }
BYTE ECChordSymbol::GetChordRoot() { return (BYTE)(m_dwChord & 0xFF); }
void ECChordSymbol::SetChordRoot(BYTE root) { SetByte(0, root); }
BYTE ECChordSymbol::GetChordBass() { return (BYTE)((m_dwChord >> 8) & 0xFF); }
void ECChordSymbol::SetChordBass(BYTE bass) { SetByte(1, bass); }
BYTE ECChordSymbol::GetChordFlavor() { return (BYTE)((m_dwChord >> 16) & 0xFF); }
void ECChordSymbol::SetChordFlavor(BYTE flavor) { SetByte(2, flavor); }
BYTE ECChordSymbol::GetChordStyle() { return (BYTE)((m_dwChord >> 24) & 0xFF); }

void ECChordSymbol::SetChordStyle(BYTE style) {
  // The chart bit depends on the flavor and bass held now, so set those before the style. Read as
  // signed, a byte of 0xFF is -1: it fails as a flavor but passes as a bass.
  const int flavor = (signed char)GetChordFlavor();
  const int bass = (signed char)GetChordBass();
  if (!HasChart(flavor, bass)) style &= (BYTE)~kStyleChart;
  SetByte(3, style);
}

CString& ECChordSymbol::GetChordQuality() { return m_strQuality; }
void ECChordSymbol::SetChordQuality(const CString& quality) { m_strQuality = quality; }

int ECChordSymbol::HasChart(int flavor, int bass) {
  if (bass > 0) return 0;
  return (flavor >= 0 && flavor <= 5) || flavor == 8 || flavor == 10 || flavor == 11 || (flavor >= 19 && flavor <= 27);
}

void ECChordSymbol::BeginParse(const CString& text) { s_parseBuffer = text; }

int ECChordSymbol::Parse(CString& token) {
  if (s_parseBuffer.IsEmpty()) return kParseEnd;
  // Text before a mark is returned first and the mark stays for the next call. "C^Nb" gives the
  // text "C", then code 2 for N, then the text "b".
  const int at = s_parseBuffer.FindOneOf("^[]");
  if (at < 0) {
    token = s_parseBuffer;
    s_parseBuffer.Empty();
    return kParseText;
  }
  if (at > 0) {
    token = s_parseBuffer.Left(at);
    s_parseBuffer = s_parseBuffer.Mid(at);
    return kParseText;
  }
  const char mark = s_parseBuffer[0];
  s_parseBuffer = s_parseBuffer.Mid(1);
  // A mark with nothing after it ends the parse, whichever mark it is.
  if (s_parseBuffer.IsEmpty()) return kParseEnd;
  if (mark == '[') return kParseRaise;
  if (mark == ']') return kParseEnd;
  static const char kSymbols[] = "MNDAHRSF";
  const char letter = s_parseBuffer[0];
  // A letter that is not in kSymbols gives 1, the same code as M. It is still removed as a whole
  // UTF-8 character, so no stray continuation bytes remain.
  int code = 1;
  for (int i = 0; kSymbols[i]; ++i) {
    if (kSymbols[i] == letter) code = i + 1;
  }
  s_parseBuffer = s_parseBuffer.Mid(CharLength(s_parseBuffer, 0));
  return code;
}

void ECChordSymbol::EndParse() { s_parseBuffer.Empty(); }

int ECChordSymbol::operator==(const ECChordSymbol& other) const {
  return m_dwChord == other.m_dwChord && m_strQuality == other.m_strQuality;
}
