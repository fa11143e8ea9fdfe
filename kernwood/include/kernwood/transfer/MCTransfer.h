// Elements on the clipboard and in drags. A transfer carries two formats:
// "Talvoro Music Info", a description (MCOleDataInfo: an event id and
// numbered blobs) that a receiver can look at before it reads the elements,
// and "Talvoro Music Data", the elements as an archive of an element list
// (a count, then one object reference per element, each element with its
// whole subtree and per-view data).
//
// MCOleDataOut writes both into a data source; MCOleDataIn reads them from a
// data object. A transfer is read whole or not at all: a damaged or hostile
// one (an unknown class, a class that is not one of the suite's element
// kinds, a count or size beyond the data, data cut short) gives nothing.
// Transfers are written in the newest document form and read in it, whatever
// document is active.
#pragma once

#include "kernwood/spine/MCEventList.h"
#include "platform/clipboard.h"
#include "platform/collections.h"
#include "platform/object.h"

class CDocument;
class ECBase;

// One numbered blob of a description: a size and an owned copy of the bytes
// (null when the size is 0 or less).
class MCOleInfoItem {
 public:
  MCOleInfoItem();
  // Copies size bytes of data; without data, the item is empty.
  MCOleInfoItem(int size, const void* data);
  MCOleInfoItem(const MCOleInfoItem& other);
  ~MCOleInfoItem();
  MCOleInfoItem& operator=(const MCOleInfoItem& other);

  void* GetInfo() const { return m_pData; }
  // Takes over a block from new BYTE[] (the item frees the one it held).
  void SetInfo(void* data);
  int GetInfoSize() const { return m_nSize; }
  void SetInfoSize(int size) { m_nSize = size; }

 private:
  int m_nSize;
  BYTE* m_pData;
};

// What a transfer holds: the event id of its elements and numbered blobs of
// side information, which the description owns.
class MCOleDataInfo : public CObject {
  DECLARE_SERIAL(MCOleDataInfo)
 public:
  // Event type -1, no items.
  MCOleDataInfo();
  ~MCOleDataInfo() override;

  int GetEventType() const { return m_nEventType; }
  void SetEventType(int type) { m_nEventType = type; }

  // When the key is new: stores a copy of size bytes and returns 1. When it is
  // present (or size bytes are asked of no data): 0, nothing changed.
  int SetInfo(int key, void*& data, int& size);
  // When present: the item's own bytes (not a copy) and size, and 1; else 0.
  int GetInfo(int key, void*& data, int& size);
  // When the key is new: stores the item, which the description takes over,
  // and returns 1; else 0 (the caller keeps the item).
  int SetInfo(int key, MCOleInfoItem* item);
  // 1 when the key is present; the pointer argument is not changed.
  int GetInfo(int key, MCOleInfoItem* item);
  int GetInfoCount() const { return (int)m_items.GetCount(); }
  void RemoveAll();

  // The event type (4 bytes), the item count (the archive's count form), then
  // per item its key, its size (4 bytes each) and its bytes. Reading replaces
  // the items only when the whole description was read; a negative size, a
  // size or count beyond the data or a key given twice throws the archive
  // exception.
  void Serialize(CArchive& ar) override;

 private:
  int m_nEventType;
  CMap<int, int, MCOleInfoItem*, MCOleInfoItem*> m_items;
};

// Writes a transfer into a data source. Handed to the clipboard or a drag
// like any data source.
class MCOleDataOut : public COleDataSource {
 public:
  MCOleDataOut();
  explicit MCOleDataOut(CDocument* document);
  ~MCOleDataOut() override;

  CDocument* GetDocument() const { return m_pDocument; }
  void SetDocument(CDocument* document) { m_pDocument = document; }

  // Writes the description as "Talvoro Music Info": 1, or 0 for a null
  // description or when writing failed (the format is then not offered).
  int CacheInfo(MCOleDataInfo* info);
  // Writes the elements as "Talvoro Music Data": 1, or 0 for an empty list or
  // when writing failed. (Typed element lists pass as their base.)
  int CacheEvents(MCEventList& events);

 protected:
  // Writes through an archive given this object's document and caches the
  // result under the format; 0 when writing threw.
  int CacheArchive(CLIPFORMAT format, void (*write)(CArchive& ar, void* what), void* what);

  CDocument* m_pDocument;
};

// Reads a transfer from a data object: the caller attaches the data object
// (to the clipboard, a drop or a source), reads the description, then the
// elements. The elements read are whole new trees held by the list; whoever
// keeps them dismantles them when done (RemoveChildren(1), then release), as
// with every tree.
class MCOleDataIn {
 public:
  MCOleDataIn();
  explicit MCOleDataIn(CDocument* document);
  // Deletes the description, releases the elements and the data object.
  virtual ~MCOleDataIn();
  MCOleDataIn(const MCOleDataIn&) = delete;
  MCOleDataIn& operator=(const MCOleDataIn&) = delete;

  CDocument* GetDocument() const { return m_pDocument; }
  void SetDocument(CDocument* document) { m_pDocument = document; }
  COleDataObject* GetDataObject() { return &m_dataObject; }

  // The description, read on the first call that finds "Talvoro Music Info"
  // and kept; null while the format is not offered or could not be read.
  MCOleDataInfo* GetInfo();
  // The elements; while the list is empty each call tries to read "Talvoro
  // Music Data". A transfer that cannot be read leaves the list empty.
  CTypedPtrList<MCEventList, ECBase*>& GetEvents();
  // Whether the data object offers the format; with check non-zero it must
  // also hold data that client items can be made from (HasValidData).
  int HasFormat(unsigned short format, int check);
  int HasValidData();
  // Whether a read met a format that was offered but could not be read.
  int HasReadError() const { return m_bReadError; }

 protected:
  // A new file with the format's bytes, or null when it is not offered.
  CFile* GetFormatFile(CLIPFORMAT format);

  COleDataObject m_dataObject;
  CDocument* m_pDocument;
  MCOleDataInfo* m_pInfo;
  CTypedPtrList<MCEventList, ECBase*> m_events;
  int m_bReadError;
};

// The drag source of the drag command. With quick drag the drag starts at
// once; otherwise it waits with its own drag delay and distance.
class MCOleDropSource : public COleDropSource {
 public:
  // Not quick; the system's drag delay and distance.
  MCOleDropSource();
  ~MCOleDropSource() override;

  // Quick: drops with the button held now and cancels with the other one
  // (left before right) and returns 1 at once. Otherwise the framework's wait
  // with this object's delay and distance.
  BOOL OnBeginDrag(HWND hWnd) override;

  int GetQuickDrag() const { return m_nQuickDrag; }
  void SetQuickDrag(int quick) { m_nQuickDrag = quick; }
  UINT GetDragDelay() const { return m_nDragDelay; }
  void SetDragDelay(UINT delay) { m_nDragDelay = delay; }
  UINT GetDragMinDist() const { return m_nDragMinDist; }
  void SetDragMinDist(UINT distance) { m_nDragMinDist = distance; }

 protected:
  int m_nQuickDrag;
  UINT m_nDragDelay;
  UINT m_nDragMinDist;
};
