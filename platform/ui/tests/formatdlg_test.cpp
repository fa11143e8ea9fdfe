// The audio format chooser's dialog, answered by synthesised choices.
#include <stdlib.h>
#include <unistd.h>

#include <QDialog>
#include <QListWidget>
#include <QTimer>

#include "platform/formatchoose.h"
#include "platform/wave_file_testing.h"
#include "platform/wave_testing.h"
#include "ui_support.h"

namespace formatdlg_test {

namespace {

// Answers the next chooser: selects `row` and presses OK, or Cancel when row
// is negative. Returns what the dialog showed first.
struct Answer {
  QString title, first;
  int rows = 0;
  QImage shot;
};

// Call this before acmFormatChoose, which does not return until the dialog is answered; the timer
// then fires inside the dialog's own loop. `seen` is filled through the pointer at that moment, so
// it must outlive the call. The timer fires once: if no visible dialog with a "formats" list is up
// after 50 ms, nothing is answered and the chooser stays open.
void AnswerNext(Answer* seen, int row) {
  QTimer::singleShot(50, [seen, row] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QDialog*>(w);
      if (!d || !d->isVisible()) continue;
      auto* list = d->findChild<QListWidget*>("formats");
      if (!list) continue;
      seen->title = d->windowTitle();
      seen->rows = list->count();
      // Read before a row is selected below, so this is the entry the chooser opened on, or an
      // empty string if it had none.
      seen->first = list->currentItem() ? list->currentItem()->text() : QString();
      seen->shot = d->grab().toImage();
      if (row < 0) {
        d->reject();
      } else {
        list->setCurrentRow(row);
        d->accept();
      }
      return;
    }
  });
}

TEST(FormatDialog, ListsTheFormatsAndGivesTheOneChosen) {
  EnsureUi();
  char dir[] = "/tmp/pf_formatdlg_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string in = std::string(dir) + "/in.wav";
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = 8000;
  f.wBitsPerSample = 8;
  f.nBlockAlign = 1;
  f.nAvgBytesPerSec = 8000;
  // 0x80 is the middle level of unsigned 8-bit samples, so the file holds 16 samples of silence.
  ASSERT_TRUE(PfWriteTestWav(in, f, std::vector<BYTE>(16, 0x80)));
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  setenv("PF_MEDIA_WAVE_IN_FILE", in.c_str(), 1);
  ASSERT_TRUE(PfWaveTestReset());

  WAVEFORMATEX chosen{};
  // Goes in as the format to start on and comes back as the one chosen. The buffer is larger than
  // the text because the second call writes another name into it.
  char name[64] = "22,050 Hz, 8 Bit, Stereo";
  ACMFORMATCHOOSE c{};
  c.cbStruct = sizeof c;
  c.pwfx = &chosen;
  c.cbwfx = sizeof chosen;
  c.pszTitle = "Select a Recording Format";
  c.pszName = name;
  c.cchName = sizeof name;
  c.fdwEnum = ACM_FORMATENUMF_INPUT | ACM_FORMATENUMF_OUTPUT;

  Answer seen;
  // A negative row cancels: the name must come back as it went in.
  AnswerNext(&seen, -1);
  EXPECT_EQ(acmFormatChoose(&c), (MMRESULT)ACMERR_CANCELED);
  EXPECT_EQ(seen.title, "Select a Recording Format");
  EXPECT_EQ(seen.rows, 20);
  EXPECT_EQ(seen.first, "22,050 Hz, 8 Bit, Stereo");
  EXPECT_STREQ(name, "22,050 Hz, 8 Bit, Stereo");
  ASSERT_FALSE(seen.shot.isNull());
  seen.shot.save(QDir::temp().filePath("pf_format_chooser.png"));

  // Rows count from zero, so 13 is the fourteenth of the 20. The name and the wave format must
  // both describe it.
  AnswerNext(&seen, 13);
  ASSERT_EQ(acmFormatChoose(&c), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_STREQ(name, "44,100 Hz, 8 Bit, Stereo");
  EXPECT_EQ(chosen.nSamplesPerSec, 44100u);
  EXPECT_EQ(chosen.nChannels, 2);
  EXPECT_EQ(chosen.wBitsPerSample, 8);

  unsetenv("PF_MEDIA_WAVE_IN_FILE");
  EXPECT_TRUE(PfWaveTestReset());
  // The file goes first, as rmdir removes only an empty directory.
  unlink(in.c_str());
  rmdir(dir);
}

}  // namespace

}  // namespace formatdlg_test
