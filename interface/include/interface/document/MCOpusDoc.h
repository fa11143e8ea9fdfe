// MCOpusDoc: one document: the root of its performance, its engine, its
// selection, its native compound file (or a plain file read through the same
// stream) and the backup beside it. Every state applied to the performance
// passes through the document to the engine and the views.
//
// It is the framework's document: path, title, modified flag, views and
// command routing are the framework's; its dialogs and the MIDI-file
// readers and writer are reached through MCDocumentSeams.h.
#pragma once

#include <atomic>

#include "interface/document/MCOpusHeader.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/archive.h"
#include "platform/collections.h"
#include "platform/framework.h"
#include "platform/storage.h"
#include "sequencer/CSequence.h"
#include "sequencer/SCSequence.h"

class ECBase;
class ECPerformance;
class SCBase;

class MCOpusDoc : public CDocument {
  DECLARE_DYNCREATE(MCOpusDoc)
  DECLARE_MESSAGE_MAP()
 public:
  MCOpusDoc();
  ~MCOpusDoc() override;
  MCOpusDoc(const MCOpusDoc&) = delete;
  MCOpusDoc& operator=(const MCOpusDoc&) = delete;

  // The active document.
  static MCOpusDoc* GetActiveDoc() { return s_pActiveDoc; }
  // Returns the previous active document.
  static MCOpusDoc* SetActiveDoc(MCOpusDoc* doc);
  // Waits (at most 30 s) until no tree is being destroyed; TRUE when none is.
  static BOOL WaitThreadsFinished(BOOL close);
  // Trees being destroyed now.
  static unsigned GetCloseThreadCount() { return s_closeThreadCount.load(); }
  // Waits (at most kFreeingWait ms) until no tree is being destroyed: a file
  // is read after the trees of closed documents are freed, not beside them.
  static void WaitForFreeing();
  static constexpr DWORD kFreeingWait = 1000;
  // The state handler registered on the performance.
  static int _OnUpdate(ECBase* owner, int phase, void* state, void* user);
  // The auto-save pass: a backup of every modified document with a path.
  static void AutoSaveAll();

  // Framework document members.
  void SetPathName(LPCTSTR path, BOOL addToRecent = TRUE) override;
  // The views of the document: every state code reaches them as the hint,
  // with the state as the hint object (views take it back as SCBase*).
  using CDocument::UpdateAllViews;
  virtual void UpdateAllViews(long hint, SCBase* state);

  // Performance.
  ECPerformance* CreatePerformance(BOOL withConductor);
  void DestroyPerformance();

  // Storage.
  void CreateRootStorage(LPCTSTR path);
  void ReleaseRootStorage();
  LPSTORAGE GetRootStorage() const { return m_lpRootStg; }
  const CString& GetTempCopyPath() const { return m_strTempCopyPath; }
  // A document made from a template holds nothing of the template file once
  // it is read: the storage is released, and the backup and the temporary
  // copy made while opening it are removed, so that the template can be
  // opened again (by another New) while this document is open.
  void ReleaseTemplateFile();

  // Backup.
  void CreateBackupFile(LPCTSTR path);
  void DeleteBackupFile();
  // The auto-save: a native copy of the document in its backup file, made
  // silently; the document's path, format, storage and modified flag stay.
  // TRUE when written.
  BOOL SaveBackupFile();
  const CString& GetBackupPath() const { return m_strBackupPath; }
  // "~" before the file's name, in its folder.
  static CString BackupPathOf(const CString& path);

  // Views.
  // The frame showing the document in the view of the command id: the
  // parent of a view of exactly the record's class, else a new frame made
  // (not shown) by the document's template; null when no view has that id.
  CFrameWnd* GetViewFrame(UINT viewID);

  // Framework document operations.
  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(LPCTSTR path);
  virtual BOOL OnSaveDocument(LPCTSTR path);
  virtual void OnCloseDocument();
  virtual void DeleteContents();
  virtual BOOL DoSave(LPCTSTR path, BOOL replace = TRUE);
  BOOL DoFileSave();
  virtual void Serialize(CArchive& ar) override;
  virtual void ReportSaveLoadException(LPCTSTR path, CException* e, BOOL saving, UINT prompt);

  // The archive of "Contents".
  virtual void Read(CArchive& ar);
  virtual void ReadHeader(CArchive& ar);
  virtual void Write(CArchive& ar);
  virtual void WriteHeader(CArchive& ar);
  // The end of the MIDI file the document was read from, after the engine's
  // state; optional, older documents have none.
  void WriteFileEnd(CArchive& ar);
  void ReadFileEnd(CArchive& ar);
  virtual void OnUpdate(long code, SCBase* state);

  // Commands.
  void OnFileSave();
  void OnFileSaveAs();
  void OnFileClose();
  void OnEditUndo();
  void OnEditRedo();
  void OnEditCopy();
  void OnEditPaste();
  // The update handlers below in the framework's form.
  void OnUpdateEditUndoUI(CCmdUI* pCmdUI);
  void OnUpdateEditRedoUI(CCmdUI* pCmdUI);
  void OnUpdateEditCopyUI(CCmdUI* pCmdUI) { pCmdUI->Enable(OnUpdateEditCopy()); }
  void OnUpdateEditPasteUI(CCmdUI* pCmdUI) { pCmdUI->Enable(OnUpdateEditPaste() != 0); }
  // Update handlers: whether the command is enabled, and its text.
  BOOL OnUpdateEditUndo(CString& text);
  BOOL OnUpdateEditRedo(CString& text);
  BOOL OnUpdateEditCopy();
  // Non-zero when the clipboard holds the suite's music data.
  int OnUpdateEditPaste();

  // Accessors.
  MCOpusHeader* GetHeader() { return &m_header; }
  CSequence* GetSequence() { return &m_sequence; }
  ECPerformance* GetBaseEvent() const { return m_pPerformance; }
  CTypedPtrList<MCEventList, ECBase*>& GetSelection() { return m_selection; }
  SCPerform& GetPerformState() { return m_performState; }

 protected:
  BOOL LoadOLE(LPCTSTR path);
  void LoadFromStorage();
  // Writes the native file at the path; with adopt the file becomes the
  // document's storage.
  void SaveNative(const CString& path, BOOL adopt);
  // Writes a plain file (a MIDI format) beside the target and renames it
  // into place when it is whole; with adopt the document reads it from then on.
  void SavePlain(const CString& path, BOOL adopt);
  // Ends playing and recording.
  void StopEngine();
  void ApplyStop();
  static UINT ThreadDestroyProc(LPVOID performance);

  MCOpusHeader m_header;
  CSequence m_sequence;
  ECPerformance* m_pPerformance;
  CTypedPtrList<MCEventList, ECBase*> m_selection;
  CTypedPtrList<MCEventList, ECBase*> m_savedSelection;
  SCPerform m_performState;
  CString m_strTempCopyPath;
  CString m_strBackupPath;

  LPSTORAGE m_lpRootStg;
  // The path being read (the file's status goes into the header).
  CString m_strLoadPath;
  // The path the last successful OnSaveDocument wrote.
  CString m_strSavedPath;
  // While an auto-save runs: no backup step, no question.
  BOOL m_bAutoSaving;
  // Whether the file being saved becomes the document's file (FALSE for a
  // copy saved elsewhere: the document's storage stays on its own file).
  BOOL m_bReplacing;

  static MCOpusDoc* s_pActiveDoc;
  static HANDLE s_hCloseEvent;
  static std::atomic<unsigned> s_closeThreadCount;
};
