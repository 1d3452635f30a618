/*
 * Tests the folder picker dialog and its modal wrapper on a temporary tree that has one fixed
 * branch and one removable branch. The fixture replaces the dialog's two hooks, the drive check
 * and the folder-name prompt, with scripted lambdas, and it restores the previous hooks after each
 * test. Tests drive the dialog through SelectFolder and the new-folder button, then check the
 * selection, the path label, the OK button and what was made on disk. RunDialog queues its action
 * before the modal call, so the action reaches the dialog once it is shown.
 */
#include "common/selectdir.h"

#include "tests/support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

const QString ButtonText = QStringLiteral("새폴더");
const QString InputTitle = QStringLiteral("폴더 만들기");
const QString QueryText = QStringLiteral("만들 폴더명을 입력해주세요");

// Scripts the drive test and the name box, and puts the real ones back.
class SelectDirTest : public ::testing::Test {
protected:
  void SetUp() override {
    QDir(FDir.Path()).mkpath("fixed/docs");
    QDir(FDir.Path()).mkpath("usb/photos");
    // Logs every path it is asked about. Anything under the usb folder counts as removable, so
    // fixed/docs passes and usb/photos fails.
    FPrevDrive = SetSelectDirDriveTest([this](const QString& path) {
      FDriveAsked << path;
      return !path.startsWith(FDir.File("usb"));
    });
    // Logs the name the prompt was prefilled with and checks that the caption and prompt come
    // through unchanged. It then answers with the next FAnswers entry, and an emptied list reports
    // a cancel.
    FPrevQuery = SetSelectDirInputQuery([this](QWidget*, const QString& caption, const QString& prompt,
                                               QString& value) {
      FOffered << value;
      EXPECT_EQ(caption, InputTitle);
      EXPECT_EQ(prompt, QueryText);
      if (FAnswers.isEmpty()) return false;
      value = FAnswers.takeFirst();
      return !value.isNull();
    });
  }
  // The lambdas capture this fixture, so the saved hooks must be back in place before the fixture
  // is destroyed.
  void TearDown() override {
    SetSelectDirDriveTest(FPrevDrive);
    SetSelectDirInputQuery(FPrevQuery);
  }

  TempDir FDir;
  QStringList FDriveAsked;
  // The prefilled name each prompt showed, in call order.
  QStringList FOffered;
  QStringList FAnswers;  // a null entry cancels
  TSelectDirDriveTest FPrevDrive;
  TSelectDirInputQuery FPrevQuery;
};

// OK follows the drive check for each selection: usb and usb/photos disable it, and fixed enables
// it again. The check is asked about exactly the selected path.
TEST_F(SelectDirTest, OkFollowsTheDriveOfTheSelection) {
  TSelectDirDialog dlg(nullptr, "Lumidesk", ButtonText, InputTitle, QueryText);
  EXPECT_FALSE(dlg.OkButton()->isEnabled());
  EXPECT_TRUE(dlg.SelectedPath().isEmpty());

  const struct {
    QString path;
    bool ok;
  } steps[] = {{FDir.File("fixed/docs"), true}, {FDir.File("usb/photos"), false}, {FDir.File("usb"), false},
               {FDir.File("fixed"), true}};
  for (const auto& s : steps) {
    dlg.SelectFolder(s.path);
    EXPECT_EQ(dlg.SelectedPath(), s.path);
    EXPECT_EQ(dlg.PathLabel()->text(), s.path);
    EXPECT_EQ(dlg.OkButton()->isEnabled(), s.ok) << s.path.toStdString();
    EXPECT_EQ(FDriveAsked.last(), s.path);
  }
}

// Each new folder becomes the selection, so the second one lands inside the first. The prompt
// first offers the button text and later the name typed last time, which NewFolderText keeps.
TEST_F(SelectDirTest, NewFolderIsMadeUnderTheSelectionWithTheRememberedName) {
  TSelectDirDialog dlg(nullptr, "Lumidesk", ButtonText, InputTitle, QueryText);
  dlg.SelectFolder(FDir.File("fixed"));
  FAnswers = {"Alpha", "Beta"};

  dlg.NewFolderButton()->click();
  EXPECT_TRUE(QDir(FDir.File("fixed/Alpha")).exists());
  EXPECT_EQ(dlg.SelectedPath(), FDir.File("fixed/Alpha"));
  EXPECT_TRUE(dlg.OkButton()->isEnabled());

  dlg.NewFolderButton()->click();
  EXPECT_TRUE(QDir(FDir.File("fixed/Alpha/Beta")).exists());
  EXPECT_EQ(dlg.SelectedPath(), FDir.File("fixed/Alpha/Beta"));
  EXPECT_EQ(FOffered, QStringList({ButtonText, "Alpha"}));
  EXPECT_EQ(dlg.NewFolderText(), "Beta");
}

// A cancel makes nothing and leaves the remembered name at the button text.
TEST_F(SelectDirTest, CancellingTheNameChangesNothing) {
  TSelectDirDialog dlg(nullptr, "Lumidesk", ButtonText, InputTitle, QueryText);
  dlg.SelectFolder(FDir.File("fixed"));
  FAnswers = {QString()};
  dlg.NewFolderClick();
  EXPECT_EQ(QDir(FDir.File("fixed")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"docs"}));
  EXPECT_EQ(dlg.SelectedPath(), FDir.File("fixed"));
  EXPECT_EQ(dlg.NewFolderText(), ButtonText);
}

// With no selection the prompt is never shown.
TEST_F(SelectDirTest, WithoutASelectionTheButtonDoesNothing) {
  TSelectDirDialog dlg(nullptr, "Lumidesk", ButtonText, InputTitle, QueryText);
  FAnswers = {"Alpha"};
  dlg.NewFolderClick();
  EXPECT_TRUE(FOffered.isEmpty());
  EXPECT_TRUE(dlg.SelectedPath().isEmpty());
}

// Each name is refused without making anything, including x..y, which only has '..' in its middle.
// A fresh dialog for each name keeps the remembered name from carrying over between rounds.
TEST_F(SelectDirTest, NamesThatLeaveTheSelectionAreRefused) {
  const QString names[] = {"", "   ", "a/b", "/abs", "..", "../escape", "x..y", ".", QString("a") + QChar(0) + "b"};
  for (const QString& name : names) {
    TSelectDirDialog dlg(nullptr, "Lumidesk", ButtonText, InputTitle, QueryText);
    dlg.SelectFolder(FDir.File("fixed/docs"));
    FAnswers = {name};
    dlg.NewFolderClick();
    EXPECT_EQ(dlg.SelectedPath(), FDir.File("fixed/docs")) << name.toStdString();
    EXPECT_TRUE(QDir(FDir.File("fixed/docs")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << name.toStdString();
  }
  EXPECT_EQ(QDir(FDir.File("fixed")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"docs"}));
  EXPECT_FALSE(QDir(FDir.File("escape")).exists());
}

// An existing name makes nothing and does not move the selection, but it is still remembered for
// the next prompt.
TEST_F(SelectDirTest, AnExistingFolderIsNotMadeAgain) {
  TSelectDirDialog dlg(nullptr, "Lumidesk", ButtonText, InputTitle, QueryText);
  dlg.SelectFolder(FDir.File("fixed"));
  FAnswers = {"docs"};
  dlg.NewFolderClick();
  EXPECT_EQ(dlg.SelectedPath(), FDir.File("fixed"));
  EXPECT_EQ(dlg.NewFolderText(), "docs");
}

TEST_F(SelectDirTest, KoreanTextsHaveGlyphs) {
  TSelectDirDialog dlg(nullptr, QStringLiteral("폴더 선택"), ButtonText, InputTitle, QueryText);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("폴더 선택"));
  EXPECT_EQ(dlg.NewFolderButton()->text(), ButtonText);
  // The Hangul glyphs come from the installed Korean font, not from boxes of a Latin one.
  QTextLayout layout(ButtonText + " " + QueryText, dlg.NewFolderButton()->font());
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  ASSERT_FALSE(runs.isEmpty());
  for (const QGlyphRun& run : runs) {
    EXPECT_TRUE(run.rawFont().familyName().startsWith("Nanum")) << run.rawFont().familyName().toStdString();
    // Glyph index 0 is a font's missing-glyph entry, so a zero marks a character the font cannot
    // draw.
    for (quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u);
  }
}

// Runs SelectDirectoryEx and acts on the dialog once it is shown.
QString RunDialog(const QString& initial, const std::function<void(TSelectDirDialog*)>& act) {
  // The zero-delay timer fires only after the modal call below has entered its event loop, so at
  // that point the active modal widget is the dialog.
  QTimer::singleShot(0, [act] {
    auto* dlg = qobject_cast<TSelectDirDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    act(dlg);
  });
  // Preset so a test can see that the call writes an empty result on cancel.
  QString dir = "untouched";
  SelectDirectoryEx(initial, 0, nullptr, "Lumidesk", ButtonText, InputTitle, QueryText, dir);
  return dir;
}

// A missing initial folder leaves no selection and OK disabled until a folder is picked. The root
// folder comes back as '/' with no slash stripped.
TEST_F(SelectDirTest, TheCallReturnsTheChosenFolderOrNothing) {
  const QString docs = FDir.File("fixed/docs");
  EXPECT_EQ(RunDialog(docs, [&](TSelectDirDialog* d) {
              EXPECT_EQ(d->SelectedPath(), docs);
              d->accept();
            }),
            docs);
  EXPECT_EQ(RunDialog(docs + "/", [&](TSelectDirDialog* d) { d->reject(); }), "");
  EXPECT_EQ(RunDialog(FDir.File("missing"),
                      [&](TSelectDirDialog* d) {
                        EXPECT_TRUE(d->SelectedPath().isEmpty());
                        EXPECT_FALSE(d->OkButton()->isEnabled());
                        d->SelectFolder(FDir.File("fixed"));
                        d->OkButton()->click();
                      }),
            FDir.File("fixed"));
  EXPECT_EQ(RunDialog(QString(), [&](TSelectDirDialog* d) { d->SelectFolder("/"); d->OkButton()->click(); }), "/");
}

// accept is called directly, which skips the disabled OK button, yet a folder on the removable
// branch still yields an empty result.
TEST_F(SelectDirTest, AFolderOnARemovableDriveCannotBeReturned) {
  EXPECT_EQ(RunDialog(FDir.File("usb/photos"), [](TSelectDirDialog* d) { d->accept(); }), "");
}

// This is not a fixture test, so IsOnFixedDisk runs with no scripted hook installed.
TEST(IsOnFixedDisk, LocalFoldersCountAndNonFoldersDoNot) {
  TempDir dir;
  EXPECT_TRUE(IsOnFixedDisk(dir.Path()));
  EXPECT_FALSE(IsOnFixedDisk(QString()));
  EXPECT_FALSE(IsOnFixedDisk(dir.File("missing")));
  dir.Write("file.txt", "x");
  EXPECT_FALSE(IsOnFixedDisk(dir.File("file.txt")));
}

}  // namespace
