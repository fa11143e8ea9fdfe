// Instrument definition files ("*.INI" in the Instruments folder beside the
// program, in profile syntax) and the controls that show them:
//
//   [Info]    Name=<display name, also the file's base name>
//             Type=NoBank | BankMSB | BankMSBLSB (anything else: bank words)
//   [Banks]   <bank number>=<bank name>, in the order shown
//   [Groups]  <any key>=<name of a group section>, in the order shown
//   [<group>] <program 1..128>=<patch name>[,<bank>[,<program>]]
//
// MCProgramTree lists a file's patches by group or by bank and finds the
// patch of a bank and program; MCInstrumentBox and MCInstrumentList list the
// files by name; MCDrumsBox lists the 128 percussion key names.
#pragma once

#include <set>

#include "interface/controls/MCNoteEdit.h"
#include "interface/controls/MCProgramEntry.h"
#include "platform/framework.h"

// The notification code a drums box sends when the user confirms a choice.
#define MCN_DRUMS_CHOSEN 0x30D0

class MCProgramTree : public CTreeCtrl {
 public:
  MCProgramTree();
  ~MCProgramTree() override;

  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  virtual BOOL SubclassProgramTree(UINT id, CWnd* parent);
  virtual void InitWindow();

  // Shows the file and selects the patch of MIDI bank word and program
  // (0..127); -1 in either selects nothing. The same path again only
  // changes the selection.
  void LoadInstrument(const char* path, int midiBank, int program);
  // Reads the current file again with nothing selected.
  void Refresh();
  void ExpandAll(int expand);
  void ClearCache() { m_nCacheBank = m_nCacheProgram = -1; }
  // The first item after `start` in the relation whose label equals the
  // text (exact) or contains it ignoring case.
  HTREEITEM GetNextItemWithString(const CString& text, HTREEITEM start, UINT relation, int exact);

  int GetShowProg() const { return (m_nFlags & 1) ? 1 : 0; }
  void SetShowProg(int show) { m_nFlags = show ? (m_nFlags | 1) : (m_nFlags & ~1); }
  int GetShowBank() const { return (m_nFlags & 2) ? 1 : 0; }
  void SetShowBank(int show) { m_nFlags = show ? (m_nFlags | 2) : (m_nFlags & ~2); }
  // 0 by instrument type (groups), 1 by bank.
  int GetDisplayStyle() const { return m_nDisplayStyle; }
  void SetDisplayStyle(int style) { m_nDisplayStyle = style; }
  int GetBank() const { return m_nCacheBank; }
  void SetBank(int bank) { m_nCacheBank = bank; }
  int GetProgram() const { return m_nCacheProgram; }
  void SetProgram(int program) { m_nCacheProgram = program; }
  const CString& GetPath() const { return m_strPath; }
  int GetFileScheme() const { return m_nScheme; }
  // The entry of a patch item; null for groups and banks.
  MCProgramEntry* GetEntry(HTREEITEM item) const;

  // The bank scheme of a file, 0..3.
  static int GetFileType(const CString& path);
  // 1 and both texts filled when the file has a patch of that bank word and
  // program; 0 otherwise (texts untouched). nameKind 0 gives the group's
  // name, 1 the bank's, anything else an empty text.
  static int GetPatchName(const CString& path, int midiBank, int program, CString& groupName, CString& patchLabel,
                          int nameKind, int showBank, int showProgram);
  // The number of the first bank of that name, or 0.
  static unsigned GetBankNumber(const CString& path, const CString& bankName);
  // A new entry of the scheme's class, for the caller to delete.
  static MCProgramEntry* NewProgramEntry(int scheme);

 protected:
  typedef int (MCProgramTree::*EntryProc)(const char* key, const char* value, void* data);
  int EnumerateEntries(const CString& section, EntryProc callback, void* data);
  int LoadItem(const char* key, const char* value, void* data);
  int LoadVoice(const char* key, const char* value, void* data);
  int LoadBanks(const char* key, const char* value, void* data);
  void AddVoice(HTREEITEM parent, const CString& label, MCProgramEntry* entry);
  void AddVoices(HTREEITEM group);
  void FreeChildren(HTREEITEM item);
  void FreeAllItems();
  CString VoiceLabel(int bank, int program, const CString& name) const;

  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int m_nFlags = 1;
  int m_nDisplayStyle = 0;
  int m_nScheme = 3;
  int m_nCacheBank = -1;
  int m_nCacheProgram = -1;
  int m_nBankFilter = -1;
  CString m_strPath;
  CImageList m_imageList;
  std::set<MCProgramEntry*> m_entries;
};

// The instrument definition files by display name; each item's data is the
// file's full path (owned by the control).
class MCInstrumentBox : public CComboBox {
 public:
  ~MCInstrumentBox() override;
  int SubclassInstrumentBox(UINT id, CWnd* parent);
  // Lists every file of the Instruments folder; 0 (after a warning) when
  // there is none.
  int LoadInstruments();
  void LoadInstrument(const char* path);
  void RemoveInstruments();
  CString GetSelectedInstrument() const;
  CString GetSelectedInstrumentFile() const;
  // Selects the first item that begins with the name (case ignored).
  void SetSelectedInstrument(const CString& name);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class MCInstrumentList : public CListBox {
 public:
  ~MCInstrumentList() override;
  int SubclassInstrumentList(UINT id, CWnd* parent);
  int LoadInstruments();
  void LoadInstrument(const char* path);
  void RemoveInstruments();
  CString GetSelectedInstrument() const;
  CString GetSelectedInstrumentFile() const;
  void SetSelectedInstrument(const CString& name);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A drop-down list of the names of the 128 percussion keys; each item's data
// is its note. A confirmed choice is sent to the buddy (or the parent) as
// WM_COMMAND with MCN_DRUMS_CHOSEN, and context-menu requests are handed on
// the same way. The note edits of the library make their lists of this class.
class MCDrumsBox : public MCNoteDrumsBox {
 public:
  MCDrumsBox() = default;

  virtual CString GetDrumMapPath() { return m_strDrumMapPath; }
  // Keeps the path and lists the names again.
  virtual void SetDrumMapPath(const CString& path);
  void LoadDrumNames() override;

  // The name of a percussion key, as the box lists it without its number.
  static CString GetDrumName(int note);

 protected:
  CString m_strDrumMapPath;
};
