/*
 * Exercises the file dialog layer at three levels. First come the pure helpers that turn
 * pipe-separated filter text into Qt name filters and add default extensions. Next are the dialog
 * wrappers, run against a scripted dialog service that records every request and a message box
 * override that answers from a queue. Last is the real Qt dialog, run modally. Qt cases queue
 * their step with WhenModal before calling Run, because Run blocks in the dialog's event loop; the
 * step then inspects the dialog, drives it and closes it. The preview cases check that decoding
 * happens off the window's thread and that a decode the cursor has left never shows.
 */
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/QtFileDialog.h"
#include "platform/codecs/Preview.h"
#include "platform/vcl/Application.h"

#include "tests/platform/codecs/PictureFixtures.h"
#include "tests/support/FakeFileDialog.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QTreeView>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using platform::TFileDialogKind;
using testsupport::TempDir;
using testsupport::TScriptedFileDialog;
using testsupport::WaitUntil;

namespace {

// Description and pattern entries alternate, with the patterns separated by semicolons, giving six
// pairs. Filter indexes are 1-based, so index 3 names the PNG pair.
const QString kPictureFilter = QStringLiteral(
    "All Image Files (*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif)|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif|JPG Files "
    "(*.jpg)|*.jpg|PNG Files (*.png)|*.png|Bitmap Files (*.bmp)|*.bmp|GIF Files (*.gif)|*.gif|TIFF Files "
    "(*.tif)|*.tif");

// Answers every message box with the queued answers, recording the texts.
class MessageBoxScript {
public:
  // The constructor installs the override and keeps the handler it replaces, so the destructor can
  // put that handler back.
  MessageBoxScript() {
    // Each box's text and flags are recorded. The front queued answer is returned, and an empty
    // queue answers No.
    FPrevious = platform::SetMessageBoxHandler([this](QWidget*, const QString& text, const QString&, int flags) {
      Texts << text;
      Flags.push_back(flags);
      return Answers.isEmpty() ? platform::idNo : Answers.takeFirst();
    });
  }
  // Restoring on destruction limits the override to this object's scope.
  ~MessageBoxScript() { platform::SetMessageBoxHandler(FPrevious); }
  QStringList Texts;
  std::vector<int> Flags;
  QList<int> Answers;

private:
  platform::MessageBoxHandler FPrevious;
};

}  // namespace

TEST(FileDialogs, FilterTextBecomesQtFilters) {
  // A description that already carries its pattern list keeps it once, with spaces instead of
  // semicolons. A plain description such as Text gets its patterns appended in parentheses.
  EXPECT_EQ(platform::QtNameFilters(kPictureFilter),
            QStringList({"All Image Files (*.jpg *.jpeg *.png *.bmp *.gif *.tif)", "JPG Files (*.jpg)",
                         "PNG Files (*.png)", "Bitmap Files (*.bmp)", "GIF Files (*.gif)", "TIFF Files (*.tif)"}));
  EXPECT_EQ(platform::QtNameFilters("Text|*.txt;*.log|Everything|*"), QStringList({"Text (*.txt *.log)", "Everything (*)"}));
  EXPECT_TRUE(platform::QtNameFilters(QString()).isEmpty());
  // A trailing empty pattern still gives an entry, with empty parentheses.
  EXPECT_EQ(platform::QtNameFilters("odd|"), QStringList({"odd ()"}));
  // FilterPatterns counts pairs from 1: 3 is PNG, while 7 (past the six pairs) and 0 both give
  // nothing.
  EXPECT_EQ(platform::FilterPatterns(kPictureFilter, 3), QStringList({"*.png"}));
  EXPECT_TRUE(platform::FilterPatterns(kPictureFilter, 7).isEmpty());
  EXPECT_TRUE(platform::FilterPatterns(kPictureFilter, 0).isEmpty());
}

// The extension is added only when the last path component has no dot. A leading dot in the
// extension is not doubled, a dot in a folder name such as a.b does not count, and an empty name
// or an empty extension leaves the name as it is.
TEST(FileDialogs, DefaultExtensionOnlyWhenTheNameHasNone) {
  const struct {
    const char *name, *ext, *result;
  } cases[] = {{"/a/shot", "jpg", "/a/shot.jpg"},   {"/a/shot", ".png", "/a/shot.png"},
               {"/a/shot.bmp", "jpg", "/a/shot.bmp"}, {"/a.b/shot", "jpg", "/a.b/shot.jpg"},
               {"/a/shot", "", "/a/shot"},            {"", "jpg", ""}};
  for (const auto& c : cases) EXPECT_EQ(platform::ApplyDefaultExt(c.name, c.ext), c.result) << c.name;
}

TEST(FileDialogs, SaveDialogHandsItsSettingsToTheService) {
  TScriptedFileDialog script;
  TempDir dir;
  platform::TSavePictureDialog save;
  save.InitialDir = dir.Path();
  save.Filter = kPictureFilter;
  save.DefaultExt = ".png";
  // The scripted user types a bare name and picks filter 3. The result is expected to be resolved
  // in InitialDir and to gain the default extension, giving area.png.
  script.Pick("area", 3);
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, dir.File("area.png"));
  EXPECT_EQ(save.FilterIndex, 3);
  ASSERT_EQ(script.Requests.size(), 1u);
  const platform::TFileDialogRequest& r = script.Requests[0];
  EXPECT_EQ(r.Kind, TFileDialogKind::Save);
  // The request carries the default extension without its leading dot.
  EXPECT_EQ(r.DefaultExt, "png");
  EXPECT_EQ(r.InitialDir, dir.Path());
  EXPECT_EQ(r.Filter, kPictureFilter);
  // The wrapper sends its own FilterIndex, which is expected to start at 1, not the index the user
  // picks later.
  EXPECT_EQ(r.FilterIndex, 1);
  // Picture dialogs ask for the preview pane, and save dialogs ask for the overwrite prompt.
  EXPECT_TRUE(r.PicturePreview);
  EXPECT_TRUE(r.OverwritePrompt);
  EXPECT_FALSE(r.Title.isEmpty());
}

TEST(FileDialogs, CancelChangesNothing) {
  TScriptedFileDialog script;
  platform::TOpenPictureDialog open;
  open.FileName = "/before.jpg";
  open.FilterIndex = 2;
  script.Cancel();
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(open.FileName, "/before.jpg");
  EXPECT_EQ(open.FilterIndex, 2);
  EXPECT_FALSE(open.Execute());  // nothing queued: the scripted user cancels
  // Unanswered counts the runs that found nothing queued in the script, here the second Execute.
  EXPECT_EQ(script.Unanswered, 1);
  EXPECT_EQ(script.Requests[0].Kind, TFileDialogKind::Open);
  EXPECT_FALSE(script.Requests[0].OverwritePrompt);
}

// An existing file is replaced only after Yes; No takes the user back to the dialog.
TEST(FileDialogs, OverwriteIsAskedThroughTheMessageBox) {
  TScriptedFileDialog script;
  MessageBoxScript boxes;
  TempDir dir;
  dir.Write("old.jpg", "x");
  platform::TSaveDialog save;
  save.InitialDir = dir.Path();
  save.DefaultExt = "jpg";
  // Both picks are used inside one request. "old" becomes old.jpg, which exists, and No goes back
  // for the next pick. "old.jpg" also exists, and Yes accepts it, so two boxes are shown.
  boxes.Answers = {platform::idNo, platform::idYes};
  script.Pick("old");
  script.Pick("old.jpg");
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, dir.File("old.jpg"));
  ASSERT_EQ(boxes.Texts.size(), 2);
  EXPECT_TRUE(boxes.Texts[0].contains(dir.File("old.jpg")));
  // The overwrite box is a Yes/No question with the warning icon.
  EXPECT_EQ(boxes.Flags[0], platform::mbYesNo | platform::mbIconWarning);
  EXPECT_EQ(script.Requests.size(), 1u);

  script.Pick("new");  // a free name asks nothing
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, dir.File("new.jpg"));
  EXPECT_EQ(boxes.Texts.size(), 2);
}

namespace {

// Runs AStep on the modal dialog once it is up.
void WhenModal(std::function<void(QFileDialog*)> AStep) {
  // A zero-delay timer fires once the modal dialog's own event loop runs. Until the active modal
  // widget is a QFileDialog, the step reschedules itself with no limit. AStep is captured by value
  // so it outlives this call.
  QTimer::singleShot(0, [AStep] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      WhenModal(AStep);
      return;
    }
    AStep(dialog);
  });
}

}  // namespace

TEST(FileDialogs, QtDialogShowsTheRequestAndAsksBeforeReplacing) {
  MessageBoxScript boxes;
  TempDir dir;
  dir.Write("taken.png", "x");
  platform::TFileDialogRequest request;
  request.Kind = TFileDialogKind::Save;
  request.Title = "Save area";
  request.InitialDir = dir.Path();
  request.Filter = kPictureFilter;
  request.FilterIndex = 3;
  request.DefaultExt = "png";
  request.OverwritePrompt = true;
  request.OverwriteText = QString::fromUtf8(platform::kOverwriteText);
  QStringList seenFilters;
  QString seenSuffix, seenFilter, seenTitle;
  bool stillOpenAfterNo = false;
  boxes.Answers = {platform::idNo, platform::idYes};
  WhenModal([&](QFileDialog* d) {
    seenFilters = d->nameFilters();
    seenFilter = d->selectedNameFilter();
    seenSuffix = d->defaultSuffix();
    seenTitle = d->windowTitle();
    // "taken" gets the png default suffix and so names the existing taken.png, which makes accept
    // raise the overwrite box.
    d->selectFile("taken");
    // The first queued answer is No, so the dialog must stay visible. The second accept gets Yes
    // and closes it.
    static_cast<QDialog*>(d)->accept();  // No: stays open
    stillOpenAfterNo = d->isVisible();
    static_cast<QDialog*>(d)->accept();  // Yes
  });
  // Run blocks in the modal loop; the WhenModal step runs inside it and ends it.
  const platform::TFileDialogResult result = platform::TQtFileDialog().Run(request);
  EXPECT_EQ(seenTitle, "Save area");
  EXPECT_EQ(seenFilters.size(), 6);
  // FilterIndex 3 selects the third Qt filter, and the result reports the same 1-based index back.
  EXPECT_EQ(seenFilter, "PNG Files (*.png)");
  EXPECT_EQ(seenSuffix, "png");
  EXPECT_TRUE(stillOpenAfterNo);
  ASSERT_EQ(boxes.Texts.size(), 2);
  EXPECT_TRUE(result.Accepted);
  EXPECT_EQ(result.FileName, dir.File("taken.png"));
  EXPECT_EQ(result.FilterIndex, 3);
}

TEST(FileDialogs, QtDialogCancel) {
  platform::TFileDialogRequest request;
  request.Title = "Open";
  WhenModal([](QFileDialog* d) { d->reject(); });
  EXPECT_FALSE(platform::TQtFileDialog().Run(request).Accepted);
}

// The picture dialogs show the file under the cursor, small, with its own size.
TEST(FileDialogs, QtPictureDialogPreviewsTheCurrentFile) {
  TempDir dir;
  QImage picture(1200, 900, QImage::Format_RGB32);
  picture.fill(qRgb(10, 200, 30));
  ASSERT_TRUE(picture.save(dir.File("big.jpg")));
  platform::TFileDialogRequest request;
  request.Title = "Open";
  request.InitialDir = dir.Path();
  request.PicturePreview = true;
  QSize shown;
  QString sizeText;
  bool immediate = true, stale = true;
  WhenModal([&](QFileDialog* d) {
    // If the pane's labels are missing, the step only rejects, and the checks after Run fail on
    // the starting values of immediate, stale and shown.
    auto* picture = d->findChild<QLabel*>("PreviewPicture");
    auto* size = d->findChild<QLabel*>("PreviewSize");
    if (picture && size) {
      emit d->currentChanged(dir.File("big.jpg"));
      // Decoded off the window's thread: nothing yet, and the window goes on painting.
      immediate = !picture->pixmap().isNull();
      // WaitUntil waits until the decoded pixmap arrives through the event loop.
      WaitUntil([&] { return !picture->pixmap().isNull(); });
      shown = picture->pixmap().size();
      sizeText = size->text();
      emit d->currentChanged(dir.Path());  // a folder clears it
      // If the folder left the pixmap in place, shown is cleared so the size check fails.
      if (!picture->pixmap().isNull()) shown = QSize();
      // A file the cursor has already left never shows, however late it arrives.
      for (QFutureWatcherBase* decode : d->findChildren<QFutureWatcherBase*>()) decode->setProperty("earlier", true);
      // The file is selected and then at once replaced by the folder, so its decode finishes after
      // the cursor has left it.
      emit d->currentChanged(dir.File("big.jpg"));
      emit d->currentChanged(dir.Path());
      int pending = 0;  // its decode, counted once the pane has handled its end
      for (QFutureWatcherBase* decode : d->findChildren<QFutureWatcherBase*>()) {
        if (decode->property("earlier").toBool()) continue;
        ++pending;
        QObject::connect(decode, &QFutureWatcherBase::finished, [&pending] { --pending; });
      }
      // Exactly one new decode is expected; the folder starts none.
      EXPECT_EQ(pending, 1);
      EXPECT_TRUE(WaitUntil([&] { return pending == 0; }, 20000));
      // Once that decode has ended and the pane has handled it, the pixmap must still be empty.
      stale = !picture->pixmap().isNull();
    }
    d->reject();
  });
  platform::TQtFileDialog().Run(request);
  EXPECT_FALSE(immediate) << "decoded on the window's thread";
  // The 1200x900 picture is expected to be scaled to 200x150, which keeps its 4:3 ratio.
  EXPECT_EQ(shown, QSize(200, 150));
  EXPECT_EQ(sizeText, "1200 x 900");
  EXPECT_FALSE(stale);
}

// A preview still being decoded when its dialog closes stops there: a large
// picture would otherwise hold a core and its memory for seconds after.
TEST(FileDialogs, QtPictureDialogPreviewStopsWhenTheDialogCloses) {
  TempDir dir;
  dir.Write("large.png", testsupport::PngBomb(12000, true));  // seconds to decode, even small
  platform::TFileDialogRequest request;
  request.Title = "Open";
  request.InitialDir = dir.Path();
  request.PicturePreview = true;
  QFuture<platform::TPicturePreview> decode;
  WhenModal([&](QFileDialog* d) {
    emit d->currentChanged(dir.File("large.png"));
    // The future of the preview watcher is kept; if several watchers are found, the last one wins.
    for (auto* watcher : d->findChildren<QFutureWatcher<platform::TPicturePreview>*>()) decode = watcher->future();
    // Rejecting right away closes the dialog while the decode is still running.
    d->reject();
  });
  platform::TQtFileDialog().Run(request);
  ASSERT_TRUE(decode.isValid()) << "no preview was started";
  decode.waitForFinished();
  // The "stopped" error and a null image show that the decode was cut short rather than finished.
  EXPECT_EQ(decode.result().Error, "stopped");
  EXPECT_TRUE(decode.result().Image.isNull());
}

// Sizes, kinds and dates are read whole, as "216.0 KiB", not "216…KiB".
TEST(FileDialogs, QtDialogColumnsHoldTheirTexts) {
  TempDir dir;
  // 216 KiB plus 17 bytes is expected to read 216.0 KiB, and the bmp file is 3 MiB.
  dir.Write("photograph of the blackboard.jpg", QByteArray(216 * 1024 + 17, 'x'));
  dir.Write("b.bmp", QByteArray(3 * 1024 * 1024, 'x'));
  // Each case runs with and without the preview pane, since the pane takes width away from the
  // columns.
  for (const bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "with preview" : "without preview");
    platform::TFileDialogRequest request;
    request.Title = "Open";
    request.InitialDir = dir.Path();
    request.Filter = kPictureFilter;
    request.PicturePreview = preview;
    QStringList cut;
    int rows = 0;
    WhenModal([&](QFileDialog* d) {
      auto* tree = d->findChild<QTreeView*>("treeView");
      if (tree) {
        // The file system model fills in asynchronously; both files match the picture filter, so
        // two rows are expected.
        WaitUntil([&] { return tree->model()->rowCount(tree->rootIndex()) == 2; });
        // Pending layout events are handled before the widths are measured.
        QCoreApplication::processEvents();
        const QAbstractItemModel* model = tree->model();
        rows = model->rowCount(tree->rootIndex());
        for (int row = 0; row < rows; ++row)
          for (int column = 1; column < model->columnCount(tree->rootIndex()); ++column) {
            const QModelIndex index = model->index(row, column, tree->rootIndex());
            const QString text = index.data().toString();
            // What the view needs to draw the text, against what it has.
            if (static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(column) > tree->columnWidth(column))
              cut << text;
          }
      }
      d->reject();
    });
    platform::TQtFileDialog().Run(request);
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
  }
}

// On a screen lower or narrower than a dialog's usual size (the picture
// dialogs at a whole desktop scale of 2 on 1366x768) it is laid out smaller,
// its frame and every button inside the work area; where it fits, it keeps
// its size. The offscreen screen is narrower than the picture dialogs.
TEST(FileDialogs, QtDialogFitsTheWorkArea) {
  // The work area excludes panels and taskbars. The assert makes sure the shrinking path really
  // runs on this screen.
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_LT(work.width(), 900) << "the screen holds the picture dialog at its usual size";
  const struct {
    TFileDialogKind kind;
    bool preview;
    int usualWidth;
  } cases[] = {{TFileDialogKind::Open, true, 900}, {TFileDialogKind::Save, true, 900}, {TFileDialogKind::Open, false, 700}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.kind == TFileDialogKind::Save ? "save" : "open")
                                    << (c.preview ? " with preview" : ""));
    platform::TFileDialogRequest request;
    request.Kind = c.kind;
    request.Title = "Open";
    request.Filter = kPictureFilter;
    request.PicturePreview = c.preview;
    QRect frame;
    QList<QRect> buttons;
    WhenModal([&](QFileDialog* d) {
      frame = d->frameGeometry();
      for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->isVisible()) buttons << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
      d->reject();
    });
    platform::TQtFileDialog().Run(request);
    EXPECT_TRUE(work.contains(frame)) << "the dialog at " << frame.x() << "," << frame.y() << " " << frame.width()
                                      << "x" << frame.height() << " on " << work.width() << "x" << work.height();
    EXPECT_GE(buttons.size(), 2);
    for (const QRect& b : buttons)
      EXPECT_TRUE(work.contains(b)) << "a button at " << b.x() << "," << b.y() << " " << b.width() << "x" << b.height();
    // Only a case whose usual width fits the work area must keep at least that width.
    if (c.usualWidth < work.width()) {
      EXPECT_GE(frame.width(), c.usualWidth);
    }
  }
}
