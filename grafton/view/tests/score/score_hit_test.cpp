// The score view's page as it is first drawn, and what a click on it finds.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "grafton/DCsvNotate.h"
#include "score_support.h"

using namespace scoretest;

class ScoreHit : public ZoomKeptScoreView {};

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
    const ClientPicture picture(shot, view);
    std::vector<int> ink;
    for (ECBase* m : Find(doc, 32)) {
      const CRect r = ClientRect(view, m);
      // Above the staff's top line, at the measure's left (the number may
      // begin a pixel or two left of the barline).
      int dark = 0;
      for (int y = r.top - 14; y < r.top - 1; ++y)
        for (int x = r.left - 4; x < r.left + 12; ++x) dark += picture.Dark(x, y, 160);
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
}

namespace {

// A file written by python3-mido: a B4 from the second sixteenth of the
// first beat for one beat (a dotted eighth tied to a sixteenth, stems down)
// among quarters and eighths.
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

// Every inked pixel of each note of a stem-down tied pair and of the notes
// around it (its head, stem and flag, away from the staff lines), clicked
// with the selection tool through the window, selects the note or a mark
// drawn over it (a beam, a tie): never only the measure or a rest.
TEST_F(ScoreHit, EveryDrawnPartOfAStemDownTiedPairIsHitByAClick) {
  auto* doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(TiedPairFile().c_str()));
  ASSERT_NE(doc, nullptr);
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  // Shown as a window of its own first: a frame maximised before takes its
  // restored size back then, whatever size it was given before.
  view->GetParentFrame()->ActivateFrame(SW_SHOWNORMAL);
  view->GetParentFrame()->MoveWindow(CRect(0, 0, 980, 700));
  view->SetMusicCursor(view->CreateMusicCursor(1500, (ECBase*)nullptr));
  view->SetZoom(50);  // every note inside the small window of screen scale 2
  Pump();
  const QImage shot = Grab(view);
  shot.save(QString::fromStdString(uitest::Artifact("score_hit_tied_pair.png")));
  const ClientPicture picture(shot, view);
  auto inked = [&](int x, int y) { return picture.Dark(x, y, 128); };
  // The staff's top line is inked on the row its place maps to, where a
  // click's point maps: not a pixel above or below.
  {
    ECBase* measure = Find(doc, 32).front();
    CPoint top = Data(measure)->GetVirtualPosition(0, 1, 0, 0);
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    view->VPtoDP(&dc, &top, 1);
    const CRect r = ClientRect(view, measure);
    auto lined = [&](int y) {
      int n = 0;
      for (int x = r.left + 2; x < r.right - 2; ++x) n += picture.Dark(x, y, 200);
      return n * 10 >= (r.Width() - 4) * 9;
    };
    EXPECT_TRUE(lined(top.y)) << "the top line on row " << top.y;
    EXPECT_FALSE(lined(top.y - 1)) << "the top line above row " << top.y;
    EXPECT_FALSE(lined(top.y + 1)) << "the top line below row " << top.y;
  }
  int b4 = 0, stemDown = 0;
  for (ECBase* note : Find(doc, 37)) {
    auto* midi = dynamic_cast<DCsqMidi*>(note->GetData(0, 0));
    auto* data = dynamic_cast<DCsvNote*>(Data(note));
    if (!data || data->IsHidden()) continue;
    const CRect r = ClientRect(view, note);
    if (r.IsRectEmpty()) continue;
    const int key = midi ? midi->GetMidiData().GetDataByte1() : -1;
    if (key == 71) ++b4;
    CRect head;
    data->GetNoteheadFrame(0, &head);
    CRect stem;
    data->GetStemFrame(0, &stem);
    if (stem.CenterPoint().y < head.CenterPoint().y) ++stemDown;
    int ink = 0, missed = 0;
    std::string where;
    for (int y = r.top; y < r.bottom; ++y) {
      int row = 0;
      for (int x = r.left - 6; x < r.right + 6; ++x) row += inked(x, y);
      if (row >= r.Width() + 10) continue;  // a staff line
      for (int x = r.left; x < r.right; ++x) {
        if (!inked(x, y)) continue;
        ++ink;
        view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        Pump();
        CTypedPtrList<MCEventList, ECBase*>& selection = doc->GetSelection();
        const int kind = selection.IsEmpty() ? 0 : selection.GetHead()->GetEventId();
        if (!selection.Find(note) && (kind == 0 || kind == 32 || kind == 51)) {
          if (missed++ < 4) where += " " + std::to_string(x) + "," + std::to_string(y) + ":" + std::to_string(kind);
        }
      }
    }
    EXPECT_GT(ink, 0) << "key " << key << " is drawn";
    EXPECT_EQ(missed, 0) << missed << " of " << ink << " inked pixels miss the note of key " << key << " at "
                         << note->GetTime()->GetTicks(480) << ":" << where;
  }
  EXPECT_GE(b4, 1) << "the B4 is drawn";
  EXPECT_GE(stemDown, 2) << "the tied pair's stems point down";
}
