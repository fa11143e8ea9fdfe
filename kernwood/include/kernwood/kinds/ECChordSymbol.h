// ECChordSymbol: a harmony name above a measure, optionally with a chord
// chart. The chord is one 32-bit word of four codes, from the lowest byte:
// root, bass, flavor (the quality, 0 to 27) and style (display flags; bit 1
// asks for a chart); the quality text is kept as it is displayed.
//
// The class also tokenizes quality texts for drawing: "^" and a letter stand
// for a symbol of the music font, "[" and "]" enclose a raised part.
#pragma once

#include "kernwood/spine/ECBase.h"
#include "platform/cstring.h"

class ECChordSymbol : public ECWithTime {
  DECLARE_SERIAL(ECChordSymbol)
 public:
  // Style bit that asks for a chord chart.
  enum { kStyleChart = 0x02 };
  // Results of Parse besides the symbol codes 1 to 8.
  enum { kParseEnd = -1, kParseText = 0, kParseRaise = 9 };

  // Root 1, bass 28, flavor 28, style 3, no quality text.
  ECChordSymbol();
  // The four codes as given (the style without the chart rule).
  ECChordSymbol(BYTE root, BYTE bass, BYTE flavor, BYTE style);
  ECChordSymbol(const ECChordSymbol& other);
  ~ECChordSymbol() override;
  // The word, the chord word and the quality; not the time.
  ECChordSymbol& operator=(const ECChordSymbol& other);

  // The chord word and the quality. Documents before version 3 hold the word
  // alone, with flavors of an older numbering: they are renumbered and get
  // the quality text of their flavor.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  virtual int GetChordType();
  virtual void SetChordType(int word);
  virtual BYTE GetChordRoot();
  virtual void SetChordRoot(BYTE root);
  virtual BYTE GetChordBass();
  virtual void SetChordBass(BYTE bass);
  virtual BYTE GetChordFlavor();
  virtual void SetChordFlavor(BYTE flavor);
  virtual BYTE GetChordStyle();
  // Stores the style without the chart bit when the chord cannot have a chart.
  virtual void SetChordStyle(BYTE style);
  virtual CString& GetChordQuality();
  virtual void SetChordQuality(const CString& quality);

  // 1 when a chord of this flavor and bass can show a chart: never with a bass
  // above 0; otherwise for flavors 0 to 5, 8, 10, 11 and 19 to 27.
  static int HasChart(int flavor, int bass);

  // Tokenizing, one text at a time on the user-interface thread: BeginParse,
  // then Parse until it returns -1, then EndParse. Parse returns 0 with the
  // next piece of plain text in token, 9 at the start of a raised part, 1 to
  // 8 for the symbols M, N, D, A, H, R, S and F (1 for any other letter), and
  // -1 at the end of the text or of a raised part; token is only set for 0.
  static void BeginParse(const CString& text);
  static int Parse(CString& token);
  static void EndParse();

  // Chord words and qualities (case counts).
  int operator==(const ECChordSymbol& other) const;
  int operator!=(const ECChordSymbol& other) const { return !(*this == other); }

 protected:
  void SetByte(int index, BYTE value);

  DWORD m_dwChord;
  CString m_strQuality;
};
