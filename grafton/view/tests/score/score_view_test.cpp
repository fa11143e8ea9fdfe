// The score view through its plug-in, headless: loaded by the program's
// loader, its records and hooks; the duration functions; a MIDI file that
// python3-mido wrote opened in the score's frame, notated, paginated and
// drawn in page and track mode at several zooms (pictures saved); the
// updates after commands and states; tools, zoom, voices and tracks.
#include <algorithm>
#include <climits>
#include <thread>

#include "grafton/ACDraw.h"
#include "grafton/ACPosition.h"
#include "grafton/ANFragment.h"
#include "grafton/CPaginate.h"
#include "grafton/DCsvFrame.h"
#include "grafton/DirtyRect.h"
#include "grafton/MCLayout.h"
#include "grafton/MCMusicFontTable.h"
#include "grafton/MCPage.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECText.h"
#include "score_support.h"

using namespace scoretest;

// ---------------------------------------------------------------------------
// The plug-in.

TEST_F(ScoreView, ThePlugInRegistersTheViewTheNotationDataAndItsHooks) {
  // The view record.
  CPluginView* view = CPluginView::FindPlugin(38632);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetViewCode(), 2u);
  EXPECT_EQ(view->GetResID(), 13312u);
  EXPECT_EQ(view->GetOrder(), 10);
  EXPECT_EQ(view->GetViewClass(), RUNTIME_CLASS(CGrafton));
  EXPECT_EQ(view->GetFrameClass(), RUNTIME_CLASS(CScoreWnd));
  CString title;
  ASSERT_TRUE(view->LoadTitleString(title));
  EXPECT_EQ(title, CString("Music Score"));
  // The first view: documents open in the score.
  EXPECT_EQ(CPluginView::GetPlugins().GetHead(), view);
  // Its menu: the popup "&View" with eleven items.
  CMenu* menu = view->GetMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetMenuItemCount(), 11);
  EXPECT_EQ(menu->GetMenuItemID(0), 38620u);
  EXPECT_EQ(menu->GetMenuItemID(3), 13352u);
  EXPECT_EQ(menu->GetMenuItemID(10), 41986u);

  // The data records: the display class of each notated kind.
  struct Kind {
    int id;
    const char* dataClass;
  } kinds[] = {{0, "DCsvAccent"},
               {1, "DCsvAccidental"},
               {2, "DCsvArpeggio"},
               {5, "DCsvBarline"},
               {6, "DCsvBase"},
               {7, "DCsvBeam"},
               {8, "DCsvBrac"},
               {12, "DCsvChord"},
               {13, "DCsvChordSymbol"},
               {14, "DCsvClef"},
               {15, "DCsvConductor"},
               {16, "DCsvConductorMeasure"},
               {17, "DCsvConductorStaff"},
               {20, "DCsvDot"},
               {21, "DCsvDynamic"},
               {24, "DCsvFlowControl"},
               {25, "DCsvFrame"},
               {27, "DCsvGraceNote"},
               {26, "DCsvGlissando"},
               {28, "DCsvGroup"},
               {29, "DCsvKey"},
               {30, "DCsvLyric"},
               {31, "DCsvLyricBlock"},
               {32, "DCsvMeasure"},
               {33, "DCsvMeter"},
               {35, "DCsvMirror"},
               {36, "DCsvMordent"},
               {37, "DCsvNote"},
               {40, "DCsvOrnament"},
               {43, "DCsvPedal"},
               {44, "DCsvPerformance"},
               {50, "DCsvRepeat"},
               {51, "DCsvRest"},
               {54, "DCsvSlur"},
               {55, "DCsvStaff"},
               {57, "DCsvTempo"},
               {59, "DCsvText"},
               {60, "DCsvTie"},
               {62, "DCsvTranspose"},
               {64, "DCsvTremolo"},
               {65, "DCsvTrill"},
               {66, "DCsvTuplet"},
               {67, "DCsvTurn"}};
  ASSERT_EQ(std::size(kinds), 43u);
  for (const Kind& k : kinds) {
    CRuntimeClass* cls = CPluginData::GetDataClass(2, k.id);
    ASSERT_NE(cls, nullptr) << k.id;
    EXPECT_STREQ(cls->m_lpszClassName, k.dataClass) << k.id;
  }
  // An element of the base kind gets a plain DCsvBase; an envelope none.
  ECBase* base = CreateEvent(6);
  ASSERT_NE(base, nullptr);
  DCBase* data = base->GetData(2, 1);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(data->GetRuntimeClass()->m_lpszClassName, "DCsvBase");
  base->Unref(1);
  EXPECT_EQ(CPluginData::GetDataClass(2, 19), nullptr) << "a controller envelope has no notation";
  EXPECT_EQ(CPluginData::GetDataClass(2, 58), nullptr) << "a tempo envelope has no notation";

  // The hooks: palette buttons draw through the plug-in's function, notes
  // play shortened by the gate, fragments drawn in a rectangle are notated
  // first and a note turned to cue size takes its beam along.
  ASSERT_EQ(MCMusicButton::GetDrawItemFunc(), &DrawMusicButton);
  EXPECT_EQ(ACDrawInRect::s_pfnNotate, &ANFragment::Notate);
  EXPECT_EQ(ACSetCue::s_pfnDirtyBeam, &DirtyRect::DirtyBeamOfNote);
  {
    MCMusicButton button;
    ECBase* clef = new ECClef(0);
    button.SetEvent(clef, 0);
    TwipsSurface target(40, 40, 96);
    DRAWITEMSTRUCT item{};
    item.hDC = target.hdc;
    item.rcItem = CRect(0, 0, 40, 40);
    CBitmap* bitmap = MCMusicButton::GetDrawItemFunc()(&button, &item);
    ASSERT_NE(bitmap, nullptr);
    const QImage picture = PfBitmapToImage((HBITMAP)bitmap->GetSafeHandle()).convertToFormat(QImage::Format_RGB32);
    delete bitmap;
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) dark += qGray(picture.pixel(x, y)) < 64;
    EXPECT_GT(dark, 10) << "the clef is drawn";
  }
  const LONG ppq = MCTime::GlobalPPQ;
  MCTime::SetGlobalPPQ(480);
  const int gate = CGrafton::s_nDurFuncGate;
  CGrafton::s_nDurFuncGate = 95;
  MCTime quarter;
  quarter.SetTicks(480, 480);
  EXPECT_EQ(ECNote::ScaleDuration(&quarter, 0).GetTicks(480), 456);
  MCTime played;
  played.SetTicks(456, 480);
  EXPECT_EQ(ECNote::ScaleDuration(&played, 1).GetTicks(480), 480);
  CGrafton::s_nDurFuncGate = gate;
  MCTime::SetGlobalPPQ(ppq);

  // Whatever the registries hold, the entry counts its 46 records.
  void* handle = ::dlopen(GRAFTON_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto init = reinterpret_cast<int (*)()>(::dlsym(handle, "InitPlugins"));
  auto version = reinterpret_cast<int (*)()>(::dlsym(handle, "GetPluginVersion"));
  ASSERT_NE(init, nullptr);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 1);
  EXPECT_EQ(init(), 46);
  // The second view record goes again.
  CPluginView::RemovePlugin(CPluginView::FindPlugin(38632));
  ::dlclose(handle);
  EXPECT_NE(CPluginView::FindPlugin(38632), nullptr);
}

// The performed length of a written one at 480 to the quarter: whole beats
// stay, the last part (or beat) is scaled by the gate; the inverse undoes it.
// Ticks count in 32 bits: nothing stays nothing, long notes do not wrap.
TEST(DurationFunctions, ScaleTheLastBeatAndInvertExactly) {
  const LONG ppq = MCTime::GlobalPPQ;
  MCTime::SetGlobalPPQ(480);
  const int gate = CGrafton::s_nDurFuncGate;
  struct Case {
    int gate, ticks, performed;
  } cases[] = {{95, 480, 456},    {95, 720, 708},     {95, 960, 936},     {95, 0, 0},    {100, 480, 480},
               {100, 1000, 1000}, {95, 70000, 69980}, {50, 70080, 69840}, {80, 240, 192}};
  for (const Case& c : cases) {
    CGrafton::s_nDurFuncGate = c.gate;
    MCTime written;
    written.SetTicks(c.ticks, 480);
    EXPECT_EQ(CGrafton::DurFunc(&written, nullptr).GetTicks(480), c.performed) << c.gate << " " << c.ticks;
  }
  // The inverse: exact for multiples of a sixteenth; a gate of 0 gives 0;
  // 0 gives 0; a gate of 100 changes nothing.
  for (int g : {95, 80, 50}) {
    CGrafton::s_nDurFuncGate = g;
    for (int t = 120; t <= 4800; t += 120) {
      MCTime written;
      written.SetTicks(t, 480);
      MCTime performed = CGrafton::DurFunc(&written, nullptr);
      EXPECT_EQ(CGrafton::DurFuncInverse(&performed, nullptr).GetTicks(480), t) << g << " " << t;
    }
  }
  struct Inverse {
    int gate, ticks, written;
  } inverses[] = {{0, 480, 0}, {95, 0, 0}, {100, 720, 720}, {95, 69980, 70000}};
  for (const Inverse& c : inverses) {
    CGrafton::s_nDurFuncGate = c.gate;
    MCTime performed;
    performed.SetTicks(c.ticks, 480);
    EXPECT_EQ(CGrafton::DurFuncInverse(&performed, nullptr).GetTicks(480), c.written) << c.gate << " " << c.ticks;
  }
  EXPECT_EQ(CGrafton::DurFuncInverse(nullptr, nullptr).GetTicks(480), 0);
  CGrafton::s_nDurFuncGate = gate;
  MCTime::SetGlobalPPQ(ppq);
}

// ---------------------------------------------------------------------------
// A file opened: notated, paginated, drawn.

TEST_F(ScoreView, AMidiFileOpensNotatedInTheScoreFrameOnPagesOfTheDesktopColour) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = Open("straight");
  ASSERT_NE(doc, nullptr);
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr) << "the document opened in the score view";
  auto* frame = dynamic_cast<CScoreWnd*>(view->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  static_cast<CMDIFrameWnd*>(g_app->m_pMainWnd)->MDIMaximize(frame);
  Pump();
  EXPECT_EQ(view->GetViewMode(), 1);
  ASSERT_NE(view->GetSelectedLayout(), nullptr);
  EXPECT_EQ(view->GetSelectedLayout()->GetLayoutType(), 0) << "a page layout";
  // The percussion map shipped beside the program was found: no warning.
  for (const std::string& box : g_boxes) EXPECT_EQ(box.find("percussion map"), std::string::npos) << box;
  // Notated: the first staff's first measure holds notes with notation data.
  ECConductor* conductor = view->GetConductor();
  ASSERT_NE(conductor, nullptr);
  ECMeasure* first = conductor->GetConductorStaff()->GetMeasure(1, 1);
  ASSERT_NE(first, nullptr);
  ACFindEvents notes;
  notes.AddEvtType(37);
  notes.Apply(first);
  ASSERT_GE(notes.GetEvents().GetCount(), 4);
  ECBase* note = notes.GetEvents().GetHead();
  ASSERT_NE(dynamic_cast<DCsvNotate*>(note->GetData(2, 0)), nullptr);

  PfSaveWindowPng(g_app->m_pMainWnd->m_hWnd, uitest::Artifact("score_view_page.png").c_str());
  const QImage shot = Grab(view);
  // The desktop colour around the page.
  const QRgb desktop = Rgb(::GetSysColor(COLOR_BACKGROUND));
  CRect client;
  view->GetClientRect(&client);
  EXPECT_EQ(shot.pixel(2, 2), desktop);
  // A notehead inside its note's frame: dark pixels there.
  CClientDC dc(view);
  view->OnPrepareDC(&dc);
  CRect f;
  Data(note)->GetFrame((BYTE)view->GetSelectedLayoutIndex(), &f, 0, 0, 0);
  view->VPtoDP(&dc, &f);
  f.NormalizeRect();
  const int scale = shot.width() / std::max(1, (int)client.Width());
  int dark = 0;
  for (int y = f.top; y < f.bottom; ++y)
    for (int x = f.left; x < f.right; ++x)
      if (x >= 0 && y >= 0 && x * scale < shot.width() && y * scale < shot.height())
        dark += qGray(shot.pixel(x * scale, y * scale)) < 100;
  EXPECT_GT(dark, 3) << "a notehead at (" << f.left << "," << f.top << ")-(" << f.right << "," << f.bottom << ")";
}

// A MIDI file without a time signature is notated in 4/4, as the same file
// with one: the same bars, each note of the first bar at its own place, the
// first as far from the clef. Without a meter the notes of a bar stood as
// one chord over the clef.
TEST_F(ScoreView, AMidiFileWithoutATimeSignatureIsNotatedInFourFour) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  std::vector<int> places[2];
  int bars[2] = {0, 0};
  const char* names[2] = {"straight", "straight, no meter"};
  for (int i = 0; i < 2; ++i) {
    MCOpusDoc* doc = Open(names[i]);
    ASSERT_NE(doc, nullptr) << names[i];
    CGrafton* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    ECConductor* conductor = view->GetConductor();
    MCTime zero(0.0f);
    ECMeter* meter = conductor->GetMeterAtTime(zero);
    ASSERT_NE(meter, nullptr) << names[i];
    EXPECT_EQ(meter->GetNumerator(), 4);
    EXPECT_NE(Data(meter), nullptr) << names[i] << ": the meter is notated";
    bars[i] = conductor->GetMaxMeasureNumber();
    ACFindEvents notes;
    notes.AddEvtType(37);
    notes.Apply(conductor->GetConductorStaff()->GetMeasure(1, 1));
    for (POSITION pos = notes.GetEvents().GetHeadPosition(); pos;) {
      DCsvBase* data = Data(notes.GetEvents().GetNext(pos));
      ASSERT_NE(data, nullptr) << names[i];
      CRect f;
      data->GetFrame((BYTE)view->GetSelectedLayoutIndex(), &f, 0, 0, 0);
      f.NormalizeRect();
      places[i].push_back(f.left);
    }
    g_template->CloseAllDocuments(TRUE);
    Pump();
  }
  EXPECT_EQ(bars[1], bars[0]);
  EXPECT_EQ(bars[1], 4);
  ASSERT_EQ(places[1].size(), 4u);
  EXPECT_EQ(places[1], places[0]);
  for (size_t i = 1; i < places[1].size(); ++i) EXPECT_GT(places[1][i], places[1][i - 1]) << i;
}

// The view's first update measures the music font at each size and leaves it
// as it found it: at the normal size, its lock free for the zoom worker's
// thread (which measures under it while holding the score's lock).
TEST_F(ScoreView, TheFirstUpdateLeavesTheMusicFontAtTheNormalSizeAndUnlocked) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = Open("straight");
  ASSERT_NE(doc, nullptr);
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  EXPECT_EQ(font->GetCurrentSize(), 0);
  // The lock as the zoom worker meets it inside a selection.
  struct Lock : MCMusicFont {
    using MCFont::GetFontLock;
  };
  CCriticalSection& lock = (font->*(&Lock::GetFontLock))();
  int taken = 0;
  std::thread worker([&] {
    taken = lock.Lock(500) ? 1 : 0;
    if (taken) lock.Unlock();
  });
  worker.join();
  EXPECT_EQ(taken, 1) << "another thread takes the music font's lock";
}

// The music font's extents come from the table measured at build time: the
// sizes the view selects at its first update are found there and are the
// font's tables; every entry is what measuring the font on the layout's
// context gives at the size a layout of its staff size (or a fresh start)
// selects; a font other than the one measured is not found.
TEST_F(ScoreView, TheMusicFontsExtentsMeasuredAtBuildTimeAreWhatMeasuringGives) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = Open("straight");
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(ViewOf(doc), nullptr);
  const music_font_table::Table* table = music_font_table::g_built;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->count, 16u);  // the distinct sizes of the nine cases
  CDC* dc = MCLayoutMgr::GetLayoutDC();
  ASSERT_NE(dc, nullptr);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  for (BYTE size : {0, 1, 2}) {
    font->SelectFont(dc, size);
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    const music_font_table::Entry* entry = music_font_table::Find(dc, music_font_table::KeyOf(dc, tm));
    font->DeselectFont(dc);
    ASSERT_NE(entry, nullptr) << "size " << int(size);
    const std::array<MCMusicFont::MusicFontMetrics, 256> built = music_font_table::ExtentsOf(*entry);
    for (UINT ch = tm.tmFirstChar; ch <= tm.tmLastChar && ch < 256; ++ch)
      ASSERT_EQ(font->GetMusicMetrics(ch, size), built[ch]) << "size " << int(size) << ", character " << ch;
  }

  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  font->SaveLogFont(&lf, &nm);
  const int currentSize = LoadIntPreference("Settings\\Font", "Current Size", -32);
  for (size_t i = 0; i < table->count; ++i) {
    const music_font_table::Entry& e = table->entries[i];
    SCOPED_TRACE(testing::Message() << "staff size " << e.staffSize << ", size " << e.size);
    MCLayout layout;
    if (e.staffSize == music_font_table::kFresh) {
      SaveIntPreference("Settings\\Font", "Current Size", -32);  // what a fresh start reads
      MCMusicFont::RebuildForTest();
    } else {
      layout.SetStaffSize((BYTE)e.staffSize);
      layout.PrepareFonts();
    }
    font->SelectFont(dc, (BYTE)e.size);
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    EXPECT_EQ(music_font_table::KeyOf(dc, tm), e.key);
    EXPECT_EQ(music_font_table::FontHash(dc), table->font);
    EXPECT_EQ(music_font_table::Find(dc, e.key), &e);
    EXPECT_TRUE(music_font_table::Measure(font, dc, tm) == music_font_table::ExtentsOf(e));
    music_font_table::Table other = *table;
    other.font ^= 1;
    EXPECT_EQ(music_font_table::Find(dc, e.key, &other), nullptr) << "another font under the same key";
    font->DeselectFont(dc);
  }
  SaveIntPreference("Settings\\Font", "Current Size", currentSize);
  font->RestoreLogFont(lf, nm);
  font->SetExtentDirty(1, 4);
  font->UpdateFontMetrics(dc);
}

// Both modes at four zooms, pictures saved: the staff lines where the layout
// puts them (dark pixels on the rows of the first measure's top line).
TEST_F(ScoreView, PageAndTrackModeAtEachZoomDrawTheStaffWhereTheLayoutPutsIt) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = Open("two voices");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  CFrameWnd* frame = view->GetParentFrame();
  frame->MoveWindow(0, 0, 900, 700);
  Pump();
  ECMeasure* first = view->GetConductor()->GetConductorStaff()->GetMeasure(1, 1);
  ASSERT_NE(first, nullptr);
  struct Mode {
    int mode;
    const char* name;
  } modes[] = {{1, "page"}, {0, "track"}};
  for (const Mode& m : modes) {
    view->SetViewMode(m.mode);
    Pump();
    ASSERT_EQ(view->GetViewMode(), m.mode);
    ASSERT_NE(view->GetSelectedLayout(), nullptr);
    EXPECT_EQ(view->GetSelectedLayout()->GetLayoutType(), m.mode ? 0 : 1);
    // Page mode: the page buttons at the foot of the vertical bar; track
    // mode: the margin pane instead.
    EXPECT_EQ(view->PageUpButton().IsWindowVisible() != 0, m.mode == 1) << m.name;
    EXPECT_EQ(view->GetMarginView()->IsWindowVisible() != 0, m.mode == 0) << m.name;
    if (m.mode == 1) {
      CRect bar, down, up, client;
      view->VertBar().GetWindowRect(&bar);
      view->PageDownButton().GetWindowRect(&down);
      view->PageUpButton().GetWindowRect(&up);
      EXPECT_EQ(up.top, bar.bottom);
      EXPECT_EQ(down.top, up.bottom);
      EXPECT_EQ(down.Height(), down.Width());
    }
    for (int zoom : {50, 100, 200, 0}) {
      SCOPED_TRACE(std::string(m.name) + " zoom " + std::to_string(zoom));
      if (zoom) {
        view->SetZoom(zoom);
        view->OnZoomSet();
      } else {
        view->SetZoom(500);
        view->OnZoom(CGrafton::ID_ZOOM_IN);
        EXPECT_LT(view->GetZoomFactor(), 0) << "fit the page";
      }
      Pump();
      if (!zoom && m.mode == 0) {
        EXPECT_EQ(view->GetViewportExt(), 96) << "fit in track mode: 96 pixels per inch";
      }
      if (zoom) {
        EXPECT_EQ(view->GetViewportExt(), 96 * zoom / 100);
      }
      const QImage shot = Grab(view);
      shot.save(QString::fromStdString(uitest::Artifact(
          ("score_view_" + std::string(m.name) + "_" + (zoom ? std::to_string(zoom) : std::string("fit")) + ".png")
              .c_str())));
      // The top staff line of the first measure: dark along its row.
      CClientDC dc(view);
      view->OnPrepareDC(&dc);
      auto* data = dynamic_cast<DCsvMeasure*>(Data(first));
      ASSERT_NE(data, nullptr);
      CPoint top = data->GetPosition((BYTE)view->GetSelectedLayoutIndex(), 1, 0, 0);
      CRect f;
      data->GetFrame((BYTE)view->GetSelectedLayoutIndex(), &f, 0, 0, 0);
      CPoint ends[2] = {CPoint(f.left, top.y), CPoint(f.right, top.y)};
      view->VPtoDP(&dc, ends, 2);
      const double ratio = shot.width() / 900.0 > 1.5 ? 2.0 : 1.0;
      int dark = 0, total = 0;
      for (int x = std::max(0, (int)ends[0].x + 2); x < std::min((int)ends[1].x - 2, (int)(shot.width() / ratio));
           x += 3) {
        ++total;
        bool hit = false;
        for (int dy = -1; dy <= 1; ++dy) {
          const int y = (int)((ends[0].y + dy) * ratio);
          if (y >= 0 && y < shot.height() && qGray(shot.pixel((int)(x * ratio), y)) < 160) hit = true;
        }
        dark += hit;
      }
      if (total > 10) {
        EXPECT_GT(dark, total * 3 / 4) << "the top line at y " << ends[0].y;
      }
    }
  }
  view->SetZoom(100);
  view->SetViewMode(1);
  Pump();
}

// The view's answers to states (hints), as a table of what each does.
TEST_F(ScoreView, StatesReachTheViewAsUpdatesAndEachHasItsEffect) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  CNotateInfo& info = view->GetAutoNote()->GetNotateInfo();
  // 1500-1503: the tool follows the edit mode; 1502 without a prototype none.
  const int mode = SCMode::GetMode();
  struct ModeCase {
    int mode;
    const char* tool;
  } modes[] = {{1500, "CSelectCursor"}, {1501, "CRegionCursor"}, {1503, "CEraseCursor"}, {1502, nullptr}};
  for (const ModeCase& c : modes) {
    SCMode::SetMode(c.mode);
    SCMode::SetEventFunc(nullptr, nullptr);
    view->OnUpdate(nullptr, c.mode, nullptr);
    if (!c.tool) {
      EXPECT_EQ(view->GetMusicCursor(), nullptr) << c.mode;
    } else {
      ASSERT_NE(view->GetMusicCursor(), nullptr) << c.mode;
      EXPECT_NE(std::string(typeid(*view->GetMusicCursor()).name()).find(c.tool), std::string::npos) << c.mode;
    }
  }
  SCMode::SetMode(mode);
  // 500 while hidden: the notation state is only reset.
  info.SetPaginateRange(15);
  view->ShowWindow(SW_HIDE);
  view->OnUpdate(nullptr, 500, nullptr);
  EXPECT_EQ(info.GetPaginateRange(), 4) << "reset, nothing drawn";
  view->ShowWindow(SW_SHOW);
  // 1600: the preferences are read again.
  SaveIntPreference("Settings", "FollowScore", 0);
  SaveIntPreference("Settings", "DrawNotes", 0);
  const int duration = LoadIntPreference("Settings\\Notation", "Duration", 95);
  SaveIntPreference("Settings\\Notation", "Duration", 80);
  const int gate = CGrafton::s_nDurFuncGate;
  view->OnUpdate(nullptr, 1600, nullptr);
  EXPECT_EQ(view->GetFlags() & 0x0101, 0);
  EXPECT_EQ(CGrafton::s_nDurFuncGate, 80);
  // 500 while recording in real time with "DrawNotes" off: nothing.
  info.SetRealTimeRecording(1);
  info.SetPaginateRange(15);
  view->OnUpdate(nullptr, 500, nullptr);
  EXPECT_EQ(info.GetPaginateRange(), 15) << "not paginated";
  info.SetRealTimeRecording(0);
  // 3300 resets the record information even without a recording.
  info.SetStepRecording(1);
  view->OnUpdate(nullptr, 3300, nullptr);
  EXPECT_EQ(info.IsStepRecording(), 0);
  SaveIntPreference("Settings", "FollowScore", 1);
  SaveIntPreference("Settings", "DrawNotes", 1);
  SaveIntPreference("Settings\\Notation", "Duration", duration);
  CGrafton::s_nDurFuncGate = gate;
  view->OnUpdate(nullptr, 1600, nullptr);
  EXPECT_EQ(view->GetFlags() & 0x0101, 0x0101);
  // 5200: a note's notated start and length.
  ECMeasure* second = view->GetConductor()->GetConductorStaff()->GetMeasure(1, 2);
  ASSERT_NE(second, nullptr);
  ACFindEvents notes;
  notes.AddEvtType(37);
  notes.Apply(second);
  ASSERT_FALSE(notes.GetEvents().IsEmpty());
  ECBase* note = notes.GetEvents().GetHead();
  auto* data = dynamic_cast<DCsvNotate*>(note->GetData(2, 0));
  ASSERT_NE(data, nullptr);
  SCNotationInfo request(5200);
  request.SetInfoCode(3);
  MCEventList list;
  list.AddTail(note);
  request.SetEvents(list);
  view->OnUpdate(nullptr, 5200, reinterpret_cast<CObject*>(static_cast<SCBase*>(&request)));
  MCTime start, length;
  ASSERT_TRUE(request.GetInfo(note, 1, start));
  ASSERT_TRUE(request.GetInfo(note, 2, length));
  MCTime expected = *second->GetTime();
  MCTime offset;
  offset.SetTicks(data->GetTickStart(0), 256);
  expected += offset;
  EXPECT_EQ(start.GetTicks(256), expected.GetTicks(256));
  EXPECT_EQ(start.GetTicks(256), 1024 + data->GetTickStart(0)) << "in the second measure";
  EXPECT_EQ(length.GetTicks(256), data->GetTickDuration(0));
}

namespace {

// A frame's data that notes each time it is drawn, and whether it was
// selected then.
class LoggedFrame : public DCsvFrame {
 public:
  LoggedFrame(int name, std::vector<std::pair<int, bool>>* log) : m_name(name), m_log(log) {}
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override {
    m_log->push_back({m_name, IsSelected() != 0});
    return DCsvFrame::Draw(dc, origin, layout, clip);
  }

 private:
  int m_name;
  std::vector<std::pair<int, bool>>* m_log;
};

void SelectOnly(ECPerformance* performance, ECBase* e) {
  MCEventList list;
  list.AddTail(e);
  auto* state = new SCSelection(1701, &list);
  state->SetSynchronous(1);
  state->Apply(performance);
}

}  // namespace

// Three overlapping frames on the first page: with one selected it is
// drawn after the others, whichever it is; a change of selection from one
// frame to another repaints the deselected one first, then the selected.
TEST_F(ScoreView, ASelectedFrameIsDrawnOverTheOthersAndTheDeselectedRepaintsFirst) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  ECPerformance* perf = doc->GetBaseEvent();
  ECMeasure* first = view->GetConductor()->GetConductorStaff()->GetMeasure(1, 1);
  ASSERT_NE(Data(first), nullptr);
  CRect measure;
  Data(first)->GetVirtualFrame(0, &measure, 0, 0, 0);
  measure.NormalizeRect();
  std::vector<std::pair<int, bool>> log;
  std::vector<ECFrame*> frames;
  for (int i = 0; i < 3; ++i) {
    auto* frame = new ECFrame;
    perf->AddChild(frame, 1);
    frame->RemoveData(2);
    auto* data = new LoggedFrame(i, &log);
    frame->GetData().SetAtGrow(MCDataArray::ViewCodeToIndex(2), data);
    data->SetOwner(frame);
    data->SetPosition(CPoint(measure.left + 100 * i, measure.bottom + 100 * i), 0, 0);
    CSize size(1400, 900);
    data->SetSizeLP(size);
    data->SetPositionDirty(0);
    data->SetFrameDirty(0);
    frames.push_back(frame);
  }
  auto framesDrawn = [&] {
    log.clear();
    view->SetNeedsDraw(TRUE);
    Grab(view);
    std::vector<int> order;
    for (auto& [name, selected] : log) order.push_back(name);
    return order;
  };
  EXPECT_EQ(framesDrawn(), std::vector<int>({0, 1, 2})) << "in the document's order";
  struct Row {
    int selected;
    std::vector<int> order;
  } rows[] = {{0, {1, 2, 0}}, {1, {0, 2, 1}}, {2, {0, 1, 2}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.selected);
    log.clear();
    SelectOnly(perf, frames[row.selected]);
    Pump();
    ASSERT_EQ(view->IsSingleSelect(), 1);
    EXPECT_EQ(framesDrawn(), row.order);
  }
  // From frame 2 to frame 0 in one change: 2 repainted deselected, then 0
  // selected.
  log.clear();
  SelectOnly(perf, frames[0]);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], std::make_pair(2, false));
  EXPECT_EQ(log[1], std::make_pair(0, true));
  // A note selected shows in the selection colour at once, without a
  // drawing of the whole view.
  ACFindEvents notes;
  notes.AddEvtType(37);
  notes.Apply(first);
  ASSERT_FALSE(notes.GetEvents().IsEmpty());
  auto marked = [&] {
    const QImage shot = Grab(view);
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) n += shot.pixel(x, y) == Rgb(SCSelection::s_color) ? 1 : 0;
    return n;
  };
  SelectOnly(perf, notes.GetEvents().GetHead());
  EXPECT_GT(marked(), 0) << "the note repainted selected";
  PfSaveWindowPng(view->m_hWnd, uitest::Artifact("score_view_note_selected.png").c_str());
  // The listed elements only: a selected measure leaves its notes as they
  // are.
  SelectOnly(perf, first);
  EXPECT_TRUE(Data(first)->IsSelected());
  EXPECT_FALSE(Data(notes.GetEvents().GetHead())->IsSelected()) << "the measure's note";
  MCEventList none;
  auto* clear = new SCSelection(1700, &none);
  clear->SetSynchronous(1);
  clear->Apply(perf);
  for (ECFrame* frame : frames) perf->RemoveChild(frame, 1);
}

// While recording in real time the drawing leaves the measures where they
// are (their positions stay dirty) and still places the staves and the
// frames; after the recording the next drawing places the measures.
TEST_F(ScoreView, MeasuresAreNotRepositionedWhileRecording) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  ECConductor* conductor = view->GetConductor();
  DCsvBase* measure = Data(conductor->GetConductorStaff()->GetMeasure(1, 1));
  DCsvBase* staff = Data(conductor->GetTrack(1, 1, 0));
  auto* frame = new ECFrame;
  doc->GetBaseEvent()->AddChild(frame, 1);
  auto* framed = dynamic_cast<DCsvFrame*>(frame->GetData(2, 1));
  ASSERT_TRUE(measure && staff && framed);
  CNotateInfo& info = view->GetAutoNote()->GetNotateInfo();
  for (int recording : {1, 0}) {
    SCOPED_TRACE(recording);
    info.SetRealTimeRecording(recording);
    for (DCsvBase* data : {measure, staff, static_cast<DCsvBase*>(framed)}) data->SetPositionDirty(1);
    view->SetNeedsDraw(TRUE);
    Grab(view);
    EXPECT_EQ(measure->PositionDirty() != 0, recording == 1) << "the measure";
    EXPECT_EQ(staff->PositionDirty(), 0) << "the staff";
    EXPECT_EQ(framed->PositionDirty(), 0) << "the frame";
  }
  doc->GetBaseEvent()->RemoveChild(frame, 1);
}

// The grid from the palette's prototype: a dotted value counts one step
// shorter, anything not a note value 64, no prototype leaves it.
TEST(ScoreViewResolution, ThePrototypesValueGivesTheGrid) {
  struct Case {
    int ticks, resolution;
  } cases[] = {{192, 64}, {96, 32}, {256, 64}, {64, 64},  {32, 32},  {16, 16}, {8, 8},
               {48, 16},  {24, 8},  {12, 8},   {112, 16}, {100, 64}, {-1, 64}, {1024, 64}};
  for (const Case& c : cases) EXPECT_EQ(CGrafton::ResolutionFor(c.ticks), c.resolution) << c.ticks;
}

namespace {
ECBase* g_prototype = nullptr;
ECBase* Prototype(void*) { return g_prototype; }
}  // namespace

// Each palette kind gets its tool; a fermata tempo the fermata tool; a
// barline (no entry) the plain insert tool; a rest the note tool in rest mode.
TEST_F(ScoreView, EachPaletteKindGetsItsTool) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  struct Case {
    int id;
    const char* tool;
  } cases[] = {{0, "CNoteModifierCursor"}, {1, "CAccidentalCursor"},   {13, "CChordCursor"}, {14, "CClefCursor"},
               {20, "CDotCursor"},         {21, "CDynamicCursor"},     {24, "CFlowCursor"},  {27, "CGraceNoteCursor"},
               {28, "CGroupCursor"},       {29, "CKeyCursor"},         {30, "CLyricCursor"}, {33, "CMeterCursor"},
               {37, "CNoteCursor"},        {43, "CPedalCursor"},       {51, "CNoteCursor"},  {5, "CInsertCursor"},
               {50, "CInsertCursor"},      {64, "CNoteModifierCursor"}};
  for (const Case& c : cases) {
    CMusicCursor* tool = view->CreateMusicCursor(1502, c.id);
    ASSERT_NE(tool, nullptr) << c.id;
    EXPECT_EQ(std::string(typeid(*tool).name()).substr(std::string(typeid(*tool).name()).find('C')), c.tool) << c.id;
    if (c.id == 51) {
      EXPECT_TRUE(static_cast<CNoteCursor*>(tool)->GetNoteFlags() & CNoteCursor::kRestMode);
    }
    delete tool;
  }
  ECTempo fermata(24, MCTime(1.0f));
  fermata.Ref();
  CMusicCursor* tool = view->CreateMusicCursor(1502, &fermata);
  ASSERT_NE(tool, nullptr);
  EXPECT_NE(dynamic_cast<CFermataCursor*>(tool), nullptr);
  delete tool;
  EXPECT_EQ(view->CreateMusicCursor(1502, (ECBase*)nullptr), nullptr);
  EXPECT_EQ(view->CreateMusicCursor(1400, (ECBase*)nullptr), nullptr);
  // Through the edit mode, as the palette sets it: a rest.
  auto* rest = new ECRest(8);
  rest->Ref();
  g_prototype = rest;
  SCMode::SetEventFunc(&Prototype, nullptr);
  const int mode = SCMode::GetMode();
  SCMode::SetMode(1502);
  view->OnUpdate(nullptr, 1502, nullptr);
  auto* note = dynamic_cast<CNoteCursor*>(view->GetMusicCursor());
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->GetNoteFlags() & CNoteCursor::kRestMode);
  SCMode::SetMode(mode);
  SCMode::SetEventFunc(nullptr, nullptr);
  view->OnUpdate(nullptr, 1500, nullptr);
  g_prototype = nullptr;
  rest->Unref(1);
}

// Zoom In stops at fit the page, Zoom Out at 0.5; the voice state carries 0
// for all voices and for the hidden elements; choosing hidden elements shows
// them; a tuplet's copy information is three little-endian 32-bit ints;
// switching modes keeps the undo history.
TEST_F(ScoreView, ZoomVoicesCopyInformationAndModeSwitches) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  view->SetZoom(500);
  view->OnZoom(CGrafton::ID_ZOOM_IN);
  EXPECT_LT(view->GetZoomFactor(), 0) << "fit the page";
  view->OnZoom(CGrafton::ID_ZOOM_IN);
  EXPECT_LT(view->GetZoomFactor(), 0);
  view->SetZoom(50);
  view->OnZoom(CGrafton::ID_ZOOM_OUT);
  EXPECT_EQ(view->GetZoom(), 50);
  view->OnZoom(CGrafton::ID_ZOOM_IN);
  EXPECT_EQ(view->GetZoom(), 60);
  view->SetZoom(100);
  view->OnZoomSet();

  // Voices.
  static std::vector<int> told;
  told.clear();
  doc->GetBaseEvent()->AddStateHandler(
      [](ECBase*, int, void* data, void*) {
        if (auto* v = dynamic_cast<SCVoice*>(static_cast<SCBase*>(data)); v && v->GetCode() == 3600)
          told.push_back(v->GetVoice());
        return 0;
      },
      nullptr);
  for (int voice : {8, 3, 14}) view->SelectVoice(voice);
  Pump();
  EXPECT_EQ(told, (std::vector<int>{0, 3, 0}));
  EXPECT_EQ(view->GetVoice(), 14);
  view->SelectVoice(8);
  EXPECT_EQ(view->GetVoice(), 14) << "the hidden-elements entry reads as all voices";
  view->SelectVoice(14);

  // A tuplet's copy information.
  ECTuplet tuplet(3, 2, 3);
  tuplet.Ref();
  CCCopy copy;
  copy.GetEvents().AddTail(&tuplet);
  copy.GetDataInfo().SetEventType(66);
  view->AddCopyInfo(&copy);
  void* raw = nullptr;
  int size = 0;
  ASSERT_TRUE(copy.GetDataInfo().GetInfo(2, raw, size));
  ASSERT_EQ(size, 12);
  const BYTE expected[12] = {3, 0, 0, 0, 2, 0, 0, 0, (BYTE)tuplet.GetUnits(), 0, 0, 0};
  EXPECT_EQ(memcmp(raw, expected, 12), 0);
  copy.GetEvents().RemoveAll();

  // The undo history survives a switch to track mode and back.
  MCCommandMgr& commands = doc->GetBaseEvent()->GetCommandMgr();
  MCCommandMgr::BeginUndo(doc->GetBaseEvent(), "Test step");
  auto* state = new SCSelection(1700);
  state->Apply(doc->GetBaseEvent());
  MCCommandMgr::EndUndo(doc->GetBaseEvent());
  Pump();
  const int steps = commands.GetUndoCount();
  view->SetViewMode(0);
  Pump();
  view->SetViewMode(1);
  Pump();
  EXPECT_EQ(commands.GetUndoCount(), steps);
  // The margin keeps its width when the window is resized.
  view->SetViewMode(0);
  Pump();
  const int width = view->GetMarginRect().Width();
  view->GetParentFrame()->MoveWindow(0, 0, 700, 500);
  Pump();
  EXPECT_EQ(view->GetMarginRect().Width(), width);
  view->SetViewMode(1);
  Pump();
}

// The frame: a first opening with nothing kept tiles the workspace and takes
// the tiled place; the place is kept when it closes and given back to the
// next frame. A second score frame on the document goes on being notated
// after the first closes (the first view's handler stays with the document,
// pointing nowhere).
TEST_F(ScoreView, TheFrameTilesFirstKeepsItsPlaceAndASecondFrameOutlivesTheFirst) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  // A first opening: what the earlier tests' frames kept is forgotten.
  SaveIntPreference(CScoreWnd::kSection, "Width", 0);
  SaveIntPreference(CScoreWnd::kSection, "Height", 0);
  WINDOWPLACEMENT none{};
  none.length = sizeof none;
  ASSERT_EQ(LoadWindowPrefs(CScoreWnd::kSection, none), 0) << "nothing kept yet";
  auto* main = static_cast<CMDIFrameWnd*>(g_app->m_pMainWnd);
  MCOpusDoc* doc = Open("chords");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  auto* frame = dynamic_cast<CScoreWnd*>(view->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  CRect client, placed;
  ::GetClientRect(main->m_hWndMDIClient, &client);
  frame->GetWindowRect(&placed);
  ::ScreenToClient(main->m_hWndMDIClient, (POINT*)&placed.left);
  ::ScreenToClient(main->m_hWndMDIClient, (POINT*)&placed.right);
  EXPECT_EQ(placed.Width(), client.Width()) << "tiled across the workspace";
  // A second score frame on the same document.
  CFrameWnd* second = g_template->CreateNewFrameClass(doc, frame, RUNTIME_CLASS(CScoreWnd), RUNTIME_CLASS(CGrafton));
  ASSERT_NE(second, nullptr);
  second->ActivateFrame(SW_SHOW);
  Pump();
  CGrafton* other = dynamic_cast<CGrafton*>(second->GetActiveView());
  ASSERT_NE(other, nullptr);
  frame->MoveWindow(10, 20, 350, 250);
  Pump();
  // Closing hides a frame while another shows the document: destroyed here.
  frame->DestroyWindow();
  Pump();
  WINDOWPLACEMENT kept{};
  kept.length = sizeof kept;
  ASSERT_EQ(LoadWindowPrefs(CScoreWnd::kSection, kept), 1);
  EXPECT_EQ(CRect(kept.rcNormalPosition).Width(), 350);
  // The document is edited after the first view is gone: the batch reaches
  // the second view only.
  ECMeasure* first = other->GetConductor()->GetConductorStaff()->GetMeasure(1, 1);
  ASSERT_NE(first, nullptr);
  ACFindEvents notes;
  notes.AddEvtType(37);
  notes.Apply(first);
  ASSERT_FALSE(notes.GetEvents().IsEmpty());
  MCCommandMgr::BeginUndo(doc->GetBaseEvent(), "Select");
  auto* select = new SCSelection(1701, notes.GetEvents().GetHead());
  select->Apply(doc->GetBaseEvent());
  MCCommandMgr::EndUndo(doc->GetBaseEvent());
  Pump();
  EXPECT_TRUE(Data(notes.GetEvents().GetHead())->IsSelected());
  // The last frame closing keeps its place; the next frame takes it.
  second->MoveWindow(30, 40, 300, 200);
  Pump();
  second->SendMessage(WM_CLOSE);
  Pump();
  ASSERT_EQ(LoadWindowPrefs(CScoreWnd::kSection, kept), 1);
  EXPECT_EQ(CRect(kept.rcNormalPosition).Width(), 300);
  MCOpusDoc* again = Open("chords");
  CGrafton* reopened = ViewOf(again);
  ASSERT_NE(reopened, nullptr);
  CRect now;
  reopened->GetParentFrame()->GetWindowRect(&now);
  EXPECT_EQ(now.Width(), 300);
  EXPECT_EQ(now.Height(), 200);
}

// The View menu's Track View, as the program routes it: through the main
// frame to the active score view; the track layout is drawn with its margin.
TEST_F(ScoreView, TrackViewFromTheMenuDrawsTheTrackLayout) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  auto* main = static_cast<CMDIFrameWnd*>(g_app->m_pMainWnd);
  main->MDIActivate(view->GetParentFrame());
  main->MDIMaximize(view->GetParentFrame());
  Pump();
  main->SendMessage(WM_COMMAND, CGrafton::ID_TRACK_VIEW);
  Pump();
  ASSERT_EQ(view->GetViewMode(), 0);
  const QImage shot = Grab(view);
  shot.save(QString::fromStdString(uitest::Artifact("score_view_track_menu.png")));
  int dark = 0;
  // Inside the score pane, away from its edges and the margin pane.
  for (int y = shot.height() / 40; y < shot.height() * 9 / 10; ++y)
    for (int x = shot.width() / 6; x < shot.width() * 9 / 10; ++x) dark += qGray(shot.pixel(x, y)) < 80;
  EXPECT_GT(dark, 1000) << "staff and notes drawn";
  // The margin pane shows the staff's clef and meter.
  const QImage margin = Grab(view->GetMarginView());
  int marks = 0;
  for (int y = 0; y < margin.height(); ++y)
    for (int x = 0; x < margin.width() - 4; ++x) marks += qGray(margin.pixel(x, y)) < 60;
  EXPECT_GT(marks, 40) << "clef and meter in the margin";
  main->SendMessage(WM_COMMAND, CGrafton::ID_PAGE_VIEW);
  Pump();
  EXPECT_EQ(view->GetViewMode(), 1);
}

// A batch holding only a copy reaches the controller with nothing; a view
// hidden while an edit arrives catches up when its frame is shown again.
// The second measure of the first staff, found through its first note.
ECBase* SecondMeasure(CGrafton* view) {
  ACFindEvents notes;
  notes.AddEvtType(37);
  notes.Apply(view->GetConductor()->GetConductorStaff()->GetMeasure(1, 2));
  if (notes.GetEvents().IsEmpty()) return nullptr;
  return notes.GetEvents().GetHead()->GetAncestor(32, -1);
}

// A quarter E on the third beat of the measure, added in one undo step.
void AddQuarterInOneStep(ECPerformance* perf, ECBase* measure) {
  MCTime at = *measure->GetTime();
  at += MCTime(2.0f);
  auto* note = new ECNote(at, MCTime(1.0f));
  note->SetVoiceTrack(1, measure->GetTrack());
  FCMidi on((DWORD)(0x90 | 64 << 8 | 100 << 16));
  dynamic_cast<DCsqNote*>(note->GetData(0, 1))->SetNoteOnData(on);
  MCCommandMgr::BeginUndo(perf, "Test step");
  auto* add = new CCAdd(note, measure, FCMidi::MidiNull());
  add->SetSynchronous(1);
  add->Apply(perf);
  MCCommandMgr::EndUndo(perf);
}

TEST_F(ScoreView, ACopyIsNotPreparedAndAHiddenViewCatchesUpWhenShown) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  ECPerformance* perf = doc->GetBaseEvent();
  ECMeasure* second = view->GetConductor()->GetConductorStaff()->GetMeasure(1, 2);
  ASSERT_NE(second, nullptr);
  ACFindEvents notes;
  notes.AddEvtType(37);
  notes.Apply(second);
  ASSERT_FALSE(notes.GetEvents().IsEmpty());
  ECBase* first = notes.GetEvents().GetHead();

  std::vector<const char*> log;
  view->GetAutoNote()->SetCallLog(&log);
  auto* copy = new CCCopy;
  copy->SetSynchronous(1);
  copy->CopyEvent(first);
  copy->Apply(perf);
  Pump();
  EXPECT_TRUE(log.empty()) << log.front();
  view->GetAutoNote()->SetCallLog(nullptr);

  g_template->CloseAllDocuments(TRUE);
  Pump();

  // A quarter added in the second measure, once while the frame is shown,
  // once while it is hidden: shown again, both draw the same.
  int editedRows = INT_MAX;
  auto edited = [&](bool hidden) {
    MCOpusDoc* doc = Open("straight");
    CGrafton* view = ViewOf(doc);
    ECBase* measure = SecondMeasure(view);
    CFrameWnd* frame = view->GetParentFrame();
    if (hidden) frame->ShowWindow(SW_HIDE);
    Pump();
    AddQuarterInOneStep(doc->GetBaseEvent(), measure);
    Pump();
    if (hidden) frame->ActivateFrame(SW_SHOW);
    Pump();
    const QImage image = Grab(view);
    // The edited system: the rows down to halfway between its staff and the
    // page's second system.
    int rows = image.height();
    MCLayout* layout = view->GetSelectedLayout();
    MCPage* page = layout ? layout->GetPage(0, 0) : nullptr;
    const MCSystem* next = page && page->GetSystemsPerPage(1) > 1 ? page->GetSystem(1, 0) : nullptr;
    for (int number = 1; next; ++number) {
      ECMeasure* m = view->GetConductor()->GetConductorStaff()->GetMeasure(1, number);
      if (!m) break;
      if (!(*m->GetTime() == *next->GetTime())) continue;
      CClientDC dc(view);
      view->OnPrepareDC(&dc);
      CRect f, e, client;
      Data(m)->GetVirtualFrame(0, &f, 0, 0, 0);
      Data(measure)->GetVirtualFrame(0, &e, 0, 0, 0);
      view->VPtoDP(&dc, &f);
      view->VPtoDP(&dc, &e);
      f.NormalizeRect();
      e.NormalizeRect();
      view->GetClientRect(&client);
      const int scale = image.width() / std::max(1, (int)client.Width());
      rows = std::clamp((e.bottom + f.top) / 2 * scale, 0, image.height());
      break;
    }
    editedRows = std::min(editedRows, rows);
    g_template->CloseAllDocuments(TRUE);
    Pump();
    return image;
  };
  const QImage shown = edited(false), caughtUp = edited(true);
  shown.save(QString::fromStdString(uitest::Artifact("score_view_edit_shown.png")));
  caughtUp.save(QString::fromStdString(uitest::Artifact("score_view_edit_caught_up.png")));
  // The edited system (the second may be spaced anew when the view catches
  // up with the whole page).
  ASSERT_GT(editedRows, shown.height() / 4);
  const QRect system(0, 0, shown.width(), editedRows);
  EXPECT_TRUE(shown.copy(system) == caughtUp.copy(system))
      << "the hidden view caught up (rows 0 to " << editedRows << ")";
}

// A quarter added in one step is drawn by the next paint, not within the
// step: the view size set again painted the whole view there, before the
// step had finished, and that picture stayed. The paint after the step
// draws what a full redraw draws.
TEST_F(ScoreView, ANoteAddedInOneStepIsPaintedLaterAsAFullRedrawDrawsIt) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  ECBase* measure = SecondMeasure(view);
  ASSERT_NE(measure, nullptr);
  // Half size: the second measure is in sight at screen scale 2 as well.
  view->SetZoom(50);
  Pump();
  const QImage before = Grab(view);
  const CRect extent = view->GetExtent();

  AddQuarterInOneStep(doc->GetBaseEvent(), measure);
  EXPECT_TRUE(view->GetExtent() == extent) << "the pages did not change";
  CRect pending;
  EXPECT_TRUE(view->GetUpdateRect(&pending)) << "painted within the step";

  Pump();
  const QImage after = PfGrabWindow(view->m_hWnd).convertToFormat(QImage::Format_RGB32);
  view->SetNeedsDraw(TRUE);
  const QImage full = Grab(view);
  after.save(QString::fromStdString(uitest::Artifact("score_view_note_added.png")));
  EXPECT_FALSE(after == before) << "the note is drawn";
  EXPECT_TRUE(after == full) << "as a full redraw draws it";
}

// The frame and place of every element that has notation data, walked from
// the performance, as the selected layout has them.
namespace {
std::vector<CRect> LaidOut(CGrafton* view) {
  std::vector<CRect> out;
  const BYTE layout = (BYTE)view->GetSelectedLayoutIndex();
  std::function<void(ECBase*)> walk = [&](ECBase* e) {
    if (DCsvBase* data = Data(e)) {
      CRect frame;
      data->GetFrame(layout, &frame, 0, 0, 0);
      out.push_back(frame);
    }
    CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) walk(children->GetNext(pos));
  };
  walk(view->GetDocument() ? static_cast<MCOpusDoc*>(view->GetDocument())->GetBaseEvent() : nullptr);
  return out;
}
}  // namespace

// A MIDI file has no layouts: the open makes the default ones and prepares
// the selected one once. The score it lays out is the one a second full
// preparation and pagination gives.
TEST_F(ScoreView, AnOpenedFileIsLaidOutAsAFullPreparationAgainLaysItOut) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  for (const char* name : {"straight", "chords", "keys, meters", "two voices", "triplets"}) {
    SCOPED_TRACE(name);
    MCOpusDoc* doc = Open(name);
    CGrafton* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    const std::vector<CRect> opened = LaidOut(view);
    ASSERT_GT(
        std::count_if(opened.begin(), opened.end(), [](const CRect& r) { return r.Width() != 0 && r.Height() != 0; }),
        10);
    {
      CClientDC dc(view);
      view->OnPrepareDC(&dc, nullptr);
      CPaginate* paginate = view->GetPaginate();
      paginate->SetCurrentLayout(view->GetSelectedLayout(), (unsigned char)view->GetSelectedLayoutIndex());
      ECPerformanceLock lock(doc->GetBaseEvent());
      paginate->Prepare(&dc);
      paginate->BeginPaginate(1);
    }
    const std::vector<CRect> again = LaidOut(view);
    ASSERT_EQ(opened.size(), again.size());
    for (size_t i = 0; i < opened.size(); ++i)
      ASSERT_EQ(opened[i], again[i]) << "element " << i << " of " << opened.size();
    g_template->CloseAllDocuments(TRUE);
    Pump();
  }
}

// A view whose frame is hidden is not painted when it is laid out again (a
// size set, a resize): nobody sees that picture, and showing the frame paints
// the view whole. Shown again, it draws what it drew before.
TEST_F(ScoreView, AHiddenViewIsPaintedOnlyOnceShownAndThenDrawsAsBefore) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  CFrameWnd* frame = view->GetParentFrame();
  ASSERT_NE(frame, nullptr);
  const QImage before = Grab(view);
  CRect size;
  frame->GetWindowRect(&size);
  view->Invalidate(FALSE);
  frame->ShowWindow(SW_HIDE);
  ASSERT_FALSE(view->IsWindowVisible());
  frame->SetWindowPos(nullptr, 0, 0, size.Width() - 40, size.Height() - 30, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CRect waiting;
  EXPECT_TRUE(::GetUpdateRect(view->m_hWnd, &waiting, FALSE)) << "the hidden view was painted";
  frame->SetWindowPos(nullptr, 0, 0, size.Width(), size.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  frame->ActivateFrame(SW_SHOW);
  Pump();
  EXPECT_TRUE(Grab(view) == before) << "shown again, the view draws as before";
}
