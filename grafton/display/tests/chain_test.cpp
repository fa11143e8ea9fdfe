// The whole chain of walks over a score built in code: data made, rulers
// fed, everything marked dirty, positioned (deferred kinds last), framed and
// drawn, into an image and onto a PDF page read back through pdftoppm. The
// measures are placed by the test; noteheads are probes with a glyph.
#include <gtest/gtest.h>

#include <cstdlib>

#include "actions_support.h"
#include "grafton/ACDraw.h"
#include "grafton/ACPosition.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/ACsvBase.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECMirror.h"
#include "platform/gdi.h"

using namespace actiontest;

namespace {

class Chain : public ScoreTest {
 protected:
  // Two staves of two measures; a treble and a bass clef, a courtesy copy
  // of the treble clef in the next measure, and noteheads.
  void SetUp() override {
    ScoreTest::SetUp();
    Build(2, 2);
    MCTime zero(0.0f), four(4.0f);
    for (int staff = 1; staff <= 2; ++staff) {
      ECClef* clef = new ECClef(staff == 1 ? 0 : 3);
      clef->SetTime(&zero);
      clef->SetVoiceTrack(14, staff);
      M(staff, 1)->AddChild(clef, 1);
      clefs.push_back(clef);
      for (int m = 1; m <= 2; ++m)
        for (int beat = 1; beat < 4; ++beat) {
          ECNote* note = Note(M(staff, m), (m - 1) * 4.0f + beat);
          Probe* head = AttachProbe(note, "head");
          head->ink = 1;
          head->SetPosition(300 + beat * 600, -240 - 120 * beat, 0, 0);
          head->SetFrame(200, 200, 0, 100);
          heads.push_back(note);
        }
    }
    mirror = new ECMirror;
    mirror->SetTime(&four);
    M(1, 2)->AddChild(mirror, 1);
    mirror->SetMirrorEvent(clefs[0], 1);
    mirror->GetData(2, 1);  // as the column makes its courtesy copies
  }
  void RunChain(CDC* dc) {
    ACCreateData create;
    create.CreateAll(1);  // clefs too, which the notation passes would make
    create.Apply(conductor);
    ACUpdateRuler rulers;
    rulers.Apply(conductor);
    ACDirty dirty(0);
    dirty.AddDirtyType(8);
    dirty.AddDirtyType(9);
    dirty.Apply(conductor);
    ACPosition position;
    position.SetDC(dc);
    position.Apply(conductor);
    position.DoLast();
    // The columns placed by the test, as pagination places them.
    for (int staff = 1; staff <= 2; ++staff)
      for (int m = 1; m <= 2; ++m)
        Data(M(staff, m))->SetPosition(1000 + (m - 1) * 3000, -1000 - (staff - 1) * 2000, 0, 0);
    ACCalculateFrame frames;
    frames.SetDC(dc);
    frames.Apply(conductor);
    ACDraw draw;
    draw.SetDC(dc);
    draw.SetConductor(conductor);
    draw.Apply(conductor);
  }
  // Twips rectangles where ink must be: each clef, the copy, each head.
  std::vector<CRect> Inked() {
    std::vector<CRect> out;
    std::vector<ECBase*> all(heads.begin(), heads.end());
    all.insert(all.end(), clefs.begin(), clefs.end());
    all.push_back(mirror);
    for (ECBase* e : all) {
      CRect f;
      Data(e)->GetVirtualFrame(0, &f, 0, 0, 0);
      f.NormalizeRect();
      out.push_back(f);
    }
    return out;
  }
  std::vector<ECClef*> clefs;
  std::vector<ECNote*> heads;
  ECMirror* mirror = nullptr;
};

}  // namespace

TEST_F(Chain, TheWalksDrawTheScoreIntoAnImage) {
  TwipsSurface surface(500, 300, 96);
  RunChain(&surface.dc);
  const QImage& image = surface.Image();
  image.save(QString::fromStdString(ArtifactPath("actions-chain.png")));
  EXPECT_EQ(0, Data(mirror)->PositionDirty());
  EXPECT_EQ(0, Data(clefs[1])->FrameDirty());
  for (const CRect& f : Inked()) {
    ASSERT_FALSE(f.IsRectEmpty());
    EXPECT_GT(InkIn(image, surface.ToDevice(f)), 3) << f.left << " " << f.top;
  }
  // The courtesy clef stands in the second measure of the first staff.
  CRect copy;
  Data(mirror)->GetVirtualFrame(0, &copy, 0, 0, 0);
  EXPECT_GE(copy.left, 4000);
}

TEST_F(Chain, TheWalksDrawTheScoreOntoAPdfPage) {
  const QImage page =
      PrintAndReadPdfPage("actions-chain-pdf", DMPAPER_LETTER, false, 72, [&](CDC* dc) { RunChain(dc); });
  ASSERT_FALSE(page.isNull());
  // 72 dots an inch: 20 twips a pixel, y downward from the paper's top.
  for (const CRect& f : Inked()) {
    const QRect r(f.left / 20, -f.bottom / 20, f.Width() / 20 + 1, f.Height() / 20 + 1);
    EXPECT_GT(InkIn(page, r), 0) << f.left << " " << f.top;
  }
  EXPECT_EQ(0, InkIn(page, QRect(0, 400, 612, 392))) << "nothing below the staves";
}
