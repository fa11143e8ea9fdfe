// Pictures in frames of the score view, through the plug-in the program's
// loader started: Insert Picture from files, Paste Special from another
// program's clipboard, drawing on screen and into a PDF, the tracker, resize
// and Size to Fit with their undo steps, documents saved and read back (the
// bytes checked with python3-olefile), damaged pictures refused, and a
// document without a score view keeping its pictures.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <cstring>
#include <fstream>
#include <sstream>

#include "grafton/CFrameTracker.h"
#include "grafton/CScoreCntrItem.h"
#include "grafton/DCsvFrame.h"
#include "kernwood/kinds/ECText.h"
#include "platform/dialogs.h"
#include "score_support.h"

namespace {

using namespace scoretest;

enum : UINT { kSizeToFit = 42140 };
enum : int { kFrameId = 25 };

const char kRefused[] = "Failed to create object.  Make sure the object is entered in the system registry.";

// Left half red, right half blue, written by Qt's image writers.
std::vector<BYTE> Raster(const char* format, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QPainter(&image).fillRect(0, 0, w / 2, h, Qt::red);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 100);
  return std::vector<BYTE>(out.begin(), out.end());
}

std::vector<BYTE> Svg(int w, int h) {
  std::ostringstream s;
  s << "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
    << "\"><rect width=\"" << w / 2 << "\" height=\"" << h << "\" fill=\"#ff0000\"/><rect x=\"" << w / 2
    << "\" width=\"" << w - w / 2 << "\" height=\"" << h << "\" fill=\"#0000ff\"/></svg>";
  const std::string text = s.str();
  return std::vector<BYTE>(text.begin(), text.end());
}

// A PNG whose header announces 60,000 x 60,000 pixels (its checksum right).
std::vector<BYTE> HugePng() {
  std::vector<BYTE> v = Raster("png", 8, 8);
  auto put = [&](size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = BYTE(x >> (24 - 8 * i));
  };
  put(16, 60000);
  put(20, 60000);
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 12; i < 29; ++i) {
    c ^= v[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  put(29, ~c);
  return v;
}

struct Format {
  const char* name;
  const char* file;
  const char* mime;
  PfPicture::Format format;
  std::vector<BYTE> bytes;
};

// Every picture is 192 x 96 pixels: 2 x 1 inches, 2880 x 1440 twips.
std::vector<Format> Formats() {
  return {{"png", "picture.png", "image/png", PfPicture::kPng, Raster("png", 192, 96)},
          {"jpeg", "picture.jpg", "image/jpeg", PfPicture::kJpeg, Raster("jpeg", 192, 96)},
          {"svg", "picture.svg", "image/svg+xml", PfPicture::kSvg, Svg(192, 96)}};
}

std::string g_pick;
BOOL PickFile(const char* kind, void* record) {
  if (std::strcmp(kind, "open") != 0) return FALSE;
  auto* ofn = static_cast<OPENFILENAME*>(record);
  std::strncpy(ofn->lpstrFile, g_pick.c_str(), ofn->nMaxFile - 1);
  ofn->lpstrFile[ofn->nMaxFile - 1] = 0;
  return TRUE;
}

// Within a few levels: JPEG and the PDF's raster move colours a little.
bool Near(QRgb want, QRgb got) {
  const int tolerance = 24;
  return std::abs(qRed(want) - qRed(got)) <= tolerance && std::abs(qGreen(want) - qGreen(got)) <= tolerance &&
         std::abs(qBlue(want) - qBlue(got)) <= tolerance;
}

const QRgb kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255), kCyan = qRgb(0, 255, 255);

class ScorePictures : public ScoreView {
 protected:
  void TearDown() override {
    PfSetCommonDialogHook(nullptr);
    ScoreView::TearDown();
  }
  std::string Write(const std::string& name, const std::vector<BYTE>& bytes) {
    const std::string path = g_dir + "/" + name;
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    return path;
  }
  // Insert Picture as the user runs it: the menu command, the file chosen in
  // the open dialog.
  void InsertPicture(CGrafton* view, const std::string& path) {
    g_pick = path;
    PfSetCommonDialogHook(&PickFile);
    view->SendMessage(WM_COMMAND, CGrafton::ID_INSERT_OBJECT);
    PfSetCommonDialogHook(nullptr);
    Pump();
  }
  static std::vector<ECFrame*> Frames(MCOpusDoc* doc) {
    std::vector<ECFrame*> out;
    auto* children = doc->GetBaseEvent()->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;)
      if (auto* frame = dynamic_cast<ECFrame*>(children->GetNext(pos))) out.push_back(frame);
    return out;
  }
  static CScoreCntrItem* Item(ECFrame* frame) { return dynamic_cast<CScoreCntrItem*>(frame->GetClientItem()); }
  static DCsvFrame* FrameData(ECFrame* frame) { return dynamic_cast<DCsvFrame*>(frame->GetData(2, 0)); }
  static CSize Size(ECFrame* frame) { return CSize(FrameData(frame)->GetWidth(), FrameData(frame)->GetHeight()); }
  // The frame's rectangle in the view's client pixels.
  static CRect Client(CGrafton* view, ECFrame* frame) {
    CRect r;
    FrameData(frame)->GetVirtualFrame((BYTE)view->GetSelectedLayoutIndex(), &r, 0, 0, 0);
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    view->VPtoDP(&dc, &r);
    r.NormalizeRect();
    return r;
  }
  // A page's margins in the view's client pixels.
  static CRect Margins(CGrafton* view, int page) {
    MCLayout* layout = view->GetSelectedLayout();
    const CRect paper = layout->GetPageRect(page, -1, -1);
    CRect r = layout->GetMarginRect(page);
    r.OffsetRect(paper.left, paper.top);
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    view->VPtoDP(&dc, &r);
    r.NormalizeRect();
    return r;
  }
  static void Select(MCOpusDoc* doc, std::vector<ECBase*> events) {
    MCEventList list(10);
    for (ECBase* e : events) list.AddTail(e);
    auto* state = events.empty() ? new SCSelection(1700) : new SCSelection(1701, &list);
    state->Apply(doc->GetBaseEvent());
    Pump();
  }
  static std::string UndoLabel(MCOpusDoc* doc) {
    CString text;
    doc->GetBaseEvent()->GetUndoString(text, -1);
    return (const char*)text;
  }
  static int Steps(MCOpusDoc* doc) { return doc->GetBaseEvent()->GetCommandMgr().GetUndoCount(); }
  void Shot(CGrafton* view, const std::string& name, QImage* out) {
    *out = Grab(view);
    // Pictures of a run at a screen scale carry it in their names.
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    const std::string suffix = scale.isEmpty() || scale == "1" ? "" : "-scale" + scale.toStdString();
    out->save(QString::fromStdString(ArtifactPath(("score_picture_" + name + suffix + ".png").c_str())));
  }
  // The view's client pixel (the window's picture may be denser).
  static QRgb At(const QImage& shot, const CRect& client, int x, int y, CGrafton* view) {
    CRect window;
    view->GetClientRect(&window);
    const double ratio = (double)shot.width() / std::max<LONG>(1, window.Width());
    (void)client;
    return shot.pixel(qRound(x * ratio), qRound(y * ratio));
  }
};

TEST_F(ScorePictures, InsertPictureShowsEachFormatAtItsNaturalSize) {
  for (const Format& f : Formats()) {
    MCOpusDoc* doc = Open("straight");
    CGrafton* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    const int steps = Steps(doc);
    InsertPicture(view, Write(f.file, f.bytes));
    const auto frames = Frames(doc);
    ASSERT_EQ(1u, frames.size()) << f.name;
    ASSERT_NE(Item(frames[0]), nullptr);
    EXPECT_EQ(f.bytes, Item(frames[0])->GetData()) << f.name;
    EXPECT_EQ(f.format, Item(frames[0])->GetFormat());
    EXPECT_EQ(CSize(2880, 1440), Size(frames[0])) << f.name;
    EXPECT_EQ(CSize(5080, 2540), Item(frames[0])->GetExtent()) << f.name;
    EXPECT_EQ(steps + 1, Steps(doc));
    EXPECT_EQ("Insert Frame", UndoLabel(doc));
    EXPECT_TRUE(doc->IsModified());
    const CRect r = Client(view, frames[0]);
    EXPECT_NEAR(192, r.Width(), 1) << f.name;
    EXPECT_NEAR(96, r.Height(), 1) << f.name;
    // Placed by the frame tool (never shown) at the insertion point, moved
    // inside the first page's margins and below its page number: at their
    // left edge, a little below their top.
    const CRect margins = Margins(view, 0);
    EXPECT_NEAR(margins.left, r.left, 1) << f.name;
    EXPECT_GT(r.top, margins.top + 2) << f.name;
    EXPECT_LT(r.top, margins.top + 40) << f.name;
    EXPECT_LE(r.right, margins.right) << f.name;
    QImage shot;
    Shot(view, f.name, &shot);
    EXPECT_PRED2(Near, kRed, At(shot, r, r.left + r.Width() / 4, r.top + r.Height() / 2, view)) << f.name;
    EXPECT_PRED2(Near, kBlue, At(shot, r, r.left + 3 * r.Width() / 4, r.top + r.Height() / 2, view)) << f.name;
    // Undo takes the frame away with its picture.
    doc->GetBaseEvent()->Undo(1);
    Pump();
    EXPECT_TRUE(Frames(doc).empty()) << f.name;
    g_template->CloseAllDocuments(TRUE);
    Pump();
  }
}

// Another program copies a picture; Paste Special offers it (and music data
// when there is some) and pastes it in a frame.
TEST_F(ScorePictures, PasteSpecialTakesAPictureAnotherProgramCopied) {
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  for (const Format& f : Formats()) {
    auto* md = new QMimeData;
    md->setData(f.mime, QByteArray((const char*)f.bytes.data(), (qsizetype)f.bytes.size()));
    QGuiApplication::clipboard()->setMimeData(md);
    CLIPFORMAT offered[4];
    ASSERT_EQ(1, view->GetPasteSpecialFormats(offered, 4)) << f.name;
    EXPECT_EQ(COleClientItem::GetPictureFormat(f.format), offered[0]);
    const size_t before = Frames(doc).size();
    // The dialog as the user answers it: the one form listed, OK.
    Answer ok("Paste Special", [](HWND box) {
      EXPECT_EQ(1, (int)::SendDlgItemMessage(box, 14135, LB_GETCOUNT, 0, 0));
      ::SendMessage(box, WM_COMMAND, IDOK, 0);
    });
    view->SendMessage(WM_COMMAND, ID_EDIT_PASTE_SPECIAL);
    Pump();
    EXPECT_EQ(ok.count, 1) << f.name;
    const auto frames = Frames(doc);
    ASSERT_EQ(before + 1, frames.size()) << f.name;
    EXPECT_EQ(f.bytes, Item(frames.back())->GetData()) << f.name;
    EXPECT_EQ("Insert Frame", UndoLabel(doc));
    EXPECT_EQ(CSize(2880, 1440), Size(frames.back()));
  }
  // With music data copied too, it comes first.
  Select(doc, {Find(doc, 37).front()});
  view->OnEditCopy();
  Pump();
  CLIPFORMAT offered[4];
  ASSERT_EQ(1, view->GetPasteSpecialFormats(offered, 4));
  EXPECT_EQ((CLIPFORMAT)RegisterClipboardFormat("Talvoro Music Data"), offered[0]);
}

TEST_F(ScorePictures, ATrackerForOneSelectedFrameAndInversionWithOthers) {
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  InsertPicture(view, Write("tracked.png", Raster("png", 192, 96)));
  ASSERT_EQ(1u, Frames(doc).size());
  ECFrame* frame = Frames(doc)[0];
  const CRect r = Client(view, frame);
  QImage alone, together;
  Select(doc, {frame});
  Shot(view, "tracker", &alone);
  // The handles lie inside the border: a corner of the red half inverted,
  // the middle untouched.
  EXPECT_PRED2(Near, kCyan, At(alone, r, r.left + 4, r.top + 4, view));
  EXPECT_PRED2(Near, kCyan, At(alone, r, r.left + 4, r.top + r.Height() / 2, view));
  EXPECT_PRED2(Near, kRed, At(alone, r, r.left + r.Width() / 4, r.top + r.Height() / 2, view));
  Select(doc, {frame, Find(doc, 37).front()});
  Shot(view, "inverted", &together);
  EXPECT_PRED2(Near, kCyan, At(together, r, r.left + r.Width() / 4, r.top + r.Height() / 2, view));
  EXPECT_PRED2(Near, qRgb(255, 255, 0), At(together, r, r.left + 3 * r.Width() / 4, r.top + r.Height() / 2, view));
}

// A printer draws the picture and no tracker, an SVG as paths.
TEST_F(ScorePictures, PrintingDrawsThePictureWithoutATracker) {
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  const std::string pdf = g_dir + "/pictures.pdf";
  CDC dc;
  ASSERT_TRUE(dc.CreateDC("WINSPOOL", "PDF", nullptr, nullptr));
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszOutput = pdf.c_str();
  ASSERT_GT(dc.StartDoc(&di), 0);
  for (const Format& f : Formats()) {
    InsertPicture(view, Write(f.file, f.bytes));
    ECFrame* frame = Frames(doc).back();
    Select(doc, {frame});
    ASSERT_GT(dc.StartPage(), 0);
    dc.SetMapMode(MM_TWIPS);
    CRect rect(1440, -1440, 4320, -2880);
    EXPECT_EQ(1, Item(frame)->DrawInFrame(&dc, rect, rect, DVASPECT_CONTENT));
    ASSERT_GT(dc.EndPage(), 0);
  }
  ASSERT_GT(dc.EndDoc(), 0);
  dc.DeleteDC();
  for (int page = 1; page <= 3; ++page) {
    const std::string out = g_dir + "/printed" + std::to_string(page);
    ASSERT_EQ(0, system(("pdftoppm -png -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                         " -singlefile '" + pdf + "' '" + out + "'")
                            .c_str()));
    QImage image(QString::fromStdString(out + ".png"));
    ASSERT_FALSE(image.isNull());
    image.save(QString::fromStdString(ArtifactPath(("score_picture_printed" + std::to_string(page) + ".png").c_str())));
    // At 72 dpi the picture covers (72..216, 72..144): no handle in its corner.
    EXPECT_PRED2(Near, kRed, image.pixel(75, 75)) << page;
    EXPECT_PRED2(Near, kRed, image.pixel(108, 108)) << page;
    EXPECT_PRED2(Near, kBlue, image.pixel(190, 108)) << page;
    EXPECT_PRED2(Near, qRgb(255, 255, 255), image.pixel(60, 108)) << page;
  }
  // The SVG's page holds no image: it was drawn as paths.
  FILE* p = popen(("pdfimages -list -f 3 -l 3 '" + pdf + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string listing;
  char line[256];
  while (fgets(line, sizeof line, p)) listing += line;
  pclose(p);
  EXPECT_EQ(std::string::npos, listing.find("\n   3 ")) << listing;
}

TEST_F(ScorePictures, ResizeAndSizeToFitAreOneUndoStepEach) {
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  InsertPicture(view, Write("sized.png", Raster("png", 96, 48)));
  ASSERT_EQ(1u, Frames(doc).size());
  ECFrame* frame = Frames(doc)[0];
  EXPECT_EQ(CSize(1440, 720), Size(frame));
  CRect before;
  FrameData(frame)->GetVirtualFrame(0, &before, 0, 0, 0);
  Select(doc, {frame});
  // The bottom-right handle dragged 96 pixels right and 48 down.
  CFrameTracker tracker;
  tracker.SetFrame(frame, view);
  tracker.m_nStyle |= CRectTracker::resizeInside;
  CRect handle;
  tracker.GetHandleRect(CRectTracker::hitBottomRight, &handle);
  const CPoint press = handle.CenterPoint(), to = press + CPoint(96, 48);
  const int steps = Steps(doc);
  ::PostMessage(view->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  ::PostMessage(view->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  EXPECT_EQ(1, tracker.TrackHandles(press));
  Pump();
  EXPECT_EQ(steps + 1, Steps(doc));
  EXPECT_EQ("Resize Frame", UndoLabel(doc));
  EXPECT_NEAR(2880, Size(frame).cx, 15);
  EXPECT_NEAR(1440, Size(frame).cy, 15);
  CRect after;
  FrameData(frame)->GetVirtualFrame(0, &after, 0, 0, 0);
  EXPECT_EQ(before.TopLeft(), after.TopLeft());
  QImage stretched;
  Shot(view, "resized", &stretched);
  const CRect r = Client(view, frame);
  EXPECT_NEAR(192, r.Width(), 2);
  EXPECT_PRED2(Near, kRed, At(stretched, r, r.left + 80, r.top + r.Height() / 2, view));
  EXPECT_PRED2(Near, kBlue, At(stretched, r, r.left + 112, r.top + r.Height() / 2, view));

  // Size to Fit: the natural size again, in a step of its own.
  view->SendMessage(WM_COMMAND, kSizeToFit);
  Pump();
  EXPECT_EQ(steps + 2, Steps(doc));
  EXPECT_EQ("Size to Fit", UndoLabel(doc));
  EXPECT_EQ(CSize(1440, 720), Size(frame));
  doc->GetBaseEvent()->Undo(1);
  EXPECT_NEAR(2880, Size(frame).cx, 15);
  doc->GetBaseEvent()->Undo(1);
  EXPECT_EQ(CSize(1440, 720), Size(frame));
  FrameData(frame)->GetVirtualFrame(0, &after, 0, 0, 0);
  EXPECT_EQ(before, after);
}

TEST_F(ScorePictures, ReopenedTheBytesAreInTheSubStorages) {
  if (system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0) GTEST_SKIP() << "python3-olefile is missing";
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  const std::vector<Format> formats = Formats();
  for (const Format& f : formats) InsertPicture(view, Write(f.file, f.bytes));
  ASSERT_EQ(3u, Frames(doc).size());
  std::vector<CSize> sizes;
  for (ECFrame* frame : Frames(doc)) sizes.push_back(Size(frame));
  const std::string path = g_dir + "/pictures.qzm";
  ASSERT_TRUE(doc->DoSave(path.c_str()));
  g_template->CloseAllDocuments(TRUE);
  Pump();

  // olefile, an independent reader, finds each picture's bytes.
  const std::string script = g_dir + "/embeddings.py", listing = g_dir + "/embeddings.txt";
  std::ofstream(script) << "import olefile, sys\n"
                           "ole = olefile.OleFileIO(sys.argv[1])\n"
                           "for n in (1, 2, 3):\n"
                           "    print(ole.openstream('Embedding %d/Picture' % n).read().hex())\n";
  ASSERT_EQ(0, system(("/usr/bin/python3 '" + script + "' '" + path + "' > '" + listing + "'").c_str()));
  std::ifstream in(listing);
  std::vector<std::string> found;
  for (std::string line; std::getline(in, line);) found.push_back(line);
  std::vector<std::string> expected;
  for (const Format& f : formats) {
    std::string hex;
    for (BYTE b : f.bytes) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", b);
      hex += two;
    }
    expected.push_back(hex);
  }
  EXPECT_EQ(expected, found);

  // Reopened, the frames hold the same pictures at the same sizes and draw them.
  auto* again = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(path.c_str()));
  ASSERT_NE(again, nullptr);
  CGrafton* shown = ViewOf(again);
  ASSERT_NE(shown, nullptr);
  if (CFrameWnd* frame = shown->GetParentFrame()) frame->ActivateFrame(SW_SHOW);
  Pump();
  const auto frames = Frames(again);
  ASSERT_EQ(3u, frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_NE(Item(frames[i]), nullptr);
    EXPECT_EQ(formats[i].bytes, Item(frames[i])->GetData()) << formats[i].name;
    EXPECT_EQ(sizes[i], Size(frames[i])) << formats[i].name;
    EXPECT_EQ(CSize(5080, 2540), Item(frames[i])->GetExtent());
  }
  QImage shot;
  Shot(shown, "reopened", &shot);
  const CRect r = Client(shown, frames.back());
  EXPECT_PRED2(Near, kBlue, At(shot, r, r.left + 3 * r.Width() / 4, r.top + r.Height() / 2, shown));
}

TEST_F(ScorePictures, DamagedAndHugePicturesAreRefusedAndChangeNothing) {
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  std::vector<BYTE> damaged = Raster("png", 40, 20);
  damaged.resize(damaged.size() / 2);
  const struct {
    const char* name;
    std::vector<BYTE> bytes;
  } cases[] = {{"damaged", damaged}, {"60000 x 60000", HugePng()}};
  const int steps = Steps(doc);
  for (const auto& c : cases) {
    g_boxes.clear();
    InsertPicture(view, Write("bad.png", c.bytes));
    EXPECT_EQ(std::vector<std::string>{kRefused}, g_boxes) << c.name;
    // The same bytes offered by another program's clipboard.
    auto* md = new QMimeData;
    md->setData("image/png", QByteArray((const char*)c.bytes.data(), (qsizetype)c.bytes.size()));
    QGuiApplication::clipboard()->setMimeData(md);
    g_boxes.clear();
    EXPECT_EQ(0, view->PasteSpecial(COleClientItem::GetPictureFormat(PfPicture::kPng))) << c.name;
    EXPECT_EQ(std::vector<std::string>{kRefused}, g_boxes) << c.name;
    EXPECT_TRUE(Frames(doc).empty()) << c.name;
    EXPECT_EQ(steps, Steps(doc)) << c.name;
  }
  EXPECT_FALSE(doc->IsModified());
}

// A document read without a score view (none is opened for it): its
// pictures, frames and extents are saved and read back unchanged; nothing
// that needs the view runs.
TEST_F(ScorePictures, ADocumentWithoutAScoreViewKeepsItsPictures) {
  // A score view of another document: an item never reaches a view that is
  // not (or no longer) one of its own document's.
  MCOpusDoc* other = Open("straight");
  CGrafton* otherView = ViewOf(other);
  ASSERT_NE(otherView, nullptr);
  const std::vector<BYTE> svg = Svg(192, 96);
  const std::string first = g_dir + "/viewless.qzm", second = g_dir + "/viewless-again.qzm";
  {
    auto* doc = new MCOpusDoc;
    ECPerformance* perf = doc->CreatePerformance(TRUE);
    auto* item = new CScoreCntrItem(doc, otherView);
    ASSERT_TRUE(item->CreateFromBytes(svg.data(), svg.size()));
    auto* frame = new ECFrame;
    item->Bind(frame);
    CSize size(2880, 1440);
    dynamic_cast<DCsvFrame*>(frame->GetData(2, 1))->SetSizeLP(size);
    auto* add = new CCAdd(frame, perf, FCMidi::MidiNull());
    add->SetSynchronous(1);
    add->Apply(perf);
    // Without a view the change takes the cached extent and moves nothing.
    item->OnChange(OLE_CHANGED, 0);
    EXPECT_EQ(CSize(5080, 2540), item->GetExtent());
    EXPECT_EQ(nullptr, item->FindView());
    EXPECT_EQ(0, item->MoveToRect(nullptr, CRect(0, 0, 10, 10), "Resize Frame"));
    EXPECT_EQ(CSize(2880, 1440), Size(frame));
    ASSERT_TRUE(doc->DoSave(first.c_str()));
    doc->OnCloseDocument();
  }
  auto* read = new MCOpusDoc;
  ASSERT_TRUE(read->OnOpenDocument(first.c_str()));
  auto frames = Frames(read);
  ASSERT_EQ(1u, frames.size());
  ASSERT_NE(Item(frames[0]), nullptr);
  EXPECT_EQ(svg, Item(frames[0])->GetData());
  EXPECT_EQ(CSize(5080, 2540), Item(frames[0])->GetExtent());
  // The frame's size comes from the extent once a view lays it out.
  EXPECT_EQ(CSize(0, 0), Size(frames[0]));
  EXPECT_EQ(frames[0], Item(frames[0])->GetFrame());
  Item(frames[0])->OnChange(OLE_CHANGED, 0);
  ASSERT_TRUE(read->DoSave(second.c_str()));
  read->OnCloseDocument();
  auto* third = new MCOpusDoc;
  ASSERT_TRUE(third->OnOpenDocument(second.c_str()));
  frames = Frames(third);
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(svg, Item(frames[0])->GetData());
  EXPECT_EQ(CSize(5080, 2540), Item(frames[0])->GetExtent());
  third->OnCloseDocument();
}

}  // namespace
