/*
 * Routes file dialogs through a service that can be swapped, falling back to a Qt dialog. It also
 * reads filter strings made of alternating description and pattern parts separated by '|', adds a
 * default extension, and asks before overwriting. TOpenDialog builds a request from its
 * properties, runs it, and copies the name and filter index back only on acceptance; TSaveDialog
 * adds the overwrite prompt.
 */
#include "FileDialogs.h"

#include "QtFileDialog.h"
#include "platform/vcl/Application.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <utility>

namespace platform {

// ConfirmOverwrite puts the file name where %1 is.
const char* const kOverwriteText = "%1 파일이 이미 있습니다.\n바꾸시겠습니까?";

namespace {
// Null means the built-in Qt dialog.
IFileDialog* gService = nullptr;

// Only one leading dot goes: ".txt" gives "txt".
QString StripDot(const QString& ext) { return ext.startsWith(u'.') ? ext.mid(1) : ext; }
}  // namespace

IFileDialog& FileDialogService() {
  static TQtFileDialog qt;
  return gService ? *gService : qt;
}

IFileDialog* SetFileDialogService(IFileDialog* ADialog) {
  // Returns the previous service so the caller can restore it; passing null goes back to the Qt
  // dialog.
  return std::exchange(gService, ADialog);
}

QStringList QtNameFilters(const QString& AFilter) {
  QStringList result;
  const QStringList parts = AFilter.split(u'|');
  static const QRegularExpression trailingParens(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
  // Parts are taken in pairs, and an unpaired last part is ignored. For example, "Pictures
  // (*.png)|*.png;*.jpg|All|*" gives "Pictures (*.png *.jpg)" and "All (*)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    // A trailing parenthesised list is dropped so that the patterns are not shown twice.
    description.remove(trailingParens);
    const QStringList patterns = FilterPatterns(AFilter, i / 2 + 1);
    if (description.trimmed().isEmpty()) description = patterns.join(u' ');
    result << description.trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return result;
}

QStringList FilterPatterns(const QString& AFilter, int AIndex) {
  const QStringList parts = AFilter.split(u'|');
  // AIndex counts from 1: index 2 gives part 3, the second pattern list.
  const int at = 2 * (AIndex - 1) + 1;
  if (AIndex < 1 || at >= parts.size()) return {};
  QStringList patterns;
  for (const QString& p : parts[at].split(u';', Qt::SkipEmptyParts))
    if (!p.trimmed().isEmpty()) patterns << p.trimmed();
  return patterns;
}

QString ApplyDefaultExt(const QString& AFileName, const QString& ADefaultExt) {
  const QString ext = StripDot(ADefaultExt);
  if (ext.isEmpty() || AFileName.isEmpty()) return AFileName;
  const QString name = QFileInfo(AFileName).fileName();
  // Only the file name is checked, so a dot in a directory does not count. "report" with "txt"
  // becomes "report.txt", while "a.b" is kept as it is.
  if (name.isEmpty() || name.contains(u'.')) return AFileName;
  return AFileName + u'.' + ext;
}

bool ConfirmOverwrite(QWidget* AOwner, const QString& ACaption, const QString& AText, const QString& AFileName) {
  // A file that does not exist needs no question, so the answer is to go ahead.
  if (!QFileInfo::exists(AFileName)) return true;
  const QString text = AText.contains(QStringLiteral("%1")) ? AText.arg(AFileName) : AText;
  return MessageBox(AOwner, text, ACaption, mbYesNo | mbIconWarning) == idYes;
}

bool TOpenDialog::Execute() {
  const TFileDialogResult result = FileDialogService().Run(Request());
  // Cancelling leaves FileName and FilterIndex as they were.
  if (!result.Accepted || result.FileName.isEmpty()) return false;
  FileName = result.FileName;
  FilterIndex = result.FilterIndex;
  return true;
}

TFileDialogRequest TOpenDialog::Request() const {
  TFileDialogRequest request;
  request.Kind = FKind;
  request.Owner = Owner;
  request.Title = !Title.isEmpty() ? Title
                  : FKind == TFileDialogKind::Save ? QStringLiteral("다른 이름으로 저장")
                                                   : QStringLiteral("열기");
  request.InitialDir = InitialDir;
  request.FileName = FileName;
  request.Filter = Filter;
  request.FilterIndex = FilterIndex;
  request.DefaultExt = StripDot(DefaultExt);
  request.PicturePreview = FPreview;
  return request;
}

TFileDialogRequest TSaveDialog::Request() const {
  TFileDialogRequest request = TOpenDialog::Request();
  request.OverwritePrompt = true;
  request.OverwriteText = OverwriteText;
  return request;
}

}  // namespace platform
