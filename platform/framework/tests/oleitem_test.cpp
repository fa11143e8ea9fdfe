// Picture items: made from bytes, files and data objects, drawn, and
// archived inline or with their bytes in sub-storages of a compound file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics_qt.h"
#include "platform/oleitem.h"

namespace {

// Makes small pictures in memory, hands them to COleClientItem as bytes, files and data objects,
// and checks the bytes, format, extent and drawn pixels that come out. For storage, items are
// written through a CArchive into the "Contents" stream of a compound file, while a
// PfItemStorageScope ties the archive to the root storage so that the picture bytes go into
// sub-storages. Without that scope they go inline into the archive. Input that is refused must
// leave an item's earlier picture in place, or raise an archive exception when it is read from an
// archive.
std::vector<BYTE> Raster(const char* format, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::blue);
  // The temporary painter ends with this statement, so the image is free to be saved. The left
  // half is red and the right half blue, which the drawing test relies on.
  QPainter(&image).fillRect(0, 0, w / 2, h, Qt::red);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 100);
  return std::vector<BYTE>(out.begin(), out.end());
}

std::vector<BYTE> Svg(int w, int h) {
  const std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
                        std::to_string(h) + "\"><rect width=\"" + std::to_string(w) + "\" height=\"" +
                        std::to_string(h) + "\" fill=\"#00ff00\"/></svg>";
  return std::vector<BYTE>(s.begin(), s.end());
}

// A movable block is a handle and not an address, so it has to be locked for the copy. An empty
// vector skips the copy. The block is not freed here: each caller passes it straight on to
// CacheGlobalData.
HGLOBAL Block(const std::vector<BYTE>& bytes) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!bytes.empty()) {
    std::memcpy(GlobalLock(g), bytes.data(), bytes.size());
    GlobalUnlock(g);
  }
  return g;
}

std::string Write(const QTemporaryDir& dir, const char* name, const std::vector<BYTE>& bytes) {
  const std::string path = dir.filePath(name).toStdString();
  QFile f(QString::fromStdString(path));
  f.open(QIODevice::WriteOnly);
  f.write((const char*)bytes.data(), (qint64)bytes.size());
  // The file is closed as the function returns, so the bytes are on disk before the caller opens
  // the path.
  return path;
}

class PictureItem : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!qApp) {
      static int argc = 1;
      static char arg0[] = "pf_framework_tests";
      static char* argv[] = {arg0, nullptr};
      qputenv("QT_QPA_PLATFORM", "offscreen");
      new QApplication(argc, argv);
    }
  }
  // Each test gets its own folder, which is removed with the fixture.
  QTemporaryDir dir;
};

TEST_F(PictureItem, MadeFromBytesFilesAndDataWithItsExtentInHimetric) {
  const std::vector<BYTE> png = Raster("png", 96, 48), jpeg = Raster("jpeg", 48, 96), svg = Svg(192, 96);
  // 96 pixels are an inch: 2540 HIMETRIC.
  struct Case {
    const char* name;
    const std::vector<BYTE>& bytes;
    // Computed as pixels * 2540 / 96: 48 pixels give 1270 and 192 give 5080.
    SIZE extent;
  } cases[] = {{"png", png, {2540, 1270}}, {"jpeg", jpeg, {1270, 2540}}, {"svg", svg, {5080, 2540}}};
  for (const Case& c : cases) {
    COleClientItem fromBytes, fromFile, fromData;
    ASSERT_TRUE(fromBytes.CreateFromBytes(c.bytes.data(), c.bytes.size())) << c.name;
    ASSERT_TRUE(fromFile.CreateFromFile(Write(dir, c.name, c.bytes).c_str())) << c.name;
    COleDataSource source;
    COleDataObject data;
    // FALSE leaves the reference with the caller, since the source is a local object that must not
    // be released by the data object.
    data.Attach(&source, FALSE);
    source.CacheGlobalData((CLIPFORMAT)RegisterClipboardFormat("Talvoro Music Data"), Block({1, 2, 3}));
    // Data is on offer, but in a format that is no picture, so the answer has to depend on the
    // format and not on whether there is data.
    EXPECT_FALSE(COleClientItem::CanCreateFromData(&data));
    // The position of the case in the array plus one serves as the format, so the cases must stay
    // in the order of the enumeration: png is 1, jpeg 2, svg 3. The loop variable has to be a
    // reference for the subtraction to work.
    source.CacheGlobalData(COleClientItem::GetPictureFormat((PfPicture::Format)(&c - cases + 1)), Block(c.bytes));
    EXPECT_TRUE(COleClientItem::CanCreateFromData(&data)) << c.name;
    ASSERT_TRUE(fromData.CreateFromData(&data)) << c.name;
    for (COleClientItem* item : {&fromBytes, &fromFile, &fromData}) {
      EXPECT_EQ(c.bytes, item->GetData()) << c.name;
      EXPECT_EQ((UINT)OT_STATIC, item->GetType());
      EXPECT_EQ((UINT)COleClientItem::loadedState, item->GetItemState());
      SIZE extent{};
      EXPECT_TRUE(item->GetCachedExtent(&extent));
      EXPECT_EQ(c.extent.cx, extent.cx) << c.name;
      EXPECT_EQ(c.extent.cy, extent.cy) << c.name;
    }
  }
  // PNG comes first when the data offers several pictures.
  COleDataSource source;
  COleDataObject data;
  data.Attach(&source, FALSE);
  source.CacheGlobalData(COleClientItem::GetPictureFormat(PfPicture::kSvg), Block(svg));
  source.CacheGlobalData(COleClientItem::GetPictureFormat(PfPicture::kPng), Block(png));
  COleClientItem item;
  ASSERT_TRUE(item.CreateFromData(&data));
  // The SVG was cached first, so the choice follows the item's own preference and not the order of
  // the offers.
  EXPECT_EQ(PfPicture::kPng, item.GetFormat());
}

TEST_F(PictureItem, RefusalsLeaveTheItemUnchanged) {
  const std::vector<BYTE> png = Raster("png", 40, 20);
  // Only the end is cut off. The start still marks the bytes as PNG, so the expected status is
  // damaged and not unknown.
  std::vector<BYTE> damaged(png.begin(), png.begin() + (long)png.size() - 30);
  const std::string directory = dir.path().toStdString();
  struct Case {
    const char* name;
    std::function<BOOL(COleClientItem&)> make;
    PfPicture::Status status;
  } cases[] = {
      {"damaged bytes", [&](COleClientItem& i) { return i.CreateFromBytes(damaged.data(), damaged.size()); },
       PfPicture::kDamaged},
      {"damaged file", [&](COleClientItem& i) { return i.CreateFromFile(Write(dir, "bad.png", damaged).c_str()); },
       PfPicture::kDamaged},
      {"a folder", [&](COleClientItem& i) { return i.CreateFromFile(directory.c_str()); }, PfPicture::kUnknownFormat},
      {"a device", [&](COleClientItem& i) { return i.CreateFromFile("/dev/zero"); }, PfPicture::kUnknownFormat},
      {"no file", [&](COleClientItem& i) { return i.CreateFromFile((directory + "/none.png").c_str()); },
       PfPicture::kUnknownFormat},
      {"svg offered as png",
       [&](COleClientItem& i) {
         COleDataSource source;
         COleDataObject data;
         data.Attach(&source, FALSE);
         // The bytes are a good SVG but come under the PNG format. The offered format is binding,
         // so they count as damaged and are not recognised by content.
         source.CacheGlobalData(COleClientItem::GetPictureFormat(PfPicture::kPng), Block(Svg(5, 5)));
         return i.CreateFromData(&data);
       },
       PfPicture::kDamaged},
      {"no picture offered",
       [&](COleClientItem& i) {
         COleDataSource source;
         COleDataObject data;
         data.Attach(&source, FALSE);
         source.CacheGlobalData(CF_TEXT, Block({'a', 0}));
         return i.CreateFromData(&data);
       },
       PfPicture::kUnknownFormat},
  };
  const std::vector<BYTE> svg = Svg(30, 30);
  COleClientItem item;
  // The item starts with a valid SVG and is used for all the cases, so a refusal that touched its
  // bytes or format would show. Only the last status changes from case to case.
  ASSERT_TRUE(item.CreateFromBytes(svg.data(), svg.size()));
  for (const Case& c : cases) {
    EXPECT_FALSE(c.make(item)) << c.name;
    EXPECT_EQ(c.status, item.GetLastStatus()) << c.name;
    EXPECT_EQ(svg, item.GetData()) << c.name;
    EXPECT_EQ(PfPicture::kSvg, item.GetFormat()) << c.name;
  }
}

TEST_F(PictureItem, DrawsStretchedIntoItsRectangle) {
  const std::vector<BYTE> png = Raster("png", 20, 10);
  COleClientItem item;
  ASSERT_TRUE(item.CreateFromBytes(png.data(), png.size()));
  QImage image(100, 50, QImage::Format_RGB32);
  image.fill(Qt::white);
  HDC hdc = PfCreateSurfaceDC(&image);
  CDC dc;
  dc.Attach(hdc);
  const CRect r(10, 10, 90, 40);
  EXPECT_TRUE(item.Draw(&dc, &r));
  // Drawing has to be flushed into the image before its pixels are read directly.
  PfFlushDC(hdc);
  // The rectangle runs from 10 to 90, so the colours meet at 50: x = 20 is red, x = 80 is blue,
  // and x = 95 lies outside and keeps the white background.
  EXPECT_EQ(qRgb(255, 0, 0), image.pixel(20, 25));
  EXPECT_EQ(qRgb(0, 0, 255), image.pixel(80, 25));
  EXPECT_EQ(qRgb(255, 255, 255), image.pixel(95, 25));
  COleClientItem empty;
  EXPECT_FALSE(empty.Draw(&dc, &r));
  // Takes the handle back from the CDC, whose destructor would otherwise delete it a second time
  // after DeleteDC.
  dc.Detach();
  DeleteDC(hdc);
}

// Stores items through an archive inside a compound file, as a document does.
void SaveItems(LPSTORAGE root, const std::vector<COleClientItem*>& items) {
  COleStreamFile file;
  ASSERT_TRUE(file.CreateStream(root, "Contents"));
  {
    // The inner block ends the archive and the scope before the stream is closed, as both still
    // refer to it or to the storage.
    CArchive ar(&file, CArchive::store);
    PfItemStorageScope scope(ar, root);
    for (COleClientItem* item : items) ar.WriteObject(item);
    ar.Close();
  }
  file.Close();
  // The root is opened in transacted mode, so nothing reaches the file until this commit.
  ASSERT_EQ(S_OK, root->Commit(STGC_DEFAULT));
}

// The stream holds no count of items, so the caller must pass the number that was saved.
// ReadObject creates each object, and the unique_ptr takes it over.
std::vector<std::unique_ptr<COleClientItem>> LoadItems(LPSTORAGE root, size_t count) {
  std::vector<std::unique_ptr<COleClientItem>> items;
  COleStreamFile file;
  // A fatal assertion cannot be used in a function that returns a value, so a failure is recorded
  // here and the function goes on. Streams inside a storage have to be opened for exclusive use.
  EXPECT_TRUE(file.OpenStream(root, "Contents", CFile::modeRead | CFile::shareExclusive));
  CArchive ar(&file, CArchive::load);
  PfItemStorageScope scope(ar, root);
  for (size_t i = 0; i < count; ++i)
    items.emplace_back(static_cast<COleClientItem*>(ar.ReadObject(RUNTIME_CLASS(COleClientItem))));
  return items;
}

std::vector<std::string> Embeddings(LPSTORAGE root) {
  std::vector<std::string> names;
  IEnumSTATSTG* e = nullptr;
  root->EnumElements(0, nullptr, 0, &e);
  STATSTG s{};
  ULONG n = 0;
  while (e && e->Next(1, &s, &n) == S_OK && n == 1) {
    // Only sub-storages are listed; the "Contents" stream at the same level is passed over.
    if (s.type == STGTY_STORAGE) names.push_back(PfUtf16ToUtf8(s.pwcsName));
    // The enumerator allocates a name for each element and the caller must free it, also for the
    // elements that were skipped.
    CoTaskMemFree(s.pwcsName);
  }
  if (e) e->Release();
  return names;
}

TEST_F(PictureItem, BytesLiveInSubStoragesAndComeBackUnchanged) {
  const std::vector<BYTE> png = Raster("png", 30, 20), svg = Svg(40, 10);
  std::vector<BYTE> stale = Raster("jpeg", 8, 8);
  stale.resize(stale.size() / 2);  // no longer decodes: kept all the same
  COleClientItem a, b, c;
  ASSERT_TRUE(a.CreateFromBytes(png.data(), png.size()));
  ASSERT_TRUE(b.CreateFromBytes(svg.data(), svg.size()));
  {  // c as read from an older file whose picture no longer decodes
    CMemFile mem;
    {
      CArchive ar(&mem, CArchive::store);
      // The inline layout is a format byte, a sub-storage number and, when that number is 0, the
      // size and the bytes. Format 2 is the JPEG checked for at the end of this test.
      ar << (BYTE)2 << (DWORD)0 << (DWORD)stale.size();
      ar.Write(stale.data(), (UINT)stale.size());
    }
    // The storing archive writes out its buffer when its block ends. Only then does the memory
    // file hold everything and can be read from the start.
    mem.SeekToBegin();
    CArchive ar(&mem, CArchive::load);
    c.Serialize(ar);
  }
  EXPECT_EQ(stale, c.GetData());
  // The bytes survive although there is no picture to show, so saving the item again loses
  // nothing.
  EXPECT_TRUE(c.GetPicture().IsEmpty());

  const std::u16string path = PfUtf8ToUtf16(dir.filePath("doc.qzt").toStdString());
  IStorage* root = nullptr;
  ASSERT_EQ(S_OK, StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED,
                                   0, &root));
  SaveItems(root, {&a, &b, &c});
  EXPECT_EQ((std::vector<std::string>{"Embedding 1", "Embedding 2", "Embedding 3"}), Embeddings(root));
  // Saved again with fewer items: no sub-storage is left behind.
  SaveItems(root, {&b});
  // Numbers are given afresh on each save: b was "Embedding 2" and is now "Embedding 1", and the
  // other two are gone.
  EXPECT_EQ(std::vector<std::string>{"Embedding 1"}, Embeddings(root));
  SaveItems(root, {&a, &b, &c});
  // The file was opened for exclusive use, so it has to be let go before it can be opened again.
  root->Release();

  ASSERT_EQ(S_OK, StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root));
  auto items = LoadItems(root, 3);
  // The storage is released before the items are examined, so they must have read their bytes
  // already and not fetch them on demand.
  root->Release();
  ASSERT_EQ(3u, items.size());
  EXPECT_EQ(png, items[0]->GetData());
  EXPECT_EQ(PfPicture::kPng, items[0]->GetFormat());
  EXPECT_EQ(30, items[0]->GetPicture().GetSizePixels().cx);
  EXPECT_EQ(svg, items[1]->GetData());
  EXPECT_EQ(stale, items[2]->GetData());
  EXPECT_EQ(PfPicture::kJpeg, items[2]->GetFormat());
  EXPECT_EQ((UINT)COleClientItem::loadedState, items[2]->GetItemState());

  // Without a compound file (a plain file, the clipboard) the bytes go inline.
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    // No storage scope is set for this archive, which is what makes the item write its bytes
    // inline.
    ar.WriteObject(items[1].get());
  }
  mem.SeekToBegin();
  CArchive ar(&mem, CArchive::load);
  std::unique_ptr<CObject> copy(ar.ReadObject(RUNTIME_CLASS(COleClientItem)));
  EXPECT_EQ(svg, static_cast<COleClientItem*>(copy.get())->GetData());
}

TEST_F(PictureItem, DamagedArchivesAreRefused) {
  struct Case {
    const char* name;
    BYTE format;
    // A number other than 0 points to a sub-storage. The case with 4 must fail because this
    // archive has no compound file behind it.
    DWORD number;
    DWORD size;
    // How many bytes really follow, which may be fewer than size claims: one case announces 100
    // and supplies 10. The oversized case supplies none, so its size alone has to be enough for a
    // refusal.
    size_t present;
  } cases[] = {
      {"unknown format", 7, 0, 0, 0},         {"more than 64 MB", 1, 0, (DWORD)PfPicture::kMaxBytes + 1, 0},
      {"bytes cut short", 1, 0, 100, 10},     {"sub-storage outside a compound file", 1, 4, 0, 0},
      {"bytes without a format", 0, 0, 3, 3},
  };
  for (const Case& c : cases) {
    CMemFile mem;
    {
      CArchive ar(&mem, CArchive::store);
      ar << c.format << c.number;
      // Follows the inline layout, where a size is present only if the number is 0.
      if (!c.number) ar << c.size;
      std::vector<BYTE> bytes(c.present, 0x41);
      if (!bytes.empty()) ar.Write(bytes.data(), (UINT)bytes.size());
    }
    mem.SeekToBegin();
    CArchive ar(&mem, CArchive::load);
    COleClientItem item;
    bool refused = false;
    try {
      item.Serialize(ar);
    } catch (CArchiveException* e) {
      refused = true;
      // Framework exceptions are thrown as pointers, and whoever catches one has to dispose of it
      // through Delete.
      e->Delete();
    }
    EXPECT_TRUE(refused) << c.name;
  }
}

}  // namespace
