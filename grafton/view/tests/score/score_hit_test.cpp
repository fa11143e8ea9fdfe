// The score view's page as it is first drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    const double scale = shot.devicePixelRatio();
    std::vector<int> ink;
    for (ECBase* m : Find(doc, 32)) {
      const CRect r = ClientRect(view, m);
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
}
