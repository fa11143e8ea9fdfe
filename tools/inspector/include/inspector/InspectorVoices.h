// The companions of the staff instrument page: the voice record, which
// gathers one voice's output and patch over the selected staves and sends
// and writes it; the channel box, which colours each MIDI channel by who else
// plays on it; and the patch list, the program changes of the staves in time
// order.
#pragma once

#include <vector>

#include "inspector/InspectorPages.h"
#include "interface/controls/MCButton.h"
#include "interface/controls/MCDeviceBox.h"
#include "interface/controls/MCNoteEdit.h"
#include "interface/controls/MCPianoCtrl.h"
#include "interface/controls/MCProgramTree.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/pages/MCInspectorPage.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/spine/MCTime.h"
#include "platform/framework.h"

class CSequence;
class ECPatchEnv;
class ECPerformance;
class ECStaff;
class MCOpusDoc;

typedef CTypedPtrList<MCEventList, ECBase*> MCVoiceStaves;

// One voice of the selected staves: device, channel, bank (14 bits: MSB *
// 128 + LSB) and program, each -1 while unknown or mixed, with two bits of
// state each (0 unset, 1 uniform, 2 changed, 3 mixed), and the instrument
// file of the device and channel.
class CVoiceInfo {
 public:
  enum { kUnset = 0, kUniform = 1, kChanged = 2, kMixed = 3 };
  enum Field { kDevice = 0, kChannel = 1, kBank = 2, kProgram = 3, kFile = 4 };

  CVoiceInfo();
  CVoiceInfo(const CVoiceInfo& other) = default;
  // Device, channel, bank and program with their states; the file is derived
  // again. Voice, time and the file's state stay.
  CVoiceInfo& operator=(const CVoiceInfo& other);
  // Device, channel, bank and program.
  int operator==(const CVoiceInfo& other) const;
  int operator!=(const CVoiceInfo& other) const { return !(*this == other); }

  MCTime& GetTime() { return m_time; }
  void SetTime(MCTime& time) { m_time = time; }
  int GetVoice() const { return m_nVoice; }
  void SetVoice(int voice) { m_nVoice = voice; }
  int GetDevice() const { return m_nDevice; }
  // Store, mark changed and derive the instrument file again.
  void SetDevice(int device);
  void SetChannel(int channel);
  int GetChannel() const { return m_nChannel; }
  int GetBank() const { return m_nBank; }
  void SetBank(int bank);
  int GetProgram() const { return m_nProgram; }
  void SetProgram(int program);
  CString& GetInstrumentFile() { return m_strFile; }
  int GetState(Field field) const;

  // Reads the voice of every staff of the list: 0 for no list, else 1.
  int UpdateInfo(MCVoiceStaves* staves);
  // The changed parts go into the list's patch edit for the staff; parts the
  // user did not change are left as they are on each staff. Returns 1.
  int UpdateEvent(ECBase* staff, CTypedPtrList<MCCommandList, CCBase*>& commands);
  // Sound off, bank select and program change on the record's device and
  // channel, once for every staff of the list with engine data. Nothing goes
  // out while the device or channel is unknown; the bank selects need a
  // known bank and the program change a known program.
  void SendProgram(MCVoiceStaves* staves);
  // 1 when a file was found for the device and channel.
  int UpdateInstrumentFile();

  // Takes the parts the user changed in another record; the others stay.
  void CopyChanged(const CVoiceInfo& other);

  // The patch envelope of a staff's voice, made when create is 1 and the
  // staff has engine data; null otherwise.
  static ECPatchEnv* PatchEnv(ECBase* staff, int voice, int create);

 protected:
  void SetState(Field field, int state);
  template <class T>
  void Merge(Field field, T& stored, const T& value, const T& unknown);

  BYTE m_states[2];  // device, channel, bank, program; then the file
  MCTime m_time;
  int m_nVoice;
  int m_nDevice;
  int m_nChannel;
  int m_nBank;
  int m_nProgram;
  CString m_strFile;
};

// The channel list of the instrument page, owner drawn: each channel in the
// colour of its use on the box's device: green free, blue used by the edited
// voice only, button text by another voice of the edited staff, red by
// another staff.
class CChanBox : public CComboBox {
 public:
  enum { kFree = 0, kThisVoice = 1, kOtherVoice = 2, kOtherTrack = 3 };
  CChanBox() = default;

  // 0 when the control cannot be subclassed.
  int SubclassChanBox(UINT id, CWnd* parent);
  void SetVoiceTrack(int voice, int track) {
    m_nVoice = voice;
    m_nTrack = track;
  }
  void SetDevChan(int device, int channel) {
    m_nDevice = device;
    m_nChannel = channel;
  }
  void SetSequence(CSequence* sequence) { m_pSequence = sequence; }
  // How channel k of the box's device is used (codes above); 0 without an
  // engine or while device or channel is unknown.
  int GetDrawCode(int channel);

  void DrawItem(LPDRAWITEMSTRUCT item) override;
  void MeasureItem(LPMEASUREITEMSTRUCT item) override;
  int CompareItem(LPCOMPAREITEMSTRUCT) override { return 0; }
  void PostNcDestroy() override;

 protected:
  int m_nVoice = -1;
  int m_nTrack = -1;
  int m_nDevice = -1;
  int m_nChannel = -1;
  CSequence* m_pSequence = nullptr;
};

// The program tree of the instrument page; its pictures go with its window,
// not with the page object, which lives until the library is unloaded.
class CInstrumentTree : public MCProgramTree {
 public:
  void ReleaseImages() { m_imageList.DeleteImageList(); }
};

// The program changes of the selected staves: the time in bar:beat:tick and
// the patch name. Each item's data is its point.
class CPatchList : public CListCtrl {
 public:
  CPatchList() = default;
  ~CPatchList() override;

  virtual int Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, int icons);
  virtual int SubclassPatchList(UINT id, CWnd* parent, int icons);
  virtual void InitList(int icons);

  void SetDocument(MCOpusDoc* document) { m_pDocument = document; }
  // Lists the program changes of the staves (all voices for 14), named from
  // the instrument file; with all voices and any point not of voice 1, each
  // name says its voice.
  void Fill(MCVoiceStaves* staves, int voice, const CString& file);
  // A point already listed is not added again.
  void AddPatch(ECBase* point, const CString& name);
  int FindPatch(ECBase* point);
  int GetSelectedPatches(CTypedPtrList<MCEventList, ECBase*>& list);
  void ClearSelection();
  // Frees the icons (made again by the next InitList).
  void ReleaseImages() { m_images.DeleteImageList(); }

 protected:
  CImageList m_images;
  MCOpusDoc* m_pDocument = nullptr;
};

// The keyboard window of the instrument page: the shared audition dialog
// tied to the page, at its remembered place. Closing it (its close box,
// Return or Escape) only tells the owner, which hides it.
class CAuditionWnd : public MCAuditionWnd {
  DECLARE_MESSAGE_MAP()
 public:
  enum { kClosed = WM_USER + 256 };
  CAuditionWnd() = default;
  ~CAuditionWnd() override;

  // Creates the window the first time.
  void Attach(CWnd* owner);
  // Destroys the window.
  void Detach();

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 protected:
  afx_msg void OnClose() { OnOK(); }
  afx_msg void OnDestroy();

  CWnd* m_pOwner = nullptr;
};

// The "&Instrument" page of staves: each voice's device, channel, bank and
// program, a program choice heard at once, and the editor of the staves'
// program changes over time.
class PCsqStaffInstrument : public MCInspectorPage {
  DECLARE_DYNCREATE(PCsqStaffInstrument)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kAllVoices = 14, kNoTrack = 2046, kRefillPatches = WM_USER + 257 };
  PCsqStaffInstrument();
  ~PCsqStaffInstrument() override;

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnQueryCancel() override;
  // After the edits are written the editor is idle again.
  BOOL OnApply() override;
  void SetDocument(MCOpusDoc* document) override;
  CSize GetSize() override;
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  // The menu and the pictures go with the window: the page object outlives
  // the window layer's tables at unload.
  void PostNcDestroy() override;

  void SetAdvanced(int on);
  void UpdateInstrument();
  void ShowInstrument(ECBase* change);
  void UpdatePatchInfo(int show);
  // Selects the next item (the previous one with backward) whose text
  // holds the text, ignoring case, from the selected item, wrapping once.
  void SelectVoice(const CString& text, int backward, int exact);
  void Audition(int show);
  void Expand(int expand);

  int GetEditedVoice() const { return m_nVoice; }
  int GetStaffTrack() const { return m_nTrack; }
  CVoiceInfo& GetRecord(int voice) { return m_records[voice]; }
  CVoiceInfo& GetCurrent() { return m_records[m_nVoice == kAllVoices ? 0 : m_nVoice]; }
  int IsAdvanced() const { return m_bAdvanced; }
  CAuditionWnd& GetAuditionWnd() { return m_wndAudition; }
  MCProgramTree& GetTree() { return m_wndTree; }
  CPatchList& GetPatchList() { return m_wndPatches; }
  CMenu& GetDisplayMenu() { return m_menu; }

 protected:
  afx_msg void OnAudition();
  afx_msg void OnDeviceProps();
  afx_msg void OnShowProg();
  afx_msg void OnShowBank();
  afx_msg void OnDisplayStyle(UINT id);
  afx_msg void OnExpand();
  afx_msg void OnAdvanced();
  afx_msg void OnPatchNew();
  afx_msg void OnPatchDelete();
  afx_msg void OnChangeDevice();
  afx_msg void OnChangeChannel();
  afx_msg void OnChangeVoice();
  afx_msg void OnUpdateFind();
  afx_msg void OnChangeProgram(NMHDR* hdr, LRESULT* result);
  afx_msg void OnPatchSelect(NMHDR* hdr, LRESULT* result);
  afx_msg void OnChangeTime();
  afx_msg void OnInitMenuPopup(CMenu* menu, UINT index, BOOL system);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnAuditionClose(WPARAM, LPARAM);
  afx_msg LRESULT OnRefillPatches(WPARAM, LPARAM);

  // The tree's selected patch: 1 with its bank word and program.
  int SelectedPatch(int& bank, int& program);
  void EnableVoiceControls(BOOL enable);
  int DefaultDevice() const;

  int m_nVoice = kAllVoices;
  int m_nTrack = kNoTrack;
  CVoiceInfo m_records[8];
  BOOL m_bAudition = FALSE;
  BOOL m_bExpandAll = FALSE;
  BOOL m_bExpandPending = FALSE;
  BOOL m_bAdvanced = FALSE;
  BOOL m_bNewPending = FALSE;
  BOOL m_bSelected = FALSE;
  BOOL m_bShowingChange = FALSE;
  BOOL m_bLoading = FALSE;  // the page itself fills its controls
  CRect m_rectFull, m_rectCompact;
  ECPatchEnv* m_pPatchEnv = nullptr;
  CSequence* m_pSequence = nullptr;
  ECPerformance* m_pPerformance = nullptr;
  CMenu m_menu;
  MCDeviceBox m_wndDevice;
  CChanBox m_wndChannel;
  CComboBox m_wndVoice;
  MCMenuButton m_wndMenuButton;
  CInstrumentTree m_wndTree;
  CEdit m_wndFind;
  MCTimeEdit m_wndTime;
  MCButton m_wndNew, m_wndDelete;
  CPatchList m_wndPatches;
  CAuditionWnd m_wndAudition;
};

class SCNotationInfo;

// Plays each distinct note and grace note of what it walks once, on its
// voice's device and channel, with the staff's playback transposition, all
// together for a quarter second.
class ACPlayNotes : public ACBase {
 public:
  struct NOTEINFO {
    int device;
    DWORD noteOn, noteOff;
  };
  ACPlayNotes() = default;
  void SetDocument(MCOpusDoc* document) { m_pDocument = document; }
  int BeginAction() override;
  int DoAction(ECBase* event) override;
  void EndAction() override;
  // A note equal in all three to one listed is not listed again.
  void AddNote(int device, DWORD noteOn, DWORD noteOff);
  const std::vector<NOTEINFO>& GetNotes() const { return m_notes; }

 protected:
  std::vector<NOTEINFO> m_notes;
  MCOpusDoc* m_pDocument = nullptr;
  CSequence* m_pSequence = nullptr;
  BOOL m_bTranspose = TRUE;
};

// Finds the notes and grace notes of a voice and track whose notated start
// lies in the range (modes of ACFindTime). The notated times come from a
// filled notation information state when given, else from a question to the
// performance per note; a note nobody answers for keeps its own start and
// its duration taken back to notated form.
class ACFindNotes : public ACFindTime {
 public:
  explicit ACFindNotes(ECPerformance* performance);
  void SetVoice(int voice) { m_nVoice = voice; }
  void SetTrack(int track) { m_nTrack = track; }
  void SetTimeMap(SCNotationInfo* info) { m_pInfo = info; }
  int DoAction(ECBase* event) override;
  void GetNotatedTimes(ECBase* event, MCTime& start, MCTime& duration);

 protected:
  int m_nVoice = 15;
  int m_nTrack = 2047;
  SCNotationInfo* m_pInfo = nullptr;
  ECPerformance* m_pPerformance;
};

// The "&Performance" page of notes and grace notes: start, duration, stop,
// pitch and velocity; a menu of durations; the selection played on request.
// A new start or duration that runs into later notes of the voice asks, and
// moves those notes on.
class PCsqNote : public PCsqPage {
  DECLARE_DYNCREATE(PCsqNote)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kStart = 0, kDuration = 1, kStop = 2, kPitch = 3, kVelocity = 4 };
  PCsqNote();
  ~PCsqNote() override;

  BOOL InitPage() override;
  void UpdatePage() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvents() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  BOOL OnApply() override;
  void PostNcDestroy() override;

  // The notes of the page's list with engine data, sorted, and the notated
  // times of every note of their staves from the first one on.
  void CollectNotes();
  // 1 when no note would move, or the user agrees that they do.
  int CheckDurationEdits();
  int CheckNoteFits(ECBase* note);
  int FindOverlaps(ECBase* note, const MCTime& from, const MCTime& to, CTypedPtrList<MCEventList, ECBase*>& out);
  void GetNotatedTimes(ECBase* note, MCTime& start, MCTime& duration);
  void ShiftFollowingNotes(ECBase* note, MCInspectorCommands& commands);
  void ReleaseNotationInfo();
  CMenu& GetDurationMenu() { return m_menu; }
  CTypedPtrList<MCEventList, ECBase*>& GetNotes() { return m_notes; }

  MCTime m_start, m_duration, m_stop;
  BYTE m_nPitch = 0, m_nVelocity = 0;

 protected:
  afx_msg void OnPlay();
  afx_msg void OnChangeStart();
  afx_msg void OnChangeDuration();
  afx_msg void OnChangeStop();
  afx_msg void OnChangePitch() { OnFieldChanged(kPitch); }
  afx_msg void OnChangeVelocity() { OnFieldChanged(kVelocity); }
  afx_msg void OnDurationMenu(UINT id);
  CSequence* Sequence();

  BOOL m_bShowing = FALSE;
  BOOL m_bDeclined = FALSE;
  CMenu m_menu;
  MCTimeEdit m_wndStart, m_wndDuration, m_wndStop;
  MCNoteEdit m_wndPitch;
  MCSpinEdit m_wndVelocity;
  MCMenuButton m_wndMenuButton;
  MCButton m_wndPlay;
  CTypedPtrList<MCEventList, ECBase*> m_notes;
  SCNotationInfo* m_pInfo = nullptr;
  ECPerformance* m_pPerformance = nullptr;
};
