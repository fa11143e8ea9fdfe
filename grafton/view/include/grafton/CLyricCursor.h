// The tool with which lyrics are typed under the notes of a staff: it
// follows the mouse over the staff measures and opens an in-place edit at a
// note onset; the keys that end a syllable come back as codes.
#pragma once

#include "grafton/CInsertCursor.h"
#include "grafton/CLyricRuler.h"

class CLyricEdit;

class CLyricCursor : public CInsertCursor {
 public:
  enum : unsigned char { kEditing = 0x01, kCommitting = 0x02, kBold = 0x04, kUnderline = 0x08, kItalic = 0x10 };
  // The codes the edit sends.
  enum : int { kEnter = 1, kNext = 2, kPrevious = 3, kEscape = 4, kHyphen = 100, kExtender = 101 };

  explicit CLyricCursor(CGrafton* view);
  ~CLyricCursor() override;

  // Lyrics (id 30) while there is a target measure.
  int CanAccept(int type) override;
  // The single entry from the edit: Esc closes without committing.
  virtual void EndLyricEdit(int code);
  // Closes the edit without committing.
  void CloseLyricEdit();

  CLyricEdit* GetLyricEdit() const { return m_pEdit; }
  unsigned char GetLyricFlags() const { return m_lyricFlags; }
  int GetVerse() const { return m_nVerse; }
  CLyricRuler& GetEditRuler() { return m_editRuler; }

 protected:
  CLyricRuler m_hoverRuler;
  CLyricRuler m_editRuler;
  unsigned char m_lyricFlags;
  unsigned char m_nVerse;
  unsigned char m_nVerseCount;
  CLyricEdit* m_pEdit;  // owned
};
