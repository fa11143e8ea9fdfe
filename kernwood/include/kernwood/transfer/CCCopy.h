// Copy, paste, drag and drop of elements. CCCopy puts elements and side
// information on the clipboard; CCDrag prepares the same transfer for a drag
// and runs it; CCPaste reads a transfer from the clipboard; CCDrop from a
// dropped data object. None of them changes the performance or can be undone:
// a paste or drop only produces new elements, which the caller inserts with
// add commands of its own. They run through the pipeline so that the command
// handlers see them.
#pragma once

#include "kernwood/commands/CCBase.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/transfer/MCTransfer.h"

class CDocument;
class ECBase;

class CCCopy : public CCBase {
 public:
  // Not undoable.
  CCCopy();
  // Releases a transfer object still held.
  ~CCCopy() override;

  int GetCommandId() override { return 16; }
  // Keeps only the elements no other listed element is above, sorts them by
  // time, records their kind as the description's event type and makes the
  // transfer object when there is none; 0 without a conductor or when it
  // cannot be made.
  int Prepare() override;
  // Writes the description and the elements, then puts the transfer object on
  // the clipboard, which owns it from then on. 0 when writing failed or the
  // clipboard would not take it.
  int Process() override;

  virtual void CopyEvent(ECBase* event);
  virtual void CopyEvents(MCEventList* events);
  // Side information by type (MCOleDataInfo::SetInfo).
  virtual void CopyInfo(int type, void* data, int size);

  // The stored data of that type, or null.
  void* GetInfo(int type);
  // Makes the transfer object when there is none and gives it the document.
  void SetDocument(CDocument* document);
  // The transfer object's document, or null.
  CDocument* GetDocument();

  MCEventList& GetEvents() { return m_events; }
  MCOleDataInfo& GetDataInfo() { return m_info; }
  MCOleDataOut* GetDataOut() { return m_pDataOut; }

  // Deep copies of the elements (new trees, made by writing and reading the
  // transfer format; the clipboard is not touched) replace what out held. 1
  // when out is non-empty; 0 for an empty input, which leaves out as it was.
  static int DoCopyEvents(MCEventList& out, MCEventList& in, CDocument* document);
  // One deep copy, held by nobody (the caller owns it), or null.
  static ECBase* DoCopyEvent(ECBase* event, CDocument* document);

 protected:
  // Makes the transfer object when there is none; 0 when it cannot be made.
  int MakeDataOut();

  MCEventList m_events;
  MCOleDataInfo m_info;
  MCOleDataOut* m_pDataOut;
};

class CCDrag : public CCCopy {
 public:
  // Copy and move allowed, not quick, the system's drag delay and distance.
  CCDrag();
  ~CCDrag() override;

  int GetCommandId() override { return 19; }
  // Writes the description and the elements; the transfer object stays with
  // the command for DoDragDrop. 0 when writing failed.
  int Process() override;

  // Runs the drag with the drop effects as the allowed ones; the effect that
  // took place becomes the drop effect and is returned.
  DROPEFFECT DoDragDrop();
  // 1 when the user starts dragging from the cursor's position in the window.
  static int DragDetect(HWND window);

  DWORD GetDropEffect() const { return m_dwDropEffect; }
  void SetDropEffect(DWORD effect) { m_dwDropEffect = effect; }
  int GetQuickDrag() const { return m_nQuickDrag; }
  void SetQuickDrag(int quick) { m_nQuickDrag = quick; }
  UINT GetDragDelay() const { return m_nDragDelay; }
  void SetDragDelay(UINT delay) { m_nDragDelay = delay; }
  UINT GetDragMinDist() const { return m_nDragMinDist; }
  void SetDragMinDist(UINT distance) { m_nDragMinDist = distance; }

 protected:
  DWORD m_dwDropEffect;
  int m_nQuickDrag;
  UINT m_nDragDelay;
  UINT m_nDragMinDist;
};

class CCPaste : public CCBase {
 public:
  // Not undoable; both formats.
  CCPaste();
  // Deletes the reader.
  ~CCPaste() override;

  int GetCommandId() override { return 33; }
  // Makes the reader when there is none; 0 without a conductor or when it
  // cannot be made.
  int Prepare() override;
  // Reads the description and/or the elements (as the format says). A format
  // that was offered but could not be read gives nothing of the transfer and
  // fails the command; no usable data at all gives empty events, a null
  // description and success.
  int Process() override;

  // 0 reads both formats.
  virtual void SetFormat(WORD format);
  // 0 without a reader; else whether the data offers the format (with flag
  // non-zero, also data client items can be made from).
  virtual int HasFormat(WORD format, int flag);
  // Attaches the reader's data object to the clipboard, and lets it go.
  virtual void Attach();
  virtual void Detach();

  // The read description's data of that type, or null.
  void* GetInfo(int type);
  // Makes the reader when there is none and gives it the document.
  void SetDocument(CDocument* document);
  CDocument* GetDocument();

  MCEventList& GetEvents() { return m_events; }
  WORD GetFormat() const { return m_wFormat; }
  MCOleDataInfo* GetDataInfo() { return m_pInfo; }
  MCOleDataIn* GetDataIn() { return m_pDataIn; }

  // Asked of the clipboard through a reader made for the question.
  static int ClipboardHasFormat(WORD format, int flag);
  static int ClipboardHasValidData();

 protected:
  int MakeDataIn();

  MCEventList m_events;
  WORD m_wFormat;
  MCOleDataInfo* m_pInfo;  // the reader's
  MCOleDataIn* m_pDataIn;
};

class CCDrop : public CCPaste {
 public:
  CCDrop();
  ~CCDrop() override;

  int GetCommandId() override { return 20; }
  // Without a dropped data object, as a paste. With one: its interface moves
  // to the reader for the reading and back afterwards, so the dropped data
  // object is usable again when the command is done.
  void Attach() override;
  void Detach() override;

  virtual void SetDataObject(COleDataObject* dataObject);
  COleDataObject* GetDataObject() const { return m_pDataObject; }

 protected:
  COleDataObject* m_pDataObject;
  LPDATAOBJECT m_lpDataObject;  // the interface while the reader has it
  BOOL m_bAutoRelease;          // how the dropped data object held it
};
