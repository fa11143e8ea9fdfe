// A piano keyboard drawn over a range of MIDI notes and played with the
// mouse, the keyboard that sounds its notes on a MIDI output, and the
// audition dialog that hosts one.
#pragma once

#include "interface/controls/MCNoteEdit.h"
#include "platform/framework.h"

class MCPianoCtrl : public CButton {
  DECLARE_DYNAMIC(MCPianoCtrl)
  DECLARE_MESSAGE_MAP()

 public:
  enum LABEL_TYPE { kNoLabels = 0, kCLabels = 1 };
  enum { kLatching = 1 };

  MCPianoCtrl() = default;
  ~MCPianoCtrl() override = default;

  void DrawItem(LPDRAWITEMSTRUCT item) override;
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  virtual void NoteOn(UINT device, BYTE note, BYTE velocity, BYTE channel);
  virtual void NoteOff(UINT device, BYTE note, BYTE velocity, BYTE channel);

  BOOL SubclassCtrl(UINT id, CWnd* parent);
  void SetVertical(int on);
  void SetCentered(int on);
  void SetRange(int low, int high);
  void SetMode(int mode);
  void SetLabels(LABEL_TYPE labels);
  void EnableSoundNote(int on) { m_bSound = on; }
  void SetNoteOnVolume(BYTE velocity) { m_nOnVelocity = velocity; }
  void SetNoteOffVolume(BYTE velocity) { m_nOffVelocity = velocity; }
  void SetChannel(BYTE channel) { m_nChannel = channel; }
  void SetDevice(UINT device) { m_nDevice = (int)device; }

  int GetLowNote() const { return m_nLow; }
  int GetHighNote() const { return m_nHigh; }
  int GetKeyCount() const { return m_nKeys; }
  int GetCurrentKey() const { return m_nCurKey; }
  int GetMode() const { return m_nMode; }
  int GetVertical() const { return m_bVertical; }
  BYTE GetNoteOnVolume() const { return m_nOnVelocity; }
  BYTE GetNoteOffVolume() const { return m_nOffVelocity; }
  BYTE GetChannel() const { return m_nChannel; }
  UINT GetDevice() const { return (UINT)m_nDevice; }
  int GetOffset() const { return m_nOffset; }
  // The note under a client point, or -1.
  int FindKey(CPoint& point);
  // The client rectangle a note's key takes (black keys by their short
  // length), empty for a note outside the range.
  CRect GetKeyRect(int note);
  // The centre of the dot that marks a sounding key.
  CPoint GetDotCenter(int note);
  static BOOL IsBlack(int note) {
    const int n = ((note % 12) + 12) % 12;
    return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
  }

  COLORREF m_crWhite = RGB(255, 255, 255);
  COLORREF m_crOutline = RGB(0, 0, 0);
  COLORREF m_crBlack = RGB(0, 0, 0);
  COLORREF m_crPress = 0x0000FF;
  COLORREF m_crMiddleC = 0x9600C0;
  COLORREF m_crCLabel = 0x800000;
  int m_bMarkMiddleC = 1;

 protected:
  // Key areas of the control as the last painting laid them out.
  struct Layout {
    CRect keys;      // the key area K
    int white = 0;   // white key width W
    int black = 0;   // black key width B
    int length = 0;  // bottom of the black keys L
    int bottom = 0;  // working bottom y1
    int right = 0;   // right edge of the keyboard
    int whiteCount = 0;
  };
  // Painting computes the centring offset; hit tests and marks reuse it.
  Layout GetLayout(BOOL painting = FALSE);
  void DrawKeyboard(CDC* dc);
  void DrawLabels(CDC* dc);
  void HighlightKey(COLORREF color, int note, int restore);
  int GetNumWhiteKeys();
  void PressNewKey(int note, int sliding);
  void ReleaseKey(int note);
  void InitWindow();
  // Every key with its rectangle, in note order.
  template <class F>
  void ForEachKey(const Layout& g, F f);

  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnCaptureChanged(CWnd* other);
  afx_msg LRESULT OnDrawItemMessage(WPARAM wParam, LPARAM lParam);

  int m_bVertical = 0;
  int m_bCentered = 1;
  int m_nKeys = 88;
  int m_nLow = 21;
  int m_nHigh = 108;
  float m_fBlackWidth = 0.55f;
  float m_fWhiteToBlack = 1.75f;
  int m_nLabelHeight = 12;
  int m_nOffset = 0;
  int m_bSound = 1;
  BYTE m_nOnVelocity = 100;
  BYTE m_nOffVelocity = 0;
  BYTE m_nChannel = 1;
  int m_nDevice = 0;
  int m_nMode = 0;
  LABEL_TYPE m_nLabels = kNoLabels;
  int m_bCaptured = 0;
  int m_nCurKey = -1;

 private:
  void Repaint();
};

// Sounds the keys on a MIDI output of the shared device manager.
class MCPianoCtrlMedia : public MCPianoCtrl {
 public:
  void NoteOn(UINT device, BYTE note, BYTE velocity, BYTE channel) override;
  void NoteOff(UINT device, BYTE note, BYTE velocity, BYTE channel) override;
};

// The "Audition Instrument" dialog: a line of information, a sounding
// keyboard and, when "Advanced" is open, the keyboard's range and the
// velocity. Its owner creates it modelessly and refreshes it with SetInfo
// and SetDevChan followed by UpdateData(FALSE). Settings live under
// "Settings\Keyboard".
class MCAuditionWnd : public CDialog {
  DECLARE_DYNAMIC(MCAuditionWnd)
  DECLARE_MESSAGE_MAP()

 public:
  enum { IDD = 11650 };
  enum {
    kKeyboard = 11651,
    kInfo = 11652,
    kVelocity = 11654,
    kVelocityText = 11655,
    kHigh = 11656,
    kLow = 11657,
    kUpdate = 11658,
    kAdvanced = 11660,
    kAdvancedClosed = 11665,
    kAdvancedOpen = 11666
  };

  MCAuditionWnd();
  void SetDevChan(int device, int channel) {
    m_nDevice = device;
    m_nChannel = channel;
  }
  void SetInfo(CString& text) { m_strInfo = text; }
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  int GetAdvanced() const { return m_bAdvanced; }
  int GetVelocity() const { return m_nVelocity; }
  int GetLowNote() const { return m_nLow; }
  int GetHighNote() const { return m_nHigh; }
  MCPianoCtrlMedia& GetKeyboard() { return m_wndKeyboard; }
  CRect GetFullRect() const { return m_rectFull; }
  CRect GetCollapsedRect() const { return m_rectCollapsed; }

 protected:
  void SetAdvanced(int on);
  afx_msg void OnHScroll(UINT code, UINT pos, CWnd* bar);
  afx_msg LRESULT OnHScrollMessage(WPARAM wParam, LPARAM lParam);
  afx_msg void OnAdvanced();
  afx_msg void OnUpdateKeyboard();
  afx_msg void OnDestroy();

 private:
  int m_bReady = 0;
  int m_bAdvanced = 1;
  CRect m_rectFull;
  CRect m_rectCollapsed;
  CString m_strInfo;
  int m_nDevice = 0;
  int m_nChannel = 0;
  int m_nVelocity = 127;
  int m_nLow = 21;
  int m_nHigh = 108;
  MCPianoCtrlMedia m_wndKeyboard;
  MCNoteEdit m_editLow;
  MCNoteEdit m_editHigh;
};
