// The document information page: the file the document was read from.
#include "inspector/InspectorIds.h"
#include "inspector/InspectorPages.h"
#include "inspector/InspectorResources.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/MCOpusHeader.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/states/Preferences.h"

IMPLEMENT_DYNCREATE(PCPerformance, MCInspectorPage)

PCPerformance::PCPerformance() : MCInspectorPage(IDD_INFO_PAGE) {}

PCPerformance::~PCPerformance() { delete m_pLargeFont; }

BOOL PCPerformance::InitPage() {
  BOOL result = MCInspectorPage::InitPage();
  if (!m_pLargeFont) {
    LOGFONT lf{};
    LoadFontPreference("Settings\\Font", "Large Font", "Arial", -18, 0, 0, 0, 1, lf);
    m_pLargeFont = new CFont;
    m_pLargeFont->CreateFontIndirect(&lf);
  }
  if (CWnd* name = GetDlgItem(IDC_INFO_NAME)) name->SetFont(m_pLargeFont);
  return result;
}

void PCPerformance::SetDocument(MCOpusDoc* document) {
  if (document != GetDocument()) m_pHeader = nullptr;
  MCInspectorPage::SetDocument(document);
}

CString PCPerformance::FormatFileTime(const CTime& time) {
  // A document that was never read from a file has no file times.
  if (time.GetTime() <= 0) return CString();
  return time.Format("%A, %B %d, %Y %I:%M:%S %p");
}

void PCPerformance::UpdatePage() {
  MCInspectorPage::UpdatePage();
  MCOpusDoc* doc = GetDocument();
  if (!doc) return;
  m_pHeader = doc->GetHeader();
  // The file's name without folders and extension. The title has no
  // extension already: cutting at its last "." would cut "No. 2" short.
  m_strName = doc->GetPathName().IsEmpty() ? doc->GetTitle() : MCGetTitle(doc->GetPathName());
  m_strPath = doc->GetPathName();
  m_strCreated = FormatFileTime(m_pHeader->GetCreateTime());
  m_strModified = FormatFileTime(m_pHeader->GetModificationTime());
  m_strAccessed = FormatFileTime(m_pHeader->GetAccessTime());
}

void PCPerformance::DoDataExchange(CDataExchange* pDX) {
  MCInspectorPage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_INFO_NAME, m_strName);
  DDX_Text(pDX, IDC_INFO_PATH, m_strPath);
  DDX_Text(pDX, IDC_INFO_CREATED, m_strCreated);
  DDX_Text(pDX, IDC_INFO_MODIFIED, m_strModified);
  DDX_Text(pDX, IDC_INFO_ACCESSED, m_strAccessed);
  if (!pDX->m_bSaveAndValidate && m_pHeader) {
    InspectorRegisterPictures();
    // The icons are shared by every load and kept for the process.
    static HICON native = MCLoadIcon(IDI_NATIVE_DOCUMENT);
    static HICON midi = MCLoadIcon(IDI_MIDI_DOCUMENT);
    const int kind = m_pHeader->GetFormat();
    SendDlgItemMessage(IDC_INFO_ICON, STM_SETICON, (WPARAM)(kind >= 1 && kind <= 3 ? midi : native), 0);
  }
}
