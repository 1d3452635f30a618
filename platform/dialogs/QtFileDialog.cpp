#include "QtFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace platform {

namespace {

// Asks before replacing, in our words, and keeps the dialog open on No.
class TFileDialogWidget : public QFileDialog {
public:
  TFileDialogWidget(const TFileDialogRequest& ARequest) : QFileDialog(ARequest.Owner), FRequest(ARequest) {}

  void accept() override {
    if (FRequest.Kind == TFileDialogKind::Save && FRequest.OverwritePrompt) {
      const QStringList files = selectedFiles();
      if (!files.isEmpty() && !QFileInfo(files.first()).isDir() &&
          !ConfirmOverwrite(this, windowTitle(), FRequest.OverwriteText, files.first()))
        return;
    }
    QFileDialog::accept();
  }

private:
  TFileDialogRequest FRequest;
};

}  // namespace

TFileDialogResult TQtFileDialog::Run(const TFileDialogRequest& ARequest) {
  TFileDialogWidget dialog(ARequest);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setWindowTitle(ARequest.Title);
  const bool save = ARequest.Kind == TFileDialogKind::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!ARequest.InitialDir.isEmpty() && QFileInfo(ARequest.InitialDir).isDir())
    dialog.setDirectory(ARequest.InitialDir);
  const QStringList filters = QtNameFilters(ARequest.Filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.value(qBound(1, ARequest.FilterIndex, static_cast<int>(filters.size())) - 1));
  }
  if (!ARequest.DefaultExt.isEmpty()) dialog.setDefaultSuffix(ARequest.DefaultExt);
  if (!ARequest.FileName.isEmpty()) dialog.selectFile(QFileInfo(ARequest.FileName).fileName());

  TFileDialogResult result;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return result;
  result.Accepted = true;
  const QString chosen = dialog.selectedFiles().first();
  result.FileName = save ? ApplyDefaultExt(chosen, ARequest.DefaultExt) : chosen;
  result.FilterIndex = filters.isEmpty() ? ARequest.FilterIndex
                                         : static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  if (result.FilterIndex < 1) result.FilterIndex = ARequest.FilterIndex;
  return result;
}

}  // namespace platform
