/*
 * Picks a folder for the caller. SelectDirectoryEx either hands the whole request to an installed
 * platform::IFolderDialog or runs TSelectDirDialog modally. That dialog shows a tree of
 * directories only and enables OK only for folders that DriveIsFixed accepts. Every change of
 * selection, whether it comes from the tree or from SelectFolder, goes through SelectionChanged,
 * which updates the path label and the OK button together. The drive test, the name prompt and the
 * folder dialog are process-wide hooks held in file-scope variables, and each setter returns the
 * hook it replaces so that a test can put it back.
 */
#include "selectdir.h"

#include "platform/dialogs/FolderDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>
#include <utility>

namespace {

// Empty by default, so DriveIsFixed falls through to IsOnFixedDisk.
TSelectDirDriveTest gDriveTest;
platform::IFolderDialog* gFolderDialog = nullptr;
// Empty by default, so AskName shows a QInputDialog.
TSelectDirInputQuery gInputQuery;

bool DriveIsFixed(const QString& path) { return gDriveTest ? gDriveTest(path) : IsOnFixedDisk(path); }

// value goes in as the prefilled text and is overwritten only when the prompt is accepted; on
// cancel it keeps its old contents and false is returned.
bool AskName(QWidget* parent, const QString& caption, const QString& prompt, QString& value) {
  if (gInputQuery) return gInputQuery(parent, caption, prompt, value);
  bool ok = false;
  const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
  if (ok) value = text;
  return ok;
}

// A name that makes exactly one new folder right under the selection.
bool IsPlainFolderName(const QString& name) {
  if (name.trimmed().isEmpty()) return false;
  // The ".." test is a substring check, so a name such as "a..b" is refused as well; a backslash
  // is accepted.
  if (name.contains(u'/') || name.contains(QChar(0)) || name.contains(QLatin1String(".."))) return false;
  return name != QLatin1String(".");
}

// The whole disk a block device belongs to, as named under /sys/class/block.
QString SysBlockOf(const QString& device) {
  // Canonicalizing first resolves symbolic links, so a device named through a link ends at its
  // real /dev node; a path that does not resolve under /dev gives an empty result.
  const QString dev = QFileInfo(device).canonicalFilePath();
  if (!dev.startsWith(QLatin1String("/dev/"))) return QString();
  // The sysfs entry is itself a link, and its canonical path is the device's directory, which for
  // a partition sits inside the directory of its disk.
  QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + QFileInfo(dev).fileName()).canonicalFilePath();
  if (sys.isEmpty()) return QString();
  // Only partitions have a partition attribute. Example: sda1 resolves to a directory ending in
  // .../sda/sda1, and its parent .../sda is returned.
  if (QFile::exists(sys + QStringLiteral("/partition"))) sys = QFileInfo(sys).absolutePath();
  return sys;
}

}  // namespace

bool IsOnFixedDisk(const QString& path) {
  // Anything that is not an existing folder, or whose volume QStorageInfo does not report as valid
  // and ready, counts as not fixed.
  if (path.isEmpty() || !QFileInfo(path).isDir()) return false;
  const QStorageInfo info(path);
  if (!info.isValid() || !info.isReady()) return false;
  const QString type = QString::fromLatin1(info.fileSystemType()).toLower();
  // Built once; the reported type is lower-cased before the lookup, so its case does not matter.
  static const QStringList notFixed = {
      QStringLiteral("nfs"),         QStringLiteral("nfs4"),   QStringLiteral("cifs"),       QStringLiteral("smb3"),
      QStringLiteral("smbfs"),       QStringLiteral("ncpfs"),  QStringLiteral("afs"),        QStringLiteral("ceph"),
      QStringLiteral("glusterfs"),   QStringLiteral("9p"),     QStringLiteral("fuse.sshfs"), QStringLiteral("sshfs"),
      QStringLiteral("fuse.davfs2"), QStringLiteral("davfs"),  QStringLiteral("iso9660"),    QStringLiteral("udf")};
  // Any type not in the list is judged only by its block device.
  if (notFixed.contains(type)) return false;
  const QString sys = SysBlockOf(QString::fromLocal8Bit(info.device()));
  // When no sysfs disk is found, as for a file system without a block device, the folder counts as
  // fixed.
  if (!sys.isEmpty()) {
    QFile removable(sys + QStringLiteral("/removable"));
    // A removable flag of 1 rules the folder out; an unreadable flag leaves it counted as fixed.
    if (removable.open(QIODevice::ReadOnly) && removable.readAll().trimmed() == "1") return false;
  }
  return true;
}

TSelectDirDriveTest SetSelectDirDriveTest(TSelectDirDriveTest test) {
  // The old test is moved out before the new one is stored, so the caller receives it intact, and
  // an empty new test brings back IsOnFixedDisk.
  TSelectDirDriveTest previous = std::move(gDriveTest);
  gDriveTest = std::move(test);
  return previous;
}

TSelectDirInputQuery SetSelectDirInputQuery(TSelectDirInputQuery query) {
  TSelectDirInputQuery previous = std::move(gInputQuery);
  gInputQuery = std::move(query);
  return previous;
}

TSelectDirDialog::TSelectDirDialog(QWidget* AOwner, const QString& ACaption, const QString& AButtonText,
                                   const QString& AInputTitle, const QString& AQueryText)
    : QDialog(AOwner), FNewFolderText(AButtonText), FInputTitle(AInputTitle), FQueryText(AQueryText) {
  setWindowTitle(ACaption);

  FModel = new QFileSystemModel(this);
  // The model lists directories and drives only, so filePath on any index in this tree names a
  // folder.
  FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  FModel->setRootPath(QStringLiteral("/"));

  FPathLabel = new QLabel(this);
  FPathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FPathLabel->setWordWrap(true);

  FTree = new QTreeView(this);
  FTree->setModel(FModel);
  // Only column 0, the name, stays visible.
  for (int column = 1; column < FModel->columnCount(); ++column) FTree->hideColumn(column);
  FTree->header()->hide();
  FTree->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex&, const QModelIndex&) { SelectionChanged(); });

  FNewFolderButton = new QPushButton(AButtonText, this);
  connect(FNewFolderButton, &QPushButton::clicked, this, [this] { NewFolderClick(); });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  FOkButton = buttons->button(QDialogButtonBox::Ok);
  // OK starts disabled, and only SelectionChanged enables it.
  FOkButton->setEnabled(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(FNewFolderButton);
  bottom->addStretch(1);
  bottom->addWidget(buttons);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPathLabel);
  layout->addWidget(FTree, 1);
  layout->addLayout(bottom);
  resize(520, 460);
}

void TSelectDirDialog::SelectFolder(const QString& APath) {
  if (APath.isEmpty() || !QFileInfo(APath).isDir()) return;
  // cleanPath gives the form the model indexes, e.g. /a/b/../c becomes /a/c; a path the model
  // cannot map gives an invalid index and nothing changes.
  const QModelIndex index = FModel->index(QDir::cleanPath(QFileInfo(APath).absoluteFilePath()));
  if (!index.isValid()) return;
  FTree->setCurrentIndex(index);
  FTree->scrollTo(index);
  // Called directly because setCurrentIndex emits currentChanged only when the index actually
  // changes.
  SelectionChanged();
}

void TSelectDirDialog::SelectionChanged() {
  const QModelIndex index = FTree->currentIndex();
  FSelectedPath = index.isValid() ? FModel->filePath(index) : QString();
  FPathLabel->setText(FSelectedPath);
  FOkButton->setEnabled(!FSelectedPath.isEmpty() && DriveIsFixed(FSelectedPath));
}

void TSelectDirDialog::NewFolderClick() {
  // Without a selected folder there is nowhere to make one.
  if (FSelectedPath.isEmpty()) return;
  // The prompt is prefilled with the button text at first, then with the last name accepted.
  QString name = FNewFolderText;
  if (!AskName(this, FInputTitle, FQueryText, name)) return;
  // The name is kept even when it is then refused or mkdir fails, so the next prompt offers it
  // again.
  FNewFolderText = name;
  if (IsPlainFolderName(name)) {
    const QString parent = FSelectedPath;
    // mkdir fails when the folder exists already or cannot be made, and the selection then stays
    // where it was.
    if (QDir(parent).mkdir(name)) {
      const QString created = QDir(parent).filePath(name);
      FTree->collapse(FTree->currentIndex());
      SelectFolder(created);
    }
  }
  FTree->setFocus();
}

void SelectDirectoryEx(const QString& AInitialDir, uint32_t AFlags, QWidget* AOwner, const QString& ACaption,
                       const QString& AButtonText, const QString& AInputTitle, const QString& AQueryText,
                       QString& ADir) {
  // ADir is cleared first so that every way out without a choice leaves it empty.
  ADir.clear();
  // The tree shows file-system folders only, which is all the flags could ask for.
  const uint32_t flags = AFlags | BIF_RETURNONLYFSDIRS;
  // An installed IFolderDialog takes the request with the forced flag, and its answer is passed
  // back unchanged.
  if (gFolderDialog) {
    ADir = gFolderDialog->Execute({AInitialDir, flags, AOwner, ACaption, AButtonText, AInputTitle, AQueryText});
    return;
  }
  TSelectDirDialog dialog(AOwner, ACaption, AButtonText, AInputTitle, AQueryText);
  if (!AInitialDir.isEmpty() && QFileInfo(AInitialDir).isDir()) dialog.SelectFolder(AInitialDir);
  // A result is taken only when the dialog was accepted and OK is still enabled, so this dialog
  // returns no folder that failed the drive test.
  if (dialog.exec() == QDialog::Accepted && dialog.OkButton()->isEnabled()) ADir = dialog.SelectedPath();
}

platform::IFolderDialog* SetFolderDialog(platform::IFolderDialog* ADialog) {
  // std::exchange stores the new dialog and returns the old one in one step.
  return std::exchange(gFolderDialog, ADialog);
}
