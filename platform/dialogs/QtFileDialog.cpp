#include "QtFileDialog.h"

#include "platform/codecs/Preview.h"
#include "platform/vcl/WindowHints.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QThreadPool>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cmath>
#include <memory>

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

constexpr int kPreviewSide = 200;

// The picture dialogs' preview: the file under the cursor, decoded small
// (never the whole picture), with its size below it.
class TPreviewPane : public QWidget {
public:
  explicit TPreviewPane(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("PicturePreview"));
    FPicture = new QLabel(this);
    FPicture->setObjectName(QStringLiteral("PreviewPicture"));
    FPicture->setFixedSize(kPreviewSide, kPreviewSide);
    FPicture->setAlignment(Qt::AlignCenter);
    FPicture->setFrameShape(QFrame::StyledPanel);
    FSize = new QLabel(this);
    FSize->setObjectName(QStringLiteral("PreviewSize"));
    FSize->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPicture);
    layout->addWidget(FSize);
    layout->addStretch(1);
  }
  ~TPreviewPane() override { ++*FGeneration; }

  // Decoded on a worker: a large picture takes seconds, and the window must
  // keep painting meanwhile. Only the file still under the cursor is shown.
  void Show(const QString& APath) {
    const quint64 generation = ++*FGeneration;
    FPicture->clear();
    FSize->clear();
    if (APath.isEmpty() || !QFileInfo(APath).isFile()) return;
    auto* watcher = new QFutureWatcher<TPicturePreview>(this);
    connect(watcher, &QFutureWatcher<TPicturePreview>::finished, this, [this, watcher, generation] {
      watcher->deleteLater();
      if (generation == *FGeneration) Present(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(PreviewPool(), [APath, latest = FGeneration, generation] {
      // Ends as soon as the cursor moves on or the dialog closes: nobody would see it.
      const auto stale = [latest, generation] { return generation != *latest; };
      if (stale()) return TPicturePreview();
      return LoadPreview(APath, QSize(kPreviewSide, kPreviewSide), stale);
    }));
  }

private:
  void Present(const TPicturePreview& APreview) {
    if (APreview.Image.isNull()) return;
    FPicture->setPixmap(QPixmap::fromImage(APreview.Image));
    FSize->setText(QStringLiteral("%1 x %2").arg(APreview.FullSize.width()).arg(APreview.FullSize.height()));
  }

  // One worker for every preview: a quick walk through large files queues
  // them instead of decoding them all at once, and stale ones are skipped.
  static QThreadPool* PreviewPool() {
    static QPointer<QThreadPool> pool;  // dies with the application, waiting for its worker
    if (!pool) {
      pool = new QThreadPool(QCoreApplication::instance());
      pool->setMaxThreadCount(1);
    }
    return pool;
  }

  QLabel* FPicture;
  QLabel* FSize;
  std::shared_ptr<std::atomic<quint64>> FGeneration = std::make_shared<std::atomic<quint64>>(0);
};

void AddPreview(QFileDialog& dialog) {
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (!grid) return;
  auto* pane = new TPreviewPane(&dialog);
  grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
  QObject::connect(&dialog, &QFileDialog::currentChanged, pane, [pane](const QString& path) { pane->Show(path); });
}

// Size, kind and date are read whole ("216.02 KiB", not "216…KiB"): those
// columns take their texts' width each time a folder has been read; the
// name column keeps the rest.
void FitColumns(QFileDialog& dialog) {
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* model = dialog.findChild<QFileSystemModel*>();
  if (!tree || !model) return;
  QObject::connect(model, &QFileSystemModel::directoryLoaded, tree, [tree, model] {
    for (int column = 1; column < model->columnCount(); ++column) tree->resizeColumnToContents(column);
  });
}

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
  if (ARequest.PicturePreview) AddPreview(dialog);
  FitColumns(dialog);
  // Room for the full filter names (and the preview) without a first resize,
  // as far as the work area holds it: at a whole desktop scale a low screen
  // gets the dialog laid out smaller, its list scrolling, every button reachable.
  const QSize wanted = dialog.sizeHint().expandedTo(QSize(ARequest.PicturePreview ? 900 : 700, 480));
  const QScreen* screen = ARequest.Owner ? ARequest.Owner->screen() : HomeScreen();
  // The window manager's frame is not known before the dialog is mapped:
  // room for it as Qt's own placement of dialogs allows.
  const QRect work = screen ? screen->availableGeometry().adjusted(0, 0, -10, -40) : QRect();
  const float k = ScaleToFit(wanted, work);
  dialog.resize(QSize(int(std::lrint(wanted.width() * k)), int(std::lrint(wanted.height() * k)))
                    .expandedTo(dialog.minimumSizeHint()));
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
