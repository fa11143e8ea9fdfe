// The tool with which lyrics are typed under the notes of a staff: it
// follows the mouse over the staff measures and opens an in-place edit at a
// note onset; the keys that end a syllable come back as codes.
#pragma once

#include "grafton/CInsertCursor.h"
#include "grafton/CLyricRuler.h"

class CLyricEdit;
class ECLyric;

class CLyricCursor : public CInsertCursor {
 public:
  enum : unsigned char { kEditing = 0x01, kCommitting = 0x02, kBold = 0x04, kUnderline = 0x08, kItalic = 0x10 };
  // The codes the edit sends.
  enum : int { kEnter = 1, kNext = 2, kPrevious = 3, kEscape = 4, kHyphen = 100, kExtender = 101 };

  explicit CLyricCursor(CGrafton* view);
  ~CLyricCursor() override;

  // Lyrics (id 30) while there is a target measure.
  int CanAccept(int type) override;
  // Commits the open edit as Enter does.
  void Hide() override;
  void Reset() override;
  // Nothing moves or draws while the edit is open.
  int OnMouseMove(CPoint* point) override;
  void Draw(CDC* dc) override;
  HCURSOR GetCursor() override;
  // Commits an open edit, then opens one at the onset (verse and chorus
  // types; a block opens nothing); outside any measure, back to selection.
  int OnMouseDown(UINT flags, CPoint* point) override;
  // The base's, then the verse under the mouse and the hover ruler.
  void HitTest(CDC* dc, CPoint* point) override;
  // The onset nearest the mouse; null time without one.
  void UpdateTime(CDC* dc, CPoint* point) override;
  // The insertion line only while there is an onset to type at.
  void UpdatePoint(CDC* dc, CPoint* point) override;
  // "time - Verse n" over a target, else empty.
  void UpdateStatus() override;
  // A palette or clipboard lyric put at the tool's time and measure.
  int Apply(ECBase* element, MCCommandList* list) override;

  // The single entry from the edit; codes kEnter ... kExtender.
  virtual void EndLyricEdit(int code);
  // Opens the edit, or moves it, to the edit ruler's active onset.
  void OpenLyricEdit();
  // Closes the edit without committing.
  void CloseLyricEdit();
  // Moves the ruler's active onset, across measures and then verses.
  void NextLyricPoint(CLyricRuler& ruler);
  void PreviousLyricPoint(CLyricRuler& ruler);
  // One undo step each; empty text makes nothing or removes.
  ECLyric* CreateLyric(ECMeasure* measure, const CString& text, int kind, int verse, MCTime time, MCTime duration);
  // kind -1 and a null duration keep the lyric's own.
  int EditLyric(ECLyric* lyric, const CString& text, int kind, MCTime duration);
  void RemoveLyric(ECLyric* lyric);
  void ReleasePendingLyric();

  CLyricEdit* GetLyricEdit() const { return m_pEdit; }
  unsigned char GetLyricFlags() const { return m_lyricFlags; }
  int GetVerse() const { return m_nVerse; }
  void SetVerse(int verse) { m_nVerse = (unsigned char)verse; }
  int GetVerseCount() const { return m_nVerseCount; }
  CLyricRuler& GetEditRuler() { return m_editRuler; }
  CLyricRuler& GetHoverRuler() { return m_hoverRuler; }
  ECLyric* GetPendingLyric() const { return m_pPending; }

 protected:
  CLyricRuler m_hoverRuler;
  CLyricRuler m_editRuler;
  unsigned char m_lyricFlags;
  unsigned char m_nVerse;
  unsigned char m_nVerseCount;
  CLyricEdit* m_pEdit;  // owned
  ECLyric* m_pPending;  // not owned

 private:
  void ReadLyricFont();
  int Location() const;
  int Type() const;
  void Rebuild(CLyricRuler& ruler, ECMeasure* measure, int verse);
};
