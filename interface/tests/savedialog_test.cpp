// The document's Save As served by the shared save dialog: the format the
// dialog gives, and the question that offers the native format instead of a
// MIDI file.
#include <QApplication>
#include <string>

#include "document_support.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "platform/ui_qt.h"

using namespace doctest;

namespace {

struct Chosen {
  std::string path;  // "" cancels
  DWORD type = 0;
  std::string proposed;
} g_chosen;

BOOL Choose(const char*, void* record) {
  auto* ofn = (LPOPENFILENAME)record;
  g_chosen.proposed = ofn->lpstrFile ? ofn->lpstrFile : "";
  if (g_chosen.path.empty()) return FALSE;
  strncpy(ofn->lpstrFile, g_chosen.path.c_str(), ofn->nMaxFile - 2);
  ofn->lpstrFile[g_chosen.path.size() + 1] = 0;
  ofn->nFilterIndex = g_chosen.type;
  return TRUE;
}

class SaveDialogDocument : public DocumentTest {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char arg0[] = "interface_tests";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) new QApplication(argc, argv);
    PfUiInitialize();
    DocumentTest::SetUp();
    MCInstallSharedDialogs();
    m_previous = PfSetCommonDialogHook(&Choose);
  }
  void TearDown() override {
    PfSetCommonDialogHook(m_previous);
    DocumentTest::TearDown();
  }

 private:
  PfCommonDialogHook m_previous = nullptr;
};

TEST_F(SaveDialogDocument, SaveAsTakesTheFormatFromTheDialogAndOffersTheNativeFormat) {
  PfWriteProfileInt("Settings\\Save", "PromptQZM", 1);
  MCOpusDoc* doc = new MCOpusDoc;
  ASSERT_TRUE(doc->OnNewDocument());
  Fill(*doc, 2, 1, 1);
  doc->SetTitle("Tune");

  // A type 1 MIDI file chosen; the question answered Yes: the native file.
  g_chosen = Chosen{Path("tune.mid"), 3, ""};
  TheAnswers().boxes = {IDYES};
  ASSERT_TRUE(doc->DoSave(nullptr, TRUE));
  EXPECT_EQ(g_chosen.proposed, "Tune.qzm");
  ASSERT_EQ(TheAnswers().asked.size(), 1u);
  EXPECT_NE(TheAnswers().asked[0].find("lose all notation"), std::string::npos);
  EXPECT_EQ(doc->GetPathName(), Path("tune.qzm").c_str());
  EXPECT_EQ(doc->GetHeader()->GetFormat(), 0);
  EXPECT_EQ(StgIsStorageFile(PfUtf8ToUtf16(Path("tune.qzm")).c_str()), S_OK);
  EXPECT_NE(access(Path("tune.mid").c_str(), F_OK), 0);
  EXPECT_EQ(PfGetProfileString("Settings\\Open", "Directory", ""), dir.c_str());

  // A type 0 file, the question answered No: the MIDI file of that type.
  TheAnswers().Reset();
  g_chosen = Chosen{Path("plain.mid"), 2, ""};
  TheAnswers().boxes = {IDNO};
  ASSERT_TRUE(doc->DoSave(nullptr, TRUE));
  EXPECT_EQ(g_chosen.proposed, Path("tune.qzm"));
  EXPECT_EQ(TheAnswers().asked.size(), 1u);
  EXPECT_EQ(doc->GetHeader()->GetFormat(), 1);
  EXPECT_EQ(TheMidi().saves, 1);
  EXPECT_EQ(FileBytes(Path("plain.mid")).size(), 12u);

  // The native type with a MIDI name is a type 1 file; without the question
  // when it is switched off.
  TheAnswers().Reset();
  PfWriteProfileInt("Settings\\Save", "PromptQZM", 0);
  g_chosen = Chosen{Path("other.mid"), 1, ""};
  ASSERT_TRUE(doc->DoSave(nullptr, TRUE));
  EXPECT_TRUE(TheAnswers().asked.empty());
  EXPECT_EQ(doc->GetHeader()->GetFormat(), 2);
  EXPECT_EQ(TheMidi().saves, 2);

  // Cancel: nothing saved, nothing changed.
  g_chosen = Chosen{};
  EXPECT_FALSE(doc->DoSave(nullptr, TRUE));
  EXPECT_EQ(doc->GetPathName(), Path("other.mid").c_str());
  EXPECT_EQ(TheMidi().saves, 2);
  doc->OnCloseDocument();
}

}  // namespace
