// The audio format chooser's dialog: a list of the formats with OK and
// Cancel, modal for its owner inside the layer's message loop.
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "platform/formatchoose.h"
#include "platform/ui.h"
#include "platform/ui_qt.h"
#include "ui_internal.h"

namespace {

// Shows the format names in a list, opens the dialog without blocking and runs the layer's message
// loop until the finished signal sets a flag; the answer is the chosen row, or -1 for Cancel, and
// reaches callers through the hook set at the end.
int ChooseFormat(HWND owner, const char* title, const PfFormatChoice* choices, UINT count, int initial) {
  QDialog dialog(owner ? PfWindowWidget(owner) : nullptr);
  dialog.setWindowTitle(QString::fromUtf8(title));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->setObjectName("formats");
  for (UINT i = 0; i < count; ++i) list->addItem(QString::fromUtf8(choices[i].name));
  // A starting index outside 0 to count - 1 falls back to the first row. With no formats there is
  // no row to select, so even OK then returns -1.
  list->setCurrentRow(initial >= 0 && (UINT)initial < count ? initial : 0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  BOOL done = FALSE;
  int result = 0;
  QObject::connect(&dialog, &QDialog::finished, [&](int r) {
    result = r;
    done = TRUE;
  });
  // Only an owner that was enabled is disabled and enabled again, so one already disabled by
  // someone else stays so.
  BOOL ownerEnabled = owner && IsWindowEnabled(owner);
  if (ownerEnabled) EnableWindow(owner, FALSE);
  dialog.open();
  PfRunModalLoop(&done);
  // Messages handled in the loop may have destroyed the owner.
  if (ownerEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (result != QDialog::Accepted) return -1;
  return list->currentRow();
}

}  // namespace

namespace pfui {
void InstallFormatChooser() { PfSetFormatChooserHook(ChooseFormat); }
}  // namespace pfui
