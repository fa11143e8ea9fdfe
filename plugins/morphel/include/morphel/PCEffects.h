// The "&Actions" page: a list of the effects registered for the selection's
// element types and, below it, the chosen effect's form. Applying the page
// applies the form's commands as one undo step named after the effect.
#pragma once

#include <map>

#include "interface/pages/MCInspectorPage.h"
#include "interface/registry/MCPlugins.h"

class ECPerformance;

class PCEffects : public MCInspectorPage {
  DECLARE_DYNCREATE(PCEffects)
  DECLARE_MESSAGE_MAP()
 public:
  PCEffects();
  // Deletes the cached forms.
  ~PCEffects() override;

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnQueryCancel() override;
  void SetDocument(MCOpusDoc* document) override;
  void SetEventList(MCInspectorEvents* events) override;
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvents() override;
  BOOL IsModified() override;
  void OnUpdate(LPARAM hint, CObject* state) override;
  LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam) override;

  // Fills the list for the element list (see the .cpp).
  void UpdateEffectsList();
  // Shows the form of a record, making and caching it on first use.
  void DisplayForm(CPluginEffects* record);

  CPluginEffects* GetCurrentEffect() const { return m_pEffect; }
  MCInspectorForm* GetCurrentForm() const { return m_pForm; }
  int GetSelectionType() const { return m_nSelectionType; }
  CComboBox& GetEffectList() { return m_wndList; }
  // The cached form of a class, or null.
  MCInspectorForm* FindForm(CRuntimeClass* formClass) const;

 protected:
  afx_msg void OnSelectEffect();
  afx_msg void OnDestroy();
  afx_msg LRESULT OnNextTab(WPARAM, LPARAM) { return 0; }
  afx_msg LRESULT OnCommandHelpMsg(WPARAM wParam, LPARAM lParam) { return OnCommandHelp(wParam, lParam); }
  afx_msg LRESULT OnHelpHitTestMsg(WPARAM wParam, LPARAM lParam) { return OnHelpHitTest(wParam, lParam); }
  void LoadEffectChoice();
  void SaveEffectChoice(const CString& name);

  CComboBox m_wndList;
  CRect m_rectForm;
  std::map<CRuntimeClass*, MCInspectorForm*> m_forms;
  CPluginEffects* m_pEffect = nullptr;
  MCInspectorForm* m_pForm = nullptr;
  int m_nSelectionType = -1;
  std::map<int, CString> m_choices;
  ECPerformance* m_pPerformance = nullptr;
};
