// MCOpusTemplate: the suite's one document template. It makes MCOpusDoc
// documents from files, from nothing (File New) and from template files, and
// opens each view of a document in a child frame of the view's own frame
// class, chosen from the registered views by their "Visible" setting.
#pragma once

#include "platform/framework.h"

class ECPerformance;
class MCOpusDoc;

class MCOpusTemplate : public CMultiDocTemplate {
  DECLARE_DYNAMIC(MCOpusTemplate)
 public:
  // Resource id, view class, frame class (null for the suite's template:
  // the first frame takes the first registered view).
  MCOpusTemplate(UINT nIDResource, CRuntimeClass* pViewClass, CRuntimeClass* pFrameClass);
  ~MCOpusTemplate() override = default;

  // A document from the file, or a new untitled one without a path; null
  // after telling the user why when the file cannot be opened. The flag is
  // not used: the caller shows and activates the frame.
  CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
  // A new untitled document from a template file: native format, the
  // default device on every voice map, the copyright texts of this year.
  virtual MCOpusDoc* OpenDocumentTemplate(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE);
  // The frame of the first view marked "Visible" (in registry order), else
  // of the classes used last, else of the first registered view.
  CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) override;
  // A frame of the given classes for the document; the view class must be
  // registered. Null when it is not or when the frame cannot be made.
  virtual CFrameWnd* CreateNewFrameClass(CDocument* pDoc, CFrameWnd* pOther, CRuntimeClass* pFrameClass,
                                         CRuntimeClass* pViewClass);

  // The owner written into the copyright texts of documents made from
  // templates (by default the login name of the user).
  static CString GetCopyrightOwner();

 protected:
  MCOpusTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);

  // Makes the document and its first frame, opening the path when given.
  virtual MCOpusDoc* CommonOpen(LPCTSTR lpszPathName);
  // Every voice map of every staff plays on the default device.
  virtual void UpdateTracks(ECPerformance* performance);
  // Copyright texts of the conductor staff carry this year and the owner.
  virtual void UpdateCopyright(ECPerformance* performance);
};

// The text of a file-open failure of the given cause (CFileException), with the path.
CString MCFileOpenErrorText(int cause, LPCTSTR path);
