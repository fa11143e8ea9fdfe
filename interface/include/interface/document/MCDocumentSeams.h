// What the document asks of the windows and of the MIDI-file readers and
// writer, behind small interfaces that the user-interface framework and the
// MIDI-file library install. Until they do, the document runs without
// windows: the save dialog and the password prompt answer Cancel, and MIDI
// files are neither recognised nor written.
#pragma once

#include <functional>

#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/exceptions.h"

class MCOpusDoc;

class MCDocumentDialogs {
 public:
  virtual ~MCDocumentDialogs() = default;
  // The save dialog: path holds the proposed path and receives the chosen
  // one; format holds the current format and receives the chosen one (0
  // native, 1 standard MIDI file type 0, 2 type 1). FALSE when cancelled.
  virtual BOOL GetSavePath(CString& path, int& format, BOOL replace) = 0;
  // The password prompt: shows the prompt and refuses OK while check of the
  // entered text fails ("The password you entered is incorrect."). TRUE when
  // it was closed with OK.
  virtual BOOL PromptPassword(const CString& prompt, const std::function<bool(const CString&)>& check) = 0;
};

// What a MIDI reader throws for a damaged file of its kind: the text says how
// and where ("The MIDI file is damaged: ... It is in track chunk 2 at offset 33.").
class MCMidiFileDamaged : public CArchiveException {
 public:
  explicit MCMidiFileDamaged(const CString& text) : CArchiveException(badSchema), m_text(text) {}
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override {
    return PfCopyMessage(m_text, lpszError, nMaxError, pnHelpContext);
  }
  const CString& GetText() const { return m_text; }

 private:
  CString m_text;
};

class MCMidiFileIO {
 public:
  virtual ~MCMidiFileIO() = default;
  // Non-zero when the file was theirs and was loaded into the document (its
  // performance made with CreatePerformance, the engine attached, the
  // header's format set); 0 with the position restored when it is not
  // theirs; an exception when a file of their kind is damaged.
  virtual BOOL LoadRmiFile(CArchive& ar, MCOpusDoc* doc) = 0;
  virtual BOOL LoadMidiFile(CArchive& ar, MCOpusDoc* doc) = 0;
  // Writes the whole file (type 0 or 1) or throws.
  virtual void SaveMidiFile(CArchive& ar, MCOpusDoc* doc, int type, long ppq) = 0;
};

// Installs the implementations (null: none); each returns the previous one.
MCDocumentDialogs* MCSetDocumentDialogs(MCDocumentDialogs* dialogs);
MCDocumentDialogs* MCGetDocumentDialogs();
MCMidiFileIO* MCSetMidiFileIO(MCMidiFileIO* io);
MCMidiFileIO* MCGetMidiFileIO();
