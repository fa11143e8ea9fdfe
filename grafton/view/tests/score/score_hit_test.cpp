// Hit testing in the score view, on a MIDI file another program wrote: every
// drawn notehead, stem and flag is found by the select tool.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "grafton/CSelectCursor.h"
#include "score_support.h"

using namespace scoretest;

namespace {

// A written file: a B4 from the second sixteenth of the first beat for one
// beat (a dotted eighth tied to a sixteenth, stems down) among quarters.
std::string TiedPairFile() {
  const std::string script = g_dir + "/tied_pair.py";
  const std::string path = g_dir + "/tied_pair.mid";
  std::ofstream(script) << "import mido, sys\n"
                           "f = mido.MidiFile(type=0, ticks_per_beat=480)\n"
                           "t = mido.MidiTrack(); f.tracks.append(t)\n"
                           "t.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))\n"
                           "t.append(mido.Message('note_on', note=74, velocity=90, time=0))\n"
                           "t.append(mido.Message('note_off', note=74, velocity=0, time=120))\n"
                           "t.append(mido.Message('note_on', note=71, velocity=90, time=0))\n"
                           "t.append(mido.Message('note_off', note=71, velocity=0, time=480))\n"
                           "t.append(mido.Message('note_on', note=72, velocity=90, time=0))\n"
                           "t.append(mido.Message('note_off', note=72, velocity=0, time=360))\n"
                           "for k in (74, 76):\n"
                           "    t.append(mido.Message('note_on', note=k, velocity=90, time=0))\n"
                           "    t.append(mido.Message('note_off', note=k, velocity=0, time=480))\n"
                           "t.append(mido.MetaMessage('end_of_track', time=0))\n"
                           "f.save(sys.argv[1])\n";
  EXPECT_EQ(system(("/usr/bin/python3 '" + script + "' '" + path + "'").c_str()), 0);
  return path;
}

}  // namespace

class ScoreHit : public ScoreView {
 protected:
  void SetUp() override {
    ScoreView::SetUp();
    if (HasFatalFailure()) return;
    if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
    SCMode::SetMode(1500);
  }
};

// Each note of the tied pair, stems down, and of the notes around it is found
// wherever it is drawn: head, stem and flag.
TEST_F(ScoreHit, EveryDrawnNoteheadOfAStemDownTiedPairIsHit) {
  auto* doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(TiedPairFile().c_str()));
  ASSERT_NE(doc, nullptr);
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  view->GetParentFrame()->MoveWindow(CRect(0, 0, 980, 700));
  view->GetParentFrame()->ActivateFrame(SW_SHOWNORMAL);
  view->SetMusicCursor(view->CreateMusicCursor(1500, (ECBase*)nullptr));
  Pump();
  Grab(view).save(QString::fromStdString(uitest::Artifact("score_hit_tied_pair.png")));
  const QImage shot = Grab(view);
  const double scale = shot.devicePixelRatio();
  CSelectCursor finder(view);
  int b4 = 0;
  for (ECBase* note : Find(doc, 37)) {
    auto* midi = dynamic_cast<DCsqMidi*>(note->GetData(0, 0));
    DCsvBase* data = Data(note);
    if (!data || data->IsHidden()) continue;
    CRect r;
    data->GetVirtualFrame(0, &r, 0, 0, 0);
    {
      CClientDC dc(view);
      view->OnPrepareDC(&dc);
      view->VPtoDP(&dc, &r);
    }
    r.NormalizeRect();
    // Only what the window shows (screen scale 2 shows less).
    if (r.IsRectEmpty() || !QRect(0, 0, shot.width() / scale, shot.height() / scale)
                                .contains(QRect(r.left - 6, r.top, r.Width() + 12, r.Height())))
      continue;
    if (midi && midi->GetMidiData().GetDataByte1() == 71) ++b4;
    // Every inked pixel of the note's frame off the staff lines (its head,
    // stem and flag) finds the note, or a symbol drawn over it (a beam);
    // never only the measure.
    int ink = 0, missed = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      int row = 0;
      for (int x = r.left - 6; x < r.right + 6; ++x) row += qGray(shot.pixel(x * scale, y * scale)) < 128;
      if (row >= r.Width() + 10) continue;  // a staff line
      for (int x = r.left; x < r.right; ++x) {
        if (qGray(shot.pixel(x * scale, y * scale)) >= 128) continue;
        ++ink;
        CPoint p(x, y);
        MCEventPtrList found;
        if (!finder.FindEventsAtPoint(&p, found, nullptr) || (!found.Find(note) && found.GetHead()->GetEventId() == 32))
          ++missed;
      }
    }
    const bool hit = ink > 0 && missed == 0;
    EXPECT_TRUE(hit) << missed << " of " << ink << " inked pixels miss the note at " << note->GetTime()->GetTicks(480)
                     << " key " << (midi ? midi->GetMidiData().GetDataByte1() : -1) << " frame " << r.left << ","
                     << r.top << " " << r.Width() << "x" << r.Height();
  }
  EXPECT_GE(b4, 1) << "the B4 is drawn";
}

// A score opened in page view shows its measure numbers at once, as after
// a visit to track view from the menu: ink above the start of each measure.
TEST_F(ScoreHit, PageViewShowsMeasureNumbersWithoutAVisitToTrackView) {
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  auto* main = static_cast<CMDIFrameWnd*>(g_app->m_pMainWnd);
  main->MDIActivate(view->GetParentFrame());
  main->MDIMaximize(view->GetParentFrame());
  view->SetZoom(50);  // every measure inside the small window of screen scale 2
  Pump();
  ASSERT_EQ(view->GetViewMode(), 1) << "page view";
  auto numbers = [&](const char* name) {
    const QImage shot = Grab(view);
    shot.save(QString::fromStdString(uitest::Artifact(name)));
    const double scale = shot.devicePixelRatio();
    std::vector<int> ink;
    for (ECBase* m : Find(doc, 32)) {
      CRect r;
      Data(m)->GetVirtualFrame(0, &r, 0, 0, 0);
      {
        CClientDC dc(view);
        view->OnPrepareDC(&dc);
        view->VPtoDP(&dc, &r);
      }
      r.NormalizeRect();
      // Above the staff's top line, at the measure's left.
      int dark = 0;
      for (int y = (int)((r.top - 14) * scale); y < (int)((r.top - 1) * scale); ++y)
        for (int x = (int)(r.left * scale); x < (int)((r.left + 12) * scale); ++x)
          dark += shot.rect().contains(x, y) && qGray(shot.pixel(x, y)) < 160;
      ink.push_back(dark);
    }
    return ink;
  };
  const std::vector<int> first = numbers("score_page_first.png");
  main->SendMessage(WM_COMMAND, CGrafton::ID_TRACK_VIEW);
  Pump();
  main->SendMessage(WM_COMMAND, CGrafton::ID_PAGE_VIEW);
  Pump();
  ASSERT_EQ(view->GetViewMode(), 1);
  const std::vector<int> again = numbers("score_page_after_track.png");
  ASSERT_EQ(first.size(), again.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_GT(again[i], 0) << "measure " << i + 1 << " numbered after track view";
    EXPECT_GT(first[i], 0) << "measure " << i + 1 << " numbered at once";
  }
  SaveIntPreference("Settings", "ViewZoom", 100);
}
