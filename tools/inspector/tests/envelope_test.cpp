// The envelope page: one page object for the eight envelope kinds; name and
// comment edited.
#include "engine_support.h"
#include "inspector/PCsqEnvelope.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECTempo.h"

namespace inspectortest {
namespace {

// The tests check that envelopes of different kinds are served by one page object, and that this
// page can edit two of them together. The first asks the registry for each kind and compares
// addresses. The second names a controller envelope and the tempo envelope directly, shows both,
// types a comment and follows it through Apply and one undo.
class EnvelopeTest : public EnginePageTest {};

TEST_F(EnvelopeTest, EightKindsShareOnePageObject) {
  CObject* first = nullptr;
  for (int kind : {22, 11, 19, 38, 46, 48, 52, 58}) {
    MCPageList pages;
    ASSERT_TRUE(CPluginInspector::GetInspectors(kind, pages)) << kind;
    PCsqEnvelope* page = nullptr;
    // A kind may list other pages too, so the search runs until the first envelope page. The step
    // forward is in GetNext, and the cast gives null for other classes.
    for (POSITION pos = pages.GetHeadPosition(); pos && !page;) page = dynamic_cast<PCsqEnvelope*>(pages.GetNext(pos));
    ASSERT_NE(page, nullptr) << kind;
    // The first kind sets the page that the later ones are measured against.
    if (!first) first = page;
    EXPECT_EQ(page, first) << kind;
  }
}

TEST_F(EnvelopeTest, ANameSharedAndCommentsDifferingThenATypedCommentForBoth) {
  ECEnvelope* volume = manager->GetControllerEnv(7, 1);
  ECEnvelope* tempi = doc->GetBaseEvent()->GetConductor()->GetConductorStaff()->GetTempoEnv();
  ASSERT_NE(volume, nullptr);
  ASSERT_NE(tempi, nullptr);
  volume->SetEnvelopeName("Swell");
  tempi->SetEnvelopeName("Swell");
  volume->SetEnvelopeComment("louder");
  tempi->SetEnvelopeComment("faster");
  MCInspectorEvents both;
  both.AddTail(volume);
  both.AddTail(tempi);
  ASSERT_EQ(sheet->ShowProperties(both), 1) << "a controller and a tempo envelope: the common page";
  auto* page = dynamic_cast<PCsqEnvelope*>(sheet->GetActivePage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, IDC_ENV_NAME), "Swell");
  // The comments "louder" and "faster" differ, so the box is empty, while the shared name is
  // shown.
  EXPECT_EQ(Text(page, IDC_ENV_COMMENT), "");
  // Filling the boxes must not count as typing, or an Apply without any edit would write the empty
  // comment over both.
  EXPECT_FALSE(page->AnyChanged()) << "showing is no edit";
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(page->m_hWnd, IDC_ENV_RESOLUTION)));
  Picture("inspector_envelope.png");

  // The Type helper expects a spin edit, so here the text is set and the EN_CHANGE notice sent to
  // the page by hand; that notice marks the comment as changed.
  HWND comment = ::GetDlgItem(page->m_hWnd, IDC_ENV_COMMENT);
  ::SetWindowText(comment, "both");
  ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_ENV_COMMENT, EN_CHANGE), (LPARAM)comment);
  Apply();
  EXPECT_STREQ(volume->GetEnvelopeComment().c_str(), "both");
  EXPECT_STREQ(tempi->GetEnvelopeComment().c_str(), "both");
  // The name was shown but not edited, so Apply leaves it alone.
  EXPECT_STREQ(volume->GetEnvelopeName().c_str(), "Swell");
  EXPECT_STREQ(tempi->GetEnvelopeName().c_str(), "Swell");
  // Both comments were written in one step, and each envelope gets its own old text back.
  ASSERT_EQ(doc->GetBaseEvent()->Undo(1), 1);
  EXPECT_STREQ(volume->GetEnvelopeComment().c_str(), "louder");
  EXPECT_STREQ(tempi->GetEnvelopeComment().c_str(), "faster");
}

}  // namespace
}  // namespace inspectortest
