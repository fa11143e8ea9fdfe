// MCDocManager: File New, File Open, opening a named file and opening a
// template as a new document. Every document it makes or opens is prepared
// for use (InitDocumentViews): an older document is upgraded, unnamed staves
// are named, the wave files of wave tracks are checked (a missing one may be
// re-linked), the new or opened file is announced and the document's view
// frames are made, captioned after the document and the view, and shown as
// the views' "Visible" settings say.
//
// A clip whose wave file is missing, unreadable or not PCM stays in the
// document as it was (offline) unless the user re-links it: opening never
// drops a clip, and never marks a document modified by itself.
#pragma once

#include <memory>

#include "platform/framework.h"

class COpenDialog;
class ECWave;
class MCCommandList;
class MCOpusDoc;
class MCOpusTemplate;

// Why a clip's wave file cannot be played: 0 it can, else the string id of
// the reason (152 missing, 1435 unreadable, 1437 not PCM).
UINT MCWaveFileProblem(const char* path);
// Whether a clip is offline: its file is missing, unreadable or not PCM.
int MCIsWaveOffline(ECWave* clip);
// The document's GetViewFrame; null without a document.
CFrameWnd* MCGetViewFrame(MCOpusDoc* doc, UINT viewID);

class MCDocManager : public CDocManager {
  DECLARE_DYNAMIC(MCDocManager)
 public:
  MCDocManager();
  ~MCDocManager() override;

  CDocument* OpenDocumentFile(LPCTSTR path) override;
  void OnFileNew() override;
  void OnFileOpen() override;
  // A new untitled document made from a template file; null on failure.
  virtual CDocument* OpenTemplateFile(LPCTSTR path);

  // 1 when the document's views were opened.
  int InitDocumentViews(MCOpusDoc* doc, int isNew);
  void UpgradeDocument(MCOpusDoc* doc);
  void NameStaves(MCOpusDoc* doc);
  void CheckWaveFiles(MCOpusDoc* doc);
  // 1 when the clip was replaced by one of a file the user chose; the
  // commands doing it go into the list.
  int RelinkWave(ECWave* clip, MCCommandList& list);

  // The path as given on a command line or by the shell: a leading double
  // quote left out, cut at the last double quote, at most 260 characters,
  // made full, and a link followed to its target.
  static CString CleanPath(LPCTSTR path);

  COpenDialog& GetOpenDialog() { return *m_pOpenDialog; }
  // The folder File New lists; empty for the program's templates folder.
  void SetTemplatesFolder(const CString& folder) { m_strTemplatesFolder = folder; }
  // The first template, the one every operation uses.
  MCOpusTemplate* GetTemplate() const;
  // A start that only prints makes no frames for the other views: the one
  // the template opened is the one printed.
  void SetPrintOnly(BOOL printOnly) { m_bPrintOnly = printOnly; }

 protected:
  // Asks the user for a wave file in place of the one in path; TRUE with
  // the chosen path when one was chosen.
  virtual BOOL ChooseWaveFile(CString& path);

  std::unique_ptr<COpenDialog> m_pOpenDialog;
  CString m_strTemplatesFolder;
  BOOL m_bPrintOnly = FALSE;
};
