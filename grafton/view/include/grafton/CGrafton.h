// The notation view: a scrolling view that shows one performance's
// conductor as an engraved score in page mode (1, the pages of the selected
// page layout) or track mode (0, one long system per track layout with the
// margin pane on the left), in twips with y upward at 96 pixels per inch
// times the zoom. It owns the automatic notation controller and the
// paginator, hands every batch of commands of its performance to the
// controller, re-paginates after each batch and repaints what changed, and
// owns the current editing tool.
//
// The tests and tools may also drive it without a frame: SetDocument or
// SetPerformance bind nothing but the pointers, and drawing works on
// whatever the caller paginated.
#pragma once

#include <memory>

#include "interface/controls/MCButton.h"
#include "interface/controls/MCScrollView.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/sync.h"

class CAutoNote;
class CHighlightMgr;
class SCBase;
class CCBase;
class CCCopy;
class CMarginView;
class CMusicCursor;
class CPaginate;
class CScoreBar;
class CSequence;
class DCsvConductorStaff;
class ECConductorStaff;
class MCCommandList;
class MCLayout;
class MCLayoutMgr;
class MCOpusDoc;

class CGrafton : public MCScrollView {
  DECLARE_DYNCREATE(CGrafton)
  DECLARE_MESSAGE_MAP()

 public:
  // Child ids and commands of the view.
  enum : UINT {
    kMarginId = 4,
    ID_PAGE_UP = 13400,
    ID_PAGE_DOWN = 13401,
    ID_TRACK_VIEW = 13351,
    ID_PAGE_VIEW = 13352,
    ID_ZOOM_IN = 38620,
    ID_ZOOM_OUT = 38621,
  };
  // The bar's zoom values in order; the last (-1) fits the page.
  static const double s_zoomValues[13];

  CGrafton();
  ~CGrafton() override;

  ECPerformance* GetBaseEvent() const { return m_pPerformance; }
  ECConductor* GetConductor() const { return m_pPerformance ? m_pPerformance->GetConductor() : nullptr; }
  int GetViewMode() const { return m_nViewMode; }
  // Binds once, as the frame does: the conductor, its staff's notation data
  // and layout manager, the command handler, the controller. A second
  // performance leaves the first bound; null while unbound clears.
  void SetBaseEvent(ECPerformance* performance);
  // The frame's binding: the document's performance, the layout dialog, the
  // duration gate, the percussion map.
  void InitView(MCOpusDoc* document);
  // Plain setters for views driven without a frame (no handler registered).
  void SetPerformance(ECPerformance* performance) { m_pPerformance = performance; }
  // Switches page (1) and track (0) mode through an edit-layout command, or
  // only stores the mode while no layout manager is bound.
  void SetViewMode(int mode);

  // The document shown; its performance becomes the view's.
  MCOpusDoc* GetDocument() const;
  void SetDocument(MCOpusDoc* document);
  // The voice chosen for editing: 0 to 7 one voice, 8 hidden elements shown,
  // 14 every voice. GetVoice reads 8 as 14.
  int GetVoice() const { return m_nVoice == 8 ? 14 : m_nVoice; }
  void SetVoice(int voice) { m_nVoice = voice; }
  CAutoNote* GetAutoNote() { return m_pAutoNote.get(); }
  CPaginate* GetPaginate() { return m_pPaginate.get(); }
  // The layout manager of the conductor staff's display data; null without.
  MCLayoutMgr* GetLayoutMgr() const;
  MCLayout* GetSelectedLayout() const;
  int GetSelectedLayoutIndex() const;
  // Zoom in percent (10 to 800); fit the page reads 0.
  int GetZoom() const { return m_dZoom > 0 ? (int)(m_dZoom * 100 + 0.5) : 0; }
  void SetZoom(int percent);
  double GetZoomFactor() const { return m_dZoom; }
  int GetViewportExt() const { return m_nViewportExt; }
  // The view size from the selected layout's pages, in twips.
  void UpdateViewSize();
  CScoreBar* GetWizardBar() const { return m_pWizardBar; }
  void SetWizardBar(CScoreBar* bar) { m_pWizardBar = bar; }
  CMarginView* GetMarginView() { return m_pMarginView.get(); }
  const CRect& GetMarginRect() const { return m_rectMargin; }
  CMusicCursor* GetMusicCursor() const { return m_pCursor; }
  // Replaces the tool (the old one is hidden and deleted); the view owns it.
  void SetMusicCursor(CMusicCursor* tool);
  MCButton& PageUpButton() { return m_btnPageUp; }
  MCButton& PageDownButton() { return m_btnPageDown; }
  const CRect& GetPageUpRect() const { return m_rectPageUp; }
  const CRect& GetPageDownRect() const { return m_rectPageDown; }
  WORD GetFlags() const { return m_wFlags; }

  BOOL Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  // Twips, y upward, at the viewport extent of the zoom.
  void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* state) override;
  // The pages in page mode, then the notation of the visible area.
  void OnDraw(CDC* pDC) override;
  void OnPreDraw(CDC* pDC) override;
  void OnPostPaint(CPaintDC* pDC) override;
  void PerformScroll(CPaintDC* pDC) override;
  void UpdateCursor() override;
  void CalcRects(CRect& client) override;
  void TileViews(BOOL redraw) override;
  // Positions what the visible time range holds before it is drawn.
  void PositionVisibleEvents(CDC* pDC);
  // Every element of the score placed that is not: once before a print,
  // whose pages then draw what is placed.
  void PositionAllEvents();
  // Whether PositionAllEvents would place or measure anything.
  bool AnythingToPlace();
  // What lies between the times placed on the layout's context (pDC's
  // without one).
  void PositionEventsBetween(CDC* pDC, MCTime& start, MCTime& end);

  // The registered command handler and the two phases of a batch.
  static int _OnCommand(ECBase* owner, int phase, void* commands, void* user);
  int OnPrepareCommands(MCCommandList* commands);
  int OnProcessCommands(MCCommandList* commands);
  // The view's extra information in a copy or drag command (info 2).
  void AddCopyInfo(CCBase* copy);
  // The controller's grid from the palette's prototype element.
  void UpdateResolution();
  void SetUpdateMargin(int flag);
  // After the frame is activated: a view hidden while edits arrived catches up.
  void EnableNotation(int showCommand);

  // Tools.
  void UpdateMusicCursor();
  CMusicCursor* CreateMusicCursor(int mode, ECBase* prototype);
  CMusicCursor* CreateMusicCursor(int mode, int eventId);
  void HideCursor(int reset);
  void ShowCursor();

  // Zoom, voices and tracks.
  void OnViewMode(UINT id);
  void OnUpdateViewMode(CCmdUI* ui);
  void OnZoom(UINT id);
  void OnZoomSet();
  // The bar's zoom box changed: its zoom applied.
  void OnBarZoom();
  int ZoomViewportExt();
  // Applies the bar's voice box; SelectVoice applies a voice (0-7, 8 hidden
  // elements, 14 all).
  void OnVoice();
  void SelectVoice(int voice);
  void GhostVoices(int ghost);
  void ShowHiddenEvents(int show);
  // Applies the bar's track list; ShowTracks applies a list of staff
  // numbers (empty: all).
  void OnTrack();
  void ShowTracks(CWordArray& tracks);
  // The index of the zoom among s_zoomValues; -1 when none is equal.
  int ZoomIndex() const;
  // The notation grid for a prototype's length in ticks at 256 per quarter
  // (-1: no length): a dotted value counts one step shorter, a double-dotted
  // one two; 8, 16, 32 or 64, anything else 64.
  static int ResolutionFor(int ticks);
  void OnPageScroll(UINT id);

  // The elements whose frames meet the visible part of the selected layout.
  int GetVisibleEvents(CTypedPtrList<MCEventList, ECBase*>& list, CDC* pDC);
  void ScrollEventToVisible(ECBase* event);
  // Redraws elements in a display state (0 selected, 1 plain, 2/3 ghosted
  // on/off, 4/5 shown-hidden on/off) into the off-screen image; the changed
  // areas are repainted.
  void HighlightEvent(ECBase* event, CDC* pDC, int state);
  void HighlightEvents(CTypedPtrList<MCEventList, ECBase*>& list, CDC* pDC, int state);
  // Drops elements of other voices (unless every voice is chosen) and those
  // on staves hidden in the selected layout.
  void FilterSelection(CTypedPtrList<MCEventList, ECBase*>& list);
  BOOL UpdateDragRect(CPoint& pt, BOOL draw) override { return MCScrollView::UpdateDragRect(pt, draw); }
  // Drag and drop (CGraftonDrop.cpp). The view a drag starts from holds
  // kFlagDragSource until it ends; a view a drop lands in sets kFlagDropped.
  enum : WORD { kFlagDragSource = 0x0020, kFlagDropped = 0x0040 };
  // Source side, from the selection tool's press on the selection (client
  // point): resizes a single selected frame by its handles, or drags what
  // may be dragged of the selection in one undo step "Drag %s". 1 when the
  // press was taken (the drag ran), 0 when it was released before it moved.
  int DoDrag(CPoint point);
  // 1 when a single selected frame's tracker took the press.
  int DoResizeFrame(CPoint point);
  // The drop target's hooks, client points. Only music data that reads
  // whole (and whose side information has its exact size) is taken; any
  // other data is refused with DROPEFFECT_NONE and changes nothing.
  DROPEFFECT OnDragEnter(IDataObject* data, DWORD keys, CPoint point);
  DROPEFFECT OnDragOver(IDataObject* data, DWORD keys, CPoint point);
  void OnDragLeave();
  DROPEFFECT OnDrop(IDataObject* data, DROPEFFECT effect, CPoint point);
  IDropTarget* GetDropTarget() const;
  // A tuplet's side information: three 32-bit little-endian ints (its two
  // counts, 1 to 255, and its unit code, 0 to 9). 0 for any other size or
  // a value out of range.
  static int ReadTupletInfo(const void* data, int size, int& irregular, int& normal, int& unit);
  // A frame's: four 32-bit little-endian ints (width and height, 0 to
  // 32767, and the pointer's offset inside it, device pixels). 0 otherwise.
  static int ReadFrameInfo(const void* data, int size, CSize& extent, CPoint& offset);

 protected:
  void RegisterDropTarget();
  void RevokeDropTarget();
  class CGraftonDropTarget* m_pDropTarget = nullptr;

 public:
  // Stops the rubber band's scroll timer and forgets it (a tool that took
  // the tick repeats the drag itself).
  void KillDragScrollTimer();

  // The performed length of a written one at MCTime::GlobalPPQ: whole beats
  // stay, the last part (or the last beat) is scaled by s_nDurFuncGate %;
  // the inverse undoes it. Ticks are counted in 32 bits; 0 stays 0.
  static MCTime DurFunc(MCTime* duration, void* data);
  static MCTime DurFuncInverse(MCTime* duration, void* data);
  static int s_nDurFuncGate;

  // The view's own timers: playback highlighting (every 50 ms) and score
  // following (every 500 ms).
  enum : UINT { kHighlightTimer = 38632, kFollowTimer = 38633 };
  // The flag bit set while the margin pane's border is dragged.
  enum : WORD { kFlagSizingMargin = 0x0004 };
  // Playback highlighting and score following. While the document plays,
  // the device layer's thread hands the due entries of the sequence's
  // highlight manager to the view's two pending lists (HighlightProc, under
  // the view's own lock, never held while the manager or the device layer
  // is called); the 50 ms timer paints them on this thread in the selection
  // look, tied partners too. The 500 ms timer keeps the measure that holds
  // the followed time in view. A hidden view starts neither.
  void StartHighlighting();
  void StopHighlighting();
  void StartFollowingScore();
  void StopFollowingScore();
  // Scrolls to the followed time's measure (the last one for a time before
  // zero or after the score) when it changed since the last call.
  void FollowScore();
  void OnHighlightTimer();
  static int _HighlightProc(DWORD_PTR user, int code, DWORD from, DWORD to);
  int HighlightProc(int code, DWORD from, DWORD to);
  // Appends the notes tied after each note of the list.
  void AddTiePartners(CTypedPtrList<MCEventList, ECBase*>& list);
  // Play, record, stop, locate, loop, rewind and close states.
  void OnPlaybackUpdate(int hint, SCBase* state);
  // Takes the elements no longer in the performance out of the pending
  // lists; run after every batch of commands.
  void ForgetRemovedHighlights();
  int GetHighlightCallback() const { return m_nHighlightCallback; }
  int GetPendingHighlights(int off);
  int IsHighlightTimerRunning() const { return m_bHighlightTimer; }
  int IsFollowTimerRunning() const { return m_bFollowTimer; }
  void SetFollowedTime(const MCTime& time) { m_followedTime = time; }

  // Printing and print preview of the selected page layout through the
  // framework's print loop: one printer page per tile of a layout page,
  // drawn from the positions and frames the screen draws (both measured on
  // the layout's context); the score paginated again when the printer's page
  // geometry changed since the last time. Refused from the track layout
  // (13323) and, for the preview, while the document plays or records
  // (13322).
  afx_msg void OnFilePrint();
  afx_msg void OnFilePrintPreview();
  // Print Setup: the printer's dialog; the paper and orientation chosen
  // there become the selected page layout's, in one undoable step.
  afx_msg void OnFilePrintSetup();
  // The selected layout's orientation (-1 kept) and paper (0 kept) as one
  // undoable layout edit.
  void ApplyPaper(MCLayoutMgr* mgr, MCLayout* layout, int landscape, short paper);
  BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
  void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
  void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
  void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
  void PrintPageHeader(CDC*, CPrintInfo*) {}
  void PrintPageFooter(CDC*, CPrintInfo*) {}

 private:
  // A print placed the whole score and no edit has come since.
  bool m_bPrintPlaced = false;
  // Unregisters the callback and drops the pending entries, drawing nothing
  // (a view going away).
  void ReleaseHighlighting();
  // The area of elements drawn plain again after a highlight, redrawn
  // from the page (no fringe of the highlight's colour stays).
  void RedrawUnhighlighted(CTypedPtrList<MCEventList, ECBase*>& off, CDC* dc);
  CHighlightMgr* m_pHighlightMgr = nullptr;
  CTypedPtrList<MCEventList, ECBase*> m_highlightOn;
  CTypedPtrList<MCEventList, ECBase*> m_highlightOff;
  CCriticalSection m_highlightLock;
  int m_nHighlightCallback = 0;
  int m_bHighlightTimer = 0;
  int m_bFollowTimer = 0;
  MCTime m_followedTime;
  int m_nLastFollowedMeasure = -1;
  int m_nFollowedTrack = 2047;

 public:
  // 1 when the selection is exactly one frame.
  int IsSingleSelect();
  // The popup of the context menu for a selection of the given kind
  // (14000-14008); -1 (nothing selected) gives 0.
  static UINT ContextMenuFor(int eventId);

  // The drag hooks hand the press, the drag and the release to the tool
  // first; a tool that declines leaves them to the rubber band.
  void OnMouseDragBegin(UINT flags, CPoint& pt) override;
  void OnMouseDragContinue(UINT flags, CPoint& pt) override;
  void OnMouseDragEnd(UINT flags, CPoint& pt) override;
  void DrawDragRect(CDC* pDC, BOOL erasePrevious) override { MCScrollView::DrawDragRect(pDC, erasePrevious); }
  void ClearDragRect() override { MCScrollView::ClearDragRect(); }

  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMouseMove(UINT flags, CPoint pt);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint pt);
  afx_msg void OnLButtonDown(UINT flags, CPoint pt);
  afx_msg void OnLButtonUp(UINT flags, CPoint pt);
  afx_msg void OnRButtonDown(UINT flags, CPoint pt);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnParentNotify(UINT message, LPARAM lParam);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
  afx_msg void OnDestroy();

  // Editing: insert, remove, clipboard.
  enum : UINT { ID_EDIT_DELETE = 38610, ID_INSERT_OBJECT = 57856 };
  // Puts each element in through a tool of its kind at a point (virtual
  // coordinates), placed relative to the others as in the list, in one
  // command list; the caller opens the undo step. Elements not put in leave
  // the list. 0 for a missing or empty list, else 1.
  int InsertEvents(CTypedPtrList<MCEventList, ECBase*>* list, CPoint point);
  int InsertEvent(ECBase* event, CPoint point);
  // Deletes the elements (a mirror: what it shows) and clears the selection;
  // nothing at all when no command could be made.
  void RemoveEvents(CTypedPtrList<MCEventList, ECBase*>* list);
  void RemoveEvent(ECBase* event);
  // Appends the commands deleting the elements; 1 when commands is then not
  // empty. Nothing is applied.
  static int BuildRemoveCommands(MCEventList* list, MCCommandList& commands);
  // What of a selection goes onto the clipboard, or into a drag: notes of a
  // tuplet as copies under a childless copy of it. 1 when out is not empty.
  static int CopySelectedEvents(MCEventList* source, MCEventList* out);
  static int CopyDraggedEvents(MCEventList* source, MCEventList* out);
  // Frees the tuplet copies the two filters made (the parentless entries).
  static void RemoveOrphanParents(MCEventList* list);
  void OnEditCut();
  void OnEditCopy();
  void OnEditPaste();
  // Pictures in frames (CGraftonPictures.cpp). Paste Special offers the
  // clipboard's music data and pictures; Insert Object is "Insert
  // Picture..." (PNG, JPEG, SVG files); Size to Fit gives each selected
  // frame with a picture its natural size, in one undo step.
  void OnEditPasteSpecial();
  void OnInsertObject();
  void OnFrameSizeToFit();
  void OnUpdateFrameSizeToFit(CCmdUI* ui);
  // A frame for a picture item that holds a picture, placed with its top-left
  // corner at a point (view coordinates, as InsertEvent's); the caller opens
  // the undo step. On failure the
  // item is deleted, message 13314 shown and 0 returned.
  int InsertFrame(class CScoreCntrItem* item, CPoint point);
  // The same with an item made from drop or clipboard data (pictures only;
  // there are no links, so the flag is not used).
  int InsertFrame(COleDataObject* data, CPoint point, int link);
  // A picture file in a frame, in an undo step "Insert Frame"; 13314 when it
  // is no picture that can be read.
  int InsertPictureFile(LPCTSTR path);
  // The forms Paste Special offers now, music data first; their count.
  int GetPasteSpecialFormats(CLIPFORMAT* formats, int capacity);
  // Pastes the clipboard's data in one form: music data as Paste does, a
  // picture in a new frame in an undo step "Insert Frame". 1 when pasted.
  int PasteSpecial(CLIPFORMAT format);
  // The Paste Special dialog: the index chosen, -1 when cancelled.
  virtual int ChoosePasteFormat(const CLIPFORMAT* formats, int count);
  int InsertPictureStep(class CScoreCntrItem* item);
  // Deletes the selection in one step "Delete %s"; rests alone in none.
  void OnEditDelete();
  // The notes shown, in the selection, insert and erase tools.
  void OnEditSelectAll();
  void OnUpdateEditCut(CCmdUI* ui);
  void OnUpdateEditCopy(CCmdUI* ui);
  void OnUpdateEditPaste(CCmdUI* ui);
  void OnUpdateEditPasteSpecial(CCmdUI* ui);
  void OnUpdateInsertObject(CCmdUI* ui);
  void OnUpdateEditDelete(CCmdUI* ui);
  void OnUpdateEditSelectAll(CCmdUI* ui);

 protected:
  void Bind(ECPerformance* performance);
  void Repaginate(CDC* dc, int all);
  void ReadPreferences();

  ECPerformance* m_pPerformance = nullptr;
  // The document of a view driven without a frame (the framework's otherwise).
  MCOpusDoc* m_pOpusDoc = nullptr;
  WORD m_wFlags = 0;
  int m_nViewMode = 1;
  double m_dZoom = 1.0;
  int m_nViewportExt = 96;
  int m_nVoice = 14;
  std::unique_ptr<CAutoNote> m_pAutoNote;
  std::unique_ptr<CPaginate> m_pPaginate;
  ECConductor* m_pConductor = nullptr;
  ECConductorStaff* m_pConductorStaff = nullptr;
  DCsvConductorStaff* m_pConductorStaffData = nullptr;
  MCLayoutMgr* m_pLayoutMgr = nullptr;
  CScoreBar* m_pWizardBar = nullptr;
  CMusicCursor* m_pCursor = nullptr;
  MCButton m_btnPageUp;
  CRect m_rectPageUp;
  MCButton m_btnPageDown;
  CRect m_rectPageDown;
  std::unique_ptr<CMarginView> m_pMarginView;
  CRect m_rectMargin{0, 0, 50, 0};
  // The handler's link: the performance keeps the handler after the view
  // is gone, the link then points nowhere.
  struct Link {
    CGrafton* view = nullptr;
  };
  Link* m_pLink = nullptr;
  int m_bBound = 0;
  // The bar's track and layout lists are refilled after the batch.
  int m_bRefillBar = 0;

 public:
  // Editing: note, symbol, nudge and layout commands.
  enum : UINT {
    ID_MAKE_CUE_SIZE = 42102,
    ID_MAKE_NORMAL_SIZE = 42103,
    ID_ACCIDENTAL_ABOVE = 42150,
    ID_ACCIDENTAL_BEFORE = 42151,
    ID_ACCIDENTAL_PARENS = 42152,
    ID_ACCENT_ABOVE = 42160,
    ID_ACCENT_BELOW = 42161,
    ID_TEXT_LEFT = 42174,
    ID_TEXT_CENTER = 42175,
    ID_TEXT_RIGHT = 42176,
    ID_DISPLAY_GUIDELINES = 13355,
    ID_STEMS_UP = 42123,
    ID_STEMS_DOWN = 42124,
    ID_CONSOLIDATE_TIES = 42129,
    ID_BREAK_BEAM = 42130,
    ID_BEAM_NOTES = 42131,
    ID_TEXT_BOLD = 42170,
    ID_TEXT_FRAME = 42173,
    ID_LYRIC_BOLD = 42180,
    ID_LYRIC_UNDERLINE = 42182,
    ID_EXTEND_SYSTEM = 42190,
    ID_EXTEND_PAGE = 42191,
    ID_EXTEND_END = 42192,
    ID_SELECT_STAFF = 42193,
  };
  // Cue (42102) or normal (42103) size for every selected element with
  // notation data, one step.
  void OnMakeSize(UINT id);
  void OnMakeCueSize() { OnMakeSize(ID_MAKE_CUE_SIZE); }
  void OnMakeNormalSize() { OnMakeSize(ID_MAKE_NORMAL_SIZE); }
  // Accidentals above (42150, 1) or before (42151, 0) the note; parentheses
  // toggled from each accidental's own state. One step "Edit Accidental".
  void OnAccidentalPosition(UINT id);
  void OnAccidentalParentheses();
  // Accents above (42160, 0) or below (42161, 1). One step "Edit Accent".
  void OnAccentPosition(UINT id);
  // Texts left (0), centred (2) or right (1). One step "Edit Text".
  void OnTextAlignment(UINT id);
  // Stems up (42123, 0) or down (42124, 1), one step.
  void OnNoteStem(UINT id);
  // The spelling's enharmonic equivalent for notated elements, one step.
  void OnNoteEnharmonic();
  // Consolidate ties (42129), join beams (42131) or break beams (42130): the
  // selection ordered by staff then voice and cut into runs, one command per
  // run, all in one step.
  void OnNoteGroupCommand(UINT id);
  // A glissando between successive selected notes of a track, through a
  // temporary glissando tool (its own step); the new element is released
  // when the tool declines.
  void OnNoteGlissando();
  // Ties (42121) or a slur (42122) over the selected notes through a
  // temporary tie or slur tool, in the tool's own step.
  void OnNoteTie();
  void OnNoteSlur();
  // Bold, italic or underline set (never cleared) on texts (42170-42172),
  // or a frame (42173); on lyrics (42180-42182). One step each.
  void OnTextStyle(UINT id);
  void OnLyricStyle(UINT id);
  // A verse number ("3." for verse 3) beside each selected lyric in a
  // measure, at its time, voice and verse. One step.
  void OnLyricAddVerse();
  // Extend the selection (42190 to the system's end, 42191 to the page's,
  // 42192 to the score's; ExpandMeasures modes 0, 1, 2) or Select Staff
  // (Track) (42193, the staves of the selected elements): the result
  // replaces the selection; nothing when it is empty.
  void OnMeasureSelect(UINT id);
  // For each selected measure, the measures of its staff from the start of
  // its system in the selected layout to the next system, page or the end
  // (a track layout: the whole staff); no duplicates.
  void ExpandMeasures(CTypedPtrList<MCEventList, ECBase*>& selection, CTypedPtrList<MCEventList, ECBase*>& result,
                      int mode);
  // Ctrl+arrow: the virtual key with Shift read from the keyboard.
  void OnArrowKey(UINT key);
  // Nudges the selection by half a notehead (three halves with shift) on
  // the page, a semitone for notes (0..127), a measure's width by the same
  // step (never below one notehead) or a staff's ledger space by one; one
  // undo step "Nudge %s". 0 when nothing was applied.
  int Nudge(UINT key, int shift);
  // A nudged note is heard on its voice's output for 250 ms, its key plus
  // the staff's transposition held to 0..127, unless "PlayNotes" is 0 or the
  // sequence is playing or recording.
  void PlayNudgedNote(ECBase* note, int key);
  // Playing, fast-forwarding, rewinding or recording: one test for every
  // handler that must stay silent then.
  static int IsSequenceBusy(CSequence* sequence);
  // Guidelines: page view only, checked while the x-ray mode is on.
  void OnXRayMode();
  void OnUpdateXRayMode(CCmdUI* ui);
  void OnUpdateAddLayout(CCmdUI* ui);
  void OnUpdateRemoveLayout(CCmdUI* ui);
  void OnUpdateEditLayout(CCmdUI* ui);
  // Chooses the layout at index in the current view mode; no undo step is
  // made and the history is kept. OnSelectLayout takes the bar's index.
  void SelectLayout(int index);
  void OnSelectLayout();
  // The page layout sheet on a new layout (page view).
  void OnAddLayout();
  // The track layout dialog in the track view, the page layout sheet in the
  // page view, on the selected layout.
  void OnEditLayout();
  // Asks "Remove Layout" (unless told never to ask), then removes the
  // selected page layout and its offsets and shows layout 0; the first
  // layout is never removed. Cannot be undone.
  void OnRemoveLayout();
};
