/*
 * Fills a tree control from an instrument definition file, selects the item for a MIDI bank and
 * program, and fills boxes with instrument files and drum names. Top-level items are made at load;
 * their voices are read from the file on expansion and freed on collapse. A voice item carries an
 * entry object owned through m_entries, a group item carries none, and that tells them apart. Name
 * lookups use an index of the file kept between calls. Selection compares the index's label with
 * the item texts, so both label builders must give the same text.
 */
#include "interface/controls/MCProgramTree.h"

#include <string.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "MCDeviceResources.h"
#include "MCInstrumentFile.h"
#include "platform/debug.h"
#include "platform/path.h"
#include "platform/profile.h"

using namespace mcinstrument;

namespace {

// The result has one value for each key, in the order of the keys. A key without a value gives an
// empty string, so positions still match.
std::vector<CString> Values(const std::shared_ptr<const void>& content, const char* section,
                            const std::vector<CString>& keys) {
  std::vector<CString> values;
  for (const CString& key : keys) values.push_back(ReadValue(content, section, key, ""));
  return values;
}

// The number returned is the scheme that NewProgramEntry switches on. A type that matches none of
// the three names gives 3, which selects the plain MCProgramEntry there.
int FileTypeOf(const CString& type) {
  if (type == "NoBank") return 0;
  if (type == "BankMSB") return 1;
  if (type == "BankMSBLSB") return 2;
  return 3;
}

CString LoadTreeText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// File reading

int MCProgramTree::GetFileType(const CString& path) {
  // A file without a Type key counts as "NoBank" and so gives 0. MakePatchIndex uses the same
  // default, which keeps the tree and the index on one scheme.
  return FileTypeOf(ReadValue(path, "Info", "Type", "NoBank", kInfoLimit));
}

// The caller owns the new entry: AddVoice takes it over for the tree, GetPatchName holds it in a
// unique_ptr.
MCProgramEntry* MCProgramTree::NewProgramEntry(int scheme) {
  switch (scheme) {
    case 0: return new MCProgramEntryNoBank;
    case 1: return new MCProgramEntryBankMSB;
    case 2: return new MCProgramEntryBankMSBLSB;
    default: return new MCProgramEntry;
  }
}

// Turns a bank's name back into the number that is its key. With duplicate names the first key in
// file order wins; an unknown name gives 0, which a caller cannot tell from a bank numbered 0.
unsigned MCProgramTree::GetBankNumber(const CString& path, const CString& bankName) {
  // The file read once for all its keys.
  const std::shared_ptr<const void> content = PfPrivateProfileContent(path);
  for (const CString& key : ReadKeys(content, "Banks")) {
    if (ReadValue(content, "Banks", key, "") == bankName) return (unsigned)ToNumber(key);
  }
  return 0;
}

namespace {

// What a file says of its patches, read once for each content the file has:
// its scheme, its bank names and, by bank and program, the first patch of
// its groups in file order with the group that holds it.
struct PatchIndex {
  // Held for two reasons: PatchIndexOf compares this pointer to see whether the index still fits
  // the file, and holding it keeps the address from being reused by other content.
  std::shared_ptr<const void> content;
  int scheme = 0;
  std::unordered_map<int, CString> bankNames;
  struct Found {
    CString group;
    Patch patch;
  };
  // Keyed by PatchKey, with the program counted from 1 as in the file.
  std::unordered_map<long long, Found> patches;
};

// The program takes the low 8 bits and the bank the bits above, so bank 3, program 5 gives 3 * 256
// + 5 = 773. Programs 1 to 128 fit in those bits, so two different patches never share a key.
long long PatchKey(int bank, int program) { return ((long long)bank << 8) | (long long)(program & 0xFF); }

std::shared_ptr<const PatchIndex> MakePatchIndex(std::shared_ptr<const void> content) {
  auto index = std::make_shared<PatchIndex>();
  // The content is stored first, since the reference below reads it through the index and the
  // parameter is empty after the move.
  index->content = std::move(content);
  // Every key from the content read: the file is not found and checked
  // again for each.
  const std::shared_ptr<const void>& file = index->content;
  index->scheme = FileTypeOf(ReadValue(file, "Info", "Type", "NoBank", kInfoLimit));
  for (const CString& key : ReadKeys(file, "Banks"))
    index->bankNames.emplace(ToNumber(key), ReadValue(file, "Banks", key, ""));
  // The values in [Groups] are themselves section names; the keys of each such section are its
  // patches.
  for (const CString& group : Values(file, "Groups", ReadKeys(file, "Groups"))) {
    for (const CString& key : ReadKeys(file, group)) {
      const Patch patch = ParsePatch(key, ReadValue(file, group, key, ""));
      // As in the tree, a program outside 1..128 is no patch.
      if (patch.program < 1 || patch.program > 128) continue;
      // emplace leaves an existing key alone, so a patch listed in several groups stays with the
      // first group in file order.
      index->patches.emplace(PatchKey(patch.bank, patch.program), PatchIndex::Found{group, patch});
    }
  }
  return index;
}

// The index of the file as it reads now; null when it cannot be read.
std::shared_ptr<const PatchIndex> PatchIndexOf(const CString& path) {
  // Guards the map and not the indexes: an index is const once stored, so callers read theirs
  // without the lock.
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const PatchIndex>> indexes;
  std::shared_ptr<const void> content = PfPrivateProfileContent(path);
  if (!content) return nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = indexes.find(path.str());
    // The same path is not enough: the index is reused only while it was built from the very
    // content object just obtained.
    if (found != indexes.end() && found->second->content == content) return found->second;
  }
  // Built without the lock, so that parsing one file does not hold up lookups of others. Two
  // threads may build the same index at once; the later one replaces the earlier, which lives on
  // for whoever holds it.
  std::shared_ptr<const PatchIndex> index = MakePatchIndex(content);
  std::lock_guard<std::mutex> lock(mutex);
  // A few instrument files are in use at a time.
  if (indexes.size() >= 32 && !indexes.count(path.str())) indexes.clear();
  // With 32 paths stored, a new path empties the map before it is added, while a rebuilt index
  // just replaces its own slot. Indexes already handed out survive the clearing through their
  // shared pointers.
  indexes[path.str()] = index;
  return index;
}

}  // namespace

// midiBank is the bank as MIDI sends it and program counts from 0. Returns 0 with groupName and
// patchLabel untouched when the file cannot be read or has no such patch. nameKind 0 asks for the
// group, 1 for the bank's name, and other values leave groupName empty.
int MCProgramTree::GetPatchName(const CString& path, int midiBank, int program, CString& groupName, CString& patchLabel,
                                int nameKind, int showBank, int showProgram) {
  std::shared_ptr<const PatchIndex> index = PatchIndexOf(path);
  if (!index) return 0;
  // That instrument answers bank select LSB 0 with its sounds of LSB 3.
  CString lower = path;
  lower.MakeLower();
  // For example 1024, whose low seven bits are 0, becomes 1027; 1025 stays as it is.
  if (lower.Find("roland sc-88 pro.ini") >= 0 && (midiBank & 0x7F) == 0) midiBank += 3;
  // Made just for its conversion: how a MIDI bank maps to the file's bank number depends on the
  // scheme, and the entry class knows it.
  std::unique_ptr<MCProgramEntry> probe(NewProgramEntry(index->scheme));
  const int bank = probe->GetBankFromMidi((unsigned)midiBank);
  // The file counts programs from 1, so MIDI program 0 is looked up as 1.
  auto found = index->patches.find(PatchKey(bank, program + 1));
  if (found == index->patches.end()) return 0;
  const Patch& patch = found->second.patch;
  CString label;
  // The same prefixes in the same order as VoiceLabel. LoadInstrument finds the voice by comparing
  // this text with the item's, so a change to one must be made in both.
  if (showBank) {
    CString prefix;
    prefix.Format(LoadTreeText(IDS_MC_BANK_PREFIX), patch.bank);
    label += prefix;
  }
  if (showProgram) {
    CString prefix;
    prefix.Format(LoadTreeText(IDS_MC_PROGRAM_PREFIX), patch.program);
    label += prefix;
  }
  patchLabel = label + patch.name;
  if (nameKind == 0) {
    groupName = found->second.group;
  } else if (nameKind == 1) {
    auto name = index->bankNames.find(bank);
    // A bank without a line in [Banks] still has its patch found, with an empty name.
    groupName = name != index->bankNames.end() ? name->second : CString();
  } else {
    groupName = CString();
  }
  return 1;
}

// ---------------------------------------------------------------------------
// The tree

MCProgramTree::MCProgramTree() = default;

// Entries still registered are freed here; after WM_DESTROY the set is already empty.
MCProgramTree::~MCProgramTree() {
  for (MCProgramEntry* entry : m_entries) delete entry;
  m_entries.clear();
}

// The images are set after the window exists, because SetImageList sends it a message.
BOOL MCProgramTree::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CTreeCtrl::Create(style, rect, parent, id)) return 0;
  InitWindow();
  return 1;
}

BOOL MCProgramTree::SubclassProgramTree(UINT id, CWnd* parent) {
  if (!parent || !SubclassDlgItem(id, parent)) return 0;
  InitWindow();
  return 1;
}

void MCProgramTree::InitWindow() {
  // The image list is built once and survives a second call; setting it on the control is repeated
  // each time.
  if (!m_imageList.GetSafeHandle()) {
    m_imageList.Create(16, 16, ILC_MASK, 0, 1);
    m_imageList.SetBkColor(::GetSysColor(COLOR_WINDOW));
    // The order fixes the image numbers used by the items: 0 for a group, 1 for a voice, 2 for a
    // selected voice.
    for (UINT id : {IDI_MC_GROUP, IDI_MC_VOICE, IDI_MC_VOICE_SELECTED}) m_imageList.Add(MCDeviceIcon(id));
  }
  SetImageList(&m_imageList, TVSIL_NORMAL);
}

// The item data is trusted as an entry only when m_entries holds it. A group, whose data is 0,
// therefore gives null, and so does a pointer whose entry has been deleted.
MCProgramEntry* MCProgramTree::GetEntry(HTREEITEM item) const {
  if (!item || !m_hWnd) return nullptr;
  auto* entry = reinterpret_cast<MCProgramEntry*>(GetItemData(item));
  return m_entries.count(entry) ? entry : nullptr;
}

CString MCProgramTree::VoiceLabel(int bank, int program, const CString& name) const {
  CString label;
  if (GetShowBank()) {
    CString prefix;
    prefix.Format(LoadTreeText(IDS_MC_BANK_PREFIX), bank);
    label += prefix;
  }
  if (GetShowProg()) {
    CString prefix;
    prefix.Format(LoadTreeText(IDS_MC_PROGRAM_PREFIX), program);
    label += prefix;
  }
  return label + name;
}

// Calls back for each key of a section in file order until the callback returns 0. The result is 1
// even when the walk was cut short or the section was empty; 0 means there was no callback.
int MCProgramTree::EnumerateEntries(const CString& section, EntryProc callback, void* data) {
  if (!callback) return 0;
  for (const CString& key : ReadKeys(m_strPath, section)) {
    const CString value = ReadValue(m_strPath, section, key, "");
    if (!(this->*callback)(key, value, data)) break;
  }
  return 1;
}

// Adds a top-level item with no entry: the zeroed struct leaves lParam 0. I_CHILDRENCALLBACK makes
// the control ask for the child state, and OnChildNotify answers that there are children, so the
// item can be expanded before its voices are read.
int MCProgramTree::LoadItem(const char*, const char* value, void*) {
  TVINSERTSTRUCT insert{};
  insert.hParent = TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
  insert.item.pszText = const_cast<char*>(value);
  insert.item.iImage = insert.item.iSelectedImage = 0;
  insert.item.cChildren = I_CHILDRENCALLBACK;
  InsertItem(&insert);
  return 1;
}

// data is the item that receives the voice. Skipped patches return 1 too, because 0 would end the
// enumeration of the section.
int MCProgramTree::LoadVoice(const char* key, const char* value, void* data) {
  const Patch patch = ParsePatch(key, value);
  // A negative filter lets every bank through; AddVoices sets it while a bank's voices are
  // gathered.
  if (m_nBankFilter >= 0 && m_nBankFilter != patch.bank) return 1;
  // A program outside 1..128 has no program change to send.
  if (patch.program < 1 || patch.program > 128) return 1;
  MCProgramEntry* entry = NewProgramEntry(m_nScheme);
  // Programs 1 to 128 of the file become 0 to 127 in the entry, while the label keeps the file's
  // number.
  entry->SetProgram((unsigned char)(patch.program - 1));
  entry->SetBank(patch.bank);
  AddVoice((HTREEITEM)data, VoiceLabel(patch.bank, patch.program, patch.name), entry);
  return 1;
}

// value names a group, whose section is walked in turn; the bank filter then decides which of its
// patches reach the item in data.
int MCProgramTree::LoadBanks(const char*, const char* value, void* data) {
  EnumerateEntries(value, &MCProgramTree::LoadVoice, data);
  return 1;
}

// Takes ownership of the entry. It is registered before the insertion, so GetEntry knows it as
// soon as the item exists, and it is taken out and deleted if the insertion fails.
void MCProgramTree::AddVoice(HTREEITEM parent, const CString& label, MCProgramEntry* entry) {
  m_entries.insert(entry);
  TVINSERTSTRUCT insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
  insert.item.pszText = const_cast<char*>((const char*)label);
  insert.item.iImage = 1;
  insert.item.iSelectedImage = 2;
  insert.item.cChildren = 0;
  insert.item.lParam = (LPARAM)entry;
  if (!InsertItem(&insert)) {
    m_entries.erase(entry);
    delete entry;
  }
}

void MCProgramTree::AddVoices(HTREEITEM group) {
  if (!group || m_strPath.IsEmpty()) return;
  const CString label = GetItemText(group);
  // In style 1 the item is a bank, but patches are stored by group. All groups are walked with the
  // filter on the bank's number: for the bank with key 5, only patches of bank 5 are added. The
  // filter must return to -1 or later loads would stay limited to this bank.
  if (m_nDisplayStyle == 1) {
    m_nBankFilter = (int)GetBankNumber(m_strPath, label);
    EnumerateEntries("Groups", &MCProgramTree::LoadBanks, group);
    m_nBankFilter = -1;
  } else {
    EnumerateEntries(label, &MCProgramTree::LoadVoice, group);
  }
}

void MCProgramTree::FreeChildren(HTREEITEM item) {
  HTREEITEM child = GetChildItem(item);
  while (child) {
    // The sibling and the entry are fetched before DeleteItem, as the handle is of no use
    // afterwards. The entry is deleted last, so no item is left pointing at freed memory.
    HTREEITEM next = GetNextSiblingItem(child);
    FreeChildren(child);
    MCProgramEntry* entry = GetEntry(child);
    DeleteItem(child);
    if (entry) {
      m_entries.erase(entry);
      delete entry;
    }
    child = next;
  }
}

void MCProgramTree::FreeAllItems() {
  if (m_hWnd) {
    for (HTREEITEM root = GetRootItem(); root;) {
      HTREEITEM next = GetNextSiblingItem(root);
      FreeChildren(root);
      DeleteItem(root);
      root = next;
    }
    DeleteAllItems();
  }
  // Catches entries that no item led to, and all of them when there is no window.
  for (MCProgramEntry* entry : m_entries) delete entry;
  m_entries.clear();
}

// Shows the file and selects the voice of midiBank and program; -1 for either means no selection.
// A null path counts as empty. For the path already shown the items are kept and just the
// selection moves.
void MCProgramTree::LoadInstrument(const char* path, int midiBank, int program) {
  BeginWaitCursor();
  const CString newPath = path ? path : "";
  const bool changed = newPath != m_strPath;
  if (changed) m_strPath = newPath;
  m_nCacheBank = midiBank;
  m_nCacheProgram = program;
  // Done before the test for an empty path, so that loading an empty path clears the tree.
  if (changed) {
    SetRedraw(FALSE);
    FreeAllItems();
    SetRedraw(TRUE);
  }
  if (m_strPath.IsEmpty() || !m_hWnd) {
    EndWaitCursor();
    return;
  }
  if (changed) {
    if (!Readable(m_strPath)) TRACE("Instrument definition file %s cannot be read\n", (const char*)m_strPath);
    // The scheme must be known before a voice is added, since LoadVoice picks the entry class by
    // it.
    m_nScheme = GetFileType(m_strPath);
    SetRedraw(FALSE);
    EnumerateEntries(m_nDisplayStyle == 1 ? "Banks" : "Groups", &MCProgramTree::LoadItem, nullptr);
    SetRedraw(TRUE);
    Invalidate();
  }
  bool found = false;
  CString group, label;
  // The display style serves as the name kind, so group receives the text of the top-level item
  // that holds the patch: a group name in style 0, a bank name in style 1.
  if (midiBank != -1 && program != -1 &&
      GetPatchName(m_strPath, midiBank, program, group, label, m_nDisplayStyle, GetShowBank(), GetShowProg())) {
    for (HTREEITEM root = GetRootItem(); root && !found; root = GetNextSiblingItem(root)) {
      if (GetItemText(root) != group) continue;
      // Voices are added once, whether or not the control tells of the expansion.
      if (!(GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED)) {
        if (!GetChildItem(root)) AddVoices(root);
        Expand(root, TVE_EXPAND);
      }
      for (HTREEITEM child = GetChildItem(root); child; child = GetNextSiblingItem(child)) {
        // The first voice with this text is selected; of several with equal labels the later ones
        // are not reached.
        if (GetItemText(child) == label) {
          SelectItem(child);
          EnsureVisible(child);
          found = true;
          break;
        }
      }
    }
  }
  // No patch, or one the tree does not show: nothing stays highlighted.
  if (!found) {
    if (HTREEITEM caret = GetSelectedItem()) {
      SetItemState(caret, 0, TVIS_SELECTED);
      SelectItem(nullptr);
    }
  }
  EndWaitCursor();
}

// Emptying the path makes LoadInstrument see a change and rebuild the items, hence the copy taken
// first. Expansion and selection are not restored.
void MCProgramTree::Refresh() {
  const CString kept = m_strPath;
  m_strPath.Empty();
  ClearCache();
  LoadInstrument(kept, -1, -1);
}

void MCProgramTree::ExpandAll(int expand) {
  if (!m_hWnd) return;
  BeginWaitCursor();
  SetRedraw(FALSE);
  for (HTREEITEM root = GetRootItem(); root; root = GetNextSiblingItem(root)) {
    if (expand) {
      if (!(GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED)) {
        if (!GetChildItem(root)) AddVoices(root);
        Expand(root, TVE_EXPAND);
      }
    } else if (GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED) {
      Expand(root, TVE_COLLAPSE);
    }
  }
  if (HTREEITEM caret = GetSelectedItem()) EnsureVisible(caret);
  SetRedraw(TRUE);
  Invalidate();
  EndWaitCursor();
}

// Searches from the item after start, along the given relation. An exact search compares the whole
// label with its case; otherwise the text may stand anywhere in the label and case is ignored.
HTREEITEM MCProgramTree::GetNextItemWithString(const CString& text, HTREEITEM start, UINT relation, int exact) {
  if (!m_hWnd) return nullptr;
  CString wanted = text;
  wanted.MakeUpper();
  // A relation that does not walk on (the root, the caret) would repeat
  // the same item for ever: no more steps than there are items.
  UINT steps = GetCount() + 1;
  for (HTREEITEM item = GetNextItem(start, relation); item && steps-- > 0; item = GetNextItem(item, relation)) {
    CString label = GetItemText(item);
    if (exact) {
      if (label == text) return item;
    } else {
      label.MakeUpper();
      if (label.Find(wanted) >= 0) return item;
    }
  }
  return nullptr;
}

BOOL MCProgramTree::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_NOTIFY && lParam) {
    NMHDR* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->hwndFrom == m_hWnd) {
      if (hdr->code == TVN_ITEMEXPANDING) {
        auto* nm = reinterpret_cast<NMTREEVIEW*>(lParam);
        HTREEITEM item = nm->itemNew.hItem;
        // The mask keeps the expand and collapse bits and drops extra flags. Voices are read only
        // for a group that has none yet, so an item filled beforehand by LoadInstrument or
        // ExpandAll does not get them twice.
        if ((nm->action & 3) == TVE_EXPAND && !GetEntry(item) && !GetChildItem(item)) AddVoices(item);
        if (pResult) *pResult = 0;
        return TRUE;
      }
      if (hdr->code == TVN_ITEMEXPANDED) {
        auto* nm = reinterpret_cast<NMTREEVIEW*>(lParam);
        // Dropping the voices on collapse means the next expansion reads them from the file again.
        if ((nm->action & 3) == TVE_COLLAPSE) FreeChildren(nm->itemNew.hItem);
        if (pResult) *pResult = 0;
        return TRUE;
      }
      if (hdr->code == TVN_GETDISPINFO) {
        auto* info = reinterpret_cast<NMTVDISPINFO*>(lParam);
        // Only items inserted with I_CHILDRENCALLBACK ask this, and those are the top-level ones;
        // voices state 0 children themselves.
        if (info->item.mask & TVIF_CHILDREN) info->item.cChildren = 1;
        if (pResult) *pResult = 0;
        return TRUE;
      }
    }
  }
  return CTreeCtrl::OnChildNotify(message, wParam, lParam, pResult);
}

LRESULT MCProgramTree::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The items are freed while the window still answers messages. The path is emptied as well, so
  // loading the same file into a new window counts as a change.
  if (message == WM_DESTROY) {
    FreeAllItems();
    m_strPath.Empty();
  }
  return CTreeCtrl::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Instrument boxes and lists

namespace {

const char kNoFiles[] = "No instrument definition files were found!\n";

// The two controls name their text call differently; the specialisations let the templates below
// serve both.
template <class Control>
CString ItemText(const Control& c, int index);
template <>
CString ItemText(const CComboBox& c, int index) {
  CString text;
  c.GetLBText(index, text);
  return text;
}
template <>
CString ItemText(const CListBox& c, int index) {
  CString text;
  c.GetText(index, text);
  return text;
}

template <class Control>
void RemoveAll(Control& c) {
  // Each item's data is a CString made by AddFile, which the control does not free. They must go
  // before ResetContent, and while the window exists, since they can be reached only through it.
  if (!c.m_hWnd) return;
  for (int i = 0; i < c.GetCount(); ++i) {
    delete static_cast<CString*>(c.GetItemDataPtr(i));
    c.SetItemDataPtr(i, nullptr);
  }
  c.ResetContent();
}

template <class Control>
void AddFile(Control& c, const char* path) {
  if (!c.m_hWnd || !path) return;
  const CString name = ReadValue(path, "Info", "Name", "", kInfoLimit);
  if (name.IsEmpty()) {
    TRACE("Instrument definition file %s has no [Info] Name and is not listed\n", path);
    return;
  }
  const int index = c.AddString(name);
  // The item owns a copy of the path. The index returned is used because a sorted control may
  // place the item anywhere.
  if (index >= 0) c.SetItemDataPtr(index, new CString(path));
}

template <class Control>
int AddFiles(Control& c) {
  RemoveAll(c);
  const CString folder = MCGetInstrumentFolder();
  CFileFind find;
  BOOL more = find.FindFile(folder + "\\*.INI");
  if (!more) {
    AfxMessageBox(kNoFiles, MB_OK | MB_ICONWARNING);
    return 0;
  }
  while (more) {
    // The file's details can be read only after FindNextFile. It returns 0 when it reaches the
    // last file, which is still valid, so the body runs once more before the loop ends.
    more = find.FindNextFile();
    if (find.IsDirectory()) continue;
    AddFile(c, folder + "\\" + find.GetFileName());
  }
  return 1;
}

template <class Control>
CString SelectedName(const Control& c) {
  const int sel = c.m_hWnd ? c.GetCurSel() : -1;
  return sel >= 0 ? ItemText(c, sel) : CString();
}

template <class Control>
CString SelectedFile(const Control& c) {
  const int sel = c.m_hWnd ? c.GetCurSel() : -1;
  const CString* path = sel >= 0 ? static_cast<const CString*>(c.GetItemDataPtr(sel)) : nullptr;
  return path ? *path : CString();
}

template <class Control>
void SelectName(Control& c, const CString& name) {
  if (!c.m_hWnd) return;
  // The search starts at the first item; without a match the old selection is cleared rather than
  // left to stand for the wrong name.
  if (c.SelectString(-1, name) < 0) c.SetCurSel(-1);
}

}  // namespace

MCInstrumentBox::~MCInstrumentBox() { RemoveInstruments(); }
int MCInstrumentBox::SubclassInstrumentBox(UINT id, CWnd* parent) {
  return parent && SubclassDlgItem(id, parent) ? 1 : 0;
}
// The template argument is given so that the templates work with the base class, for which
// ItemText is specialised.
int MCInstrumentBox::LoadInstruments() { return AddFiles<CComboBox>(*this); }
void MCInstrumentBox::LoadInstrument(const char* path) { AddFile<CComboBox>(*this, path); }
void MCInstrumentBox::RemoveInstruments() { RemoveAll<CComboBox>(*this); }
CString MCInstrumentBox::GetSelectedInstrument() const { return SelectedName<CComboBox>(*this); }
CString MCInstrumentBox::GetSelectedInstrumentFile() const { return SelectedFile<CComboBox>(*this); }
void MCInstrumentBox::SetSelectedInstrument(const CString& name) { SelectName<CComboBox>(*this, name); }
LRESULT MCInstrumentBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The last moment at which the path strings can be reached; in the destructor RemoveAll returns
  // at once if the window is gone.
  if (message == WM_DESTROY) RemoveInstruments();
  return CComboBox::WindowProc(message, wParam, lParam);
}

MCInstrumentList::~MCInstrumentList() { RemoveInstruments(); }
int MCInstrumentList::SubclassInstrumentList(UINT id, CWnd* parent) {
  return parent && SubclassDlgItem(id, parent) ? 1 : 0;
}
int MCInstrumentList::LoadInstruments() { return AddFiles<CListBox>(*this); }
void MCInstrumentList::LoadInstrument(const char* path) { AddFile<CListBox>(*this, path); }
void MCInstrumentList::RemoveInstruments() { RemoveAll<CListBox>(*this); }
CString MCInstrumentList::GetSelectedInstrument() const { return SelectedName<CListBox>(*this); }
CString MCInstrumentList::GetSelectedInstrumentFile() const { return SelectedFile<CListBox>(*this); }
void MCInstrumentList::SetSelectedInstrument(const CString& name) { SelectName<CListBox>(*this, name); }
LRESULT MCInstrumentList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) RemoveInstruments();
  return CListBox::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// The drums box

namespace {

MCNoteDrumsBox* NewDrumsBox() { return new MCDrumsBox; }

// The note edits of the library drop down this box.
struct DrumsBoxMaker {
  // Runs while the program's static objects are built, so the hook is in place before a note edit
  // is used.
  DrumsBoxMaker() { MCNoteEdit::s_pfnNewDrumsBox = &NewDrumsBox; }
};
const DrumsBoxMaker drumsBoxMaker;

}  // namespace

CString MCDrumsBox::GetDrumName(int note) {
  CString name;
  // Names for notes 27 to 87 have consecutive string ids: note 36 is the first id plus 9. Other
  // notes, and a string that cannot be loaded, get the general text with the number.
  if (note >= 27 && note <= 87 && name.LoadString((UINT)(IDS_MC_DRUM_FIRST + (note - 27)))) return name;
  name.Format(LoadTreeText(IDS_MC_DRUM_OTHER), note);
  return name;
}

void MCDrumsBox::LoadDrumNames() {
  if (!m_hWnd) return;
  ResetContent();
  for (int note = 0; note < 128; ++note) {
    CString text = GetDrumName(note);
    if (GetShowNoteNumber()) {
      CString number;
      number.Format(" (%d)", note);
      text += number;
    }
    const int index = AddString(text);
    // The note is kept as item data because the index need not equal it once the box sorts its
    // names.
    if (index >= 0) SetItemData(index, (DWORD_PTR)note);
  }
}

void MCDrumsBox::SetDrumMapPath(const CString& path) {
  m_strDrumMapPath = path;
  if (m_hWnd) LoadDrumNames();
}
