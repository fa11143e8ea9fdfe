// COleClientItem: the framework's container item, holding a picture (PNG,
// JPEG or SVG, PfPicture) in place of an embedded object. There are no
// servers here: no verbs, no links and no in-place activation; an item is a
// static picture (OT_STATIC) that a document keeps, draws and archives.
//
// Units: extents in HIMETRIC (2540 per inch), from the picture's natural size
// at 96 pixels per inch. Drawing takes a rectangle in the DC's logical units.
//
// Archive form of the item (COleClientItem::Serialize), little-endian:
//   BYTE  format      0 none, 1 PNG, 2 JPEG, 3 SVG
//   DWORD item number 1.. when the bytes are in the sub-storage
//                     "Embedding <number>" (stream "Picture") of the compound
//                     file being written; 0 when they follow inline:
//   DWORD size, then the bytes (only with item number 0).
// The bytes go to a sub-storage when the archive runs inside a
// PfItemStorageScope (a document's compound file), inline otherwise (plain
// files, the clipboard). A reader refuses a format above 3, more than
// PfPicture::kMaxBytes bytes, or a missing sub-storage, with the archive
// exception. Bytes that no longer decode are kept and written back unchanged;
// such an item draws nothing.
#pragma once

#include <vector>

#include "platform/clipboard.h"
#include "platform/framework.h"
#include "platform/picture.h"
#include "platform/storage.h"

#define OT_UNKNOWN 0
#define OT_LINK 1
#define OT_EMBEDDED 2
#define OT_STATIC 3

typedef UINT OLE_NOTIFICATION;
#define OLE_CHANGED 0
#define OLE_SAVED 1
#define OLE_CLOSED 2
#define OLE_RENAMED 3
#define OLE_CHANGED_STATE 4
#define OLE_CHANGED_ASPECT 5

typedef DWORD DVASPECT;

class COleClientItem : public CObject {
  DECLARE_SERIAL(COleClientItem)
 public:
  enum ItemState { emptyState = 0, loadedState = 1, openState = 2, activeState = 3, activeUIState = 4 };

  // An empty item of the document (null for an item read from an archive,
  // which takes the archive's document).
  explicit COleClientItem(CDocument* pContainerDoc = nullptr);
  ~COleClientItem() override;
  COleClientItem(const COleClientItem&) = delete;
  COleClientItem& operator=(const COleClientItem&) = delete;

  CDocument* GetDocument() const { return m_pDocument; }

  // Creation. Each replaces the picture only on success; on failure the
  // reason is in GetLastStatus and the item is unchanged.
  BOOL CreateFromBytes(const void* data, size_t size);
  // A regular file of at most PfPicture::kMaxBytes bytes (its size is checked
  // before it is read).
  BOOL CreateFromFile(LPCTSTR lpszFileName);
  // The first picture format the data offers (PNG, JFIF, image/svg+xml), in
  // that order. Clipboard and drag data alike.
  BOOL CreateFromData(COleDataObject* pDataObject);
  // The same: every item is a static picture.
  BOOL CreateStaticFromData(COleDataObject* pDataObject) { return CreateFromData(pDataObject); }
  // Whether the data offers one of the picture formats.
  static BOOL CanCreateFromData(COleDataObject* pDataObject);
  // The clipboard format that carries a picture format's bytes ("PNG",
  // "JFIF", "image/svg+xml"); 0 for kNone.
  static CLIPFORMAT GetPictureFormat(PfPicture::Format format);
  // kOk after a successful creation or load.
  PfPicture::Status GetLastStatus() const { return m_status; }

  // OT_STATIC with a picture, OT_UNKNOWN without.
  UINT GetType() const;
  // loadedState with a picture (also one that no longer decodes), emptyState without.
  UINT GetItemState() const { return m_format ? loadedState : emptyState; }
  DVASPECT GetDrawAspect() const { return m_nDrawAspect; }
  void SetDrawAspect(DVASPECT nDrawAspect) { m_nDrawAspect = nDrawAspect; }
  // The natural size in HIMETRIC; FALSE (0 x 0) when nothing decodes.
  BOOL GetExtent(LPSIZE lpSize, DVASPECT nDrawAspect = (DVASPECT)-1);
  BOOL GetCachedExtent(LPSIZE lpSize, DVASPECT nDrawAspect = (DVASPECT)-1) { return GetExtent(lpSize, nDrawAspect); }
  // Stretches the picture into the rectangle (logical units of the DC).
  BOOL Draw(CDC* pDC, LPCRECT lpBounds, DVASPECT nDrawAspect = (DVASPECT)-1);

  const PfPicture& GetPicture() const { return m_picture; }
  // The bytes as given (kept even when they no longer decode).
  const std::vector<BYTE>& GetData() const { return m_data; }
  PfPicture::Format GetFormat() const { return (PfPicture::Format)m_format; }

  // The document's modified flag on OLE_CHANGED; containers add their own.
  virtual void OnChange(OLE_NOTIFICATION nCode, DWORD dwParam);
  // Releases the picture; with bAutoDelete the item deletes itself.
  virtual void Delete(BOOL bAutoDelete = TRUE);

  void Serialize(CArchive& ar) override;

 protected:
  CDocument* m_pDocument;
  DVASPECT m_nDrawAspect = 1;  // DVASPECT_CONTENT

 private:
  BOOL Adopt(std::vector<BYTE> data);
  void ReadPicture(BYTE format, std::vector<BYTE> data);

  BYTE m_format = 0;
  std::vector<BYTE> m_data;
  PfPicture m_picture;
  PfPicture::Status m_status = PfPicture::kOk;
};

// While alive, items archived through `ar` keep their bytes in sub-storages
// of `storage`: storing numbers them 1, 2, ... and, when the scope is made,
// removes the "Embedding ..." sub-storages left from an earlier save (the
// storage is the one being written); loading reads the sub-storage the item
// names. Scopes do not nest per archive. The storage must outlive the scope.
class PfItemStorageScope {
 public:
  PfItemStorageScope(CArchive& ar, LPSTORAGE storage);
  ~PfItemStorageScope();
  PfItemStorageScope(const PfItemStorageScope&) = delete;
  PfItemStorageScope& operator=(const PfItemStorageScope&) = delete;

 private:
  CArchive& m_ar;
};
