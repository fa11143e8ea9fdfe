// The program's main window: the workspace, the four tool bars and the
// status bar, the hot-key table and the tool windows. It is the receiver of
// every state and hands each to its bars and tool windows; it opens the
// media devices while the program is active and closes them while another
// program is (unless they play or record); it creates the automatic new
// document and runs the auto-save; its menu commands are in
// MainFrameCommands.cpp.
#pragma once

#include <vector>

#include "app/CClientWnd.h"
#include "app/CMainStatusBar.h"
#include "platform/framework.h"

class CMixerWnd;
class CMusicWnd;
class CPropertiesWnd;
class ECBase;
class MCHotKey;
class MCOpusDoc;
class SCBase;

// Posted to the main frame with a command line handed over by a second
// start (lParam: a heap std::string that the frame deletes).
#define WM_MC_HANDOVER (WM_APP + 0x142)

class CMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kFirstActivated = 0x1, kDistributing = 0x2, kAutoSavePending = 0x4 };
  enum { kTimerAutoNew = 125, kTimerAutoSave = 130, kTimerMailSend = 131, kTimerHelpOpen = 132 };
  enum { kFileBar, kEditBar, kTransportBar, kTimeBar };

  CMainFrame();
  ~CMainFrame() override;

  // Opens and starts (TRUE) or closes (FALSE) the media devices; non-zero
  // when nothing was done because they play or record.
  BOOL EnableMediaDevices(BOOL enable);
  void ResetAutoSaveTimer(BOOL arm);
  void AutoSaveDocuments();
  void* CreateSharedPalette();
  static int OnGlobalState(ECBase* owner, int phase, void* state, void* user);
  void OnStateChange(long code, SCBase* state);

  // Accessors.
  CControlBar* GetBar(int which) const { return m_pBars[which]; }
  CMainStatusBar& GetStatusBar() { return m_wndStatusBar; }
  CClientWnd& GetWorkspace() { return m_wndClient; }
  BOOL HotKeysEnabled() const { return m_bHotKeys; }
  const std::vector<MCHotKey*>& GetHotKeys() const { return m_hotKeys; }
  UINT GetFlags() const { return m_nFlags; }
  UINT_PTR GetAutoSaveTimer() const { return m_nAutoSaveTimer; }
  UINT_PTR GetAutoNewTimer() const { return m_nAutoNewTimer; }
  CMusicWnd* GetMusicWnd() const { return m_pMusicWnd; }
  CMixerWnd* GetMixerWnd() const { return m_pMixerWnd; }
  CPropertiesWnd* GetPropertiesWnd() const { return m_pPropertiesWnd; }

  // Whether the program is active (one of its windows is the active one);
  // tests put their own answer in place.
  typedef BOOL (*ActiveQuery)();
  static ActiveQuery SetActiveQuery(ActiveQuery query);
  // The help file in the program's folder, which the build writes.
  static constexpr const char* kHelpFile = "CorvaleHelp.html";
  static BOOL IsProgramActive();

  // Framework overrides.
  BOOL DestroyWindow() override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void ActivateFrame(int nCmdShow = -1) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  // Command handlers (MainFrameCommands.cpp).
  afx_msg void OnSaveAsTemplate();
  afx_msg void OnUpdateNeedsDocument(CCmdUI* pCmdUI);
  afx_msg void OnModeCommand(UINT id);
  afx_msg void OnUpdateModeCommand(CCmdUI* pCmdUI);
  afx_msg void OnDialogCommand(UINT id);
  afx_msg void OnUpdateDialogCommand(CCmdUI* pCmdUI);
  afx_msg void OnEditProperties();
  afx_msg void OnSelectNone();
  afx_msg void OnToolWindow(UINT id);
  afx_msg void OnUpdateToolWindow(CCmdUI* pCmdUI);
  afx_msg void OnToolBar(UINT id);
  afx_msg void OnUpdateToolBar(CCmdUI* pCmdUI);
  afx_msg void OnHideAllBars();
  afx_msg void OnUpdateHideAllBars(CCmdUI* pCmdUI);
  afx_msg void OnPreferences(UINT id);
  afx_msg void OnUpdateToolWindowCommand(CCmdUI* pCmdUI);
  afx_msg void OnViewCommand(UINT id);
  afx_msg void OnUpdateViewCommand(CCmdUI* pCmdUI);
  afx_msg void OnPalettePage(UINT id);
  afx_msg void OnUpdatePalettePage(CCmdUI* pCmdUI);
  afx_msg void OnEffect(UINT id);
  afx_msg void OnUpdateEffect(CCmdUI* pCmdUI);
  afx_msg void OnCloseWindow();
  afx_msg void OnCloseAllWindows();
  afx_msg void OnUpdateChildWindow(CCmdUI* pCmdUI);
  // Opens the help file in the desktop's browser; FALSE (and a message) when it can't.
  BOOL OpenHelp();
  afx_msg void OnHelpFinder();
  afx_msg void OnHelpTopic();
  afx_msg void OnContextHelp();
  afx_msg void OnUpdateHelp(CCmdUI* pCmdUI);
  afx_msg void OnDeviceWizard();
  afx_msg void OnMidiReset();
  afx_msg void OnWebLink(UINT id);
  afx_msg void OnEditBarMode(UINT id);
  afx_msg void OnEditBarTool(UINT id);
  afx_msg void OnUpdateEditBarTool(CCmdUI* pCmdUI);
  afx_msg void OnTransport(UINT id);
  afx_msg void OnUpdateTransport(CCmdUI* pCmdUI);
  afx_msg void OnUpdateNotBuilt(CCmdUI* pCmdUI);
  afx_msg void OnFileSend();
  afx_msg void OnUpdateFileSend(CCmdUI* pCmdUI);

  // Saves a copy of the document as the template file at path; the document
  // keeps its own path, file and modified flag; the template file ends
  // read-only. TRUE when saved.
  BOOL SaveAsTemplate(MCOpusDoc* doc, const CString& path);

  // Opens the address of a web-link command when it is an http or https
  // address; FALSE (with the missing-file message when there is none) otherwise.
  BOOL OpenWebLink(UINT id);

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg LRESULT OnActivateApp(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnStateMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnHandOver(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg LRESULT OnInitMenu(WPARAM wParam, LPARAM lParam);

  // The first activation's work: placement, tool windows, modes, bars, the
  // automatic new document.
  void FirstActivation(int& nCmdShow);
  // Makes and docks the tool bars (once): when the frame is first shown.
  BOOL MakeToolBars();
  void AutoNewDocument();
  // The check after a transport state: close the devices when the program
  // is inactive and they are idle; take up a pending auto-save.
  void DeviceCheck();
  // Every open document of every template.
  std::vector<MCOpusDoc*> OpenDocuments() const;
  void ShowToolWindow(CControlBar* window, BOOL show);
  BOOL ToolWindowVisible(CControlBar* window) const;
  CControlBar* ToolWindowOf(UINT id) const;

  CClientWnd m_wndClient;
  CMainStatusBar m_wndStatusBar;
  CControlBar* m_pBars[4] = {};
  BOOL m_bHotKeys = FALSE;
  std::vector<MCHotKey*> m_hotKeys;
  UINT m_nFlags = 0;
  UINT_PTR m_nAutoNewTimer = 0;
  UINT_PTR m_nAutoSaveTimer = 0;
  // Mail handlers started by File Send that have not ended: their pid and
  // the file they were given; checked on kTimerMailSend.
  std::vector<std::pair<int, CString>> m_mailSends;
  void CheckMailSends();
  // The desktop's openers started for the help file, checked on
  // kTimerHelpOpen: their pid and the file.
  std::vector<std::pair<int, CString>> m_helpOpens;
  void CheckHelpOpens();
  CMusicWnd* m_pMusicWnd = nullptr;
  CPropertiesWnd* m_pPropertiesWnd = nullptr;
  CMixerWnd* m_pMixerWnd = nullptr;
  void* m_pOwnPalette = nullptr;
};
