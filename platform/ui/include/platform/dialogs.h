// Dialogs: templates held as C++ tables in each library's resources, modal
// and modeless dialogs with the dialog manager (tab order, default and cancel
// buttons, the *DlgItem* calls), and the common dialogs (open, save, font,
// colour, print) over Qt's dialogs, with a seam through which tests answer.
#pragma once

#include "platform/controls.h"

// ---------------------------------------------------------------------------
// Templates. Positions and sizes are dialog units of the template's font:
// a horizontal unit is a quarter of the font's average character width (the
// width of "A".."Z" and "a".."z" over 52, rounded), a vertical unit an eighth
// of its height. The dialog size is its client area. Controls get WS_CHILD
// added to their style; everything else is as given.
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

struct PfDialogItem {
  const char* className;  // "Button", "Edit", ..., or a registered class
  const char* text;       // title, or null
  int id;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
};

// Initial entries of list and combo boxes, added in order at creation.
struct PfDialogInit {
  int controlId;
  const char* text;
};

struct PfDialogTemplate {
  UINT id;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  const char* caption;
  const char* fontFace;  // with DS_SETFONT
  WORD pointSize;
  const PfDialogItem* items;
  size_t itemCount;
  const PfDialogInit* init;
  size_t initCount;
};
typedef const PfDialogTemplate* LPCDLGTEMPLATE;

// A library's dialog templates, looked up by id in registration order.
void RegisterDialogTable(const char* module, const PfDialogTemplate* templates, size_t count);
void UnregisterDialogTable(const char* module);
// The template of an id (instance ignored), or null.
LPCDLGTEMPLATE PfFindDialogTemplate(HINSTANCE instance, LPCTSTR name);
// The pixel size of a template's client area, as the dialog would get it.
BOOL PfDialogTemplateSize(LPCDLGTEMPLATE tmpl, SIZE* size);

// ---------------------------------------------------------------------------
// Dialogs.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DLGWINDOWEXTRA 30
// The class of dialogs.
#define WC_DIALOG "#32770"

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

// The dialog procedure answers TRUE when it handled a message (the result in
// DWLP_MSGRESULT) and FALSE to leave it to the dialog manager.
HWND CreateDialogIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogParam(HINSTANCE instance, LPCTSTR name, HWND parent, DLGPROC proc, LPARAM param);
inline HWND CreateDialog(HINSTANCE instance, LPCTSTR name, HWND parent, DLGPROC proc) {
  return CreateDialogParam(instance, name, parent, proc, 0);
}
// Modal: the owner is disabled while the dialog runs its own loop; the
// answer is what EndDialog was given, or -1 when the dialog could not be made.
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParam(HINSTANCE instance, LPCTSTR name, HWND parent, DLGPROC proc, LPARAM param);
inline INT_PTR DialogBox(HINSTANCE instance, LPCTSTR name, HWND parent, DLGPROC proc) {
  return DialogBoxParam(instance, name, parent, proc, 0);
}
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Keyboard handling of a dialog for a message of its own or of its controls:
// Tab and Shift+Tab move through WS_TABSTOP controls, arrows through a
// group, Enter presses the default button, Escape IDCANCEL, Alt+letter the
// control of the mnemonic. TRUE when the message was taken (dispatched).
BOOL IsDialogMessage(HWND dialog, LPMSG msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

BOOL MapDialogRect(HWND dialog, LPRECT rect);
// The base units of the system font: width low, height high.
LONG GetDialogBaseUnits();

BOOL SetDlgItemText(HWND dialog, int id, LPCTSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPTSTR text, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------
// Common dialogs.
#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_EXPLORER 0x00080000
typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
// Filters are pairs of null-terminated strings ending in an empty one
// ("Songs\0*.mid;*.qzt\0All\0*.*\0\0"); nFilterIndex counts from 1. With
// OFN_ALLOWMULTISELECT several names come back as the folder, then each
// name, each ending in a null, with an empty string after the last.
struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCTSTR lpstrFilter;
  LPTSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPTSTR lpstrFile;
  DWORD nMaxFile;
  LPTSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCTSTR lpstrInitialDir;
  LPCTSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCTSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCTSTR lpTemplateName;
};
typedef OPENFILENAME* LPOPENFILENAME;
BOOL GetOpenFileName(LPOPENFILENAME ofn);
BOOL GetSaveFileName(LPOPENFILENAME ofn);

// With OFN_ENABLETEMPLATE (lpTemplateName a template id of the dialog
// tables) the template's controls sit below the file chooser as a child
// dialog whose procedure is lpfnHook (OFN_ENABLEHOOK without a template
// gives the hook an empty child). The hook gets WM_INITDIALOG with the
// OPENFILENAME, then WM_NOTIFY with OFNOTIFY records from the file dialog
// (its child's parent): CDN_INITDONE, CDN_TYPECHANGE when another filter is
// chosen (nFilterIndex already changed), CDN_FILEOK before the dialog
// accepts (a nonzero DWLP_MSGRESULT keeps it open). The hook may send the
// file dialog CDM_ messages: the name typed (CDM_GETSPEC), the full path
// (CDM_GETFILEPATH), the folder (CDM_GETFOLDERPATH), new texts for the name
// field edt1 or the OK button IDOK (CDM_SETCONTROLTEXT).
#define CDN_FIRST (0U - 601U)
#define CDN_INITDONE (CDN_FIRST - 0)
#define CDN_SELCHANGE (CDN_FIRST - 1)
#define CDN_FOLDERCHANGE (CDN_FIRST - 2)
#define CDN_FILEOK (CDN_FIRST - 5)
#define CDN_TYPECHANGE (CDN_FIRST - 6)
struct OFNOTIFY {
  NMHDR hdr;
  LPOPENFILENAME lpOFN;
  LPTSTR pszFile;
};
typedef OFNOTIFY* LPOFNOTIFY;
#define CDM_FIRST (WM_USER + 100)
#define CDM_GETSPEC (CDM_FIRST + 0)
#define CDM_GETFILEPATH (CDM_FIRST + 1)
#define CDM_GETFOLDERPATH (CDM_FIRST + 2)
#define CDM_SETCONTROLTEXT (CDM_FIRST + 4)
#define CDM_HIDECONTROL (CDM_FIRST + 5)
#define CDM_SETDEFEXT (CDM_FIRST + 6)
// Controls of the file dialog that CDM_SETCONTROLTEXT and CDM_HIDECONTROL
// name: the file-name field, the type list and the OK button (IDOK).
#define edt1 0x0480
#define cmb1 0x0470

#define CF_SCREENFONTS 0x00000001
#define CF_PRINTERFONTS 0x00000002
#define CF_BOTH (CF_SCREENFONTS | CF_PRINTERFONTS)
#define CF_INITTOLOGFONTSTRUCT 0x00000040
#define CF_EFFECTS 0x00000100
#define CF_TTONLY 0x00040000
struct CHOOSEFONT {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LPLOGFONT lpLogFont;
  INT iPointSize;  // tenths of a point
  DWORD Flags;
  COLORREF rgbColors;
  LPARAM lCustData;
  LPCTSTR lpTemplateName;
  HINSTANCE hInstance;
  LPTSTR lpszStyle;
  WORD nFontType;
  INT nSizeMin;
  INT nSizeMax;
};
typedef CHOOSEFONT* LPCHOOSEFONT;
BOOL ChooseFont(LPCHOOSEFONT cf);

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_ANYCOLOR 0x00000100
struct CHOOSECOLOR {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;  // 16 entries
  DWORD Flags;
  LPARAM lCustData;
  LPCTSTR lpTemplateName;
};
typedef CHOOSECOLOR* LPCHOOSECOLOR;
BOOL ChooseColor(LPCHOOSECOLOR cc);

#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_COLLATE 0x00000010
#define PD_PRINTTOFILE 0x00000020
#define PD_PRINTSETUP 0x00000040
#define PD_RETURNDC 0x00000100
#define PD_RETURNDEFAULT 0x00000400
#define PD_USEDEVMODECOPIES 0x00040000
struct DEVNAMES {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
};
struct PRINTDLG {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
};
typedef PRINTDLG* LPPRINTDLG;
// The printer of this system is the PDF printer of the drawing layer
// ("PDF", output a file); PD_RETURNDEFAULT fills hDevMode and hDevNames
// without asking; PD_RETURNDC makes a printer DC.
BOOL PrintDlg(LPPRINTDLG pd);

// Why the last common dialog failed (0: the user cancelled).
#define CDERR_GENERALCODES 0x0000
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define FNERR_BUFFERTOOSMALL 0x3003
#define PDERR_NODEFAULTPRN 0x1008
DWORD CommDlgExtendedError();

// The seam: while a hook is set, every common dialog asks it instead of
// showing a Qt dialog. kind names the dialog ("open", "save", "font",
// "colour", "print"); the hook fills the record as the user would have
// (file names, filter index, LOGFONT and colour, page range) and answers
// TRUE for OK, FALSE for Cancel. The dialog then checks and returns the
// answer exactly as after a real one (flags, buffer sizes, extensions).
typedef BOOL (*PfCommonDialogHook)(const char* kind, void* record);
PfCommonDialogHook PfSetCommonDialogHook(PfCommonDialogHook hook);
